#pragma once
// A row for one effect or one custom preset in a list or tree view, as an alternative to the
// thumbnail strip: the preview with a spinner until it exists, the name, a number, and either a
// favourite button or Delete, Edit and Share. Renaming happens in place: Edit makes the name
// editable, Ok stores it.
#include "Foundation/NotificationCenter.h"
#include "Presets/CustomPreset.h"
#include <QWidget>
#include <cstdint>

class PostProcess;
class QDFilterTableViewCell;
class QLabel;
class QLineEdit;
class QPushButton;
class SpinnerView;

class QDFilterTableViewCellDelegate {
public:
    virtual ~QDFilterTableViewCellDelegate() = default;
    virtual void qdFilterTableVeiwCellDeletePreset(QDFilterTableViewCell* cell, const CustomPresetPtr& preset) = 0;
    virtual void qdFilterTableVeiwCellSharePresetButtonClickWithPreset(QDFilterTableViewCell* cell,
                                                                      const CustomPresetPtr& preset) = 0;
};

class QDFilterTableViewCell : public QWidget {
    Q_OBJECT
public:
    explicit QDFilterTableViewCell(PostProcess* postProcess, QWidget* parent = nullptr);
    explicit QDFilterTableViewCell(const CustomPresetPtr& customPreset, QWidget* parent = nullptr);
    ~QDFilterTableViewCell() override;

    PostProcess* postProcess() const { return _postProcess; }
    void setPostProcess(PostProcess* p) { _postProcess = p; }
    CustomPresetPtr customPreset() const { return _customPreset; }
    void setCustomPreset(const CustomPresetPtr& p) { _customPreset = p; }
    int64_t row() const { return m_row; }
    void setRow(int64_t r) { m_row = r; }
    QDFilterTableViewCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(QDFilterTableViewCellDelegate* d) { m_delegate = d; }

    void validatePreviewImage();
    void favoritesButtonClick();
    void deleteButtonClick();
    void shareButtonClick();
    void editButtonClick();
    // The name field's editing ended (Return or the focus left it).
    void textShouldEndEditing();

    QLabel* previewImageView() const { return m_previewImageView; }
    QLineEdit* effectNameTextField() const { return m_effectNameTextField; }
    QLabel* effectNumberTextField() const { return m_effectNumberTextField; }
    QPushButton* favoritesButton() const { return m_favoritesButton; }
    QPushButton* deleteButton() const { return m_deleteButton; }
    QPushButton* editButton() const { return m_editButton; }
    QPushButton* shareButton() const { return m_shareButton; }
    SpinnerView* progressIndicator() const { return m_progressIndicator; }
    QString favoritesImageName() const { return m_starImage; }

private:
    void build(bool isPreset);
    void observe(const void* sender, NotificationName name);
    void setStar(bool favorite);

    PostProcess* _postProcess = nullptr;
    CustomPresetPtr _customPreset;
    QLabel* m_backgroundImageView = nullptr;
    QLabel* m_previewImageView = nullptr;
    QLineEdit* m_effectNameTextField = nullptr;
    QLabel* m_effectNumberTextField = nullptr;
    QPushButton* m_favoritesButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_editButton = nullptr;
    QPushButton* m_shareButton = nullptr;
    SpinnerView* m_progressIndicator = nullptr;
    QDFilterTableViewCellDelegate* m_delegate = nullptr;
    int64_t m_row = -1;
    QString m_starImage;
};
