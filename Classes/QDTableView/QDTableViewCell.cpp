/*
 * Stacks four image views, a name label and flat buttons, and moves pictures between two of the
 * views: the rear one holds the user's picture or an outgoing thumbnail, the front one the current
 * thumbnail. Change notifications lead to validatePreviewImage, which reads the model again, picks
 * the opacities and, for a replacement, calls itself once more through a delayed call. Large
 * pictures pass through a list of reduced copies shared by the cells, used on the main thread
 * while a worker converts. Frames are stored bottom-up and turned into Qt's top-down geometry at
 * layout, so they outlive a change of height.
 */
#include "QDTableView/QDTableViewCell.h"
#include "Additional/NotificationNames.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/WorkerThread.h"
#include "PostProcess/PostProcess.h"
#include "QDTableView/QDTableView.h"
#include "UI/DisplayColor.h"
#include "UI/ImageConversion.h"
#include "UI/SkinImage.h"
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {
// In bottom-up cell coordinates: the 27 units beneath the box hold the name row, which
// layoutSubviews puts at 3 to 23.
const QRectF kThumbnailBox(9, 27, 176, 132);
const QColor kNameGrey = QColor::fromRgbF(0.7, 0.7, 0.7, 1.0);
// The pause between moving the outgoing thumbnail behind and starting the fade of the new one over
// it.
constexpr int kCrossFadeSecondPassMs = 100;

// Every cell shows the user's picture at most twice the thumbnail box's size (a 2x screen): one
// reduced copy of a large picture serves all cells, made once, on a worker, instead of a
// full-size conversion per cell on the main thread (Qt images share their pixels). Cells asking
// before it is ready show it when it arrives. Thumbnails themselves are small and converted as
// they come.
constexpr int64_t kReducedOnWorkerPixels = 2'000'000;

// A reduced copy, or the promise of one. The picture is held weakly, so the list never keeps a
// large picture alive. Until `ready` is true, `pixels` is null and the views to be served collect
// in `waiting`, as QPointers because a cell can be destroyed before the worker is done.
struct ReducedCopy {
    std::weak_ptr<const Image> image;
    QImage pixels;
    bool ready = false;
    std::vector<QPointer<QDCellImageView>> waiting;
};

// The list has no lock and belongs to the main thread; the worker hands its result over through
// MainQueue instead of touching it.
std::vector<std::shared_ptr<ReducedCopy>>& reducedCopies()
{
    static std::vector<std::shared_ptr<ReducedCopy>> recent; // the newest last; a few at most
    return recent;
}

// Compares ownership, not addresses: a new picture allocated where a freed one lay has another
// control block and cannot be taken for the cached one. An expired entry matches nothing.
bool samePicture(const std::weak_ptr<const Image>& a, const ImagePtr& b)
{
    return !a.expired() && !a.owner_before(b) && !b.owner_before(a);
}

// Returns the pixels to draw now, or a null image when they will come later through pixelsArrived.
// A 1600 × 1200 picture (1,920,000 pixels) is converted right here; a 1920 × 1080 one (2,073,600)
// goes to the worker.
QImage cellPixels(const ImagePtr& image, QDCellImageView* view)
{
    if (!image) return {};
    const QSize bound(int(kThumbnailBox.width()) * 2, int(kThumbnailBox.height()) * 2);
    // Shown in the screen's colours, like the canvas shows the picture.
    const DisplayColor::TransformPtr colours = DisplayColor::pictureTransform();
    // Widened before the multiplication, so the product of two large sides is formed in 64 bits.
    if (int64_t(image->pixelWidth()) * image->pixelHeight() <= kReducedOnWorkerPixels) {
        QImage pixels = ImageConversion::toQImageReduced(image.get(), bound);
        DisplayColor::convert(colours, pixels);
        return pixels;
    }
    auto& recent = reducedCopies();
    for (const auto& e : recent) {
        if (!samePicture(e->image, image)) continue;
        // While the entry is still in work its null pixels are returned and the view joins the
        // queue; a finished entry serves the view at once.
        if (!e->ready) e->waiting.emplace_back(view);
        return e->pixels;
    }
    std::erase_if(recent, [](const auto& e) { return e->image.expired(); });
    // Entries stand in order of creation and a hit does not move them, so the first is the oldest.
    // Dropping it before the push keeps the list at four.
    if (recent.size() >= 4) recent.erase(recent.begin());
    auto entry = std::make_shared<ReducedCopy>();
    entry->image = image;
    entry->waiting.emplace_back(view);
    recent.push_back(entry);
    std::weak_ptr<ReducedCopy> weak = entry;
    // The job holds the picture itself, which therefore cannot be freed during the conversion, but
    // the entry only weakly, so a running job does not keep a dropped entry in memory.
    WorkerThread::start([weak, image, bound, colours] {
        QImage pixels = ImageConversion::toQImageReduced(image.get(), bound);
        DisplayColor::convert(colours, pixels);
        MainQueue::async([weak, image, pixels] {
            const auto e = weak.lock();
            if (!e) return;
            e->pixels = pixels;
            e->ready = true;
            // The waiting list is taken out of the entry before the loop, so nothing that happens
            // during the calls can change what is being iterated, and the entry lets go of its
            // views.
            for (const QPointer<QDCellImageView>& v : std::exchange(e->waiting, {}))
                if (v) v->pixelsArrived(image, pixels);
        });
    });
    return {};
}

// Asks for the artwork at the widget's screen scale. Missing artwork gives an empty icon.
QIcon iconNamed(const QString& name, const QWidget* w)
{
    const QImage img = SkinImage::named(name, w->devicePixelRatioF());
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

QPushButton* makeImageButton(QWidget* parent, const QString& objectName)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::ArrowCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    return b;
}
}

