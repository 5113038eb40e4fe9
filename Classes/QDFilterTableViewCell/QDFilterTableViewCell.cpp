/*
 * Fills a 216 × 100 row from either a PostProcess or a custom preset; the constructor used decides
 * which, and build() makes the buttons to match. validatePreviewImage pulls the preview once at
 * construction and again whenever the source posts its image notification. The star acts on the
 * post process directly, Delete and Share go through the delegate, and a rename goes to the shared
 * presets manager. The read-only flag of the name field doubles as the rename state.
 */
#include "QDFilterTableViewCell/QDFilterTableViewCell.h"
#include "Additional/NotificationNames.h"
#include "Foundation/NotificationCenter.h"
#include "PostProcess/PostProcess.h"
#include "Presets/CustomPresetsManager.h"
#include "UI/DisplayColor.h"
#include "UI/ImageConversion.h"
#include "UI/SkinImage.h"
#include "UI/SpinnerView.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QPushButton* makeButton(const QString& title, const QRect& frame, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setGeometry(frame);
    // Clicking a button must not take the focus from the name field. If Ok did, editingFinished
    // would run textShouldEndEditing, which restores the stored name before editButtonClick could
    // read the typed one.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
}

QDFilterTableViewCell::QDFilterTableViewCell(PostProcess* postProcess, QWidget* parent)
    : QWidget(parent)
    , _postProcess(postProcess)
{
    // build() comes first because the lines below write into the widgets it creates.
    build(false);
    if (_postProcess) {
        m_effectNameTextField->setText(_postProcess->get_name());
        setStar(_postProcess->favorite());
        validatePreviewImage();
        observe(_postProcess, kPostProcessPreviewImageDidChangeNotification);
    }
}

QDFilterTableViewCell::QDFilterTableViewCell(const CustomPresetPtr& customPreset, QWidget* parent)
    : QWidget(parent)
    , _customPreset(customPreset)
{
    build(true);
    if (_customPreset) {
        m_effectNameTextField->setText(_customPreset->name());
        validatePreviewImage();
        observe(_customPreset.get(), CustomPresetImageDidChangeNotification);
    }
}

QDFilterTableViewCell::~QDFilterTableViewCell()
{
    // The registered callback captures this, so it has to go before the cell does.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void QDFilterTableViewCell::build(bool isPreset)
{
    // Frames are laid out for a 216 × 100 row, top-down here.
    resize(216, 100);
    m_backgroundImageView = new QLabel(this);
    m_backgroundImageView->setGeometry(0, 0, 216, 100);
    m_backgroundImageView->setScaledContents(true);
    m_previewImageView = new QLabel(this);
    m_previewImageView->setGeometry(5, 5, 120, 70);
    m_previewImageView->setAlignment(Qt::AlignCenter);
    // A child of the preview label, so its frame is relative to that: (120 - 20) / 2 = 50 and (70
    // - 20) / 2 = 25 centre it.
    m_progressIndicator = new SpinnerView(m_previewImageView);
    m_progressIndicator->setGeometry(50, 25, 20, 20);
    m_effectNameTextField = new QLineEdit(this);
    m_effectNameTextField->setGeometry(5, 80, 140, 20);
    m_effectNameTextField->setReadOnly(true);
    m_effectNameTextField->setFrame(false);
    m_effectNameTextField->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: transparent; }"));
    connect(m_effectNameTextField, &QLineEdit::editingFinished, this, [this] {
        // textShouldEndEditing sets the field read-only, so a further editingFinished after it is
        // ignored.
        if (!m_effectNameTextField->isReadOnly()) textShouldEndEditing();
    });
    m_effectNumberTextField = new QLabel(this);
    m_effectNumberTextField->setGeometry(160, 40, 40, 20);
    m_effectNumberTextField->setAlignment(Qt::AlignCenter);
    m_effectNumberTextField->setStyleSheet(QStringLiteral("color: white; border: 1px solid gray;"));
    if (!isPreset) {
        m_favoritesButton = makeButton(QString(), QRect(160, 0, 40, 40), this);
        connect(m_favoritesButton, &QPushButton::clicked, this, [this] { favoritesButtonClick(); });
    } else {
        m_deleteButton = makeButton(QStringLiteral("Delete"), QRect(160, 15, 50, 20), this);
        m_shareButton = makeButton(QStringLiteral("Share"), QRect(160, 40, 50, 20), this);
        m_editButton = makeButton(QStringLiteral("Edit"), QRect(160, 65, 50, 20), this);
        connect(m_deleteButton, &QPushButton::clicked, this, [this] { deleteButtonClick(); });
        connect(m_shareButton, &QPushButton::clicked, this, [this] { shareButtonClick(); });
        connect(m_editButton, &QPushButton::clicked, this, [this] { editButtonClick(); });
    }
}

