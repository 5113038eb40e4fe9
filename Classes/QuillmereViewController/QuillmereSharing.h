#pragma once
// The Share button, the Share menu's services and the sharing dialog over the editor window.
#include "Additional/CustomDialog/LVDialog.h"
#include "Graphics/Image.h"
#include <QObject>
#include <QSize>
#include <functional>
#include <memory>

class QHBoxLayout;
class QPushButton;
class QuillmereMainMenu;
class SharingWindowController;

// What sharing needs of the window that owns the picture.
class QuillmereSharingOwner {
public:
    virtual ~QuillmereSharingOwner() = default;
    virtual ImagePtr image() const = 0;
    // The view the dialog covers, and the window, which keeps its size while the dialog is up.
    virtual QWidget* contentView() const = 0;
    virtual QWidget* sheetParent() = 0;
    virtual QuillmereMainMenu* mainMenu() const = 0;
    // When something is pending, renders it and answers true; `resume` runs once it is installed.
    virtual bool renderPendingBeforeCommand(std::function<void()> resume) = 0;
    virtual void displayDropdownAlertViewWithMessage(const QString& message) = 0;
};

class QuillmereSharing : public QObject, public LVDialogDelegate {
    Q_OBJECT
public:
    explicit QuillmereSharing(QuillmereSharingOwner* owner);
    // The dialog goes first: it gives the window's lock back as it goes.
    ~QuillmereSharing() override;

    void installShareButton(QHBoxLayout* bar, QWidget* topBar, const QString& style);
    void buttonShareClick();
    // The Share menu's services, each opening the sharing dialog on its panel.
    void createSharingMenu();
    void sharingItemClicked(const QString& identifier);
    void showSharingWindow();
    void closeSharingWindow();
    QPushButton* shareButton() const { return m_button; }
    SharingWindowController* sharingController() const { return m_controller.get(); }
    LVDialog* lvDialogSharing() const { return m_dialog; }

    void destructiveButtonClickInDialog(LVDialog*) override { closeSharingWindow(); }

private:
    QuillmereSharingOwner* m_owner;
    std::unique_ptr<SharingWindowController> m_controller;
    LVDialog* m_dialog = nullptr;
    QPushButton* m_button = nullptr;
    QSize m_minimumSize, m_maximumSize;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
