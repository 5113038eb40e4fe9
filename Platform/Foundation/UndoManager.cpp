/*
 * Keeps undo and redo history as two stacks of groups of closures. Registrations go to the
 * innermost group on m_open, and closing the outermost one moves it to a stack. undo() and redo()
 * pop a group, open a fresh one and run the closures, so that whatever these register becomes the
 * inverse step on the other stack. No lock guards this state, so calls must not overlap between
 * threads.
 */
#include "Foundation/UndoManager.h"
#include "Foundation/MainQueue.h"

// A closing task queued by registerUndo may outlive this object; it shares the flag and reads
// false instead of using a dead `this`.
UndoManager::~UndoManager()
{
    *m_alive = false;
}

void UndoManager::performAfterUndoOrRedo(std::function<void()> fn)
{
    if (!fn) return;
    if (m_undoing || m_redoing) m_afterActions.push_back(std::move(fn));
    else fn();
}

void UndoManager::runAfterActions()
{
    // One may ask for another; each runs once.
    for (size_t i = 0; i < m_afterActions.size(); ++i) {
        // Moved out before the call because fn may append to the vector and reallocate it, which
        // is also why the loop goes by index.
        std::function<void()> fn = std::move(m_afterActions[i]);
        fn();
    }
    m_afterActions.clear();
}

void UndoManager::notify()
{
    if (m_changed) m_changed();
}

void UndoManager::registerUndo(const void* target, std::function<void()> inverse)
{
    if (m_disabled > 0) return;
    if (m_open.empty()) {
        if (!m_groupsByEvent) return;
        beginUndoGrouping();
        m_autoGroupOpen = true;
        auto alive = m_alive;
        // Closing is deferred to the main queue, so further registrations made before then join
        // the same undo step.
        MainQueue::async([this, alive] {
            if (*alive) closeAutoGroup();
        });
    }
    m_open.back().actions.push_back({target, std::move(inverse)});
    // A new edit makes the redo steps stale. During undo or redo the remaining steps must survive.
    if (!m_undoing && !m_redoing) m_redoStack.clear();
}

void UndoManager::closeAutoGroup()
{
    // A size of 1 means the automatic group is innermost; with an explicit group open inside it,
    // endUndoGrouping would close the wrong one.
    if (m_autoGroupOpen && m_open.size() == 1) {
        m_autoGroupOpen = false;
        endUndoGrouping();
    }
}

void UndoManager::beginUndoGrouping()
{
    m_open.push_back(Group{});
}

void UndoManager::endUndoGrouping()
{
    if (m_open.empty()) return;
    Group g = std::move(m_open.back());
    m_open.pop_back();
    if (m_open.empty()) {
        m_autoGroupOpen = false;
        finishGroup(std::move(g));
    } else {
        // A nested group becomes part of the group around it.
        Group& parent = m_open.back();
        if (parent.name.isEmpty()) parent.name = g.name;
        for (Action& a : g.actions) parent.actions.push_back(std::move(a));
    }
}

void UndoManager::finishGroup(Group g)
{
    if (g.actions.empty()) return;
    if (m_undoing)
        m_redoStack.push_back(std::move(g));
    else
        m_undoStack.push_back(std::move(g));
    notify();
}

void UndoManager::setActionName(const QString& name)
{
    // The front is the outermost group, so a name set inside a nested group labels the whole step.
    if (!m_open.empty())
        m_open.front().name = name;
    else if (m_undoing && !m_redoStack.empty())
        m_redoStack.back().name = name;
    else if (!m_undoStack.empty())
        m_undoStack.back().name = name;
}

QString UndoManager::undoActionName() const
{
    // A pending automatic group already counts as the top step, since undo() closes it first.
    if (m_open.size() == 1 && m_autoGroupOpen && !m_open.front().actions.empty()) return m_open.front().name;
    return m_undoStack.empty() ? QString() : m_undoStack.back().name;
}

QString UndoManager::redoActionName() const
{
    return m_redoStack.empty() ? QString() : m_redoStack.back().name;
}

bool UndoManager::canUndo() const
{
    if (m_open.size() == 1 && m_autoGroupOpen && !m_open.front().actions.empty()) return true;
    return !m_undoStack.empty();
}

bool UndoManager::canRedo() const
{
    return !m_redoStack.empty();
}

void UndoManager::undo()
{
    closeAutoGroup();
    // An explicit group still open makes this a no-op.
    if (!m_open.empty() || m_undoStack.empty()) return;
    Group g = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    m_undoing = true;
    // With a group open, registerUndo starts no automatic one, and the inverse step inherits the
    // name.
    m_open.push_back(Group{g.name, {}});
    // Newest first: actions registered as A, B, C run as C, B, A, each meeting the state it was
    // made for.
    for (auto it = g.actions.rbegin(); it != g.actions.rend(); ++it) it->fn();
    runAfterActions();
    Group redo = std::move(m_open.back());
    m_open.pop_back();
    if (redo.name.isEmpty()) redo.name = g.name;
    if (!redo.actions.empty()) m_redoStack.push_back(std::move(redo));
    m_undoing = false;
    notify();
}

void UndoManager::redo()
{
    // Edits in a pending automatic group cleared the redo stack when they registered, so nothing
    // is left to redo after them.
    closeAutoGroup();
    if (!m_open.empty() || m_redoStack.empty()) return;
    Group g = std::move(m_redoStack.back());
    m_redoStack.pop_back();
    m_redoing = true;
    m_open.push_back(Group{g.name, {}});
    for (auto it = g.actions.rbegin(); it != g.actions.rend(); ++it) it->fn();
    runAfterActions();
    Group undo = std::move(m_open.back());
    m_open.pop_back();
    if (undo.name.isEmpty()) undo.name = g.name;
    if (!undo.actions.empty()) m_undoStack.push_back(std::move(undo));
    m_redoing = false;
    notify();
}

void UndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    m_open.clear();
    m_autoGroupOpen = false;
    notify();
}

void UndoManager::removeAllActionsWithTarget(const void* target)
{
    auto strip = [target](std::vector<Group>& stack) {
        for (Group& g : stack) std::erase_if(g.actions, [target](const Action& a) { return a.target == target; });
        // Emptied groups go too, or canUndo() would offer a step that does nothing.
        std::erase_if(stack, [](const Group& g) { return g.actions.empty(); });
    };
    strip(m_undoStack);
    strip(m_redoStack);
    // Open groups stay even when emptied, to keep begin and end calls paired.
    for (Group& g : m_open) std::erase_if(g.actions, [target](const Action& a) { return a.target == target; });
    notify();
}
