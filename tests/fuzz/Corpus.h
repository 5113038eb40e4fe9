/*
 * Runs a check over each file of a target's corpus folder and expects an empty answer; any other
 * text fails the test and is shown with the file's name.
 */
#pragma once
// Replays the inputs a fuzz target once failed on (tests/fuzz/corpus/<target>/) as ordinary tests.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <string>

template <typename Check>
void replayCorpus(const char* target, Check check)
{
    const QDir corpus(QStringLiteral(LUMIVANE_SOURCE_DIR "/tests/fuzz/corpus/") + target);
    for (const QString& name : corpus.entryList(QDir::Files)) {
        QFile f(corpus.filePath(name));
        // Ends the replay at the first unreadable file, while a failed check lets it continue.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = f.readAll();
        EXPECT_EQ(check(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), std::string())
            << target << "/" << name.toStdString();
    }
}
