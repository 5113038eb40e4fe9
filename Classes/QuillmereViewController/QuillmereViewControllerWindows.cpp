// The auxiliary windows (Preferences, About, Acknowledgements), the document window's events, its
// remembered frame and its full screen.
#include "AboutWindowController/AboutWindowController.h"
#include "Additional/NotificationNames.h"
#include "AcknowledgementsWindowController/AcknowledgementsWindowController.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/PP_SuperFilter.h"
#include "PreferencesWindowController/PreferencesWindowController.h"
#include "QuillmereViewController/QuillmereEngineLink.h"
#include "QuillmereViewController/QuillmereMainMenu.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include <QAction>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QWindowStateChangeEvent>

// ---- Auxiliary windows.

PreferencesWindowController* QuillmereViewController::preferencesWindowController() const
{
    return m_preferencesWindowController;
}

AboutWindowController* QuillmereViewController::aboutWindowController() const
{
    return m_aboutWindowController;
}

AcknowledgementsWindowController* QuillmereViewController::acknowledgementsWindowController() const
{
    return m_acknowledgementsWindowController;
}

void QuillmereViewController::preferencesMenuItemClick()
{
    if (!m_preferencesWindowController) {
        m_preferencesWindowController = new PreferencesWindowController(window());
        m_preferencesWindowController->setDelegate(this);
    }
    m_preferencesWindowController->show();
    m_preferencesWindowController->raise();
    m_preferencesWindowController->activateWindow();
}

void QuillmereViewController::aboutMenuItemClick()
{
    // Made anew each time: it runs modally, so there is never a second one.
    if (m_aboutWindowController) m_aboutWindowController->deleteLater();
    m_aboutWindowController = new AboutWindowController(window());
    m_aboutWindowController->setDelegate(this);
    m_aboutWindowController->show();
}

void QuillmereViewController::acknowledgementsMenuItemClick()
{
    if (!m_acknowledgementsWindowController) {
        m_acknowledgementsWindowController = new AcknowledgementsWindowController(window());
        m_acknowledgementsWindowController->setDelegate(this);
    }
    m_acknowledgementsWindowController->show();
    m_acknowledgementsWindowController->raise();
}

void QuillmereViewController::qdWindowControllerWantsRelease(QObject* windowController, bool fromModalRepresentation)
{
    (void)fromModalRepresentation; // a modal window's run ends as it hides
    if (!windowController || releaseImportWindow(windowController)) return;
    // The controller may be the caller: it goes on a later turn.
    const auto release = [windowController](auto& kept) {
        if (windowController != kept.data()) return false;
        kept->setDelegate(nullptr);
        kept->deleteLater();
        kept = nullptr;
        return true;
    };
    if (release(m_preferencesWindowController)) {
        UserDefaults::standard().synchronize();
        const int before = PostProcess::g_preview_quality;
        validatePreviewQualityParametr();
        if (PostProcess::g_preview_quality == before) return;
        // The working bitmaps are built at the preview size of the quality; the next render
        // builds them anew.
        m_engine->cancelGeneratingImage();
        m_engine->freeWorkingBitmaps();
        if (_tool == QuillmereTool::Adjust && m_superFilter) reloadPreviewWithPP(m_superFilter.get());
        else if (_tool == QuillmereTool::EffectPanel && _selectedPostProcess) reloadPreviewWithPP(_selectedPostProcess);
        else if (_tool == QuillmereTool::EffectPanel && _selectedPreset) reloadPreviewWithPreset(_selectedPreset);
        return;
    }
    if (!release(m_aboutWindowController)) release(m_acknowledgementsWindowController);
}

// ---- The window's frame.

void QuillmereViewController::saveWindowFrame()
{
    if (!m_window || !m_window->isVisible() || m_window->isMinimized()) return;
    // A maximised window keeps the frame it returns to.
    const QRect g = fullScreen ? m_window->geometry() : m_window->normalGeometry();
    if (!g.isValid()) return;
    UserDefaults::standard().setObject(QStringList{QString::number(g.x()), QString::number(g.y()),
                                                   QString::number(g.width()), QString::number(g.height())},
                                       m_frameAutosaveName);
}

