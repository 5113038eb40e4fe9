#pragma once
// Shuffles a list in place: for each position i a random position from i to the end is swapped in,
// drawn from the system's random source.
#include <QList>
#include <QRandomGenerator>

template <typename T>
void shuffleList(QList<T>& list)
{
    const qsizetype n = list.size();
    for (qsizetype i = 0; i < n; ++i) {
        const quint32 r = QRandomGenerator::system()->generate();
        const qsizetype j = i + qsizetype(r % quint32(n - i));
        list.swapItemsAt(i, j);
    }
}