// ---------------------------------------------------------------- image view

QDCellImageView::QDCellImageView(QWidget* parent)
    : QWidget(parent)
{
    // The image views lie over the cell's whole face, so mouse events have to fall through them to
    // the cell.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// For a large picture m_pixels can be null after this call; the view then paints nothing until
// pixelsArrived. Clearing the artwork name switches paintEvent from stretching to proportional
// drawing.
void QDCellImageView::setImage(const ImagePtr& image)
{
    m_image = image;
    m_artwork.clear();
    m_pixels = cellPixels(image, this);
    update();
}

void QDCellImageView::pixelsArrived(const ImagePtr& image, const QImage& pixels)
{
    // The view may have been given another picture or artwork while the worker ran; a late result
    // for the old one is dropped.
    if (image != m_image || !m_artwork.isEmpty()) return;
    m_pixels = pixels;
    update();
}

void QDCellImageView::setImageOf(const QDCellImageView* other)
{
    m_image = other->m_image;
    m_artwork.clear();
    m_pixels = other->m_pixels;
    update();
}

// Artwork and picture exclude each other: with m_image reset, image() is null and
// validateFrameForImageView leaves the view's frame alone.
void QDCellImageView::setArtwork(const QString& name)
{
    m_artwork = name;
    m_image.reset();
    m_pixels = SkinImage::named(name, devicePixelRatioF());
    update();
}

// Gives the size of the picture, not of its reduced copy. A 4000 × 3000 picture has a copy within
// 352 × 264, and paintEvent must still see it as larger than the view.
QSize QDCellImageView::imagePixelSize() const
{
    if (m_image) return QSize(int(m_image->size().width()), int(m_image->size().height()));
    return m_pixels.size();
}

// A running fade is stopped first, because its next step would overwrite the value set here.
void QDCellImageView::setAlpha(qreal a)
{
    if (m_fade) m_fade->stop();
    m_alpha = m_target = a;
    update();
}

void QDCellImageView::animateAlpha(qreal a)
{
    if (m_fade) m_fade->stop();
    // Recorded even when no animation follows, since validatePreviewImage compares target and
    // current value to tell a settled thumbnail from one still fading.
    m_target = a;
    if (m_alpha == a) return;
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(QDTableViewCell::kDefaultAnimationMs);
    // Starting from the present value lets a fade be reversed midway without a jump: stopped at
    // 0.4, it goes on from 0.4.
    fade->setStartValue(m_alpha);
    fade->setEndValue(a);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_alpha = v.toReal();
        update();
    });
    // The animation deletes itself when it stops; as a QPointer, m_fade then turns null instead of
    // dangling.
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void QDCellImageView::setClipFrame(const QRect& inParent)
{
    // Every layout pass sets the clip again; an unchanged one needs no repaint.
    if (m_clipFrame == inParent) return;
    m_clipFrame = inParent;
    update();
}

