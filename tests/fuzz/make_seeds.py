#!/usr/bin/env python3
"""Writes small valid inputs for the fuzz targets into the folder given: pictures of the simple
types, a property list of every kind of value, and a preset list and a history. The fuzzers start
from them instead of from nothing."""
import os
import struct
import sys
import zlib


def png(width, height, colour_type, depth, channels):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    row = bytes(range(width * channels * depth // 8))
    raw = b"".join(b"\0" + row for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def bmp(width, height):
    stride = (width * 3 + 3) & ~3
    pixels = b"".join(bytes((x * 40) % 256 for x in range(width * 3)) + b"\0" * (stride - width * 3) for _ in range(height))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def tiff(width, height, tile=0):
    data = bytes((i * 7) % 256 for i in range(width * height * 3))
    entries = [(256, 3, [width]), (257, 3, [height]), (258, 3, [8, 8, 8]), (259, 3, [1]), (262, 3, [2]), (277, 3, [3])]
    if tile:
        entries += [(322, 3, [tile]), (323, 3, [tile]), (324, 4, [None]), (325, 4, [len(data)])]
        data = data + bytes(tile * tile * 3 - len(data)) if tile * tile * 3 > len(data) else data
    else:
        entries += [(273, 4, [None]), (278, 3, [height]), (279, 4, [len(data)])]
    entries.sort()
    ifd_size = 2 + 12 * len(entries) + 4
    extra = b""
    extra_at = 8 + ifd_size
    data_at = extra_at + sum(len(v) * (2 if t == 3 else 4) for _, t, v in entries if len(v) * (2 if t == 3 else 4) > 4)
    out = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
    for tag, kind, values in entries:
        fmt = "<H" if kind == 3 else "<I"
        packed = b"".join(struct.pack(fmt, data_at if v is None else v) for v in values)
        out += struct.pack("<HHI", tag, kind, len(values))
        if len(packed) <= 4:
            out += packed + b"\0" * (4 - len(packed))
        else:
            out += struct.pack("<I", extra_at + len(extra))
            extra += packed
    return out + struct.pack("<I", 0) + extra + data


PLIST = b"""<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>name</key><string>Boats &amp; dusk</string><key>count</key><integer>-42</integer>
<key>ratio</key><real>0.25</real><key>on</key><true/><key>off</key><false/><key>bytes</key><data>AAEC/w==</data>
<key>when</key><date>2024-05-06T07:08:09Z</date><key>list</key><array><string>a</string><array/><dict/></array>
</dict></plist>
"""


def archive(root):
    return (b'<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>FormatVersion</key><integer>1</integer>'
            b"<key>Root</key>" + root + b"</dict></plist>\n")


STEP = (b"<dict><key>EffectName</key><string>Blur</string><key>Param1NumberValue</key><real>0.25</real>"
        b"<key>Param2NumberValue</key><real>20</real><key>CenterEffectXValueKey</key><real>0.5</real>"
        b"<key>CenterEffectYValueKey</key><real>0.5</real></dict>")
PRESET = (b"<dict><key>$class</key><string>CustomPreset</string><key>_name</key><string>One</string>"
          b"<key>_ppStackArray</key><array>" + STEP + b"<dict><key>EffectName</key><string>Swirl</string></dict></array></dict>")
HISTORY = (b"<dict><key>$class</key><string>CustomPresetsManager</string><key>_maxIndexKeyOfUsedEffect</key><integer>3</integer>"
           b"<key>_currentPostProcessesAndPresetsArray</key><array>" + STEP + PRESET + b"</array></dict>")

SEEDS = {
    "picture_reader": {
        "rgb.png": png(5, 3, 2, 8, 3), "grey16.png": png(3, 2, 0, 16, 1), "rgba.png": png(2, 2, 6, 8, 4),
        "rgb.bmp": bmp(3, 2), "strips.tif": tiff(4, 3), "tiles.tif": tiff(16, 16, tile=16),
    },
    "property_list": {"values.plist": PLIST},
    # The first byte chooses the file: even for the preset list, odd for the history.
    "presets": {"presets": b"\0" + archive(b"<array>" + PRESET + b"</array>"), "history": b"\1" + archive(HISTORY)},
}

# The picture reader's first byte picks the type the rest is written as: 2 is PNG, 3 BMP, 1 TIFF.
TYPE_BYTE = {".png": b"\2", ".bmp": b"\3", ".tif": b"\1"}
SEEDS["picture_reader"] = {name: TYPE_BYTE[name[name.rindex("."):]] + data for name, data in SEEDS["picture_reader"].items()}

for target, files in SEEDS.items():
    folder = os.path.join(sys.argv[1], target)
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
