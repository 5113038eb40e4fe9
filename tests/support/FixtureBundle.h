#pragma once
// A bundle folder of tiny pictures written by a test; LUMIVANE_RESOURCES points at it while the
// object lives and goes back to what it was afterwards.
#include <OpenImageIO/imageio.h>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <array>
#include <cstdlib>
#include <functional>

class FixtureBundle {
public:
    FixtureBundle()
    {
        const char* old = std::getenv("LUMIVANE_RESOURCES");
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        qputenv("LUMIVANE_RESOURCES", m_dir.path().toUtf8());
    }
    ~FixtureBundle()
    {
        if (m_hadOld)
            qputenv("LUMIVANE_RESOURCES", m_old);
        else
            qunsetenv("LUMIVANE_RESOURCES");
    }
    FixtureBundle(const FixtureBundle&) = delete;
    FixtureBundle& operator=(const FixtureBundle&) = delete;

    // A picture of one colour (R, G, B, A bytes), written as .jpg (without alpha) or .png.
    void write(const QString& file, int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
    {
        writePixels(file, w, h, [&](int, int) { return std::array<uint8_t, 4>{r, g, b, a}; });
    }

    // A picture whose R, G, B, A bytes at (x, y) come from `colour`.
    void writePixels(const QString& file, int w, int h, const std::function<std::array<uint8_t, 4>(int x, int y)>& colour)
    {
        const bool jpg = file.endsWith(".jpg");
        const int channels = jpg ? 3 : 4;
        std::vector<uint8_t> px(size_t(w) * h * channels);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::array<uint8_t, 4> c = colour(x, y);
                uint8_t* p = px.data() + (size_t(y) * w + x) * channels;
                for (int k = 0; k < channels; ++k) p[k] = c[size_t(k)];
            }
        std::string path = (m_dir.path() + "/" + file).toStdString();
        auto out = OIIO::ImageOutput::create(path);
        ASSERT_TRUE(out);
        OIIO::ImageSpec spec(w, h, channels, OIIO::TypeDesc::UINT8);
        if (jpg) spec.attribute("CompressionQuality", 100);
        ASSERT_TRUE(out->open(path, spec));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, px.data()));
        out->close();
    }

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_hadOld = false;
};
