/*
 * Builds the editor's menu bar and routes named commands to a handler or, where there is none, to
 * a button of the window. The action name is the key that ties items, handlers and validators
 * together, so a command can be rewired after the menus are built. A triggered item goes through
 * perform(), which asks enabled() first; choice items share names and carry their own handlers
 * instead. validateAll() refreshes the enabling when a registered menu opens and when a
 * shortcut-like key reaches the window, which an application-wide event filter watches for.
 */
#include "QuillmereViewController/QuillmereMainMenu.h"
#include "LVDocumentController/LVDocumentController.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>

namespace {
// The fallback counts only when the platform binds nothing to the standard key. Save As gets
// Ctrl+Shift+S where Qt has no binding for it; elsewhere the platform's own keys are used and the
// fallback is ignored.
QList<QKeySequence> keys(QKeySequence::StandardKey standard, const QKeySequence& fallback = {})
{
    QList<QKeySequence> k = QKeySequence::keyBindings(standard);
    if (k.isEmpty() && !fallback.isEmpty()) k << fallback;
    return k;
}

bool isTextField(QWidget* w)
{
    // A null widget fails both casts, so having no focus counts as not being in a text field.
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w);
}
}

QuillmereMainMenu::QuillmereMainMenu(QuillmereViewController* editor, QWidget* window, QMenuBar* bar)
    : QObject(window)
    , m_editor(editor)
    , m_window(window)
    , m_bar(bar)
{
    build();
    // Shortcuts of disabled items do not fire: the enabling is brought up to date before Qt
    // looks for the item a key belongs to.
    qApp->installEventFilter(this);
}

QuillmereMainMenu::~QuillmereMainMenu()
{
    qApp->removeEventFilter(this);
}

QMenu* QuillmereMainMenu::addMenu(QMenuBar* bar, const QString& name, const QString& title)
{
    return registerMenu(bar->addMenu(title), name);
}

QMenu* QuillmereMainMenu::addSubmenu(QMenu* parent, const QString& name, const QString& title)
{
    return registerMenu(parent->addMenu(title), name);
}

QMenu* QuillmereMainMenu::registerMenu(QMenu* m, const QString& name)
{
    m->setObjectName(name + "Menu");
    m_menus.insert(name, m);
    // Opening one registered menu refreshes the items of them all, since validateAll() walks the
    // whole table and not just this menu.
    connect(m, &QMenu::aboutToShow, this, [this] { validateAll(); });
    return m;
}

