#pragma once
// The progress panel of a full-size render: a title, a bar and Cancel. It reports its end once,
// cancelled or finished, to the function it was given.
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class RenderProgressPanel : public QWidget {
    Q_OBJECT
public:
    explicit RenderProgressPanel(std::function<void(RenderProgressPanel*, bool isCanceled)> didFinish,
                                 QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void updateProgress(int percent);
    int progress() const;
    // The render ended: the panel reports a normal end.
    void processFinish();
    // What the Cancel button does.
    void cancel();
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void finish(bool canceled);

    std::function<void(RenderProgressPanel*, bool)> m_didFinish;
    QLabel* m_title = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_finished = false;
};
