#pragma once
// The editor window's menu bar. Every item carries the name of the command it runs (its object
// name, e.g. "zoomInClick"); whether it is enabled is asked of the editor each time a menu opens
// and before a shortcut fires, so that menus, shortcuts and the window's buttons never disagree.
//
// Other parts of the editor hang their items here:
//   - menu("Export to"), menu("Background") are empty submenus kept for them; menu("Share")
//     holds only the "Export to" submenu until the sharing services are added above it;
//   - addItem() adds an item to a menu; setHandler() gives an existing item its command
//     ("importItemClick", "revertImageToOriginal", ...); an item without a command is disabled;
//   - setValidator() decides the enabling of a command the editor's table does not name, or of one
//     it leaves to the item's owner (the "exportTo..." commands and "sharingItemClicked").
// Items that mirror a button of the window ("zoomInClick" and the rest, see
// QuillmereViewController::validateUserInterfaceItem) run by clicking that button, found by its
// object name, until a command is set for them.
#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class QuillmereViewController;

class QuillmereMainMenu : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    using Validator = std::function<bool()>;

    QuillmereMainMenu(QuillmereViewController* editor, QWidget* window, QMenuBar* bar);
    ~QuillmereMainMenu() override;

    // "File", "Edit", "View", "Tools", "Presets", "Share", "Help" and the submenus "Open Recent",
    // "Export to", "Background"; nullptr for any other name.
    QMenu* menu(const QString& name) const;
    // The item of a command, or nullptr.
    QAction* item(const QString& action) const;
    QStringList actions() const { return m_items.keys(); }

    // A new item of `menu` placed before `before` (at the end when nullptr).
    QAction* addItem(QMenu* menu, const QString& action, const QString& title, Handler handler,
                     const QList<QKeySequence>& shortcuts = {}, QAction* before = nullptr);
    // One of several items of one command (each background, each sharing service): enabled when
    // the command is, each running its own handler.
    QAction* addChoiceItem(QMenu* menu, const QString& action, const QString& title, Handler handler,
                           QAction* before = nullptr);
    QList<QAction*> choiceItems(const QString& action) const;
    void setHandler(const QString& action, Handler handler);
    bool hasHandler(const QString& action) const;
    void setValidator(const QString& action, Validator validator);
    // The owner's decision for a command, or nothing when it left none.
    const Validator* validator(const QString& action) const;

    // Runs a command as its item would: only when it is enabled now.
    bool perform(const QString& action);
    // Asks the editor about every item and enables or disables it.
    void validateAll();

    // The object name of the window's button an item mirrors, or empty.
    static QString mirroredButton(const QString& action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QMenu* addMenu(QMenuBar* bar, const QString& name, const QString& title);
    QMenu* addSubmenu(QMenu* parent, const QString& name, const QString& title);
    QMenu* registerMenu(QMenu* menu, const QString& name);
    bool enabled(const QString& action, QAction* item);

    QuillmereViewController* m_editor;
    QPointer<QWidget> m_window;
    QPointer<QMenuBar> m_bar;
    QHash<QString, QPointer<QMenu>> m_menus;
    QHash<QString, QPointer<QAction>> m_items;
    QList<QPointer<QAction>> m_choices;
    QHash<QString, Handler> m_handlers;
    QHash<QString, Validator> m_validators;
};
