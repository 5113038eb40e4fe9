/*
 * Builds a small widget for a running render and funnels both ways it can end, the Cancel button
 * and the render's own call, into one guarded report, so the first end to arrive wins and a later
 * one is dropped.
 */
#include "QuillmereViewController/RenderProgressPanel.h"
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

RenderProgressPanel::RenderProgressPanel(std::function<void(RenderProgressPanel*, bool)> didFinish, QWidget* parent)
    : QWidget(parent)
    , m_didFinish(std::move(didFinish))
{
    setObjectName("progressPanel");
    resize(360, 130);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet("color: white; background: transparent; font-size: 13px;");
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton("Cancel", this);
    // Keeps keyboard focus where it was, so a key press can't land on the button.
    m_cancel->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_title);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel, 0, Qt::AlignCenter);
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
}

void RenderProgressPanel::setTitle(const QString& title)
{
    m_title->setText(title);
}

QString RenderProgressPanel::title() const
{
    return m_title->text();
}

void RenderProgressPanel::updateProgress(int percent)
{
    // QProgressBar ignores a value outside its range: without the clamp, 103 would leave the bar
    // where it stood instead of full.
    m_bar->setValue(std::clamp(percent, 0, 100));
}

int RenderProgressPanel::progress() const
{
    return m_bar->value();
}

void RenderProgressPanel::processFinish()
{
    finish(false);
}

void RenderProgressPanel::cancel()
{
    finish(true);
}

void RenderProgressPanel::finish(bool canceled)
{
    // The owner usually releases the panel from inside the report.
    if (m_finished) return;
    // Set before the call, as no member may be touched once the callback has run.
    m_finished = true;
    if (m_didFinish) m_didFinish(this, canceled);
}