void QuillmereMainMenu::build()
{
    QuillmereViewController* e = m_editor;
    LVDocumentController& dc = LVDocumentController::sharedDocumentController();

    QMenu* file = addMenu(m_bar, "File", "&File");
    // The handler keeps this reference after build() has returned, so the shared document
    // controller must outlive the menu.
    addItem(file, "newDocument", "&New", [&dc] { dc.openUntitledDocumentAndDisplay(true); }, keys(QKeySequence::New));
    addItem(file, "openImage", "&Open...", [e] { e->openImage(nullptr); }, keys(QKeySequence::Open));
    QMenu* recent = addSubmenu(file, "Open Recent", "Open &Recent");
    connect(recent, &QMenu::aboutToShow, this, [recent] {
        // The list is made afresh at each opening. These entries bypass addItem(), so they have no
        // command name, and neither perform() nor validateAll() deals with them. Each one captures
        // its URL by value because the list it came from is gone by the time it is clicked.
        recent->clear();
        LVDocumentController& dc = LVDocumentController::sharedDocumentController();
        for (const QUrl& u : dc.recentDocumentURLs())
            recent->addAction(QFileInfo(u.toLocalFile()).fileName(), [u] {
                LVDocumentController::sharedDocumentController().openDocumentWithContentsOfURL(u, true);
            });
        recent->addSeparator();
        recent->addAction("Clear Menu", [] { LVDocumentController::sharedDocumentController().clearRecentDocuments(); });
    });
    addItem(file, "importFromMediaBrowserMenuItemClick", "Browse &Pictures...",
            [e] { e->importFromMediaBrowserMenuItemClick(); });
    // With neither a handler nor an entry in mirroredButton(), this item stays disabled until
    // setHandler() supplies a command. Revert to Original below works the same way.
    addItem(file, "importItemClick", "&Import from Camera or Scanner...", nullptr);
    file->addSeparator();
    addItem(file, "performClose", "&Close", [this] { if (m_window) m_window->close(); }, keys(QKeySequence::Close));
    addItem(file, "saveMenuItemClick", "&Save", [e] { e->saveMenuItemClick(); }, keys(QKeySequence::Save));
    addItem(file, "saveImage", "Save &As...", [e] { e->saveImage(); },
            keys(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    addItem(file, "revertImageToOriginal", "Re&vert to Original", nullptr);
    file->addSeparator();
    addItem(file, "printDocument", "&Print...", [e] { e->printDocument(); }, keys(QKeySequence::Print));
    file->addSeparator();
    addItem(file, "closeApplication", "&Quit", [e] { e->closeApplication(); }, keys(QKeySequence::Quit));

    QMenu* edit = addMenu(m_bar, "Edit", "&Edit");
    addItem(edit, "buttonUndoClick", "&Undo", [e] { e->buttonUndoClick(); }, keys(QKeySequence::Undo));
    addItem(edit, "buttonRedoClick", "&Redo", [e] { e->buttonRedoClick(); },
            keys(QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
    edit->addSeparator();
    addItem(edit, "copy", "&Copy", [e] { e->copy(); }, keys(QKeySequence::Copy));
    addItem(edit, "paste", "&Paste", [e] { e->paste(); }, keys(QKeySequence::Paste));
    edit->addSeparator();
    addItem(edit, "preferencesMenuItemClick", "Pr&eferences...", [e] { e->preferencesMenuItemClick(); },
            keys(QKeySequence::Preferences, QKeySequence(Qt::CTRL | Qt::Key_Comma)));

    QMenu* view = addMenu(m_bar, "View", "&View");
    // A null handler here means that the item clicks the button mirroredButton() names, so menu
    // and button share one code path. The zoom, compare, tool and share items rely on this.
    addItem(view, "zoomInClick", "Zoom &In", nullptr, keys(QKeySequence::ZoomIn));
    addItem(view, "zoomOutClick", "Zoom &Out", nullptr, keys(QKeySequence::ZoomOut));
    addItem(view, "zoomToActualSizeClick", "&Actual Size", nullptr, {QKeySequence(Qt::CTRL | Qt::Key_0)});
    addItem(view, "zoomToFitClick", "Zoom to &Fit", nullptr, {QKeySequence(Qt::CTRL | Qt::Key_9)});
    view->addSeparator();
    addItem(view, "buttonCompareClick", "&Compare", nullptr);
    // Left empty here; QuillmereCanvasTools::createBackgroundsMenu fills it with one item per
    // background.
    addSubmenu(view, "Background", "&Background");
    view->addSeparator();
    QAction* full = addItem(view, "toggleFullScreen", "Enter &Full Screen", [e] { e->toggleFullScreen(); },
                            keys(QKeySequence::FullScreen, QKeySequence(Qt::Key_F11)));
    // Qt flips the mark of a checkable action before it emits triggered, so the handler runs with
    // the mark already changed.
    full->setCheckable(true);

    QMenu* tools = addMenu(m_bar, "Tools", "&Tools");
    addItem(tools, "fxToolButtonClick", "&Effects", nullptr);
    addItem(tools, "buttonAdjustClick", "&Adjust", nullptr);
    addItem(tools, "buttonCropClick", "&Crop", nullptr);
    addItem(tools, "enterRotationMode", "&Rotate and Flip", nullptr);
    tools->addSeparator();
    addItem(tools, "buttonShareClick", "&Share...", nullptr);

    QMenu* presets = addMenu(m_bar, "Presets", "&Presets");
    addItem(presets, "addPresetWithShareCodeClick", "&Add Preset by Code...", [e] { e->addPresetWithShareCodeClick(); });
    addItem(presets, "exportPresetMenuItemClick", "&Share Preset...", [e] { e->exportPresetMenuItemClick(); });
    presets->addSeparator();
    addItem(presets, "backupPresetsClick", "&Back Up Presets...", [e] { e->backupPresetsClick(); });
    addItem(presets, "restorePresetsClick", "&Restore Presets...", [e] { e->restorePresetsClick(); });

    // The sharing services come first (the editor adds them), then the other applications.
    QMenu* share = addMenu(m_bar, "Share", "&Share");
    share->addSeparator();
    addSubmenu(share, "Export to", "&Export to");

    QMenu* help = addMenu(m_bar, "Help", "&Help");
    addItem(help, "supportMenuItemClick", "Lumivane &Support", [e] { e->supportMenuItemClick(); });
    addItem(help, "storePageClick", "Lumivane in the &Store", [e] { e->storePageClick(); });
    addItem(help, "moreAppsStorePageClick", "&More Applications", [e] { e->moreAppsStorePageClick(); });
    // The controller may have no such item and answer null. When there is one, it is added as it
    // is, outside m_items, so validateAll() leaves its enabling alone.
    if (QAction* update = dc.checkForUpdatesMenuItem()) help->addAction(update);
    help->addSeparator();
    addItem(help, "acknowledgementsMenuItemClick", "A&cknowledgements", [e] { e->acknowledgementsMenuItemClick(); });
    addItem(help, "aboutMenuItemClick", "&About Lumivane", [e] { e->aboutMenuItemClick(); });
}

QMenu* QuillmereMainMenu::menu(const QString& name) const
{
    // An unknown name gives null, so the result has to be tested before use. item() below behaves
    // alike.
    return m_menus.value(name).data();
}

QAction* QuillmereMainMenu::item(const QString& action) const
{
    return m_items.value(action).data();
}

QAction* QuillmereMainMenu::addItem(QMenu* menu, const QString& action, const QString& title, Handler handler,
                                    const QList<QKeySequence>& shortcuts, QAction* before)
{
    if (!menu) return nullptr;
    auto* a = new QAction(title, menu);
    a->setObjectName(action);
    a->setShortcuts(shortcuts);
    // Shortcuts work wherever the focus is in the window, the canvas and the strip included.
    a->setShortcutContext(Qt::WindowShortcut);
    // A null `before` appends the item at the end of the menu.
    menu->insertAction(before, a);
    // The window holds the item too, so that its shortcut works while the menu bar is hidden
    // (full screen).
    if (m_window && !shortcuts.isEmpty()) m_window->addAction(a);
    // The name must be unique among these items: a second item under the same name takes the first
    // one's place in the table, and validateAll() would then no longer reach the first. Items that
    // need to share a name belong in addChoiceItem().
    m_items.insert(action, a);
    if (handler) m_handlers.insert(action, std::move(handler));
    // Only the name is captured, not the handler, so a handler set or removed later takes effect
    // at the next trigger.
    connect(a, &QAction::triggered, this, [this, action] { perform(action); });
    return a;
}

QAction* QuillmereMainMenu::addChoiceItem(QMenu* menu, const QString& action, const QString& title, Handler handler,
                                          QAction* before)
{
    // A handler is required because a choice item has no button to fall back on.
    if (!menu || !handler) return nullptr;
    auto* a = new QAction(title, menu);
    a->setObjectName(action);
    menu->insertAction(before, a);
    // Kept in a list rather than in m_items, since several choices may carry the same action name,
    // and a table keyed by name would hold only the last.
    m_choices.append(a);
    connect(a, &QAction::triggered, this, [this, a, handler = std::move(handler)] {
        // Asked again as it runs: the item may have been enabled when the menu opened.
        if (enabled(a->objectName(), a)) handler();
    });
    return a;
}

QList<QAction*> QuillmereMainMenu::choiceItems(const QString& action) const
{
    // Items deleted in the meantime are skipped; the rest come in the order they were added, which
    // need not be their order in the menu.
    QList<QAction*> out;
    for (const QPointer<QAction>& a : m_choices)
        if (a && a->objectName() == action) out << a.data();
    return out;
}

void QuillmereMainMenu::setHandler(const QString& action, Handler handler)
{
    // An empty handler does not switch the command off: it removes the entry, and the item goes
    // back to clicking its mirrored button if it has one.
    if (handler) m_handlers.insert(action, std::move(handler));
    else m_handlers.remove(action);
}

bool QuillmereMainMenu::hasHandler(const QString& action) const
{
    return m_handlers.contains(action);
}

void QuillmereMainMenu::setValidator(const QString& action, Validator validator)
{
    if (validator) m_validators.insert(action, std::move(validator));
    else m_validators.remove(action);
}

const QuillmereMainMenu::Validator* QuillmereMainMenu::validator(const QString& action) const
{
    // The pointer leads into the table itself, so it holds only until the validators next change;
    // it should be used at once and not stored.
    auto it = m_validators.constFind(action);
    return it == m_validators.constEnd() ? nullptr : &it.value();
}

QString QuillmereMainMenu::mirroredButton(const QString& action)
{
    // A name not listed gives an empty string, which enabled() takes as having no button. Undo,
    // Redo and Save As are listed although build() gives them handlers; perform() prefers the
    // handler, so their buttons come into play only if that handler is removed.
    static const QHash<QString, QString> buttons = {
        {"zoomInClick", "zoomInButton"},
        {"zoomOutClick", "zoomOutButton"},
        {"zoomToActualSizeClick", "actualSizeButton"},
        {"zoomToFitClick", "fitToScreenButton"},
        {"buttonUndoClick", "undoButton"},
        {"buttonRedoClick", "redoButton"},
        {"buttonCompareClick", "compareButton"},
        {"fxToolButtonClick", "fxToolButton"},
        {"buttonCropClick", "cropToolButton"},
        {"enterRotationMode", "rotateToolButton"},
        {"buttonAdjustClick", "adjustButton"},
        {"buttonShareClick", "shareButton"},
        {"saveImage", "saveButton"},
    };
    return buttons.value(action);
}

bool QuillmereMainMenu::enabled(const QString& action, QAction* item)
{
    // There are two gates: something must be able to run the command, and then the editor must
    // allow it. A choice item passes the first by being in m_choices, as its handler is not stored
    // under its name.
    if (!m_handlers.contains(action) && !m_choices.contains(item)) {
        // Without a command of its own, an item runs its button: it needs one.
        const QString button = mirroredButton(action);
        if (button.isEmpty() || !m_window || !m_window->findChild<QAbstractButton*>(button)) return false;
    }
    return m_editor->validateUserInterfaceItem(action, item);
}

bool QuillmereMainMenu::perform(const QString& action)
{
    // The item is null for a name that was never added, and the editor's validation then receives
    // that null.
    QAction* a = item(action);
    // Checked again here because the item's state dates from the last validateAll(), and because
    // perform() can be called without any menu having been opened.
    if (!enabled(action, a)) return false;
    // The handler is copied out of the table, so a command that replaces or removes its own
    // handler does not destroy the function while it is running.
    if (Handler h = m_handlers.value(action)) {
        h();
        return true;
    }
    if (!m_window) return false;
    if (auto* b = m_window->findChild<QAbstractButton*>(mirroredButton(action))) {
        // Qt ignores click() on a disabled button, so true means that the button was found, not
        // that its command ran.
        b->click();
        return true;
    }
    return false;
}

void QuillmereMainMenu::validateAll()
{
    for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it)
        if (QAction* a = it.value()) a->setEnabled(enabled(it.key(), a));
    // Dropping deleted items first is what lets the next loop use each pointer without a test. The
    // loop above keeps its stale entries and tests for null instead.
    m_choices.removeAll(nullptr);
    for (const QPointer<QAction>& a : m_choices) a->setEnabled(enabled(a->objectName(), a));
    // Items other parts added to the submenus without a command name follow their own rules.
}

bool QuillmereMainMenu::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application and sees every event in it, so the cheap tests come
    // first. The widget test must also precede the cast below, because objects that are not
    // widgets receive events too.
    if (event->type() != QEvent::ShortcutOverride || !m_window || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    // Keys pressed in dialogs and other separate windows do not concern this menu.
    if (w->window() != m_window) return false;
    // A key travels up through the parents: it is looked at once, where it first arrives.
    QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : m_window.data();
    if (w != first) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Only keys that can be shortcuts here; plain typing asks nothing (the clipboard among them).
    const bool command = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Escape and the function keys count without a modifier. F11 and Ctrl+V go on to validation,
    // while a plain V or Shift+V stops here, since Shift alone is not taken as a command.
    const bool special = key->key() == Qt::Key_Escape || (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35);
    if (!command && !special) return false;
    // Has to run before the paste check, which reads the enabled state set here.
    validateAll();
    // A paste from the keyboard with nothing usable on the clipboard says so, instead of doing
    // nothing; a text field pastes text itself.
    if (key->matches(QKeySequence::Paste) && !isTextField(QApplication::focusWidget())) {
        QAction* paste = item("paste");
        // While the editor blocks interaction, Paste is refused for that reason and not for the
        // clipboard's content, so no message is shown.
        if (paste && !paste->isEnabled() && !m_editor->isDisabledInteraction()) m_editor->refusePaste();
    }
    // The key is never consumed: Qt goes on to match it against the shortcuts, now with the
    // enabling up to date.
    return false;
}
