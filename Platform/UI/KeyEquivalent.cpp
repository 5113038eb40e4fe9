#include "UI/KeyEquivalent.h"
#include <QKeyEvent>

QChar KeyEquivalent::character(const QKeyEvent* event)
{
    if (!event) return {};
    // Qt names printable ASCII keys by their unshifted character, so the press and the release of
    // one key read alike; the text the key types is not used, as it changes with the modifiers.
    const int key = event->key();
    if (key < Qt::Key_Space || key > Qt::Key_AsciiTilde) return {};
    return QChar(key).toLower();
}
