#pragma once
// The side panel of the Adjust tool: seventeen sliders on four tabs (Adjust, Levels, Sharpen,
// Shadows), the picture's histogram, Apply, Cancel, Draw, Hide mask and a collapse button. A
// slider move writes nothing: it records which control changed (`activeSlider`, a code 1 to 20)
// and tells the delegate, which writes the filter's parameter and renders the preview.
#include "Additional/Controls/LVView.h"
#include "Graphics/Image.h"
#include "QDHistogram/VRSUISlider.h"
#include <QLabel>
#include <QPointer>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

class PostProcessParameter;
class QDSlider;
class LVDialogButton;
class LVCollapseButton;
class HistogramSlider;
class SuperFilterToolbarViewController;

class SuperFilterToolbarViewControllerDelegate {
public:
    virtual ~SuperFilterToolbarViewControllerDelegate() = default;
    virtual ImagePtr imageForHistogram() = 0;
    virtual void applyButtonDidClick(SuperFilterToolbarViewController* panel) = 0;
    virtual void slidersDidChange(SuperFilterToolbarViewController* panel) = 0;
    virtual void smallSizeClick(SuperFilterToolbarViewController* panel) = 0;
    virtual void cancelButtonDidClick(SuperFilterToolbarViewController* panel) = 0;
    virtual void drawButtonDidClick(SuperFilterToolbarViewController* panel) = 0;
    virtual void hideMaskButtonDidClick(SuperFilterToolbarViewController* panel) = 0;
    virtual void changeEnabledStateForCompareButton(bool enabled) = 0;
};

class SuperFilterToolbarViewController : public LVView, public VRSUISliderDelegate {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr int kAnimationMilliseconds = 150;
    enum Tab { kAdjustTab, kLevelsTab, kSharpenTab, kShadowsTab };
    // Four tables of 256 counters: luminance, red, green, blue.
    using HistogramTables = std::array<std::array<uint64_t, 256>, 4>;

    explicit SuperFilterToolbarViewController(QWidget* parent = nullptr);
    ~SuperFilterToolbarViewController() override;

    SuperFilterToolbarViewControllerDelegate* delegate() const { return _delegate; }
    void setDelegate(SuperFilterToolbarViewControllerDelegate* d) { _delegate = d; }
    const std::vector<PostProcessParameter*>& params() const { return m_params; }
    void setParams(const std::vector<PostProcessParameter*>& params) { m_params = params; }
    void setTitle(const QString& title);
    bool smallSize() const { return _smallSize; }
    int64_t activeSlider() const { return _activeSlider; }
    void setActiveSlider(int64_t code) { _activeSlider = code; }
    float gammaSliderPositionBetweenBoundsSliders() const { return m_gammaSliderPositionBetweenBoundsSliders; }

    void validateSliders();
    void validateButtons();
    bool checkIsValuesChanged() const;
    void disableApplyCancel(bool disable);
    // Puts the sliders back to their parameters' defaults without telling the delegate.
    void restoreDefaults();
    bool filterParamsNotDefault() const;
    // Measures the delegate's picture on a worker; the view is updated when it ends.
    void reloadHistogram();
    void build_histogram_table();
    // The histogram tables of a picture; a bin stops counting at (5 × w × h) / 256.
    static HistogramTables histogramTables(const ImagePtr& image);
    // Whether a histogram computation is still running.
    bool isHistogramPending() const { return m_histogramPending > 0; }

    // The slider of control `code` (1 to 20; nullptr for the levels and gamma knobs).
    QDSlider* sliderForCode(int code) const;
    // The value the controller writes for control `code`.
    double valueForCode(int code) const;
    void showTab(Tab tab);
    Tab currentTab() const { return m_tab; }

    // Actions.
    void smallSizeClick();
    void applyButtonClick();
    void cancelButtonDidClick();
    void drawButtonClick();
    void hideMaskButtonClick();
    void sliderValueChanged(int code);

    // Levels knob callbacks.
    void vrsuisliderValueDidChangedForButtonWithIndex(VRSUISlider* slider, uint64_t index) override;
    void vrsUISliderValueIsChangingForButtonAtIndex(VRSUISlider* slider, uint64_t index) override;

    HistogramSlider* histogramSlider() const { return m_histogramSlider; }
    LVDialogButton* applyButton() const { return _applyButton; }
    LVDialogButton* cancelButton() const { return _cancelButton; }
    LVDialogButton* drawButton() const { return _drawButton; }
    LVDialogButton* hideMaskButton() const { return _hideMaskButton; }
    LVDialogButton* tabButton(Tab t) const { return m_tabButtons[size_t(t)]; }
    LVCollapseButton* smallSizeButton() const { return _smallSizeButton; }
    QLabel* filterNameTextField() const { return _filterNameTextField; }
    QWidget* page(Tab t) const { return m_pages[size_t(t)]; }

private:
    struct Control {
        int code;
        int paramIndex;
        QDSlider* slider;
    };
    QDSlider* addSlider(QWidget* page, int row, const QString& title, int code);
    void _defaultDenoise();
    void _defaultSharpen();
    void report(int code);
    void setButtonEnabled(LVDialogButton* b, bool on);
    void applyHistogramTables(const HistogramTables& t);
    PostProcessParameter* param(int index) const;

    SuperFilterToolbarViewControllerDelegate* _delegate = nullptr;
    std::vector<PostProcessParameter*> m_params;
    std::vector<Control> m_controls;
    std::array<LVDialogButton*, 4> m_tabButtons{};
    std::array<QWidget*, 4> m_pages{};
    Tab m_tab = kAdjustTab;
    LVDialogButton *_cancelButton = nullptr, *_applyButton = nullptr, *_drawButton = nullptr,
                   *_hideMaskButton = nullptr;
    LVCollapseButton* _smallSizeButton = nullptr;
    QLabel* _filterNameTextField = nullptr;
    HistogramSlider* m_histogramSlider = nullptr;
    bool _smallSize = false;
    int64_t _activeSlider = 0;
    bool _noNeedReloadPreview = false;
    float m_gammaSliderPositionBetweenBoundsSliders = 0.5f;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_histogramPending = 0;
    uint64_t m_histogramGeneration = 0;
};
