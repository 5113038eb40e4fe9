/*
 * Carries a picture's Exif, IPTC, XMP, comment and colour profile between its file and a
 * properties dictionary, by way of exiv2. Reading opens a path or a block of bytes and files each
 * kind of metadata under its own key. Writing goes the other way: it takes an encoded picture in
 * memory, rebuilds the metadata from the dictionary, lets exiv2 merge it in and hands the new
 * bytes back in the same vector. The Exif data must be built before the XMP packet, which takes
 * its orientation from it. Exceptions from exiv2 are caught here: reading then keeps what it has,
 * writing returns false.
 */
#include "Graphics/ImageFileMetadata.h"
#include <QSet>
#include <QStringList>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <vector>

// exiv2 0.27 hands its objects out in std::auto_ptr; keep its deprecation noise out of the build.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

// Keys shared by the reading and writing halves, so a change here affects both. The names in
// braces, and {IPTC}, hold sub-dictionaries; the XMP packet and the comment are strings and the
// profile is a byte array.
const QString kTIFF = QStringLiteral("{TIFF}");
const QString kExif = QStringLiteral("{Exif}");
const QString kGPS = QStringLiteral("{GPS}");
const QString kIPTC = QStringLiteral("{IPTC}");
const QString kXMP = QStringLiteral("XMPPacket");
const QString kICC = QStringLiteral("ICCProfile");
const QString kComment = QStringLiteral("Comment");

// Only the descriptive tags of the main directory travel from file to file; the others describe
// how that one file stores its pixels and would be wrong in any other.
const QSet<QString>& descriptiveTiffTags()
{
    // Checked when reading and again when writing, because the dictionary may have been changed in
    // between. A name missing here is dropped in both directions.
    static const QSet<QString> tags = {
        "DocumentName", "ImageDescription", "Make", "Model", "Orientation", "XResolution", "YResolution",
        "ResolutionUnit", "Software", "DateTime", "Artist", "HostComputer", "Copyright", "WhitePoint",
        "PrimaryChromaticities", "PageName", "Rating", "RatingPercent", "XPTitle", "XPComment", "XPAuthor",
        "XPKeywords", "XPSubject"};
    return tags;
}

// exiv2's XMP parser has to be initialised once, before threads use it, so call_once makes
// concurrent first reads wait for each other. Functions that open an image call this first.
void prepareExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

// Text becomes a QString, raw bytes a QByteArray, numbers a qlonglong or double. An invalid
// variant comes back for numeric values without elements and for types not handled here; readExif
// skips those.
QVariant toVariant(const Exiv2::Value& v)
{
    const long n = v.count();
    // A single number is stored bare and several as a list: an ISO speed of 200 becomes 200, while
    // a GPS latitude of 48/1 51/1 2950/100 becomes the list 48, 51, 29.5. valueText accepts both
    // forms.
    auto many = [&](auto one) -> QVariant {
        if (n == 1) return one(0);
        QVariantList list;
        for (long i = 0; i < n; ++i) list << one(i);
        return list;
    };
    switch (v.typeId()) {
    case Exiv2::asciiString:
    case Exiv2::string:
    case Exiv2::date:
    case Exiv2::time:
        return QString::fromStdString(v.toString());
    case Exiv2::comment:
    case Exiv2::unsignedByte:
    case Exiv2::signedByte:
    case Exiv2::undefined: {
        QByteArray bytes;
        for (long i = 0; i < n; ++i) bytes.append(char(v.toLong(i)));
        return bytes;
    }
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::tiffIfd:
        if (n == 0) return {};
        return many([&](long i) { return QVariant(qlonglong(v.toLong(i))); });
    case Exiv2::unsignedRational:
    case Exiv2::signedRational:
        if (n == 0) return {};
        return many([&](long i) {
            const Exiv2::Rational r = v.toRational(i);
            // A zero denominator, which files use for unknown values, gives 0 instead of an
            // infinity or NaN.
            return QVariant(r.second == 0 ? 0.0 : double(r.first) / double(r.second));
        });
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
        if (n == 0) return {};
        return many([&](long i) { return QVariant(double(v.toFloat(i))); });
    default:
        return {};
    }
}

