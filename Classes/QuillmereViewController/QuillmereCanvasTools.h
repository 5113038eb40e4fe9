#pragma once
// The window side of the canvas tools: the rotate-and-flip panel and the crop panel
// with their buttons, angle, size fields and proportion list; the zoom buttons; the
// canvas background with its list; and turning, mirroring and cropping the full-size picture on
// a worker, installed as one named undo step.
#include "Additional/Controls/LVTextView.h"
#include "Additional/Controls/LVView.h"
#include "Additional/QuillmereTool.h"
#include "Foundation/MainQueue.h"
#include "Graphics/Image.h"
#include "Graphics/ImageTransform.h"
#include "QDPopoverView/QDPopoverView.h"
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <functional>
#include <memory>

class CIMicroPaintView;
class PostProcess;
class QDImageView;
class QMenu;
class UndoManager;

// What the canvas tools need of the window that owns them.
class QuillmereCanvasToolsOwner {
public:
    virtual ~QuillmereCanvasToolsOwner() = default;
    // ---- Tools.
    virtual QuillmereTool tool() const = 0;
    virtual void setTool(QuillmereTool tool) = 0;
    virtual void fxToolButtonClick() = 0;
    // The panel the window slides in when `tool` is entered (see the window's own description).
    virtual void setToolPanelFactory(QuillmereTool tool, std::function<QWidget*()> make, int topOffset,
                                     bool releasedOnExit) = 0;
    virtual PostProcess* selectedPostProcess() const = 0;
    // The mask painter while its tool is active; zooming acts on it then.
    virtual CIMicroPaintView* painterView() const = 0;
    // ---- Window: the canvas, the content view, its background, and the top-bar buttons the
    // tools' own buttons are placed beside and styled like.
    virtual QDImageView* imageView() const = 0;
    virtual QWidget* contentView() const = 0;
    virtual LVView* backgroundView() const = 0;
    virtual QPushButton* undoButton() const = 0;
    virtual QPushButton* redoButton() const = 0;
    virtual QPushButton* adjustButton() const = 0;
    // ---- The picture, its frame state and undo.
    virtual ImagePtr image() const = 0;
    virtual ImagePtr savedImageWithoutFrame() const = 0;
    // A picture without frame is kept apart (a frame is applied).
    virtual bool keepsImageWithoutFrame() const = 0;
    virtual void setSavedImageWithoutFrame(const ImagePtr& image) = 0;
    virtual PostProcess* currentFrameEffect() = 0;
    virtual double frameParametr() = 0;
    // Installs a picture as an undoable change.
    virtual void _setImage(const ImagePtr& image, bool animated) = 0;
    virtual UndoManager* undoManager() = 0;
    virtual void validateUndoRedoButtonsState() = 0;
    // ---- Messages.
    virtual QString localizedString(const QString& key) const = 0;
    virtual void showAlertSheet(const QString& message, const QString& informativeText, const QString& buttonTitle) = 0;
    virtual void displayDropdownAlertViewWithMessage(const QString& message) = 0;
};

class QuillmereCanvasTools : public QObject, public QDPopoverViewDataSource, public QDPopoverViewDelegate {
    Q_OBJECT
public:
    // Rows of the crop-proportion list and the canvas preset each selects.
    static const QStringList& cropProportionsArray();
    static int canvasConstraintForRow(int row);
    static const QStringList& backgroundsArray();
    static QString backgroundPatternName(int index);
    static constexpr int64_t kMinCropSide = 40, kMaxCropSide = 500000;

    QuillmereCanvasTools(QuillmereCanvasToolsOwner* owner, QObject* parent);
    ~QuillmereCanvasTools() override;

    // Adds the tool and zoom buttons to the window's top bar and registers the two panels.
    void build(QWidget* topBar);
    QWidget* rotationView() const { return _rotationView; }
    QWidget* cropToolbarView() const { return _cropToolbarView; }

    // ---- Tools.
    void enterRotationMode();
    void buttonCropClick();
    void didEnterTool(QuillmereTool tool);
    void didLeaveTool(QuillmereTool tool);
    // Whether leaving the crop tool has something to apply first.
    bool cropHasPendingChanges() const;

    // ---- Turns and mirrors: live in the crop tool, baked at once elsewhere.
    void rotateLeftButtonClick();
    void rotateRightButtonClick();
    void flipHorizontalClick();
    void flipVerticalClick();
    void cropRotateLeft();
    void cropRotateRigth();
    void cropRotate(int degrees);
    int degreesForCurrentSpeed() const;
    // The target of a quarter turn from `angle`, within one turn.
    static double quarterTurnFrom(double angle, bool left);
    // One fine step from `angle`, kept within one turn on both sides.
    static double fineStepFrom(double angle, double step, bool left);
    void validateRotationAngleLabel();
    QString angleLabelText() const;
    void finalizeRotationGesture();
    // Turns, mirrors or crops the picture at full size on a worker and installs the result under
    // `undoName`; `done` runs after (with false when nothing was installed).
    bool transformPicture(const ImageTransformGeometry& g, const QString& undoName, std::function<void(bool)> done = {});
    bool isTransformRunning() const { return m_transformRunning; }

