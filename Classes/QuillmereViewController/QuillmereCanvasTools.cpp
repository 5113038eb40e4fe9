/*
 * Drives the canvas tools of the editor: zoom buttons, the rotate and crop panels, the two
 * drop-down lists and the canvas background. The owner holds the picture, the current tool and the
 * undo manager, and reports tool changes through didEnterTool and didLeaveTool. Outside the crop
 * tool, turns and mirrors are baked into the picture by transformPicture on a worker; inside it
 * they change the canvas alone until the crop is applied. Both ways end in installTransformed as
 * one undo step. Proportion and background live in the user defaults, and delayed callbacks check
 * m_alive first.
 */
#include "QuillmereViewController/QuillmereCanvasTools.h"
#include "Additional/NotificationNames.h"
#include "Additional/Controls/LVToolButton.h"
#include "CIPainter/CIMicroPaintView.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/WorkerThread.h"
#include "PostProcess/PostProcess.h"
#include "QDImageView/QDImageView.h"
#include "QuillmereViewController/QuillmereMainMenu.h"
#include "QuillmereViewController/QuillmereRenderLink.h"
#include "UI/SkinImage.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Stores a row of cropProportionsArray, not the constraint number the canvas takes.
const QString kCropProportionsKey = QStringLiteral("k_Crop_Proportions_Popover_Selected_Cell_Key");
// Stores an index into backgroundsArray; without an entry, index 0 applies.
const QString kBackgroundKey = QStringLiteral("kBackgroundPopoverSelectedCellKey");
constexpr int kRotateCropTopOffset = 140;
// A streak of turn clicks ends after this pause. It is longer than the 50 ms auto-repeat of the
// arrow buttons, so holding one down keeps the streak alive.
constexpr int kSpeedResetMs = 100;
// Used to work out the height of a list before it is placed: nine proportion rows need 9 * 20 + 15
// = 195.
constexpr int kRowHeight = 20;

QPushButton* toolButton(const QString& title, const QString& name, QWidget* parent, const QString& style)
{
    auto* b = new QPushButton(title, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(style);
    return b;
}

QLabel* panelTitle(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet("color: white; font-size: 14px; font-weight: bold;");
    return l;
}
}

// The order is fixed: the stored preference, canvasConstraintForRow and the drop-down list all
// refer to a proportion by its row.
const QStringList& QuillmereCanvasTools::cropProportionsArray()
{
    static const QStringList rows = {"Free", "Image size", "1x1", "2x3", "3x2", "3x4", "4x3", "9x16", "16x9"};
    return rows;
}

// The list and the canvas number proportions differently: "Image size" is row 1 but constraint 8,
// and the rows after it shift down by one, so row 4 ("3x2") gives 3. A row outside the table gives
// 0, no constraint.
int QuillmereCanvasTools::canvasConstraintForRow(int row)
{
    static const int constraint[9] = {0, 8, 1, 2, 3, 4, 5, 6, 7};
    return row >= 0 && row < 9 ? constraint[row] : 0;
}

const QStringList& QuillmereCanvasTools::backgroundsArray()
{
    static const QStringList names = {"Dark Gray", "Gray", "Medium Gray", "Light Gray"};
    return names;
}

// Runs parallel to backgroundsArray, so both must change together. An index outside 0 to 3 gives a
// null string, which becomes an empty brush later on.
QString QuillmereCanvasTools::backgroundPatternName(int index)
{
    static const char* patterns[4] = {"back_dark_grey", "back_grey", "back_medium_grey", "back_light_grey"};
    return index >= 0 && index < 4 ? QString::fromLatin1(patterns[index]) : QString();
}

QuillmereCanvasTools::QuillmereCanvasTools(QuillmereCanvasToolsOwner* owner, QObject* parent)
    : QObject(parent)
    , m_owner(owner)
{
    NotificationCenter::defaultCenter().addObserver(this, kLVTextViewStartIntValueUserDidChange, nullptr,
                                                    [this](const Notification& n) {
                                                        // The size fields are null until the crop panel is
                                                        // built, and a null sender would compare equal to
                                                        // them.
                                                        if (!n.sender) return;
                                                        if (n.sender == _cropResolutionX.data()) cropResolutionWidthFieldDidChange();
                                                        else if (n.sender == _cropResolutionY.data()) cropResolutionHeightFieldDidChange();
                                                    });
    NotificationCenter::defaultCenter().addObserver(this, kAngleDegreesChanged, nullptr,
                                                    [this](const Notification&) { validateRotationAngleLabel(); });
}

// Worker results and delayed calls may still be queued when this object goes. They hold m_alive
// weakly, so their lock fails once the member is gone and they return without touching `this`.
QuillmereCanvasTools::~QuillmereCanvasTools()
{
    *m_alive = false;
    NotificationCenter::defaultCenter().removeObserver(this);
    m_speedReset.cancel();
}

// Asked of the owner each time and not kept here; callers have to expect null.
QDImageView* QuillmereCanvasTools::canvas() const
{
    return m_owner->imageView();
}

// ---- Building.