// A rational close to `d` with a denominator a power of ten, reduced: exact for the decimal values
// that files usually carry (1/250 s arrives as 0.004 and leaves as 1/250).
std::string rationalText(double d, bool isSigned)
{
    // Values a rational cannot hold are replaced first: NaN and infinities by 0, and negative
    // numbers by 0 when the type is unsigned.
    if (!std::isfinite(d)) d = 0;
    if (!isSigned && d < 0) d = 0;
    const double limit = isSigned ? 2147483647.0 : 4294967295.0;
    int64_t den = 1;
    // The denominator grows tenfold until the product is whole to within 1e-9, reaches a million,
    // or would push the numerator past 32 bits. For 0.004 it stops at 1000 with numerator 4; for a
    // third it runs to the end and gives 333333/1000000.
    while (den < 1000000 && std::fabs(d * double(den) - std::round(d * double(den))) > 1e-9 &&
           std::fabs(d * double(den) * 10.0) < limit)
        den *= 10;
    double num = std::round(d * double(den));
    // A number too large even with denominator 1 is cut to the limit: 5e9 as an unsigned rational
    // leaves as 4294967295/1.
    num = std::clamp(num, isSigned ? -limit : 0.0, limit);
    // The common divisor of 4 and 1000 is 4, hence 1/250. For a zero numerator it is the
    // denominator itself, so zero comes out as 0/1.
    const int64_t g = std::gcd(int64_t(std::fabs(num)), den);
    const int64_t n = int64_t(num) / (g ? g : 1), q = den / (g ? g : 1);
    return std::to_string(n) + "/" + std::to_string(q);
}

// Produces the text form that exiv2's Value::read parses: elements separated by spaces, rationals
// as "n/d". A list of 48, 51 and 29.5 becomes "48/1 51/1 59/2" for a rational type.
std::string valueText(const QVariant& value, Exiv2::TypeId type)
{
    const bool rational = type == Exiv2::unsignedRational || type == Exiv2::signedRational;
    auto one = [&](const QVariant& v) -> std::string {
        if (rational) return rationalText(v.toDouble(), type == Exiv2::signedRational);
        // Seventeen significant digits are enough to get the same double back.
        if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 17).toStdString();
        return v.toString().toStdString();
    };
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        // Bytes meant for a text tag are the text itself; for other types they are spelled out as
        // decimal numbers, so the bytes 2 and 3 become "2 3".
        if (type == Exiv2::asciiString || type == Exiv2::string) return bytes.toStdString();
        std::string text;
        for (char c : bytes) {
            if (!text.empty()) text += ' ';
            // The cast to unsigned keeps a byte such as 0xFF at 255 where char is signed; it would
            // otherwise be written as -1.
            text += std::to_string(int(uint8_t(c)));
        }
        return text;
    }
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        std::string text;
        for (const QVariant& v : value.toList()) {
            if (!text.empty()) text += ' ';
            text += one(v);
        }
        return text;
    }
    return one(value);
}

// The type a tag is written with: its standard type, or for tags exiv2 does not know one that
// fits the value.
Exiv2::TypeId typeFor(const Exiv2::ExifKey& key, const QVariant& value)
{
    Exiv2::TypeId t = key.defaultTypeId();
    const bool known = key.tagLabel() != "" && t != Exiv2::invalidTypeId;
    // A string for a tag of undefined type falls through to ASCII below, because exiv2 would parse
    // text for an undefined value as a list of byte numbers.
    if (known && !(t == Exiv2::undefined && value.typeId() == QMetaType::QString)) return t;
    QVariant first = value;
    // The first element decides the type for a whole list.
    if (value.typeId() == QMetaType::QVariantList && !value.toList().isEmpty()) first = value.toList().first();
    switch (first.typeId()) {
    case QMetaType::QString: return Exiv2::asciiString;
    case QMetaType::QByteArray: return Exiv2::undefined;
    case QMetaType::Double: return Exiv2::signedRational;
    default: return first.toLongLong() < 0 ? Exiv2::signedLong : Exiv2::unsignedLong;
    }
}

