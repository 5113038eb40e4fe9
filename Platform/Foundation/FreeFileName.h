#pragma once
// Names for new files that never replace an existing one.
#include <QString>

// `base` + `extension` in `folder`, else `base` + " 2" + `extension`, " 3", ...: the first name
// that no file, folder or link (even a dangling one) has. `extension` includes its dot.
QString freeFileName(const QString& folder, const QString& base, const QString& extension);
