// Contact sheets: every photo frame and every effect entry of the catalogue rendered on one
// photograph, one PNG per family (as the browser groups them), so a person can compare them side by side.
//
//   contact_sheets [OUTPUT_FOLDER]     (the bundle: $LUMIVANE_RESOURCES, else ../Resources)
#include "BenchSupport.h"
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"
#include "Graphics/BitmapContext.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include "PostProcess/PostProcesses/PP_OV_Frame.h"
#include <OpenImageIO/imageio.h>
#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A synthetic photograph: sky, sun, hills, a lake and a few coloured objects.
ImagePtr photograph(int w, int h)
{
    // The width is widened to size_t before multiplying, so the byte count is not computed in int.
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Both coordinates run from 0 to 1 and are taken at pixel centres, so the scene keeps
            // its layout at any size.
            double u = (x + 0.5) / w, v = (y + 0.5) / h;
            double r = 0.35 + 0.6 * v, g = 0.55 + 0.25 * v, b = 0.9 - 0.35 * v;
            // Horizontal distance is multiplied by w / h so it is in units of the picture height,
            // like dy; otherwise the sun would be an ellipse on a 600 × 400 picture.
            double dx = (u - 0.72) * w / h, dy = v - 0.3;
            double sun = std::exp(-(dx * dx + dy * dy) * 120);
            r += sun; g += 0.85 * sun; b += 0.5 * sun;
            double ridge = 0.5 + 0.06 * std::sin(u * 9) + 0.03 * std::sin(u * 23);
            // From here each shape overwrites the colour set before it, so the order of these
            // tests is the painting order: hills cover the sun, the lake covers the hills, and the
            // disc and the bar lie on top.
            if (v > ridge) { r = 0.25; g = 0.42 + 0.2 * (v - ridge); b = 0.2; }
            if (v > 0.72) { r = 0.25 + 0.2 * std::sin(v * 90) * 0.2; g = 0.4; b = 0.65; }
            double bx = (u - 0.25) * w / h, by = v - 0.62;
            // The limit is a squared radius: √0.006 is about 0.077 of the height, or 31 pixels at
            // a height of 400.
            if (bx * bx + by * by < 0.006) { r = 0.9; g = 0.2; b = 0.15; }
            if (std::fabs(u - 0.45) < 0.03 && v > 0.55 && v < 0.8) { r = 0.95; g = 0.85; b = 0.2; }
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            // Bytes are stored as A, R, G, B. The clamp matters because the sun is added on top of
            // the sky: red at its centre is 0.35 + 0.18 + 1 = 1.53, which would not fit a byte.
            p[0] = 255;
            p[1] = uint8_t(std::lround(std::clamp(r, 0.0, 1.0) * 255));
            p[2] = uint8_t(std::lround(std::clamp(g, 0.0, 1.0) * 255));
            p[3] = uint8_t(std::lround(std::clamp(b, 0.0, 1.0) * 255));
        }
    return Image::fromPixels(std::move(px), w, h);
}