void QuillmereCanvasTools::build(QWidget* topBar)
{
    // Null when the top bar has no horizontal layout. The buttons are then still made and
    // connected, but not inserted.
    auto* bar = qobject_cast<QHBoxLayout*>(topBar->layout());
    const QString style = m_owner->undoButton() ? m_owner->undoButton()->styleSheet() : QString();
    _fitToScreenButton = toolButton("Fit", "fitToScreenButton", topBar, style);
    _actualSizeButton = toolButton("1:1", "actualSizeButton", topBar, style);
    _zoomInButton = toolButton("+", "zoomInButton", topBar, style);
    _zoomOutButton = toolButton("\u2212", "zoomOutButton", topBar, style);
    _fitToScreenButton->setToolTip("Zoom to fit");
    _actualSizeButton->setToolTip("Actual size");
    _zoomInButton->setToolTip("Zoom in");
    _zoomOutButton->setToolTip("Zoom out");
    _fxToolButton = new LVToolButton("Effects", "fx", topBar);
    _fxToolButton->setObjectName("fxToolButton");
    _fxToolButton->setToolTip("The effects strip");
    _rotateToolButton = new LVToolButton("Rotate", "rotate", topBar);
    _rotateToolButton->setObjectName("rotateToolButton");
    _cropToolButton = new LVToolButton("Crop", "crop", topBar);
    _cropToolButton->setObjectName("cropToolButton");
    if (bar) {
        // After Undo and Redo: the zoom buttons; before Adjust: the two tools.
        int at = bar->indexOf(m_owner->redoButton()) + 1;
        // `at` moves on with each insertion, which leaves the buttons in the order listed: minus,
        // plus, 1:1, Fit.
        bar->insertSpacing(at++, 16);
        for (QPushButton* b : {_zoomOutButton.data(), _zoomInButton.data(), _actualSizeButton.data(), _fitToScreenButton.data()})
            bar->insertWidget(at++, b);
        // Looked up after the zoom buttons are in, because inserting them may have moved the
        // Adjust button along.
        const int tools = m_owner->adjustButton() ? bar->indexOf(m_owner->adjustButton()) : bar->count();
        // All three go in at the same index and each pushes the previous one to the right, so the
        // bar reads Effects, Rotate, Crop.
        bar->insertWidget(tools, _cropToolButton);
        bar->insertWidget(tools, _rotateToolButton);
        bar->insertWidget(tools, _fxToolButton);
    }
    connect(_fxToolButton, &QPushButton::clicked, this, [this] {
        m_owner->fxToolButtonClick();
        validateToolButtons();
    });
    connect(_fitToScreenButton, &QPushButton::clicked, this, [this] { zoomToFitClick(); });
    connect(_actualSizeButton, &QPushButton::clicked, this, [this] { zoomToActualSizeClick(); });
    connect(_zoomInButton, &QPushButton::clicked, this, [this] { zoomInClick(); });
    connect(_zoomOutButton, &QPushButton::clicked, this, [this] { zoomOutClick(); });
    connect(_rotateToolButton, &QPushButton::clicked, this, [this] {
        // A click toggles a checkable button by itself. The mark is put back to match the tool
        // still in force, and didEnterTool sets it once the tool has changed.
        _rotateToolButton->setChecked(m_owner->tool() == QuillmereTool::RotateAndFlip);
        if (m_owner->tool() == QuillmereTool::RotateAndFlip) m_owner->setTool(QuillmereTool::EffectsStrip);
        else enterRotationMode();
    });
    connect(_cropToolButton, &QPushButton::clicked, this, [this] {
        _cropToolButton->setChecked(m_owner->tool() == QuillmereTool::Crop);
        if (m_owner->tool() == QuillmereTool::Crop) m_owner->setTool(QuillmereTool::EffectsStrip);
        else buttonCropClick();
    });

    // The two panels live as long as the window.
    _rotationView = static_cast<LVView*>(makeRotationView());
    _cropToolbarView = static_cast<LVView*>(makeCropToolbarView());
    // The factory hands out the panel made above instead of a new one, so the pointers to its
    // controls stay valid from one visit to the next.
    m_owner->setToolPanelFactory(QuillmereTool::RotateAndFlip, [this] { return static_cast<QWidget*>(_rotationView.data()); }, kRotateCropTopOffset, false);
    m_owner->setToolPanelFactory(QuillmereTool::Crop, [this] { return static_cast<QWidget*>(_cropToolbarView.data()); }, kRotateCropTopOffset, false);
    // Applies the background chosen in an earlier session.
    validateBackgroundForIndex();
    validateResizebleButtons();
}

// The panel is returned without a parent and hidden; it reaches the owner through the factory
// registered in build.
QWidget* QuillmereCanvasTools::makeRotationView()
{
    auto* panel = new LVView;
    panel->setObjectName("rotationView");
    panel->setBackgroundColor(QColor::fromRgbF(0.19, 0.19, 0.19));
    panel->resize(230, 130);
    const QString style = m_owner->undoButton() ? m_owner->undoButton()->styleSheet() : QString();
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(12, 10, 12, 12);
    grid->addWidget(panelTitle("Rotate and Flip", panel), 0, 0, 1, 2);
    _rotateLeftButton = toolButton("\u27f2 Left", "rotateLeftButton", panel, style);
    _rotateRightButton = toolButton("Right \u27f3", "rotateRightButton", panel, style);
    _flipHorizontallyButton = toolButton("Flip \u2194", "flipHorizontallyButton", panel, style);
    _flipVerticallyButton = toolButton("Flip \u2195", "flipVerticallyButton", panel, style);
    grid->addWidget(_rotateLeftButton, 1, 0);
    grid->addWidget(_rotateRightButton, 1, 1);
    grid->addWidget(_flipHorizontallyButton, 2, 0);
    grid->addWidget(_flipVerticallyButton, 2, 1);
    connect(_rotateLeftButton, &QPushButton::clicked, this, [this] { rotateLeftButtonClick(); });
    connect(_rotateRightButton, &QPushButton::clicked, this, [this] { rotateRightButtonClick(); });
    connect(_flipHorizontallyButton, &QPushButton::clicked, this, [this] { flipHorizontalClick(); });
    connect(_flipVerticallyButton, &QPushButton::clicked, this, [this] { flipVerticalClick(); });
    panel->hide();
    return panel;
}