// Tags whose bytes begin with an eight-byte character-code prefix ("ASCII\0\0\0", "UNICODE\0").
bool isCommentTag(const Exiv2::ExifKey& key)
{
    return key.defaultTypeId() == Exiv2::comment;
}

// Adds one tag, either from raw bytes or by way of valueText. A failure loses this tag alone, so
// the callers' loops carry on with the next one.
void addExif(Exiv2::ExifData& exif, const std::string& key, const QVariant& value)
{
    try {
        Exiv2::ExifKey k(key);
        const bool bytes = value.typeId() == QMetaType::QByteArray;
        // Comment tags keep their bytes, prefix and all; as any other type they would be rewritten
        // as text.
        const Exiv2::TypeId type = bytes && isCommentTag(k) ? Exiv2::undefined : typeFor(k, value);
        Exiv2::Value::AutoPtr v = Exiv2::Value::create(type);
        if (bytes && (type == Exiv2::undefined || type == Exiv2::unsignedByte || type == Exiv2::signedByte)) {
            const QByteArray data = value.toByteArray();
            // The byte order is required by the signature but has no effect on single bytes.
            if (v->read(reinterpret_cast<const Exiv2::byte*>(data.constData()), long(data.size()), Exiv2::littleEndian) != 0)
                return;
        } else if (v->read(valueText(value, v->typeId())) != 0) {
            return;
        }
        // exiv2 stores a copy of the value, so `v` can free its own at the end of the block.
        exif.add(k, v.get());
    } catch (const std::exception&) {
        // A tag name exiv2 does not accept, or a value it cannot parse, is left out.
    }
}

void readExif(const Exiv2::ExifData& exif, QVariantMap& properties)
{
    // Starts from the dictionaries already in `properties`, so entries put there earlier stay
    // unless the file has a tag of the same name, which then replaces them.
    QVariantMap tiff = properties.value(kTIFF).toMap(), exifDict = properties.value(kExif).toMap(),
                gps = properties.value(kGPS).toMap();
    for (const Exiv2::Exifdatum& d : exif) {
        const std::string group = d.groupName();
        const QString name = QString::fromStdString(d.tagName());
        // Tags of other groups, such as the thumbnail's, find no dictionary and are dropped. Maker
        // notes and the interoperability pointer are left out because they can depend on offsets
        // within the file they came from.
        QVariantMap* dict = nullptr;
        if (group == "Image" && descriptiveTiffTags().contains(name)) dict = &tiff;
        else if (group == "Photo" && name != "MakerNote" && name != "InteroperabilityTag") dict = &exifDict;
        else if (group == "GPSInfo") dict = &gps;
        if (!dict) continue;
        const QVariant v = toVariant(d.value());
        if (v.isValid()) dict->insert(name, v);
    }
    if (!tiff.isEmpty()) properties[kTIFF] = tiff;
    if (!exifDict.isEmpty()) properties[kExif] = exifDict;
    if (!gps.isEmpty()) properties[kGPS] = gps;
}

// Gathers the descriptive record, leaving out its version number. Unlike readExif it does not
// merge: a file with such entries replaces the whole IPTC dictionary, and one without leaves it
// alone.
void readIptc(const Exiv2::IptcData& iptc, QVariantMap& properties)
{
    QVariantMap dict;
    for (const Exiv2::Iptcdatum& d : iptc) {
        if (d.recordName() != "Application2" || d.tagName() == "RecordVersion") continue;
        const QString name = QString::fromStdString(d.tagName());
        const QString value = QString::fromStdString(d.toString());
        if (!dict.contains(name)) {
            dict.insert(name, value);
        } else {
            // IPTC repeats a dataset to give it several values. A first keyword "sea" is stored as
            // a string; a second, "sky", turns the entry into the list "sea", "sky", and later
            // ones are appended.
            QVariant& old = dict[name];
            QVariantList list = old.typeId() == QMetaType::QVariantList ? old.toList() : QVariantList{old};
            list << value;
            old = list;
        }
    }
    if (!dict.isEmpty()) properties[kIPTC] = dict;
}

