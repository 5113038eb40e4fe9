#pragma once
// The brush panel of the mask painter: brush size, softness and opacity sliders with a live
// preview of the brush, twelve presets, the paint / erase / move modes, Show mask, Invert, Clear,
// Recent mask, Apply and Cancel. It keeps no painting state: every change goes to its delegate.
#include "Additional/Controls/LVView.h"
#include "CoreImage/CIImage.h"
#include <QImage>
#include <array>

class QDSlider;
class QLabel;
class QKeyEvent;
class QAbstractButton;
class LVDialogButton;
class DrawingToolbarController;

class DrawingToolbarControllerDelegate {
public:
    virtual ~DrawingToolbarControllerDelegate() = default;
    virtual void applyButtonDidClick(DrawingToolbarController* panel) = 0;
    virtual void cancelButtonDidClick(DrawingToolbarController* panel) = 0;
    virtual void invertMaskForDrawingToolbarController(DrawingToolbarController* panel) = 0;
    virtual void drawingToolbarControllerShowMask(DrawingToolbarController* panel, bool show) = 0;
    virtual void drawingToolbarControllerEraseMask(DrawingToolbarController* panel, bool erase) = 0;
    virtual void drawingToolbarControllerMoveImage(DrawingToolbarController* panel, bool move) = 0;
    virtual void clearMaskForDrawingToolbarController(DrawingToolbarController* panel) = 0;
    virtual void drawingToolbarControllerBrushSizeDidChange(DrawingToolbarController* panel, double size) = 0;
    virtual void drawingToolbarControllerSoftnessDidChange(DrawingToolbarController* panel, double softness) = 0;
    virtual void drawingToolbarControllerOpacityDidChange(DrawingToolbarController* panel, double opacity) = 0;
    virtual QImage previewImageForDrawingToolbarController(DrawingToolbarController* panel, QSize size,
                                                           double brushSize, double brushSoftness,
                                                           double brushOpacity) = 0;
    virtual void drawingToolbarControllerApplyMask(DrawingToolbarController* panel, const CIImagePtr& mask) = 0;
};

class DrawingToolbarController : public LVView {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr double kMinBrushSize = 10, kMaxBrushSize = 200;

    explicit DrawingToolbarController(QWidget* parent = nullptr);

    DrawingToolbarControllerDelegate* delegate() const { return _delegate; }
    void setDelegate(DrawingToolbarControllerDelegate* d) { _delegate = d; }
    bool miniSize() const { return _miniSize; }
    void setMiniSize(bool on) { _miniSize = on; }
    QDSlider* brushSizeSlider() const { return _brushSizeSlider; }
    QDSlider* softnessSlider() const { return _softnessSlider; }
    QDSlider* opacitySlider() const { return _opacitySlider; }

    // Sends the delegate the three settings as the sliders hold them and redraws the preview.
    void validateAllBrushes();
    // Takes a size from the painter; a size outside the slider's range is ignored.
    void setBrushSize(double size);
    // The panel's shortcuts: "[" and "]" step the size, "\" toggles Show mask, "x" paint / erase.
    void keyDown(QKeyEvent* event);

    void selectPresetIndex(int index);
    void deselectPresetButtons();
    void validateBrushPreview();
    void switchPaintErase();
    void showHideMask();

    // Actions of the buttons and sliders.
    void applyButtonClick();
    void cancelButtonDidClick();
    void invertMaskButtonClick();
    void showMaskButtonClick();
    void eraseMaskButtonClick();
    void drawMaskButtonClick();
    void movingImageButtonClick();
    void clearMaskButtonClick();
    void recentMaskDidClick();
    void presetButtonClick(QAbstractButton* button);
    void brushSliderValueChanged();
    void softnessSliderValueChanged();
    void opacitySliderValueChanged();

    QAbstractButton* eraseMaskButton() const { return _eraseMaskButton; }
    QAbstractButton* drawMaskButton() const { return _drawMaskButton; }
    QAbstractButton* movingImageButton() const { return _movingImageButton; }
    QAbstractButton* showMaskButton() const { return _showMaskButton; }
    QAbstractButton* recentMaskButton() const { return _recentMaskButton; }
    QAbstractButton* presetButton(int index) const;
    QLabel* brushPreviewImageView() const { return _brushPreviewImageView; }

private:
    QDSlider* addSlider(const QString& title, int top);
    void setMode(QAbstractButton* on);

    DrawingToolbarControllerDelegate* _delegate = nullptr;
    QDSlider* _brushSizeSlider = nullptr;
    QDSlider* _softnessSlider = nullptr;
    QDSlider* _opacitySlider = nullptr;
    QAbstractButton* _eraseMaskButton = nullptr;
    QAbstractButton* _drawMaskButton = nullptr;
    QAbstractButton* _movingImageButton = nullptr;
    QAbstractButton* _showMaskButton = nullptr;
    QLabel* _brushPreviewImageView = nullptr;
    std::array<QAbstractButton*, 12> _presetButtons{};
    QAbstractButton* _recentMaskButton = nullptr;
    bool _miniSize = false;
};
