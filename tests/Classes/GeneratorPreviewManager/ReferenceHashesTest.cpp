// The bytes every catalogue entry makes, guarded by a committed table of hashes: each entry at
// full size, as a preview and as a strip thumbnail, on two fixed pictures, rendered the way the
// editor asks for them (through the render service). Reshaping the engine or an effect must keep
// every hash; a change that alters bytes on purpose regenerates the table with
// LUMIVANE_WRITE_REFERENCE=1 and says in its commit which entries changed and why.
#include "Foundation/Random.h"
#include "Foundation/UndoManager.h"
#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "PostProcess/PostProcess.h"
#include "Classes/PostProcess/PostProcesses/BuiltBundle.h"
#include "support/Photograph.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>
#include <QFile>
#include <QMap>
#include <QTextStream>
#include <cmath>

namespace {

struct HashedPicture {
    const char* name;
    int w, h;
    uint32_t seed;
};
// A landscape picture and an odd-sized portrait one.
constexpr HashedPicture kPictures[] = {{"landscape", 120, 90, 11}, {"odd", 77, 101, 5}};
constexpr const char* kModes[] = {"full", "preview", "thumbnail"};

uint64_t fnv1a(const ImagePtr& img)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint8_t b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    for (int v : {img->pixelWidth(), img->pixelHeight()})
        for (int k = 0; k < 4; ++k) mix(uint8_t(v >> (8 * k)));
    const uint8_t* p = img->data();
    for (size_t i = 0, n = img->byteCount(); i < n; ++i) mix(p[i]);
    return h;
}

class HashDelegate : public PostProcessesManagerDelegate {
public:
    void postProcessesManagerFinishPostProcess(PostProcessesManager*, PostProcess*, const ImagePtr& r, const ImagePtr&,
                                               bool) override
    {
        result = r;
        done = true;
    }
    PostProcess* currentFrameEffect() override { return nullptr; }
    double frameParametr() override { return 0; }
    UndoManager* undoManager() override { return &undo; }

    ImagePtr result;
    bool done = false;
    UndoManager undo;
};

QString tablePath(const HashedPicture& pic, const char* mode)
{
    return QStringLiteral(LUMIVANE_SOURCE_DIR "/tests/Classes/GeneratorPreviewManager/reference/%1_%2.txt")
        .arg(pic.name, mode);
}

class ReferenceHashes : public testing::TestWithParam<std::tuple<int, int>> {};

} // namespace

TEST_P(ReferenceHashes, EveryEntryMakesItsCommittedBytes)
{
    useBuiltBundle();
    const HashedPicture& pic = kPictures[std::get<0>(GetParam())];
    const int mode = std::get<1>(GetParam());
    const ImagePtr source = photograph(pic.w, pic.h, pic.seed);
    PostProcess::global_clean();
    PostProcessesManager service;
    HashDelegate delegate;

    // position → "hash name"
    QMap<int, QString> got;
    for (PostProcess* e : service.postProcesses()) {
        // Each run starts from the picture itself (a full-size run leaves its output as the
        // working bitmap) and from the same random draws.
        service.setOriginalImage(Image::fromPixels(source->pixels(), pic.w, pic.h));
        lvrand::reseed();
        ImagePtr out;
        if (mode == 2) {
            // Frames ship their strip pictures as files.
            if (e->has_custom_preview_file()) continue;
            service.pushEffectForGenerating(e);
            ASSERT_TRUE(TestSupport::spinUntil([&] { return e->previewImage() != nullptr; }, 60000))
                << qPrintable(e->get_name());
            out = e->previewImage();
        } else {
            delegate.done = false;
            delegate.result.reset();
            service.generateImageForPostProcess(e, mode == 1, &delegate);
            ASSERT_TRUE(TestSupport::spinUntil([&] { return delegate.done; }, 60000)) << qPrintable(e->get_name());
            out = delegate.result;
        }
        ASSERT_TRUE(out) << qPrintable(e->get_name());
        got[e->get_index()] =
            QStringLiteral("%1 %2").arg(QString::number(fnv1a(out), 16).rightJustified(16, '0'), e->get_name());
    }
    service.cancelGeneratingImage();
    PostProcess::global_clean();

    QFile file(tablePath(pic, kModes[mode]));
    if (qEnvironmentVariableIsSet("LUMIVANE_WRITE_REFERENCE")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        QTextStream ts(&file);
        for (auto it = got.begin(); it != got.end(); ++it) ts << it.key() << ' ' << it.value() << '\n';
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << qPrintable(file.fileName());
    QMap<int, QString> want;
    QTextStream ts(&file);
    while (!ts.atEnd()) {
        const QString line = ts.readLine();
        const qsizetype sp = line.indexOf(' ');
        if (sp > 0) want[line.left(sp).toInt()] = line.mid(sp + 1);
    }
    EXPECT_EQ(want.size(), got.size());
    QStringList differ;
    for (auto it = got.begin(); it != got.end(); ++it)
        if (want.value(it.key()) != it.value()) differ << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    EXPECT_TRUE(differ.isEmpty()) << pic.name << ' ' << kModes[mode] << " differs at:\n"
                                  << qPrintable(differ.join('\n'));
}

INSTANTIATE_TEST_SUITE_P(PicturesAndModes, ReferenceHashes,
                         testing::Combine(testing::Range(0, 2), testing::Range(0, 3)),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return std::string(kPictures[std::get<0>(info.param)].name) + "_" +
                                    kModes[std::get<1>(info.param)];
                         });