// Builds the Exif data from nothing but the dictionary, with the sizes of the picture being
// written. The filters of readExif are applied again, since the dictionary need not have come from
// there.
Exiv2::ExifData exifFrom(const QVariantMap& properties, int pixelWidth, int pixelHeight)
{
    Exiv2::ExifData exif;
    const QVariantMap tiff = properties.value(kTIFF).toMap();
    for (auto it = tiff.begin(); it != tiff.end(); ++it)
        if (descriptiveTiffTags().contains(it.key())) addExif(exif, "Exif.Image." + it.key().toStdString(), it.value());
    // The top-level orientation stands for the main directory's when that has none.
    if (!tiff.contains("Orientation") && properties.contains("Orientation"))
        addExif(exif, "Exif.Image.Orientation", properties.value("Orientation"));
    const QVariantMap exifDict = properties.value(kExif).toMap();
    for (auto it = exifDict.begin(); it != exifDict.end(); ++it) {
        if (it.key() == "MakerNote" || it.key() == "InteroperabilityTag") continue;
        QVariant v = it.value();
        // The picture written may be smaller than the one read (scaled down, cropped).
        if (it.key() == "PixelXDimension") v = pixelWidth;
        if (it.key() == "PixelYDimension") v = pixelHeight;
        addExif(exif, "Exif.Photo." + it.key().toStdString(), v);
    }
    const QVariantMap gps = properties.value(kGPS).toMap();
    for (auto it = gps.begin(); it != gps.end(); ++it) addExif(exif, "Exif.GPSInfo." + it.key().toStdString(), it.value());
    return exif;
}

// The reverse of readIptc: a list becomes one dataset for each element, a plain value a single
// one. A name or value exiv2 rejects is passed over and the rest kept.
Exiv2::IptcData iptcFrom(const QVariantMap& properties)
{
    Exiv2::IptcData iptc;
    const QVariantMap dict = properties.value(kIPTC).toMap();
    bool nonAscii = false;
    for (auto it = dict.begin(); it != dict.end(); ++it) {
        const QVariantList values = it.value().typeId() == QMetaType::QVariantList || it.value().typeId() == QMetaType::QStringList
                                        ? it.value().toList() : QVariantList{it.value()};
        for (const QVariant& v : values) {
            try {
                Exiv2::IptcKey key("Iptc.Application2." + it.key().toStdString());
                Exiv2::Iptcdatum d(key);
                const QString text = v.toString();
                for (QChar c : text) nonAscii |= c.unicode() > 127;
                if (d.setValue(text.toStdString()) != 0) continue;
                iptc.add(d);
            } catch (const std::exception&) {
            }
        }
    }
    // Text that is not plain ASCII is UTF-8; readers learn that from the envelope's character set.
    if (nonAscii && !iptc.empty()) iptc["Iptc.Envelope.CharacterSet"] = "\033%G";
    return iptc;
}

