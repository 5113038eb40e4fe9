#pragma once
// An older form of loading a preset by its code, in a window of its own: a code field and Done.
// It reports to the log only, and hands a received preset to its delegate when the delegate
// wants it. Nothing in the editor opens it.
#include "Presets/CustomPreset.h"
#include "Sharing/PresetsSharing/PresetsSharedLoader.h"
#include <QWidget>

class PresetsLoadWindowController;
class QLineEdit;
class QPushButton;

class PresetsLoadWindowControllerDelegate {
public:
    virtual ~PresetsLoadWindowControllerDelegate() = default;
    virtual void presetsLoadViewControllerRecievedPreset(PresetsLoadWindowController* controller,
                                                         const CustomPresetPtr& preset)
    {
        (void)controller, (void)preset;
    }
    // The window closed; its owner may let it go.
    virtual void qdWindowControllerWantsRelease(QWidget* controller, bool fromModalRepresentation)
    {
        (void)controller, (void)fromModalRepresentation;
    }
};

class PresetsLoadWindowController : public QWidget, public PresetsSharedLoaderDelegate {
    Q_OBJECT
public:
    explicit PresetsLoadWindowController(QWidget* parent = nullptr);

    PresetsLoadWindowControllerDelegate* delegate() const { return _delegate; }
    void setDelegate(PresetsLoadWindowControllerDelegate* d) { _delegate = d; }
    QLineEdit* presetCodeTextField() const { return _presetCodeTextField; }
    QPushButton* doneButton() const { return m_doneButton; }
    PresetsSharedLoader* loader() { return &m_loader; }
    static unsigned integerFromVersionString(const QString& version)
    {
        return PresetsSharedLoader::integerFromVersionString(version);
    }

    void buttonDoneClick();
    void presetsSharedLoaderDidFailLoadPresetWithErrorMessage(PresetsSharedLoader* loader,
                                                              const QString& message) override;
    void presetsSharedLoaderRecievedPreset(PresetsSharedLoader* loader, const CustomPresetPtr& preset) override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    PresetsLoadWindowControllerDelegate* _delegate = nullptr;
    QLineEdit* _presetCodeTextField = nullptr;
    QPushButton* m_doneButton = nullptr;
    PresetsSharedLoader m_loader;
};
