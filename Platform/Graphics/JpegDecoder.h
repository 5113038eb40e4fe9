#pragma once
// JPEG decoding straight into the working layout through libjpeg, for the files nearly every
// camera and editor writes: 8-bit samples in YCbCr, RGB or grey. libjpeg turns the colours into
// A, R, G, B bytes itself as it makes each row, so the rows it gives are the picture's own, with no
// band to convert or copy afterwards. The values are libjpeg's defaults (accurate integer DCT,
// smooth upsampling), the ones every other reader of the editor's gives for these files.
#include <QString>
#include <cstdint>
#include <memory>

class JpegArgbDecoder {
public:
    // Decodes the file at `path`, read in large blocks as the decoding goes. A file with more than
    // `maxScans` scans is refused as damaged when the decoding reaches the scan past the limit.
    JpegArgbDecoder(const QString& path, int maxScans);
    ~JpegArgbDecoder();
    JpegArgbDecoder(const JpegArgbDecoder&) = delete;
    JpegArgbDecoder& operator=(const JpegArgbDecoder&) = delete;

    enum class Start { Ready, NotHandled, Damaged };
    // Reads the header and prepares the decoding. NotHandled for files of other kinds (CMYK,
    // 12-bit samples, other component counts), which another reader takes, and for files that
    // cannot be opened.
    Start start();
    int width() const;
    int height() const;
    // Decodes the next `rows` rows into `argb`, rows width() × 4 bytes apart. False, with the reason
    // in error(), on damaged data: libjpeg's warnings (corrupt data, a file cut short, whose missing
    // rows it would make up as grey) count as damage, since the picture would not be the file's.
    bool readRows(uint8_t* argb, int rows);
    const QString& error() const;

    struct State; // libjpeg's callbacks reach it; defined in the source only

private:
    std::unique_ptr<State> d;
};