void QuillmereViewController::restoreWindowFrame()
{
    // The saved frame, when it still lies on a screen and is not smaller than the window can be.
    const QStringList f = UserDefaults::standard().objectForKey("QuillmereSavedFrame").toStringList();
    if (f.size() != 4) return;
    const QRect g(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt());
    const QSize min = m_window->minimumSize();
    if (g.width() >= min.width() && g.height() >= min.height() && QGuiApplication::screenAt(g.center()))
        m_window->setGeometry(g);
}

// ---- Window events.

void QuillmereViewController::windowEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        saveWindowFrame();
        break;
    case QEvent::WindowStateChange: {
        auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if ((change->oldState() & Qt::WindowMinimized) && !m_window->isMinimized()) windowDidDeminiaturize();
        else if (m_window->isMinimized()) NotificationCenter::defaultCenter().postNotification(kWindowDidResize);
        // The window manager can take the window out of full screen itself.
        if (fullScreen && !(m_window->windowState() & Qt::WindowFullScreen) && !m_window->isMinimized())
            enterFullScreenMode();
        break;
    }
    case QEvent::WindowActivate:
        windowDidBecomeMain();
        break;
    default:
        break;
    }
}

void QuillmereViewController::windowDidDeminiaturize()
{
    if (!_continueAfterApplyingSelector) return;
    std::function<void()> action = std::move(_continueAfterApplyingSelector);
    _continueAfterApplyingSelector = nullptr;
    action();
}

void QuillmereViewController::windowDidBecomeMain()
{
    if (!_continueAfterHiddenSelector) return;
    std::function<void()> action = std::move(_continueAfterHiddenSelector);
    _continueAfterHiddenSelector = nullptr;
    std::weak_ptr<bool> alive = m_alive;
    DelayedCall::after(0, [alive, action] {
        if (alive.lock()) action();
    });
}

// ---- Full screen.

void QuillmereViewController::escapeDetectorClick()
{
    if (fullScreen) enterFullScreenMode();
}

void QuillmereViewController::enterFullScreenMode()
{
    if (!m_window) return;
    fullScreen = !fullScreen;
    NotificationCenter::defaultCenter().postNotification(kWindowDidResize);
    if (!_escapeDetector) {
        // Escape leaves the full screen; it is taken only while the window fills the screen, so
        // the painter and the dialogs keep it otherwise.
        _escapeDetector = new QAction(m_window);
        _escapeDetector->setObjectName("escapeDetector");
        _escapeDetector->setShortcut(QKeySequence(Qt::Key_Escape));
        _escapeDetector->setShortcutContext(Qt::WindowShortcut);
        connect(_escapeDetector, &QAction::triggered, this, [this] { escapeDetectorClick(); });
        m_window->addAction(_escapeDetector);
    }
    _escapeDetector->setEnabled(fullScreen);
    QAction* item = m_mainMenu ? m_mainMenu->item("toggleFullScreen") : nullptr;
    if (fullScreen) {
        // The frame the window comes back to is kept under its usual name; what the window does
        // while it fills the screen goes under another.
        saveWindowFrame();
        m_frameAutosaveName = QStringLiteral("Fullscreen");
        m_wasMaximized = m_window->isMaximized();
        previouseWindowFrame = m_window->normalGeometry();
        m_window->menuBar()->hide();
        m_window->showFullScreen();
        // The window takes the screen's frame itself: not every X session has a window manager
        // that does it on request.
        if (QScreen* screen = m_window->screen()) m_window->setGeometry(screen->geometry());
        m_window->activateWindow();
        if (item) {
            item->setChecked(true);
            item->setText("Exit &Full Screen");
        }
    } else {
        m_window->menuBar()->show();
        if (m_wasMaximized) m_window->showMaximized();
        else m_window->showNormal();
        if (previouseWindowFrame.isValid() && !m_wasMaximized) m_window->setGeometry(previouseWindowFrame);
        m_window->activateWindow();
        m_frameAutosaveName = QStringLiteral("QuillmereSavedFrame");
        if (item) {
            item->setChecked(false);
            item->setText("Enter &Full Screen");
        }
    }
    if (SuperFilterToolbarViewController* panel = superFilterToolbarController()) panel->update();
}