void QDFilterTableViewCell::observe(const void* sender, NotificationName name)
{
    NotificationCenter::defaultCenter().addObserver(this, name, sender, [this](const Notification&) {
        validatePreviewImage();
    });
}

void QDFilterTableViewCell::validatePreviewImage()
{
    ImagePtr image;
    // The post process wins if both sources are set.
    if (_postProcess) image = _postProcess->previewImage();
    else if (_customPreset) image = _customPreset->previewImage();
    if (image) {
        QImage q = ImageConversion::toQImage(image);
        DisplayColor::toScreen(q);
        // Larger pictures shrink with their proportions kept, 240 × 70 becoming 120 × 35; smaller
        // ones stay as they are and are centred by the label.
        m_previewImageView->setPixmap(
            QPixmap::fromImage(q.width() > 120 || q.height() > 70 ? q.scaled(120, 70, Qt::KeepAspectRatio,
                                                                              Qt::SmoothTransformation)
                                                                   : q));
        m_progressIndicator->stopAnimation();
        m_progressIndicator->hide();
    } else {
        m_previewImageView->clear();
        m_progressIndicator->show();
        m_progressIndicator->startAnimation();
    }
}

void QDFilterTableViewCell::setStar(bool favorite)
{
    m_starImage = favorite ? QStringLiteral("star_on") : QStringLiteral("star_off");
    const QImage img = SkinImage::named(m_starImage, devicePixelRatioF());
    // Preset rows have no star button, and missing artwork leaves the present icon in place.
    if (m_favoritesButton && !img.isNull()) m_favoritesButton->setIcon(QIcon(QPixmap::fromImage(img)));
}

void QDFilterTableViewCell::favoritesButtonClick()
{
    if (!_postProcess) return;
    // The flag is read before on_add_to_fav runs, so the star shows the opposite of the old state.
    setStar(!_postProcess->favorite());
    _postProcess->on_add_to_fav();
}

void QDFilterTableViewCell::deleteButtonClick()
{
    if (!_customPreset) return;
    // Observation stops before the preset is released. The local copy keeps the preset available
    // for the delegate call, and the emptied member makes a second click do nothing.
    NotificationCenter::defaultCenter().removeObserver(this);
    const CustomPresetPtr preset = _customPreset;
    _customPreset.reset();
    if (m_delegate) m_delegate->qdFilterTableVeiwCellDeletePreset(this, preset);
}

void QDFilterTableViewCell::shareButtonClick()
{
    if (_customPreset && m_delegate) m_delegate->qdFilterTableVeiwCellSharePresetButtonClickWithPreset(this, _customPreset);
}

void QDFilterTableViewCell::editButtonClick()
{
    // The first click opens the field for typing and turns Edit into Ok; the second falls through
    // to the storing part below.
    if (m_effectNameTextField->isReadOnly()) {
        m_effectNameTextField->setReadOnly(false);
        m_effectNameTextField->setFocus();
        m_effectNameTextField->selectAll();
        m_editButton->setText(QStringLiteral("Ok"));
        return;
    }
    const QString name = m_effectNameTextField->text();
    CustomPresetsManager& presets = CustomPresetsManager::sharedCustomPresetsManager();
    // An empty name or one the manager already knows is not stored; the call below then puts the
    // old name back.
    if (_customPreset && !name.isEmpty() && !presets.presetWithName(name)) {
        _customPreset->setName(name);
        presets.savePresets();
    }
    textShouldEndEditing();
}

void QDFilterTableViewCell::textShouldEndEditing()
{
    if (m_editButton) m_editButton->setText(QStringLiteral("Edit"));
    m_effectNameTextField->setReadOnly(true);
    m_effectNameTextField->deselect();
    // After a stored rename this shows the new name; after Return, loss of focus or a refused name
    // it discards what was typed.
    if (_customPreset) m_effectNameTextField->setText(_customPreset->name());
}