QWidget* QuillmereCanvasTools::makeCropToolbarView()
{
    auto* panel = new LVView;
    panel->setObjectName("cropToolbarView");
    panel->setBackgroundColor(QColor::fromRgbF(0.19, 0.19, 0.19));
    panel->resize(250, 250);
    const QString style = m_owner->undoButton() ? m_owner->undoButton()->styleSheet() : QString();
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(12, 10, 12, 12);
    box->setSpacing(8);
    box->addWidget(panelTitle("Crop", panel));

    auto* proportions = new QHBoxLayout;
    // The leading spaces match those setProportionsTitle writes, so the text does not jump when a
    // row is chosen.
    _proportionsComboBox = toolButton("    Free", "proportionsComboBox", panel, style);
    _proportionsComboBox->setMinimumWidth(150);
    _lockButton = new QPushButton(panel);
    _lockButton->setObjectName("lockButton");
    _lockButton->setFlat(true);
    _lockButton->setFocusPolicy(Qt::NoFocus);
    _lockButton->setFixedSize(24, 24);
    _lockButton->setIcon(QIcon(QPixmap::fromImage(SkinImage::named("lock_off"))));
    proportions->addWidget(_proportionsComboBox);
    proportions->addWidget(_lockButton);
    box->addLayout(proportions);
    // A thin bar that lights up while a proportion holds.
    _lockOnStripes = new QWidget(panel);
    _lockOnStripes->setFixedHeight(2);
    _lockOnStripes->setStyleSheet("background: rgb(255,186,31);");
    _lockOnStripes->hide();
    box->addWidget(_lockOnStripes);

    auto* size = new QHBoxLayout;
    _cropResolutionX = new LVTextView(panel);
    _cropResolutionY = new LVTextView(panel);
    for (LVTextView* f : {_cropResolutionX.data(), _cropResolutionY.data()}) {
        f->setStyle(1);
        f->setMaxIntValue(kMaxCropSide);
        f->setMinIntValue(kMinCropSide);
        f->setFixedWidth(84);
    }
    _cropResolutionX->setObjectName("cropResolutionX");
    _cropResolutionY->setObjectName("cropResolutionY");
    auto* times = new QLabel("\u00d7", panel);
    times->setStyleSheet("color: rgb(174,174,174);");
    size->addWidget(_cropResolutionX);
    size->addWidget(times);
    size->addWidget(_cropResolutionY);
    size->addStretch();
    box->addLayout(size);

    auto* angle = new QHBoxLayout;
    _cropRotateLeftButton = toolButton("\u25c0", "cropRotateLeftButton", panel, style);
    _cropRotateRightButton = toolButton("\u25b6", "cropRotateRightButton", panel, style);
    // Holding an arrow sends a stream of clicks, and fineTurn makes the steps larger as the stream
    // goes on.
    _cropRotateLeftButton->setAutoRepeat(true);
    _cropRotateRightButton->setAutoRepeat(true);
    _cropRotateLeftButton->setAutoRepeatInterval(50);
    _cropRotateRightButton->setAutoRepeatInterval(50);
    _rotationDegrees = new QLabel(panel);
    _rotationDegrees->setObjectName("rotationDegrees");
    _rotationDegrees->setStyleSheet("color: white; font-family: monospace; font-size: 13px;");
    _rotationDegrees->setAlignment(Qt::AlignCenter);
    _rotationDegrees->setMinimumWidth(60);
    angle->addWidget(_cropRotateLeftButton);
    angle->addWidget(_rotationDegrees);
    angle->addWidget(_cropRotateRightButton);
    box->addLayout(angle);
    _angleSlider = new QSlider(Qt::Horizontal, panel);
    _angleSlider->setObjectName("angleSlider");
    // Half a turn either way. Canvas angles can lie outside this range; validateRotationAngleLabel
    // folds them into it.
    _angleSlider->setRange(-180, 180);
    _angleSlider->setFocusPolicy(Qt::NoFocus);
    box->addWidget(_angleSlider);

    _applyCropButton = toolButton("Apply", "applyCropButton", panel, style);
    // Stays off until there is a change to apply.
    _applyCropButton->setEnabled(false);
    box->addWidget(_applyCropButton);

    connect(_proportionsComboBox, &QPushButton::clicked, this, [this] { proportionsComboBoxDidChange(); });
    connect(_lockButton, &QPushButton::clicked, this, [this] { lockProportionsClick(); });
    connect(_cropRotateLeftButton, &QPushButton::clicked, this, [this] { cropRotateLeft(); });
    connect(_cropRotateRightButton, &QPushButton::clicked, this, [this] { cropRotateRigth(); });
    connect(_angleSlider, &QSlider::valueChanged, this, [this](int v) {
        if (!m_settingSlider) cropRotate(v);
    });
    connect(_applyCropButton, &QPushButton::clicked, this, [this] { applyCropClick(); });
    validateRotationAngleLabel();
    panel->hide();
    return panel;
}

// ---- Tools.

void QuillmereCanvasTools::enterRotationMode()
{
    m_owner->setTool(QuillmereTool::RotateAndFlip);
}

void QuillmereCanvasTools::buttonCropClick()
{
    // Resets the stored proportion to "Free" before the tool changes, because didEnterTool reads
    // that preference through updateProportion. With a null view the call takes the proportion
    // branch.
    qdPopoverViewDidSelectCellAtIndex(nullptr, 0);
    m_owner->setTool(QuillmereTool::Crop);
}

void QuillmereCanvasTools::didEnterTool(QuillmereTool tool)
{
    if (_rotateToolButton) _rotateToolButton->setChecked(tool == QuillmereTool::RotateAndFlip);
    if (_cropToolButton) _cropToolButton->setChecked(tool == QuillmereTool::Crop);
    validateToolButtons();
    QDImageView* view = canvas();
    if (view && (tool == QuillmereTool::RotateAndFlip || tool == QuillmereTool::Crop)) {
        if (tool == QuillmereTool::Crop) {
            view->setCropToolOn(true);
            _cropResolutionX->setMinIntValue(kMinCropSide);
            _cropResolutionX->setMaxIntValue(kMaxCropSide);
            _cropResolutionY->setMinIntValue(kMinCropSide);
            _cropResolutionY->setMaxIntValue(kMaxCropSide);
            // Brings constraint, lock icon and bar in line with the stored row now that the crop
            // tool is on.
            updateProportion();
        }
        view->zoomToFitAnimated(true);
        view->commitChangesAnimated(true);
        validateRotationAngleLabel();
    }
    // Runs for every tool, since the tool decides which zoom buttons may be used.
    validateResizebleButtons();
}

