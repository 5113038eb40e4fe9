/*
 * Builds a fixed-size form with two combo boxes, each tied to one user default. A box starts from
 * the stored text and writes every later choice back at once, so there is no separate save step.
 */
#include "PreferencesWindowController/PreferencesWindowController.h"
#include "Foundation/UserDefaults.h"
#include <QComboBox>
#include <QFormLayout>

namespace {
// A combo box showing `choices` and keeping the chosen text under `key`; the stored value is
// matched without case, as its readers compare it.
QComboBox* boundComboBox(const QString& key, const QStringList& choices, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->addItems(choices);
    const QString stored = UserDefaults::standard().stringForKey(key);
    // Without a match the box stays on its first choice, and the default is not rewritten.
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i].compare(stored, Qt::CaseInsensitive) == 0) box->setCurrentIndex(i);
    // Connected after the initial selection, so opening the window stores nothing. The key is
    // captured by value because the handler outlives this call.
    QObject::connect(box, &QComboBox::currentTextChanged, box, [key](const QString& text) {
        UserDefaults::standard().setObject(text, key);
        UserDefaults::standard().synchronize();
    });
    return box;
}
}

PreferencesWindowController::PreferencesWindowController(QWidget* parent)
    : QDAuxiliaryWindow(parent, false)
{
    setObjectName("PreferencesWindowController");
    setWindowTitle("Preferences");
    auto* form = new QFormLayout(this);
    form->setContentsMargins(24, 20, 24, 20);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(12);
    m_previewQualityComboBox = boundComboBox("k_Preview_Quality", {"Low", "Normal", "High"}, this);
    m_previewQualityComboBox->setObjectName("previewQualityComboBox");
    // The visible texts are also the stored values, so rewording one changes what is saved and
    // matched.
    m_doubleClickActionComboBox =
        boundComboBox("k_Double_Click_Action", {"Image Fit To Screen", "Hide Bottom Menu"}, this);
    m_doubleClickActionComboBox->setObjectName("doubleClickActionComboBox");
    form->addRow("Preview quality:", m_previewQualityComboBox);
    form->addRow("Double click on the picture:", m_doubleClickActionComboBox);
    // Measured once the rows are in; at least 420 wide.
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

PreferencesWindowController::~PreferencesWindowController() = default;
