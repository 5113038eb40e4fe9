#pragma once
// Picture files: the first image of a file read into the working layout.
#include "Graphics/Image.h"
#include <QString>

// Reads the first image of `path` as 8-bit sRGB in the working layout. Nothing, with a reason in
// `error`, when the file cannot be read as a picture.
ImagePtr readImageFile(const QString& path, QString* error = nullptr);