void QuillmereCanvasTools::didLeaveTool(QuillmereTool tool)
{
    // Nothing is pending in the rotate tool, whose turns and mirrors are baked in as they are
    // made.
    if (tool != QuillmereTool::Crop) return;
    if (QDImageView* view = canvas()) {
        // What was not applied is dropped with the tool, mirrors included.
        view->setCropToolOn(false);
        view->cancelChangesForRotationTab();
    }
    // The list of proportions belongs to the crop panel and must not stay open without it.
    if (_popoverView) qdPopoverViewWantsRelease(_popoverView, true);
    if (_applyCropButton) _applyCropButton->setEnabled(false);
}

bool QuillmereCanvasTools::cropHasPendingChanges() const
{
    // The enabled state of the Apply button doubles as the record of unapplied changes: fineTurn
    // and the size fields switch it on, applyCropClick switches it off.
    return m_owner->tool() == QuillmereTool::Crop && _applyCropButton && _applyCropButton->isEnabled() && canvas() && canvas()->isCropOn();
}

// ---- Turns and mirrors.

void QuillmereCanvasTools::countClick()
{
    // Each click restarts the timer, so the count grows only while clicks follow one another
    // within 100 ms.
    ++_rotationSpeed;
    m_speedReset.cancel();
    std::weak_ptr<bool> alive = m_alive;
    m_speedReset = DelayedCall::after(kSpeedResetMs, [this, alive] {
        if (alive.lock()) _rotationSpeed = 0;
    });
}

// The present click is already counted, as fineTurn calls countClick first. Clicks 1 to 5 turn by
// 1 degree each, the sixth by 2, and from the 41st on each turns by 8; the first ten together make
// 5 * 1 + 5 * 2 = 15 degrees.
int QuillmereCanvasTools::degreesForCurrentSpeed() const
{
    const int n = _rotationSpeed;
    if (n <= 5) return 1;
    if (n <= 10) return 2;
    if (n <= 15) return 3;
    if (n <= 20) return 4;
    if (n <= 25) return 5;
    if (n <= 30) return 6;
    if (n <= 40) return 7;
    return 8;
}

// Turns by 90 degrees and then snaps back against the direction of the turn, so a tilted picture
// stops at the nearest upright position on its way. From 30, left gives -60, then 300, then 0;
// right gives 120, then 90.
double QuillmereCanvasTools::quarterTurnFrom(double a, bool left)
{
    double b = std::round(float(left ? a - 90 : a + 90));
    if (left) {
        // Left from 0 gives -90, which becomes 270.
        if (b < 0) b += 360;
        if (b > 270 && b < 360) b = 0;
        else if (b > 180 && b < 270) b = 270;
        else if (b > 90 && b < 180) b = 180;
        else if (b > 0 && b < 90) b = 90;
    } else {
        // Right from 270 gives 360, which becomes 0.
        if (b >= 360) b -= 360;
        if (b > 270 && b < 360) b = 270;
        else if (b > 180 && b < 270) b = 180;
        else if (b > 90 && b < 180) b = 90;
        else if (b > 0 && b < 90) b = 0;
    }
    return b;
}

double QuillmereCanvasTools::fineStepFrom(double a, double s, bool left)
{
    double b = std::round(float(left ? a - s : a + s));
    // One turn either way is no turn: both directions wrap at a full turn.
    if (b <= -360) b += 360;
    // 359 plus a step of 2 gives 361 and becomes 1; -359 minus 3 gives -362 and becomes -2. Unlike
    // quarterTurnFrom, negative angles stay negative.
    if (b >= 360) b -= 360;
    return b;
}

QString QuillmereCanvasTools::angleLabelText() const
{
    const double a = canvas() ? canvas()->rotationAngle() : 0;
    // Padded to four characters, room for a minus sign and three digits. In the label's monospaced
    // font the degree sign then keeps its place.
    return QStringLiteral("%1\u00b0").arg(long(std::lround(a)), 4);
}

void QuillmereCanvasTools::validateRotationAngleLabel()
{
    if (_rotationDegrees) _rotationDegrees->setText(angleLabelText());
    if (_angleSlider && canvas()) {
        // setValue emits valueChanged at once. The flag keeps that from reaching cropRotate, which
        // would turn the canvas to the rounded angle and come back here.
        m_settingSlider = true;
        double a = canvas()->rotationAngle();
        // The canvas may report 270 after a quarter turn to the left; the slider shows it as -90.
        if (a > 180) a -= 360;
        if (a < -180) a += 360;
        _angleSlider->setValue(int(std::lround(a)));
        m_settingSlider = false;
    }
}

void QuillmereCanvasTools::blockRotateControls(bool blocked)
{
    // The buttons exist only once build has made the rotation panel.
    for (QPushButton* b : {_rotateLeftButton.data(), _rotateRightButton.data(), _flipHorizontallyButton.data(),
                           _flipVerticallyButton.data()})
        if (b) b->setEnabled(!blocked);
}

void QuillmereCanvasTools::quarterTurn(bool left)
{
    QDImageView* view = canvas();
    if (!view || !m_owner->image()) return;
    // Outside the crop tool the turn goes straight into the picture as its own undo step; within
    // it, the canvas alone turns until the crop is applied.
    if (m_owner->tool() != QuillmereTool::Crop) {
        ImageTransformGeometry g;
        g.angle = left ? -90 : 90;
        transformPicture(g, QStringLiteral("Rotate"));
        return;
    }
    countClick();
    view->rotateImageForCropToAngle(quarterTurnFrom(view->rotationAngle(), left), false);
    view->zoomToFitAnimated(false);
    validateRotationAngleLabel();
    validateResizebleButtons();
}

void QuillmereCanvasTools::rotateLeftButtonClick() { quarterTurn(true); }
void QuillmereCanvasTools::rotateRightButtonClick() { quarterTurn(false); }

void QuillmereCanvasTools::flipHorizontalClick()
{
    QDImageView* view = canvas();
    if (!view || !m_owner->image()) return;
    // While cropping, the mirror stays on the canvas, and didLeaveTool drops it if the crop is not
    // applied.
    if (m_owner->tool() == QuillmereTool::Crop) {
        view->flipHorizontalAnimated(true);
        return;
    }
    ImageTransformGeometry g;
    g.flipHorizontal = true;
    transformPicture(g, QStringLiteral("Flip Horizontal"));
}