// Lays the cells out row by row on a dark grey ground and writes the result to path. Returns false
// if the bitmap cannot be made or the file cannot be created or written. columns must be above
// zero because it is a divisor.
bool writeSheet(const std::vector<ImagePtr>& cells, int cellW, int cellH, int columns, const QString& path)
{
    const int gap = 8;
    // Rounds up so a partly filled last row still gets its space: 8 cells in 7 columns give (8 +
    // 6) / 7 = 2 rows.
    const int rows = int((cells.size() + columns - 1) / columns);
    // One gap follows each cell and one more precedes the first: 7 columns of 300 give 7 × 308 + 8
    // = 2164 pixels.
    const int W = columns * (cellW + gap) + gap, H = rows * (cellH + gap) + gap;
    auto ctx = CreateARGBBitmapContext(W, H);
    if (!ctx) return false;
    ctx->fillRect(QRectF(0, 0, W, H), 255, 64, 64, 64);
    for (size_t i = 0; i < cells.size(); ++i) {
        // A null picture leaves its place empty instead of moving later cells up, so position
        // still tells which entry it was.
        if (!cells[i]) continue;
        // The smaller ratio fits the whole picture without distortion. A 600 × 400 picture in a
        // 300 × 220 cell gets min(0.5, 0.55) = 0.5, so it is drawn at 300 × 200 with 10 pixels
        // free above and below.
        const double k = std::min(double(cellW) / cells[i]->pixelWidth(), double(cellH) / cells[i]->pixelHeight());
        const double w = cells[i]->pixelWidth() * k, h = cells[i]->pixelHeight() * k;
        const double x = gap + (i % columns) * (cellW + gap) + (cellW - w) / 2;
        const double y = gap + (i / columns) * (cellH + gap) + (cellH - h) / 2;
        ctx->drawImage(*cells[i], QRectF(x, y, w, h));
    }
    // ARGB premultiplied, opaque here: reorder to RGBA for the file.
    std::vector<uint8_t> rgba(size_t(W) * H * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = ctx->data()[i + 1];
        rgba[i + 1] = ctx->data()[i + 2];
        rgba[i + 2] = ctx->data()[i + 3];
        rgba[i + 3] = ctx->data()[i];
    }
    // The pixel buffer is released by hand. Its address has to be fetched before the context goes,
    // and its contents are already copied into rgba.
    uint8_t* data = ctx->data();
    ctx.reset();
    std::free(data);
    auto out = OIIO::ImageOutput::create(path.toStdString());
    if (!out) return false;
    OIIO::ImageSpec spec(W, H, 4, OIIO::TypeDesc::UINT8);
    // Closing counts as part of success, since a writer may only finish the file then.
    bool ok = out->open(path.toStdString(), spec) && out->write_image(OIIO::TypeDesc::UINT8, rgba.data()) && out->close();
    return ok;
}

// Renders a family's entries at full size in catalogue order.
std::vector<ImagePtr> renderInOrder(const EffectFamily& family, const ImagePtr& photo)
{
    // Pointers are sorted rather than the entries, so the family itself stays untouched and each
    // row can be handed to its own make function.
    std::vector<const EffectEntry*> rows;
    for (const EffectEntry& e : family.entries) rows.push_back(&e);
    std::sort(rows.begin(), rows.end(), [](const EffectEntry* a, const EffectEntry* b) { return a->position < b->position; });
    std::vector<ImagePtr> out;
    for (const EffectEntry* row : rows) {
        auto e = row->make(*row, row->position);
        out.push_back(BenchSupport::renderPerPixel(*e, photo));
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // A value set by the caller wins; an empty one counts as unset. The default needs the
    // application object above to find the program's folder, and is set before the catalogue is
    // used.
    if (qEnvironmentVariableIsEmpty("LUMIVANE_RESOURCES"))
        qputenv("LUMIVANE_RESOURCES", QDir(QCoreApplication::applicationDirPath() + "/../Resources").absolutePath().toUtf8());
    QDir().mkpath(outDir);

    const ImagePtr photo = photograph(600, 400);
    std::vector<ImagePtr> frames;
    for (const CatalogueRow& row : catalogueRows()) {
        auto e = row.make(row.position);
        // The catalogue mixes kinds of effects, and the cast picks out the frames. f only borrows
        // the object; e owns it until the end of the round.
        if (auto* f = dynamic_cast<PP_OV_Frame*>(e.get())) {
            f->set_silent_mode(true);
            f->prepare(photo);
            frames.push_back(f->custom_process_function());
            f->freeMemory();
        }
    }
    bool ok = writeSheet(frames, 300, 220, 7, outDir + "/contact_frames.png");
    size_t entries = 0;
    for (const EffectFamily& family : effectFamilies()) {
        const std::vector<ImagePtr> cells = renderInOrder(family, photo);
        QString file;
        // Keeps letters and digits only, in lower case, so a name such as "Old Photo 2" becomes
        // "oldphoto2" in the file name.
        for (QChar c : QString::fromUtf8(family.name))
            if (c.isLetterOrNumber()) file += c.toLower();
        // writeSheet stands left of the && so the remaining sheets are still written after one has
        // failed.
        ok = writeSheet(cells, 300, 200, 6, outDir + "/contact_" + file + ".png") && ok;
        entries += cells.size();
    }
    std::printf("%zu frames and %zu entries of %zu families written to %s\n", frames.size(), entries,
                effectFamilies().size(), qPrintable(outDir));
    return ok ? 0 : 1;
}
