#pragma once
// Application resources by name and type, and the per-user application-support folder.
#include <QString>

class Bundle {
public:
    // The resources folder: $LUMIVANE_RESOURCES, else "Resources" beside the executable.
    static QString resourcesPath();
    // Full path of "name.type" in the resources folder, or an empty string when there is none.
    static QString pathForResource(const QString& name, const QString& type);
    // The application's folder in the user's data folder, named after the executable; made when
    // missing. Empty when it cannot be made.
    static QString applicationSupportFolder();
};
