#pragma once
// Undo with the grouping rules the editor relies on: inverses registered as closures, nested
// groups with action names, undo registering the redo, and an automatic group per event-loop turn
// for registrations made outside any explicit group.
#include <QString>
#include <functional>
#include <vector>

class UndoManager {
public:
    UndoManager() = default;
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;
    ~UndoManager();

    // `target` only serves removeAllActionsWithTarget; it is never dereferenced.
    void registerUndo(const void* target, std::function<void()> inverse);
    void registerUndo(std::function<void()> inverse) { registerUndo(nullptr, std::move(inverse)); }

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return int(m_open.size()); }
    void setGroupsByEvent(bool on) { m_groupsByEvent = on; }

    // Names the group being built, or the last finished one when none is open.
    void setActionName(const QString& name);
    QString undoActionName() const;
    QString redoActionName() const;

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }
    // During an undo or redo: runs `fn` once every action of the group has run, still inside the
    // undo or redo, so that what it registers joins the group's inverse. Otherwise runs it now.
    void performAfterUndoOrRedo(std::function<void()> fn);

    void disableUndoRegistration() { ++m_disabled; }
    void enableUndoRegistration() { if (m_disabled > 0) --m_disabled; }
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }

    void removeAllActions();
    void removeAllActionsWithTarget(const void* target);

    // Called after every change of either stack (register, undo, redo, removal).
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

private:
    struct Action {
        const void* target;
        std::function<void()> fn;
    };
    struct Group {
        QString name;
        std::vector<Action> actions;
    };
    void closeAutoGroup();
    void finishGroup(Group g);
    void notify();
    void runAfterActions();

    std::vector<Group> m_undoStack, m_redoStack;
    std::vector<Group> m_open;
    bool m_autoGroupOpen = false;
    bool m_groupsByEvent = true;
    bool m_undoing = false, m_redoing = false;
    int m_disabled = 0;
    std::vector<std::function<void()>> m_afterActions;
    std::function<void()> m_changed;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