void QuillmereCanvasTools::flipVerticalClick()
{
    QDImageView* view = canvas();
    if (!view || !m_owner->image()) return;
    if (m_owner->tool() == QuillmereTool::Crop) {
        view->flipVerticalAnimated(true);
        return;
    }
    ImageTransformGeometry g;
    g.flipVertical = true;
    transformPicture(g, QStringLiteral("Flip Vertical"));
}

void QuillmereCanvasTools::fineTurn(bool left)
{
    QDImageView* view = canvas();
    if (!view || !m_owner->image()) return;
    if (_applyCropButton) _applyCropButton->setEnabled(true);
    // Counted before the step is chosen, so the step belongs to this click and not to the one
    // before.
    countClick();
    view->rotateImageForCropToAngle(fineStepFrom(view->rotationAngle(), degreesForCurrentSpeed(), left));
    validateRotationAngleLabel();
    validateResizebleButtons();
}

void QuillmereCanvasTools::cropRotateLeft() { fineTurn(true); }
void QuillmereCanvasTools::cropRotateRigth() { fineTurn(false); }

// Takes an absolute angle from the slider, where fineTurn adds a step to the present one.
void QuillmereCanvasTools::cropRotate(int degrees)
{
    QDImageView* view = canvas();
    if (!view || !m_owner->image()) return;
    view->rotateImageForCropToAngle(degrees);
    validateRotationAngleLabel();
    validateResizebleButtons();
}

void QuillmereCanvasTools::finalizeRotationGesture()
{
    QDImageView* view = canvas();
    if (!view) return;
    // Negated here and again when the geometry is filled in, so the sign of the gesture is kept
    // while full turns fall away: 370 becomes -370, then -10, and the picture turns by 10.
    double b = -view->currentValidatedRotationDegree();
    while (b > 360) b -= 360;
    while (b < -360) b += 360;
    // Without a turn there is nothing to bake, and no empty undo step is made.
    if (b == 0) return;
    // Baked at once as one "Rotate" step; on screen a positive turn is clockwise.
    ImageTransformGeometry g;
    g.angle = -b;
    transformPicture(g, QStringLiteral("Rotate"));
}

// The return value tells only that the work has started; `done` tells whether the result was
// installed. One transform runs at a time: a request made during another is refused with
// done(false), as is one without a picture.
bool QuillmereCanvasTools::transformPicture(const ImageTransformGeometry& g, const QString& undoName,
                                            std::function<void(bool)> done)
{
    // The picture without its frame is the source, so the frame is not turned or mirrored along
    // with it; installTransformed draws it anew.
    const ImagePtr source = m_owner->savedImageWithoutFrame();
    if (m_transformRunning || !source) {
        if (done) done(false);
        return false;
    }
    // Set on the main thread before the worker starts and cleared there when the result arrives,
    // so the flag needs no lock.
    m_transformRunning = true;
    blockRotateControls(true);
    std::weak_ptr<bool> alive = m_alive;
    // `source` is captured by value and keeps the picture alive for the worker, even if the owner
    // installs another one meanwhile.
    WorkerThread::start([this, alive, source, g, undoName, done] {
        ImagePtr result = ImageTransform::apply(*source, g);
        MainQueue::async([this, alive, source, result, undoName, done] {
            // When the tools are gone, `done` is not called either, as it may refer to things that
            // went with them.
            if (!alive.lock()) return;
            m_transformRunning = false;
            blockRotateControls(false);
            // A picture installed meanwhile (an undo, another file) is not turned behind the
            // user's back.
            const bool installed = result && m_owner->savedImageWithoutFrame() == source;
            if (installed) installTransformed(result, undoName);
            else if (!result) m_owner->displayDropdownAlertViewWithMessage(QStringLiteral("There is not enough memory to change the picture."));
            validateResizebleButtons();
            // A result that was dropped because the picture changed meanwhile reports false, the
            // same as one that could not be made.
            if (done) done(installed);
        });
    });
    return true;
}

void QuillmereCanvasTools::installTransformed(const ImagePtr& unframed, const QString& undoName)
{
    UndoManager* um = m_owner->undoManager();
    // Opened before the first change, so the frameless copy and the shown picture are undone
    // together.
    if (um) um->beginUndoGrouping();
    PostProcess* frame = m_owner->currentFrameEffect();
    ImagePtr shown = unframed;
    if (frame && m_owner->keepsImageWithoutFrame()) {
        // The frame is drawn again around the changed picture.
        frame->setIsSmallPreview(false);
        ImagePtr framed = QuillmereRenderLink::shared()->getFramedImageForPPFrame(frame, m_owner->frameParametr(), unframed);
        m_owner->setSavedImageWithoutFrame(unframed);
        // When the frame cannot be drawn, the picture is shown without it.
        if (framed) shown = framed;
    } else {
        // With no frame to redraw, the shown picture is the whole result and no separate frameless
        // copy is kept.
        m_owner->setSavedImageWithoutFrame(nullptr);
    }
    m_owner->_setImage(shown, true);
    if (um) {
        // Named while the group is still open, so the name goes to this step.
        um->setActionName(undoName);
        um->endUndoGrouping();
    }
    // Comes after the group is closed, so the buttons reflect the finished step.
    m_owner->validateUndoRedoButtonsState();
}

// ---- Crop.

