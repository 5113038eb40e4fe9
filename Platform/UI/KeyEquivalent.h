#pragma once
// The character a key stands for in shortcuts: the same for its press and its release, whatever
// modifiers are held (Shift+X is 'x', Shift+Space is ' ').
#include <QChar>

class QKeyEvent;

namespace KeyEquivalent {
// The key's lower-case ASCII character; a null character for keys without one (arrows,
// function keys, modifiers, letters of other alphabets).
QChar character(const QKeyEvent* event);
}
