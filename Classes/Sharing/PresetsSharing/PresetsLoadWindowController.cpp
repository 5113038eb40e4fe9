/*
 * A small window that passes the typed code to its PresetsSharedLoader and receives the outcome as
 * that loader's delegate. A failure goes to stderr, a preset on to the window's own delegate,
 * which may be absent.
 */
#include "Sharing/PresetsSharing/PresetsLoadWindowController.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

PresetsLoadWindowController::PresetsLoadWindowController(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Load Preset"));
    auto* row = new QHBoxLayout(this);
    _presetCodeTextField = new QLineEdit(this);
    _presetCodeTextField->setPlaceholderText(QStringLiteral("Preset Code"));
    m_doneButton = new QPushButton(QStringLiteral("Done"), this);
    row->addWidget(_presetCodeTextField);
    row->addWidget(m_doneButton);
    // Set before the button and the Return key are connected, so no load can start without a
    // receiver for its result.
    m_loader.setDelegate(this);
    connect(m_doneButton, &QPushButton::clicked, this, [this] { buttonDoneClick(); });
    connect(_presetCodeTextField, &QLineEdit::returnPressed, this, [this] { buttonDoneClick(); });
}

void PresetsLoadWindowController::buttonDoneClick()
{
    // The loader's checks are the ones of this window; only the reporting differs.
    m_loader.loadPresetWithCode(_presetCodeTextField->text());
}

void PresetsLoadWindowController::presetsSharedLoaderDidFailLoadPresetWithErrorMessage(PresetsSharedLoader*,
                                                                                       const QString& message)
{
    std::fprintf(stderr, "Error: %s\n", qPrintable(message));
}

void PresetsLoadWindowController::presetsSharedLoaderRecievedPreset(PresetsSharedLoader*, const CustomPresetPtr& preset)
{
    if (_delegate) _delegate->presetsLoadViewControllerRecievedPreset(this, preset);
}

void PresetsLoadWindowController::closeEvent(QCloseEvent* e)
{
    // Stops the load first, since the owner may let the window, and the loader inside it, go once
    // it is told of the closing.
    m_loader.cancel();
    QWidget::closeEvent(e);
    // Comes last because the owner may release the window in response; no member is used after
    // this call.
    if (_delegate) _delegate->qdWindowControllerWantsRelease(this, false);
}
