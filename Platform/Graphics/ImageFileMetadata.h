#pragma once
// The metadata of picture files as a properties dictionary, read from and written into files
// through exiv2.
//
// Dictionary layout (the same one the editor reads, changes and hands back for saving):
//   "{TIFF}"      the descriptive tags of the main image directory (Make, Model, Orientation,
//                 Software, DateTime, XResolution, ...); the tags that describe the stored pixels
//                 (strips, tiles, sample layout) are left out, the writer makes its own.
//   "{Exif}"      the EXIF directory (ExposureTime, FNumber, DateTimeOriginal, ...).
//   "{GPS}"       the GPS directory.
//   "{IPTC}"      the IPTC application records by name; a repeated record (Keywords) is a list.
//   "XMPPacket"   the XMP packet as text.
//   "ICCProfile"  the colour profile's bytes.
//   "Comment"     the file's comment as text (a JPEG's comment marker).
// Values are strings, integers, doubles (rationals), byte arrays (undefined data) or lists of
// these for tags with several values.
#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <vector>

namespace ImageFileMetadata {

// Adds what exiv2 finds in the file to `properties`. Files exiv2 does not know, or cannot parse,
// add nothing: their pictures still open, just without metadata.
void read(const QString& path, QVariantMap& properties);
// The same for a file held in memory.
void read(const QByteArray& file, QVariantMap& properties);

// Replaces the metadata of the picture file held in `file` (already encoded, in a type that can
// hold metadata) with the dictionary's. `pixelWidth` and `pixelHeight` correct the EXIF pixel
// dimensions where the dictionary carries them. False, with a reason, when exiv2 cannot write.
bool write(std::vector<unsigned char>& file, const QVariantMap& properties, int pixelWidth, int pixelHeight,
           QString* error);

// Whether write() can store metadata into files of this OpenImageIO format name.
bool canWrite(const QString& oiioFormat);

}
