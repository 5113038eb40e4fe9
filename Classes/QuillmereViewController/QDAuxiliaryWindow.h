#pragma once
// The shape every auxiliary window of the editor shares: a titled, closable window that, however
// it is closed (its close button, Escape, its own OK), hides and tells its delegate once that it
// can be released.
#include <QDialog>

class QDWindowControllerDelegate;

class QDAuxiliaryWindow : public QDialog {
    Q_OBJECT
public:
    // `runsModally`: the window blocks the application while shown, and says so when it closes.
    QDAuxiliaryWindow(QWidget* parent, bool runsModally);

    QDWindowControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(QDWindowControllerDelegate* d) { m_delegate = d; }
    bool windowShouldClose() const { return true; }
    void windowWillClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    QDWindowControllerDelegate* m_delegate = nullptr;
    bool m_runsModally;
    bool m_closing = false;
};