// Returns the packet to write, or an empty string for none. `exif` must be the finished Exif data
// of the same write. If the edited packet cannot be encoded, the stored one is returned unchanged.
QString xmpFrom(const QVariantMap& properties, const Exiv2::ExifData& exif)
{
    const QString packet = properties.value(kXMP).toString();
    if (packet.isEmpty()) return {};
    Exiv2::XmpData xmp;
    if (Exiv2::XmpParser::decode(xmp, packet.toStdString()) != 0) {
        // exiv2 refuses to store a packet it cannot parse, and one that is not XML is of no use to
        // any reader: it is left out and the rest of the metadata saved.
        std::fprintf(stderr, "The picture's XMP metadata cannot be parsed and is not saved with it\n");
        return {};
    }
    // The XMP copy of the orientation must agree with the EXIF one, or readers that prefer XMP
    // turn the already upright picture again.
    auto pos = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    auto exifOrientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    // With 6 in the packet and 1 in the Exif data, the result says 1; with no Exif orientation the
    // XMP entry disappears.
    if (pos != xmp.end()) xmp.erase(pos);
    if (exifOrientation != exif.end()) xmp["Xmp.tiff.Orientation"] = exifOrientation->toString();
    std::string out;
    if (Exiv2::XmpParser::encode(out, xmp) != 0) return packet;
    return QString::fromStdString(out);
}

// The CRC-32 that closes each PNG chunk, computed over the chunk's type and data but not its
// length. The table is built on the first call.
quint32 pngCrc(const QByteArray& bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffu;
    for (char ch : bytes) c = table[(c ^ quint8(ch)) & 0xffu] ^ (c >> 8);
    return ~c;
}

// The caller must make sure that four bytes exist from `at` on. The casts to quint8 stop bytes
// above 127 from being sign-extended over their neighbours.
quint32 bigEndian32(const QByteArray& b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8) |
           quint32(quint8(b[at + 3]));
}

void appendBigEndian32(QByteArray& b, quint32 v)
{
    for (int shift : {24, 16, 8, 0}) b.append(char((v >> shift) & 0xffu));
}

// exiv2 writes the colour profile of a PNG it did not read one from under an empty name, which the
// format forbids and libpng-based readers answer by dropping the profile. Names such a chunk.
void namePngColourProfile(QByteArray& png)
{
    static const QByteArray kName = QByteArrayLiteral("ICC Profile");
    // Chunks start after the eight-byte PNG signature. Each has a four-byte length, a four-byte
    // type, its data and a four-byte CRC, which makes the 12 bytes counted beside the data.
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const quint32 length = bigEndian32(png, at);
        // A length running past the end of the buffer stops the walk, so the reads and the
        // replacement below stay inside it. The loop condition keeps the subtraction from going
        // negative.
        if (length > quint32(png.size() - at - 12)) break;
        const QByteArray type = png.mid(at + 4, 4);
        // The profile chunk has to come before the image data, so there is nothing to look for
        // from here on.
        if (type == "IDAT" || type == "IEND") break;
        // The name ends at the first zero byte, so a zero at the very start of the data means an
        // empty name.
        if (type == "iCCP" && length > 0 && png[at + 8] == '\0') {
            // The name goes in front of the existing zero byte, which now ends it; the compressed
            // profile behind it is untouched. The data grows by 11 bytes, so length and CRC are
            // made anew.
            const QByteArray body = kName + png.mid(at + 8, length);
            QByteArray chunk;
            appendBigEndian32(chunk, quint32(body.size()));
            chunk += "iCCP" + body;
            appendBigEndian32(chunk, pngCrc(chunk.mid(4)));
            png.replace(at, 12 + qsizetype(length), chunk);
            return;
        }
        at += 12 + qsizetype(length);
    }
}

} // namespace

namespace {
// Shared by both read functions, which catch what it throws; entries stored before the failure
// remain. Keys are set for what the image has, so absent metadata does not overwrite existing
// properties.
void readOpened(Exiv2::Image& image, QVariantMap& properties)
{
    image.readMetadata();
    readExif(image.exifData(), properties);
    readIptc(image.iptcData(), properties);
    if (!image.xmpPacket().empty()) properties[kXMP] = QString::fromStdString(image.xmpPacket());
    if (image.supportsMetadata(Exiv2::mdComment) && !image.comment().empty())
        properties[kComment] = QString::fromStdString(image.comment());
    if (image.iccProfileDefined()) {
        const Exiv2::DataBuf* icc = image.iccProfile();
        // Copies the bytes, because the profile belongs to `image` and goes away with it.
        properties[kICC] = QByteArray(reinterpret_cast<const char*>(icc->pData_), int(icc->size_));
    }
}
}