void QuillmereCanvasTools::applyCropClick(std::function<void(bool)> done)
{
    QDImageView* view = canvas();
    if (!view || !m_owner->image()) {
        if (done) done(false);
        return;
    }
    if (_applyCropButton) {
        // Moves the keyboard focus away from a size field that is still being edited. It has to
        // precede the disabling, because Qt gives no focus to a disabled widget.
        _applyCropButton->setFocus();
        _applyCropButton->setEnabled(false);
    }
    // Despite its name, a true result takes the refusal path: the no-intersection alert is shown
    // and `done` gets false.
    if (view->isCanCrop()) {
        showCropErrorWithMessage(m_owner->localizedString("kStringNoIntersectionAlertText"),
                                 m_owner->localizedString("kCropBigSizeInfoStringVek"));
        if (done) done(false);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    // There are two answers: the return value says whether the crop has started, the callback
    // brings the picture, or null on failure. In both cases of failure Apply is switched on again
    // so that the user can retry.
    const bool started = view->applyCrop([this, alive, done](ImagePtr result) {
        if (!alive.lock()) return;
        if (result) {
            // The crop goes through the same path as a turn, so a frame is drawn again round the
            // cropped picture.
            installTransformed(result, QStringLiteral("Crop"));
            if (QDImageView* v = canvas()) {
                v->zoomToFitAnimated(true);
                v->validateCropButton();
            }
            if (_rotationDegrees) _rotationDegrees->setText(QStringLiteral("0\u00b0"));
            validateRotationAngleLabel();
        } else if (_applyCropButton) {
            _applyCropButton->setEnabled(true);
        }
        if (done) done(bool(result));
    });
    if (!started) {
        if (_applyCropButton) _applyCropButton->setEnabled(true);
        if (done) done(false);
    }
}

void QuillmereCanvasTools::showCropErrorWithMessage(const QString& message, const QString& info)
{
    // Without a message there is nothing to show, and the Apply button is left as it is.
    if (message.isNull()) return;
    // applyCropClick switched the button off before it found the problem; the changes are still
    // pending, so it comes back on.
    if (_applyCropButton) _applyCropButton->setEnabled(true);
    m_owner->showAlertSheet(message, info, QStringLiteral("Ok"));
}

void QuillmereCanvasTools::setStateForCropButton(bool enabled)
{
    if (_applyCropButton) _applyCropButton->setEnabled(enabled);
}

void QuillmereCanvasTools::cropResolutionWidth(uint64_t width, uint64_t height)
{
    if (!_cropResolutionX || !_cropResolutionY) return;
    // Limited while still unsigned: a huge value becomes kMaxCropSide instead of turning negative
    // in the conversion.
    _cropResolutionX->setStartIntValue(int64_t(std::min<uint64_t>(width, kMaxCropSide)));
    _cropResolutionY->setStartIntValue(int64_t(std::min<uint64_t>(height, kMaxCropSide)));
}

void QuillmereCanvasTools::cropResolutionWidthFieldDidChange()
{
    QDImageView* view = canvas();
    if (!view) return;
    if (_applyCropButton) _applyCropButton->setEnabled(true);
    const QPointF a = view->proportionsConstrainAspect();
    // Both parts of the aspect must be positive, since one of them is the divisor. Without a
    // constraint the other field keeps its value.
    if (view->proportionsConstrain() != 0 && a.x() > 0 && a.y() > 0) {
        // With an aspect of 3 to 2, a width of 1000 gives 666.67, cut to 666.
        const double h = std::trunc(double(_cropResolutionX->startIntValue()) / a.x() * a.y());
        _cropResolutionY->setStartIntValue(int64_t(std::clamp(h, double(kMinCropSide), double(kMaxCropSide))));
    }
    // Both sides are read back from the fields, so the canvas gets the pair the user sees.
    view->setCropSize(QSizeF(_cropResolutionX->startIntValue(), _cropResolutionY->startIntValue()));
}

void QuillmereCanvasTools::cropResolutionHeightFieldDidChange()
{
    QDImageView* view = canvas();
    if (!view) return;
    if (_applyCropButton) _applyCropButton->setEnabled(true);
    const QPointF a = view->proportionsConstrainAspect();
    if (view->proportionsConstrain() != 0 && a.x() > 0 && a.y() > 0) {
        // Here the height leads: with an aspect of 3 to 2, a height of 500 gives a width of 750.
        const double w = std::trunc(double(_cropResolutionY->startIntValue()) / a.y() * a.x());
        _cropResolutionX->setStartIntValue(int64_t(std::clamp(w, double(kMinCropSide), double(kMaxCropSide))));
    }
    view->setCropSize(QSizeF(_cropResolutionX->startIntValue(), _cropResolutionY->startIntValue()));
}

void QuillmereCanvasTools::setProportionsTitle(int row)
{
    if (!_proportionsComboBox) return;
    // A row outside the list falls back to the first title, "Free".
    _proportionsComboBox->setText(QStringLiteral("    ") + cropProportionsArray().value(row, cropProportionsArray().first()));
}

void QuillmereCanvasTools::lockProportionsClick()
{
    QDImageView* view = canvas();
    if (!view) return;
    UserDefaults& d = UserDefaults::standard();
    // The canvas decides whether this click unlocks or locks. Unlocking leaves the stored row
    // alone, so the next click on the lock brings the same proportion back.
    if (view->proportionsConstrain() != 0) {
        _lockButton->setIcon(QIcon(QPixmap::fromImage(SkinImage::named("lock_off"))));
        if (_lockOnStripes) _lockOnStripes->hide();
        view->setProportionsConstrain(0);
        setProportionsTitle(0);
        return;
    }
    // Row 0 is "Free" and holds nothing, so locking from there takes row 1, "Image size".
    if (!d.hasKey(kCropProportionsKey) || d.integerForKey(kCropProportionsKey) == 0) {
        d.setObject(1, kCropProportionsKey);
        d.synchronize();
    }
    updateProportion();
    setProportionsTitle(int(d.integerForKey(kCropProportionsKey)));
}

// Carries the stored row to the canvas, the lock icon and the bar. Row 0 and anything outside 1 to
// 8 count as unlocked, so a stray stored value cannot leave the icon and the canvas in
// disagreement.
void QuillmereCanvasTools::updateProportion()
{
    QDImageView* view = canvas();
    if (!view) return;
    const int64_t row = UserDefaults::standard().integerForKey(kCropProportionsKey, 0);
    const bool locked = row >= 1 && row <= 8;
    view->setProportionsConstrain(locked ? canvasConstraintForRow(int(row)) : 0);
    if (_lockButton) _lockButton->setIcon(QIcon(QPixmap::fromImage(SkinImage::named(locked ? "lock_on" : "lock_off"))));
    if (_lockOnStripes) _lockOnStripes->setVisible(locked);
}

void QuillmereCanvasTools::proportionsComboBoxDidChange()
{
    _cropProportionsPopupActive = !_cropProportionsPopupActive;
    // The button works as a toggle: a click while the list is open closes it, and the release also
    // resets the flag.
    if (_popoverView) {
        qdPopoverViewWantsRelease(_popoverView, true);
        return;
    }
    QWidget* content = m_owner->contentView();
    if (!content || !_proportionsComboBox) return;
    _cropProportionsPopupActive = true;
    const QPoint below = _proportionsComboBox->mapTo(content, QPoint(0, _proportionsComboBox->height()));
    const double H = double(cropProportionsArray().size() * kRowHeight + 15);
    // The list takes its origin bottom-up. With content 800 high and the button's lower edge at
    // 300, the origin is 800 - (300 + 195) = 305. A list too tall for the space beneath is set on
    // the bottom edge.
    const double originY = std::max(0.0, content->height() - (below.y() + H));
    _popoverView = new QDPopoverView(content->rect(), QPointF(below.x(), originY), content);
    _popoverView->setObjectName("cropProportionsList");
    _popoverView->setDataSource(this);
    _popoverView->setDelegate(this);
    _popoverView->raise();
    _popoverView->show();
}

// ---- Zoom buttons.

void QuillmereCanvasTools::zoomInClick()
{
    // The mask painter has a view of its own with its own zoom, so the canvas is left alone while
    // it is open.
    if (m_owner->tool() == QuillmereTool::MaskPainter) {
        if (CIMicroPaintView* p = m_owner->painterView()) p->zoomIn();
    } else if (canvas()) {
        canvas()->zoomInAnimated(true);
    }
    validateResizebleButtons();
}

void QuillmereCanvasTools::zoomOutClick()
{
    if (m_owner->tool() == QuillmereTool::MaskPainter) {
        if (CIMicroPaintView* p = m_owner->painterView()) p->zoomOut();
    } else if (canvas()) {
        canvas()->zoomOutAnimated(true);
    }
    validateResizebleButtons();
}

void QuillmereCanvasTools::zoomToActualSizeClick()
{
    if (m_owner->tool() == QuillmereTool::MaskPainter) {
        if (CIMicroPaintView* p = m_owner->painterView()) p->zoomToActualSize();
    } else if (canvas()) {
        canvas()->zoomToActualSizeAnimated(true);
    }
    validateResizebleButtons();
}

void QuillmereCanvasTools::zoomToFitClick()
{
    if (m_owner->tool() == QuillmereTool::MaskPainter) {
        if (CIMicroPaintView* p = m_owner->painterView()) p->zoomToFitRect(QRectF(), false);
    } else if (canvas()) {
        canvas()->zoomToFitAnimated(true);
        canvas()->commitChangesAnimated(true);
    }
    validateResizebleButtons();
}

void QuillmereCanvasTools::validateResizebleButtons()
{
    // Can be called before build has made the zoom buttons; this one stands for all four.
    if (!_zoomInButton) return;
    const QuillmereTool tool = m_owner->tool();
    PostProcess* selected = m_owner->selectedPostProcess();
    QDImageView* view = canvas();
    bool fit, actual, in, out;
    // An effect's panel switches zoom off unless the effect is a frame; with no effect selected it
    // stays off too.
    if ((tool == QuillmereTool::EffectPanel && (!selected || !selected->isFrame())) || tool == QuillmereTool::Adjust) {
        fit = actual = in = out = false;
    } else if (tool == QuillmereTool::MaskPainter) {
        // All four stay available in the painter, whose limits are not asked for here.
        fit = actual = in = out = true;
    } else {
        // Tested first in each line below, so the canvas is not asked when there is none or it has
        // no picture.
        const bool shown = view && m_owner->image();
        fit = shown && view->canZoomToFit();
        actual = shown && view->canZoomToActualSize();
        in = shown && view->canZoomIn();
        out = shown && view->canZoomOut();
    }
    _fitToScreenButton->setEnabled(fit);
    _actualSizeButton->setEnabled(actual);
    _zoomInButton->setEnabled(in);
    _zoomOutButton->setEnabled(out);
    // The tool buttons are refreshed along with these, so callers need only the one call.
    validateToolButtons();
}

void QuillmereCanvasTools::validateToolButtons()
{
    const QuillmereTool tool = m_owner->tool();
    // The painter keeps the window until its brush panel's Apply or Cancel.
    const bool tools = m_owner->image() && tool != QuillmereTool::MaskPainter;
    for (QPushButton* b : {_fxToolButton.data(), _rotateToolButton.data(), _cropToolButton.data(), m_owner->adjustButton()})
        if (b) b->setEnabled(tools);
    // The Effects button stays lit for an effect's panel and for the painter as well as for the
    // strip itself.
    if (_fxToolButton) _fxToolButton->setChecked(tool == QuillmereTool::EffectsStrip || tool == QuillmereTool::EffectPanel || tool == QuillmereTool::MaskPainter);
}

// ---- Background.

QBrush QuillmereCanvasTools::getBackgroundColorForIndex(int64_t index)
{
    const QString name = backgroundPatternName(int(index));
    // An unknown index and missing artwork both end in an empty brush, which paints nothing.
    if (name.isEmpty()) return QBrush();
    const QImage art = SkinImage::named(name);
    if (art.isNull()) return QBrush();
    // A brush made from a pixmap repeats it, so a small pattern covers a canvas of any size.
    return QBrush(QPixmap::fromImage(art));
}

QBrush QuillmereCanvasTools::currentBackgroundColor() const
{
    return getBackgroundColorForIndex(UserDefaults::standard().integerForKey(kBackgroundKey, 0));
}

bool QuillmereCanvasTools::getStateForBackgroundWithIndex(int64_t index) const
{
    // With nothing stored, index 0 counts as the choice, the same default the drawing uses.
    return UserDefaults::standard().integerForKey(kBackgroundKey, 0) == index;
}

void QuillmereCanvasTools::validateBackgroundForIndex(int64_t index)
{
    if (LVView* back = m_owner->backgroundView()) {
        back->setBackgroundBrush(getBackgroundColorForIndex(index));
        back->update();
    }
}

void QuillmereCanvasTools::validateBackgroundForIndex()
{
    validateBackgroundForIndex(UserDefaults::standard().integerForKey(kBackgroundKey, 0));
}

void QuillmereCanvasTools::onBackgroundMenuItemClick(int64_t index)
{
    // Checked before storing, so an index without a pattern never reaches the user defaults from
    // here.
    if (index < 0 || index >= backgroundsArray().size()) return;
    UserDefaults& d = UserDefaults::standard();
    d.setObject(qlonglong(index), kBackgroundKey);
    d.synchronize();
    validateBackgroundForIndex(index);
}

void QuillmereCanvasTools::createBackgroundsMenu(QuillmereMainMenu* menuBar)
{
    QMenu* menu = menuBar ? menuBar->menu(QStringLiteral("Background")) : nullptr;
    if (!menu) return;
    // Emptied first, so filling the menu again does not double its entries.
    menu->clear();
    for (int i = 0; i < backgroundsArray().size(); ++i) {
        QPixmap swatch(20, 20);
        {
            // The inner block ends the painter before the swatch is turned into an icon.
            QPainter p(&swatch);
            p.fillRect(swatch.rect(), getBackgroundColorForIndex(i));
        }
        // The index is captured by value; the action outlives the loop variable.
        QAction* item = menuBar->addChoiceItem(menu, QStringLiteral("onBackgroundMenuItemClick"), backgroundsArray()[i],
                                               [this, i] { onBackgroundMenuItemClick(i); });
        item->setIcon(QIcon(swatch));
        item->setData(i);
        item->setCheckable(true);
    }
}

void QuillmereCanvasTools::showBackgroundPopUpFromPoint(QPointF canvasPoint)
{
    QWidget* content = m_owner->contentView();
    QDImageView* view = canvas();
    if (!content || !view) return;
    // The member can track one list only, so an open one is released before it is replaced.
    if (_popoverChangingBackgroundView) qdPopoverViewWantsRelease(_popoverChangingBackgroundView, true);
    const QPointF pc = view->mapTo(content, canvasPoint.toPoint());
    // From here on y runs bottom-up, as the list expects it.
    const double px = pc.x(), py = content->height() - pc.y();
    const double H = double(backgroundsArray().size() * kRowHeight + 15);
    const double W = double(qdPopoverViewTableViewWidth());
    // Four rows need 4 * 20 + 15 = 95. A point 300 above the bottom has room for that, so the list
    // hangs below it with its lower edge at 205; at 60 it opens upwards from the point.
    const double y = py >= H ? py - H : py;
    // Near the right edge the list moves to the left of the point: with content 1000 wide and a
    // list of 150, a point at 900 gives x = 750.
    const double x = px + W > content->width() ? px - W : px;
    _popoverChangingBackgroundView = new QDPopoverView(content->rect(), QPointF(x, y), content);
    _popoverChangingBackgroundView->setObjectName("backgroundList");
    _popoverChangingBackgroundView->setDataSource(this);
    _popoverChangingBackgroundView->setDelegate(this);
    _popoverChangingBackgroundView->raise();
    _popoverChangingBackgroundView->show();
}

void QuillmereCanvasTools::windowMinimizationHandler()
{
    if (_popoverView) qdPopoverViewWantsRelease(_popoverView, true);
    else if (_popoverChangingBackgroundView) qdPopoverViewWantsRelease(_popoverChangingBackgroundView, true);
    _cropProportionsPopupActive = false;
}

// ---- Drop-down lists.

int64_t QuillmereCanvasTools::qdPopoverViewTableViewWidth()
{
    // Follows the width of the proportions button, and falls back to 150 when the button is
    // missing or no wider than 60.
    return _proportionsComboBox && _proportionsComboBox->width() > 60 ? _proportionsComboBox->width() : 150;
}

QStringList QuillmereCanvasTools::qdPopoverViewTableViewCellsArray()
{
    // Both lists use this object as their data source; which member is set tells which list is
    // asking.
    if (_popoverView) return cropProportionsArray();
    if (_popoverChangingBackgroundView) return backgroundsArray();
    return {};
}

int64_t QuillmereCanvasTools::qdPopoverViewSelectedCellIndex()
{
    UserDefaults& d = UserDefaults::standard();
    // While nothing is locked the list marks "Free", whatever row the preference still holds.
    if (_popoverView) return canvas() && canvas()->proportionsConstrain() != 0 ? d.integerForKey(kCropProportionsKey, 0) : 0;
    if (_popoverChangingBackgroundView) return d.integerForKey(kBackgroundKey, 0);
    return 0;
}

QFont QuillmereCanvasTools::qdPopoverViewFont()
{
    QFont f(QStringLiteral("Helvetica"));
    f.setPixelSize(13);
    return f;
}

void QuillmereCanvasTools::qdPopoverViewDidSelectCellAtIndex(QDPopoverView* view, int64_t index)
{
    UserDefaults& d = UserDefaults::standard();
    // The null test matters: buttonCropClick passes no view, and null would equal the member when
    // no background list is open.
    if (view && view == _popoverChangingBackgroundView) {
        onBackgroundMenuItemClick(index);
        return;
    }
    if (index < 0 || index >= cropProportionsArray().size()) return;
    // Stored before updateProportion runs, because that method reads the row from the user
    // defaults and not from an argument.
    d.setObject(qlonglong(index), kCropProportionsKey);
    d.synchronize();
    setProportionsTitle(int(index));
    updateProportion();
}

void QuillmereCanvasTools::qdPopoverViewWantsRelease(QDPopoverView* view, bool)
{
    if (view) {
        view->hide();
        // The request can come out of the list's own event handling, so the deletion waits for the
        // event loop; hide takes it off the screen at once.
        view->deleteLater();
    }
    // Cleared straight away rather than on deletion, so the next click opens a new list. The
    // comparison is valid because the view still exists at this point.
    if (view == _popoverView) _popoverView = nullptr;
    if (view == _popoverChangingBackgroundView) _popoverChangingBackgroundView = nullptr;
    _cropProportionsPopupActive = false;
}
