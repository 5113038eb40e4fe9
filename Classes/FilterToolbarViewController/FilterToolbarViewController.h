#pragma once
// The side panel of the effect tool: the selection's name, up to two parameter sliders, Apply,
// Cancel, Draw (the mask painter), Hide mask and a collapse button. A photo frame shrinks it to
// one slider in real units. Slider moves are written straight into the parameters; the panel
// owns no picture and starts no render: it tells its delegate.
#include "Additional/Controls/LVView.h"
#include <QAbstractButton>
#include <QLabel>
#include <QPointer>

class PostProcessParameter;
class QDSlider;
class LVDialogButton;
class FilterToolbarViewController;


class FilterToolbarViewControllerDelegate {
public:
    virtual ~FilterToolbarViewControllerDelegate() = default;
    virtual void applyButtonDidClick(FilterToolbarViewController* panel) = 0;
    virtual void slidersDidChange(FilterToolbarViewController* panel) = 0;
    virtual void smallSizeClick(FilterToolbarViewController* panel) = 0;
    virtual void cancelButtonDidClick(FilterToolbarViewController* panel) = 0;
    virtual void drawButtonDidClick(FilterToolbarViewController* panel) = 0;
    virtual void hideMaskButtonDidClick(FilterToolbarViewController* panel) = 0;
    virtual void frameButtonClick(FilterToolbarViewController* panel) = 0;
};

// The collapse toggle: on = expanded. Its arrow turns over when the panel collapses.
class LVCollapseButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LVCollapseButton(QWidget* parent = nullptr);
    void setRotation(int degrees);
    int rotation() const { return m_rotation; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_rotation = 0;
};

class FilterToolbarViewController : public LVView {
    Q_OBJECT
public:
    static constexpr int kWidth = 250;
    static constexpr int kAnimationMilliseconds = 150;

    explicit FilterToolbarViewController(QWidget* parent = nullptr);
    ~FilterToolbarViewController() override;

    FilterToolbarViewControllerDelegate* delegate() const { return _delegate; }
    void setDelegate(FilterToolbarViewControllerDelegate* d) { _delegate = d; }
    PostProcessParameter* param1() const { return _param1; }
    PostProcessParameter* param2() const { return _param2; }
    void setParam1(PostProcessParameter* p) { _param1 = p; }
    void setParam2(PostProcessParameter* p) { _param2 = p; }
    bool isFrameEffect() const { return _isFrameEffect; }
    void setFrameEffect(bool on) { _isFrameEffect = on; }
    bool smallSize() const { return _smallSize; }
    QString title() const { return _title; }
    void setTitle(const QString& title);

    void updateSlidersParams();
    void validateSliders() { validateSlidersAnimated(true); }
    void validateSlidersAnimated(bool animated);
    void hideMaskButtonStateWasChanged();
    // `fromUser`: a click (posts the sidebar notification), not a restored state.
    void smallSizeClick(bool fromUser);
    void setEnabledStateForButtons(bool enabled);

    // Actions.
    void applyButtonClick();
    void cancelButtonDidClick();
    void drawButtonClick();
    void hideMaskButtonClick();
    void removeFrameButtonDidClick();
    void firstSliderValueChanged();
    void secondSliderValueChanged();

    QDSlider* firstSlider() const { return _firstSlider; }
    QDSlider* secondSlider() const { return _secondSlider; }
    QLabel* firstSliderTitle() const { return _firstSliderTitle; }
    QLabel* secondSliderTitle() const { return _secondSliderTitle; }
    LVDialogButton* applyButton() const { return _applyButton; }
    LVDialogButton* cancelButton() const { return _cancelButton; }
    LVDialogButton* drawButton() const { return _drawButton; }
    LVDialogButton* hideMaskButton() const { return _hideMaskButton; }
    LVCollapseButton* smallSizeButton() const { return _smallSizeButton; }
    QLabel* filterNameTextField() const { return _filterNameTextField; }
    QLabel* crosshairImageView() const { return _crosshairImageView; }
    // The opacity a control was last given (0 hides it, 1 shows it), as the layout set it.
    static double alphaOf(const QWidget* w);

private:
    void setAlpha(QWidget* w, double alpha, bool animated);
    void placeControls();

    FilterToolbarViewControllerDelegate* _delegate = nullptr;
    PostProcessParameter* _param1 = nullptr;
    PostProcessParameter* _param2 = nullptr;
    QDSlider* _firstSlider = nullptr;
    QDSlider* _secondSlider = nullptr;
    QLabel* _firstSliderTitle = nullptr;
    QLabel* _secondSliderTitle = nullptr;
    LVDialogButton* _cancelButton = nullptr;
    LVDialogButton* _applyButton = nullptr;
    LVCollapseButton* _smallSizeButton = nullptr;
    QLabel* _filterNameTextField = nullptr;
    bool _smallSize = false;
    QLabel* _crosshairImageView = nullptr;
    LVDialogButton* _drawButton = nullptr;
    LVDialogButton* _hideMaskButton = nullptr;
    QAbstractButton* _removeFrameButton = nullptr;
    bool _isFrameEffect = false;
    QString _title;
    bool _applyActive = true, _cancelActive = true, _drawActive = true;
};
