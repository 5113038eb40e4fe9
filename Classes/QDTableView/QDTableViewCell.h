#pragma once
// One column of the effect strip: a 176 × 132 thumbnail of an effect or a custom preset with its
// name under it. Until the effect's own thumbnail exists the cell shows the user's picture dimmed;
// the thumbnail fades in over it and a later one cross-fades from the previous. Effect cells carry
// a favourite star, preset cells delete, edit and share buttons.
#include "Foundation/MainQueue.h"
#include "Graphics/Image.h"
#include "Presets/CustomPreset.h"
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>

class PostProcess;
class QDTableViewCell;
class QLabel;
class QPushButton;
class QVariantAnimation;

class QDTableViewCellDelegate {
public:
    virtual ~QDTableViewCellDelegate() = default;
    virtual void deleteButtonClickInTableViewCell(QDTableViewCell* cell) { (void)cell; }
    virtual void shareButtonClickInTableViewCell(QDTableViewCell* cell) { (void)cell; }
    virtual void editButtonClickInTableViewCell(QDTableViewCell* cell) { (void)cell; }
};

// A picture drawn scaled proportionally down (never up), centred, at an opacity that can fade.
class QDCellImageView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal alpha READ alpha WRITE setAlpha)
public:
    explicit QDCellImageView(QWidget* parent = nullptr);
    ImagePtr image() const { return m_image; }
    void setImage(const ImagePtr& image);
    // The reduced copy of a large picture, made on a worker, has arrived.
    void pixelsArrived(const ImagePtr& image, const QImage& pixels);
    // Shows what `other` shows, without converting the picture again.
    void setImageOf(const QDCellImageView* other);
    // Artwork by name, for the background and the selection overlay.
    void setArtwork(const QString& name);
    QString artworkName() const { return m_artwork; }
    bool hasImage() const { return !m_pixels.isNull(); }
    QSize imagePixelSize() const;
    qreal alpha() const { return m_alpha; }
    void setAlpha(qreal a);
    // Through the animator: fades to `a` at the default duration; the value reads as the target.
    void animateAlpha(qreal a);
    qreal targetAlpha() const { return m_target; }
    // The frame in the cell's bottom-up coordinates, kept so the cell can lay out at any height.
    QRectF specFrame() const { return m_specFrame; }
    void setSpecFrame(const QRectF& f) { m_specFrame = f; }
    // The part of the parent the picture may cover (empty: all of the view).
    void setClipFrame(const QRect& inParent);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QRect m_clipFrame;
    ImagePtr m_image;
    QImage m_pixels;
    QString m_artwork;
    qreal m_alpha = 1.0;
    qreal m_target = 1.0;
    QRectF m_specFrame;
    QPointer<QVariantAnimation> m_fade;
};

class QDTableViewCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultAnimationMs = 250;

    QDTableViewCell(const QRect& frame, PostProcess* postProcess, QWidget* parent = nullptr);
    QDTableViewCell(const QRect& frame, const CustomPresetPtr& customPreset, QWidget* parent = nullptr);
    ~QDTableViewCell() override;

    QDTableViewCellDelegate* delegate() const { return _delegate; }
    void setDelegate(QDTableViewCellDelegate* d) { _delegate = d; }
    PostProcess* postProcess() const { return _postProcess; }
    CustomPresetPtr customPreset() const { return _customPreset; }
    int64_t tag() const { return _tag; }
    void setTag(int64_t tag);
    bool isSelected() const { return _isSelected; }
    void setSelected(bool selected);

    void setOriginalImage(const ImagePtr& image);
    void validatePreviewImage();
    void validateFrameForImageView(QDCellImageView* view);
    // The box a w × h picture covers, centred, in the cell's bottom-up coordinates.
    static QRectF coverFrameForImageSize(QSizeF size, QRectF current);

    void favoritesButtonClick();
    void deleteButtonClick();
    void editButtonClick();
    void shareButtonClick();

    // ---- What the browser and tests read.
    QDCellImageView* previewImageView() const { return _previewImageView; }
    QDCellImageView* originalImageView() const { return _originalImageView; }
    QDCellImageView* backgroundViewSelected() const { return _backgroundViewSelected; }
    QLabel* nameTextField() const { return _nameTextField; }
    QPushButton* favoritesButton() const { return _favoritesButton; }
    QPushButton* deleteButton() const { return _deleteButton; }
    QPushButton* editButton() const { return _editButton; }
    QPushButton* shareButton() const { return _shareButton; }
    QString favoritesImageName() const { return m_starImage; }
    QColor nameColor() const { return m_nameColor; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void clipToThumbnailBox(QDCellImageView* view);
    void build(const QRect& frame, bool isPreset);
    void initialize();
    void layoutSubviews();
    void place(QWidget* view, const QRectF& specFrame);
    void setStarImages(bool favorite);
    void setNameColor(const QColor& c);
    void observe(bool isPreset);

    PostProcess* _postProcess = nullptr;
    CustomPresetPtr _customPreset;
    bool _isSelected = false;
    QLabel* _nameTextField = nullptr;
    QPushButton* _favoritesButton = nullptr;
    QPushButton* _deleteButton = nullptr;
    QPushButton* _editButton = nullptr;
    QPushButton* _shareButton = nullptr;
    QDCellImageView* _previewImageView = nullptr;
    QDCellImageView* _originalImageView = nullptr;
    QDCellImageView* _backgroundView = nullptr;
    QDCellImageView* _backgroundViewSelected = nullptr;
    QDTableViewCellDelegate* _delegate = nullptr;
    int64_t _tag = 0;
    QString m_starImage;
    QColor m_nameColor;
    DelayedCall m_secondPass;
};
