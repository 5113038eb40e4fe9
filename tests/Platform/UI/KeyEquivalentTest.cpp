/*
 * Checks that a key event gives the same character on press and release, whatever text it carries.
 * Keys that type nothing printable give a null QChar.
 */
#include "UI/KeyEquivalent.h"
#include <QKeyEvent>
#include <gtest/gtest.h>

TEST(KeyEquivalentTest, PressAndReleaseOfOneKeyReadTheSameCharacter)
{
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QChar expected;
    } cases[] = {
        {"space", Qt::Key_Space, Qt::NoModifier, " ", ' '},
        {"shift and space", Qt::Key_Space, Qt::ShiftModifier, " ", ' '},
        {"shift and x types X", Qt::Key_X, Qt::ShiftModifier, "X", 'x'},
        {"control and x types a control character", Qt::Key_X, Qt::ControlModifier, "\x18", 'x'},
        {"bracket", Qt::Key_BracketLeft, Qt::NoModifier, "[", '['},
        {"left arrow", Qt::Key_Left, Qt::NoModifier, "", QChar()},
        {"escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", QChar()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The release of a key carries no text on some systems; the rule must not depend on it.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
        // With no text to go by, the character has to come from the key code: Control and X still
        // gives x, although the press carried a control character.
        QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, QString());
        EXPECT_EQ(KeyEquivalent::character(&press), c.expected);
        EXPECT_EQ(KeyEquivalent::character(&release), c.expected);
    }
    // No event reads like a key without a character.
    EXPECT_EQ(KeyEquivalent::character(nullptr), QChar());
}
