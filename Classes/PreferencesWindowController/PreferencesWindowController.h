#pragma once
// The Preferences window: the preview quality and what a double click on the canvas does, written
// to the user defaults as soon as they are chosen. The editor re-reads them when the window closes.
#include "QuillmereViewController/QDAuxiliaryWindow.h"

class QComboBox;

class PreferencesWindowController : public QDAuxiliaryWindow {
    Q_OBJECT
public:
    explicit PreferencesWindowController(QWidget* parent = nullptr);
    ~PreferencesWindowController() override;

    QComboBox* previewQualityComboBox() const { return m_previewQualityComboBox; }
    QComboBox* doubleClickActionComboBox() const { return m_doubleClickActionComboBox; }

private:
    QComboBox* m_previewQualityComboBox = nullptr;
    QComboBox* m_doubleClickActionComboBox = nullptr;
};