void ImageFileMetadata::read(const QString& path, QVariantMap& properties)
{
    prepareExiv2();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString());
        if (image.get()) readOpened(*image, properties);
    } catch (const std::exception&) {
        // No metadata exiv2 can read: the picture keeps what the pixel reader reported.
    }
}

void ImageFileMetadata::read(const QByteArray& file, QVariantMap& properties)
{
    prepareExiv2();
    try {
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(file.constData()), long(file.size()));
        if (image.get()) readOpened(*image, properties);
    } catch (const std::exception&) {
    }
}

// Compares exact names: "jpeg" is accepted, "jpg" is not.
bool ImageFileMetadata::canWrite(const QString& oiioFormat)
{
    return oiioFormat == "jpeg" || oiioFormat == "tiff" || oiioFormat == "png" || oiioFormat == "jpeg2000";
}

// `file` holds a complete encoded picture and is assigned at the very end, so on failure it still
// has the bytes it came with.
bool ImageFileMetadata::write(std::vector<unsigned char>& file, const QVariantMap& properties, int pixelWidth,
                              int pixelHeight, QString* error)
{
    prepareExiv2();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.data(), long(file.size()));
        if (!image.get()) {
            if (error) *error = QStringLiteral("no metadata can be written into this file");
            return false;
        }
        image->readMetadata();
        const Exiv2::ExifData exif = exifFrom(properties, pixelWidth, pixelHeight);
        image->setExifData(exif);
        image->setIptcData(iptcFrom(properties));
        const QString xmp = xmpFrom(properties, exif);
        // Both the parsed XMP and its packet are cleared before the new packet is set. The flag
        // then makes exiv2 write that packet as it stands instead of encoding one from its parsed
        // data.
        image->clearXmpData();
        image->clearXmpPacket();
        if (!xmp.isEmpty()) {
            image->setXmpPacket(xmp.toStdString());
            image->writeXmpFromPacket(true);
        }
        // A missing comment gives an empty string, which removes one the picture already had.
        if (image->supportsMetadata(Exiv2::mdComment)) image->setComment(properties.value(kComment).toString().toStdString());
        // Cleared first, so a picture whose new profile is missing or rejected ends up with none.
        // The inner try keeps a rejected profile from ending the whole write.
        image->clearIccProfile();
        const QByteArray icc = properties.value(kICC).toByteArray();
        if (!icc.isEmpty()) {
            Exiv2::DataBuf buf(reinterpret_cast<const Exiv2::byte*>(icc.constData()), long(icc.size()));
            try {
                image->setIccProfile(buf, true);
            } catch (const std::exception&) {
                // Bytes that are no colour profile are not written; the picture still is.
            }
        }
        // Writes into the image's own memory stream, not into `file`, so the result is read back
        // from the start of that stream.
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        io.open();
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf written = io.read(long(io.size()));
        io.close();
        if (written.size_ <= 0) {
            if (error) *error = QStringLiteral("the metadata cannot be written into the picture");
            return false;
        }
        if (image->imageType() == Exiv2::ImageType::png && !icc.isEmpty()) {
            QByteArray png(reinterpret_cast<const char*>(written.pData_), qsizetype(written.size_));
            namePngColourProfile(png);
            file.assign(png.constData(), png.constData() + png.size());
        } else {
            file.assign(written.pData_, written.pData_ + written.size_);
        }
        return true;
    } catch (const std::exception& e) {
        // Some of exiv2's errors carry no text at all.
        const QString why = QString::fromLocal8Bit(e.what()).trimmed();
        if (error) *error = why.isEmpty() ? QStringLiteral("the metadata cannot be written into the picture") : why;
        return false;
    }
}

#pragma GCC diagnostic pop