void QDCellImageView::paintEvent(QPaintEvent*)
{
    if (m_pixels.isNull() || m_alpha <= 0) return;
    QPainter p(this);
    // The clip is given in the parent's coordinates and the painter works in the view's. For a 3:2
    // thumbnail the view starts at x = -2, so the clip's left edge at 9 becomes 11 here.
    if (!m_clipFrame.isEmpty()) p.setClipRect(m_clipFrame.translated(-pos()));
    p.setOpacity(m_alpha);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_artwork.isEmpty()) {
        // Artwork is stretched over the whole view, whatever its own proportions.
        p.drawImage(QRectF(rect()), m_pixels);
        return;
    }
    // Proportionally down only: a picture smaller than the view keeps its size, centred.
    QSizeF s = imagePixelSize();
    if (s.width() > width() || s.height() > height()) s.scale(size(), Qt::KeepAspectRatio);
    // A 100 × 50 picture in a 176 × 132 view keeps its size and lands at (38, 41).
    const QRectF target((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    p.drawImage(target, m_pixels);
}

// ---------------------------------------------------------------- cell

QDTableViewCell::QDTableViewCell(const QRect& frame, PostProcess* postProcess, QWidget* parent)
    : QWidget(parent)
    , _postProcess(postProcess)
{
    build(frame, false);
}

QDTableViewCell::QDTableViewCell(const QRect& frame, const CustomPresetPtr& customPreset, QWidget* parent)
    : QWidget(parent)
    , _customPreset(customPreset)
{
    build(frame, true);
}

// Neither the delayed second pass nor a notification should reach a cell that is going away; their
// callbacks also test a QPointer to it.
QDTableViewCell::~QDTableViewCell()
{
    m_secondPass.cancel();
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Creation order is stacking order: the rear picture, the thumbnail over it, the frame artwork,
// the selection artwork, then the name and the buttons. Changing the order changes what covers
// what.
void QDTableViewCell::build(const QRect& frame, bool isPreset)
{
    setGeometry(frame);
    _originalImageView = new QDCellImageView(this);
    _originalImageView->setSpecFrame(kThumbnailBox);
    _originalImageView->setAlpha(isPreset ? 0.6 : 0.25);
    _previewImageView = new QDCellImageView(this);
    _previewImageView->setObjectName(QStringLiteral("thumbnail"));
    _previewImageView->setSpecFrame(kThumbnailBox);
    _previewImageView->setAlpha(0);
    _backgroundView = new QDCellImageView(this);
    _backgroundView->setArtwork(isPreset ? QStringLiteral("preset_cell_on") : QStringLiteral("frame_preview_effect"));
    _backgroundViewSelected = new QDCellImageView(this);
    _backgroundViewSelected->setArtwork(isPreset ? QStringLiteral("preset_cell_off")
                                                 : QStringLiteral("frame_preview_selected"));
    _backgroundViewSelected->setAlpha(0);
    initialize();
    if (!isPreset) {
        _favoritesButton = makeImageButton(this, QStringLiteral("favoritesButton"));
        _favoritesButton->setIconSize(QSize(23, 22));
        connect(_favoritesButton, &QPushButton::clicked, this, [this] { favoritesButtonClick(); });
    } else {
        _deleteButton = makeImageButton(this, QStringLiteral("deleteButton"));
        _editButton = makeImageButton(this, QStringLiteral("editButton"));
        _shareButton = makeImageButton(this, QStringLiteral("shareButton"));
        const std::pair<QPushButton*, const char*> buttons[] = {
            {_deleteButton, "delete_preset"}, {_editButton, "edit_preset"}, {_shareButton, "share_preset"}};
        for (auto [b, image] : buttons) {
            b->setIcon(iconNamed(QString::fromLatin1(image), this));
            b->setIconSize(QSize(36, 31));
        }
        connect(_deleteButton, &QPushButton::clicked, this, [this] { deleteButtonClick(); });
        connect(_editButton, &QPushButton::clicked, this, [this] { editButtonClick(); });
        connect(_shareButton, &QPushButton::clicked, this, [this] { shareButtonClick(); });
    }
    // Qt holds back the resize event of a widget that is not shown yet, so the first layout is
    // made by hand.
    layoutSubviews();

    QPointer<QDTableViewCell> self(this);
    NotificationCenter::defaultCenter().addObserver(this, kQuillmereOriginalImageDidChange, nullptr, [self](const Notification& n) {
        const ImagePtr image = n.userInfo.value("image").value<ImagePtr>();
        // A notification that carries no picture leaves the cell with the one it has.
        if (self && image) self->setOriginalImage(image);
    });
    if (_postProcess) {
        _nameTextField->setText(_postProcess->get_name());
        setStarImages(_postProcess->favorite());
        // Reads the thumbnail that may exist already; observe reports later changes only.
        validatePreviewImage();
        observe(false);
    } else if (_customPreset) {
        _nameTextField->setText(_customPreset->name());
        validatePreviewImage();
        observe(true);
    }
}

void QDTableViewCell::initialize()
{
    _nameTextField = new QLabel(this);
    _nameTextField->setObjectName(QStringLiteral("nameTextField"));
    QFont f(QStringLiteral("Helvetica"));
    f.setPixelSize(13);
    _nameTextField->setFont(f);
    _nameTextField->setAttribute(Qt::WA_TransparentForMouseEvents);
    setNameColor(kNameGrey);
}

void QDTableViewCell::observe(bool isPreset)
{
    QPointer<QDTableViewCell> self(this);
    // The address of the model serves as identity and is never dereferenced in the callback.
    const void* sender = isPreset ? static_cast<const void*>(_customPreset.get()) : _postProcess;
    const NotificationName name = isPreset ? CustomPresetImageDidChangeNotification : kPostProcessPreviewImageDidChangeNotification;
    NotificationCenter::defaultCenter().addObserver(this, name, sender, [self, sender](const Notification& n) {
        if (self && n.sender == sender) self->validatePreviewImage();
    });
}

void QDTableViewCell::setTag(int64_t tag)
{
    _tag = tag;
    QDTableView::setTagOf(this, tag);
}

// ---- Layout (frames are given bottom-up, as the artwork is drawn).

void QDTableViewCell::place(QWidget* view, const QRectF& f)
{
    // Effect cells have no preset buttons and preset cells no star, so the layout passes null for
    // the missing ones.
    if (!view) return;
    // Flips bottom-up to top-down: in a cell 174 high, the box with y = 27 and height 132 gets its
    // top at 174 - 27 - 132 = 15.
    view->setGeometry(QRectF(f.x(), height() - f.y() - f.height(), f.width(), f.height()).toRect());
}

void QDTableViewCell::layoutSubviews()
{
    const double W = width(), H = height();
    place(_originalImageView, _originalImageView->specFrame());
    place(_previewImageView, _previewImageView->specFrame());
    clipToThumbnailBox(_originalImageView);
    clipToThumbnailBox(_previewImageView);
    place(_backgroundView, QRectF(0, 0, W, H));
    place(_backgroundViewSelected, QRectF(0, 0, W, H));
    place(_nameTextField, QRectF(9, 3, W - 40, 20));
    place(_favoritesButton, QRectF(W - 32, 3, 23, 22));
    place(_deleteButton, QRectF(W - 38, 28, 36, 31));
    place(_editButton, QRectF(W - 38, H - 45, 36, 31));
    place(_shareButton, QRectF(W - 38, H - 81, 36, 31));
    // The artwork is 174 points high; a taller column adds room above it.
    const double artH = std::min(H, 174.0);
    place(_backgroundView, QRectF(0, 0, W, artH));
    place(_backgroundViewSelected, QRectF(0, 0, W, artH));
}

void QDTableViewCell::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutSubviews();
}

// ---- Pictures.

QRectF QDTableViewCell::coverFrameForImageSize(QSizeF size, QRectF current)
{
    // An empty size has no ratio to work with, and its height could be zero, so the present frame
    // stays.
    if (size.isEmpty()) return current;
    const float r = float(size.width() / size.height());
    const float box = 4.0f / 3.0f;
    // Wider than 4:3: the height stays 132 and the width grows. A 3:2 picture becomes 198 wide, 22
    // more than the box, so x moves to 9 - 11 = -2.
    if (r > box) {
        const float w = std::round(132.0f * r);
        if (w > 176.0f) return QRectF(9 - std::round((w - 176.0f) * 0.5f), 27, w, 132);
    } else if (r < box) {
        // Taller than 4:3: the width stays 176 and the height becomes 176 / r. A square picture
        // gets 176, which is 44 more than the box, so y moves to 27 - 22 = 5.
        const float h = std::round(132.0f / r * 4.0f / 3.0f);
        if (h > 132.0f) return QRectF(9, 27 - std::round((h - 132.0f) * 0.5f), 176, h);
    }
    // Reached for a 4:3 picture and for one whose rounded size equals the box.
    return current;
}

// Works from the picture and the frame the view already holds, so both must be set before the
// call.
void QDTableViewCell::validateFrameForImageView(QDCellImageView* view)
{
    if (!view || !view->image()) return;
    view->setSpecFrame(coverFrameForImageSize(view->image()->size(), view->specFrame()));
    place(view, view->specFrame());
    clipToThumbnailBox(view);
}

void QDTableViewCell::clipToThumbnailBox(QDCellImageView* view)
{
    // A cover frame overflows the box on one axis; what overflows is not the thumbnail's.
    const QRectF& b = kThumbnailBox;
    // The same flip as in place. It depends on the cell's height, so layoutSubviews repeats it
    // after a resize.
    view->setClipFrame(QRectF(b.x(), height() - b.y() - b.height(), b.width(), b.height()).toRect());
}

// Replaces whatever the rear view shows, including an outgoing thumbnail that validatePreviewImage
// put there; its opacity is left as it is.
void QDTableViewCell::setOriginalImage(const ImagePtr& image)
{
    _originalImageView->setImage(image);
    _originalImageView->setSpecFrame(kThumbnailBox);
    validateFrameForImageView(_originalImageView);
}

void QDTableViewCell::validatePreviewImage()
{
    // This run reads the newest preview anyway, so a pass still waiting from an earlier change
    // would be superfluous.
    m_secondPass.cancel();
    ImagePtr P;
    if (_postProcess) P = _postProcess->previewImage();
    else if (_customPreset) P = _customPreset->previewImage();

    if (!P) {
        // While a new thumbnail renders, the last one stays visible, dimmed.
        if (_previewImageView->image()) {
            _originalImageView->setImageOf(_previewImageView);
            _originalImageView->setSpecFrame(_previewImageView->specFrame());
            validateFrameForImageView(_originalImageView);
        }
        _originalImageView->animateAlpha(0.25);
        _previewImageView->setAlpha(0);
        return;
    }
    // Both values must be 1: a thumbnail that is still fading in is not worth a cross-fade and is
    // replaced directly further down.
    if (_previewImageView->image() && _previewImageView->alpha() == 1.0 && _previewImageView->targetAlpha() == 1.0) {
        // A shown thumbnail is replaced: it moves behind at full strength, the new one fades in
        // over it on the second pass.
        _originalImageView->setImageOf(_previewImageView);
        _originalImageView->setSpecFrame(_previewImageView->specFrame());
        validateFrameForImageView(_originalImageView);
        validateFrameForImageView(_previewImageView);
        // Opacity 0 is what lets the second pass through: the test above then fails, and the code
        // below installs the new picture.
        _previewImageView->setAlpha(0);
        _originalImageView->setAlpha(1);
        QPointer<QDTableViewCell> self(this);
        m_secondPass = DelayedCall::after(kCrossFadeSecondPassMs, [self] {
            if (self) self->validatePreviewImage();
        });
        return;
    }
    // Taken before the frame is reset, because the test below compares the new picture with the
    // frame used so far. In a 176 × 132 frame, a picture 120 wide makes the rear view fade out.
    const QRectF before = _previewImageView->specFrame();
    _previewImageView->setImage(P);
    // A thumbnail smaller than its view would let the picture behind show round it.
    if (before.width() > P->size().width() || before.height() > P->size().height())
        _originalImageView->animateAlpha(0);
    // Every cover frame starts from the box, so a picture of another shape never keeps the last.
    _previewImageView->setSpecFrame(kThumbnailBox);
    validateFrameForImageView(_previewImageView);
    // Starts at the present opacity: from 0 after a first pass, from partway if the thumbnail was
    // still fading in.
    _previewImageView->animateAlpha(1);
}

// ---- Selection and buttons.

void QDTableViewCell::setNameColor(const QColor& c)
{
    m_nameColor = c;
    _nameTextField->setStyleSheet(QStringLiteral("color: rgba(%1,%2,%3,%4); background: transparent;")
                                      .arg(c.red())
                                      .arg(c.green())
                                      .arg(c.blue())
                                      .arg(c.alphaF()));
}

void QDTableViewCell::setSelected(bool selected)
{
    if (selected == _isSelected) return;
    _isSelected = selected;
    const qreal a = selected ? 1.0 : 0.0;
    // A hidden or scrolled-out cell switches at once; a fade is spent only on a cell of which some
    // part is on screen.
    if (parentWidget() && isVisible() && !visibleRegion().isEmpty()) _backgroundViewSelected->animateAlpha(a);
    else _backgroundViewSelected->setAlpha(a);
    setNameColor(selected ? QColor(Qt::black) : kNameGrey);
}

void QDTableViewCell::setStarImages(bool favorite)
{
    // Preset cells have no star button.
    if (!_favoritesButton) return;
    m_starImage = favorite ? QStringLiteral("star_on") : QStringLiteral("star_off");
    _favoritesButton->setIcon(iconNamed(m_starImage, this));
}

void QDTableViewCell::favoritesButtonClick()
{
    if (!_postProcess) return;
    // The new star is worked out from the state before on_add_to_fav runs; negated afterwards, it
    // would depend on what that call leaves behind.
    setStarImages(!_postProcess->favorite());
    _postProcess->on_add_to_fav();
}

void QDTableViewCell::deleteButtonClick()
{
    if (_customPreset && _delegate) _delegate->deleteButtonClickInTableViewCell(this);
}

void QDTableViewCell::editButtonClick()
{
    if (_delegate) _delegate->editButtonClickInTableViewCell(this);
}

void QDTableViewCell::shareButtonClick()
{
    if (_customPreset && _delegate) _delegate->shareButtonClickInTableViewCell(this);
}