    // ---- Crop.
    void applyCropClick(std::function<void(bool)> done = {});
    void setStateForCropButton(bool enabled);
    void cropResolutionWidth(uint64_t width, uint64_t height);
    void cropResolutionWidthFieldDidChange();
    void cropResolutionHeightFieldDidChange();
    void lockProportionsClick();
    void proportionsComboBoxDidChange();
    void updateProportion();
    void showCropErrorWithMessage(const QString& message, const QString& info);
    QPushButton* applyCropButton() const { return _applyCropButton; }
    LVTextView* cropResolutionX() const { return _cropResolutionX; }
    LVTextView* cropResolutionY() const { return _cropResolutionY; }
    QPushButton* proportionsComboBox() const { return _proportionsComboBox; }
    QLabel* rotationDegrees() const { return _rotationDegrees; }
    QDPopoverView* popoverView() const { return _popoverView; }

    // ---- Zoom buttons.
    void zoomInClick();
    void zoomOutClick();
    void zoomToActualSizeClick();
    void zoomToFitClick();
    void validateResizebleButtons();
    // The effects, rotate, crop and Adjust buttons: off without a picture and in the painter.
    void validateToolButtons();
    QPushButton* fitToScreenButton() const { return _fitToScreenButton; }
    QPushButton* actualSizeButton() const { return _actualSizeButton; }
    QPushButton* zoomInButton() const { return _zoomInButton; }
    QPushButton* zoomOutButton() const { return _zoomOutButton; }
    QPushButton* fxToolButton() const { return _fxToolButton; }
    QPushButton* rotateToolButton() const { return _rotateToolButton; }
    QPushButton* cropToolButton() const { return _cropToolButton; }
    QPushButton* rotateLeftButton() const { return _rotateLeftButton; }
    QPushButton* rotateRightButton() const { return _rotateRightButton; }

    // ---- Background.
    static QBrush getBackgroundColorForIndex(int64_t index);
    QBrush currentBackgroundColor() const;
    bool getStateForBackgroundWithIndex(int64_t index) const;
    void validateBackgroundForIndex(int64_t index);
    void validateBackgroundForIndex();
    void onBackgroundMenuItemClick(int64_t index);
    // Fills the menu bar's View > Background submenu with one item per background.
    void createBackgroundsMenu(class QuillmereMainMenu* menuBar);
    void showBackgroundPopUpFromPoint(QPointF canvasPoint);
    void windowMinimizationHandler();

    // ---- Drop-down lists.
    int64_t qdPopoverViewTableCellHeight() override { return 20; }
    int64_t qdPopoverViewTableViewWidth() override;
    QStringList qdPopoverViewTableViewCellsArray() override;
    int64_t qdPopoverViewSelectedCellIndex() override;
    int64_t qdPopoverViewMaxPopoverHeight() override { return 800; }
    QFont qdPopoverViewFont() override;
    void qdPopoverViewDidSelectCellAtIndex(QDPopoverView* view, int64_t index) override;
    void qdPopoverViewWantsRelease(QDPopoverView* view, bool release) override;
    bool qdPopoverViewHasBottomSeparatorAtIndex(QDPopoverView*, int64_t) override { return false; }

private:
    QWidget* makeRotationView();
    QWidget* makeCropToolbarView();
    void countClick();
    void quarterTurn(bool left);
    void fineTurn(bool left);
    void setProportionsTitle(int row);
    void blockRotateControls(bool blocked);
    QDImageView* canvas() const;
    void installTransformed(const ImagePtr& unframed, const QString& undoName);

    QuillmereCanvasToolsOwner* m_owner;
    QPointer<LVView> _rotationView, _cropToolbarView;
    QPointer<QLabel> _rotationDegrees;
    QPointer<QPushButton> _applyCropButton, _lockButton, _proportionsComboBox;
    QPointer<QPushButton> _rotateLeftButton, _rotateRightButton, _flipVerticallyButton, _flipHorizontallyButton;
    QPointer<QPushButton> _cropRotateLeftButton, _cropRotateRightButton;
    QPointer<QSlider> _angleSlider;
    QPointer<QWidget> _lockOnStripes;
    QPointer<LVTextView> _cropResolutionX, _cropResolutionY;
    QPointer<QPushButton> _fitToScreenButton, _actualSizeButton, _zoomInButton, _zoomOutButton;
    QPointer<QPushButton> _fxToolButton, _rotateToolButton, _cropToolButton;
    QPointer<QDPopoverView> _popoverView, _popoverChangingBackgroundView;
    bool _cropProportionsPopupActive = false;
    int _rotationSpeed = 0;
    DelayedCall m_speedReset;
    bool m_transformRunning = false;
    bool m_settingSlider = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
