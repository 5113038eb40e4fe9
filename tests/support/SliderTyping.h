#pragma once
// Types into a slider's value box as a person does: a click in the box (which selects its text),
// the keys of `text`, then `key` (Tab or Return) to commit.
#include "QDSlider/QDSlider.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QTest>

namespace SliderTyping {
inline bool type(QDSlider* slider, const QString& text, Qt::Key key = Qt::Key_Tab)
{
    if (!slider || !slider->valueLabel()) return false;
    QApplication::setActiveWindow(slider->window());
    LVTextView* box = slider->valueLabel()->valueTextField();
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    if (!TestSupport::spinUntil([&] { return box->hasFocus() && box->selectedText() == box->text(); }, 3000))
        return false;
    QTest::keyClicks(box, text);
    QTest::keyClick(box, key);
    TestSupport::drainEvents();
    return !box->hasFocus();
}
}
