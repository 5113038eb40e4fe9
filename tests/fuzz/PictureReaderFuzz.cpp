#include "fuzz/FuzzTargets.h"
#include "Graphics/ImageFile.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <iterator>

std::string fuzzPictureReader(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    // The readers are tried by the name's extension first; the first byte says which readable type
    // the rest is written as, so that every type gets every input over a run.
    static const char* const extensions[] = {"jpg", "tif", "png", "bmp", "jp2", "exr", "dng"};
    if (size == 0) return {};
    const char* ext = extensions[data[0] % std::size(extensions)];
    const QString path = dir.filePath(QStringLiteral("input.") + ext);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return "cannot write the input file";
        f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    ImageFileReadOptions options;
    options.maxPixels = 32'000'000; // the editor's own limit, above which it scales pictures down
    const ImageFileContents header = probeImageFile(path, options);
    const ImageFileContents read = readImageFileContents(path, options);
    const std::string where = std::string(" (as .") + ext + ")";
    if (header.problem != ImageFileProblem::None && header.error.trimmed().isEmpty())
        return "a refused header without a reason" + where;
    if (read.image) {
        if (read.problem != ImageFileProblem::None || !read.error.isEmpty())
            return "a picture together with a problem" + where;
        if (read.image->pixelWidth() <= 0 || read.image->pixelHeight() <= 0) return "an empty picture" + where;
        if (double(read.image->pixelWidth()) * read.image->pixelHeight() > options.maxPixels)
            return "a picture above the pixel limit" + where;
    } else {
        if (read.problem == ImageFileProblem::None) return "no picture and no problem" + where;
        if (read.error.trimmed().isEmpty()) return "no picture and no reason" + where;
    }
    return {};
}
