#pragma once

#include <QString>

namespace zormina {

// The settings of the installation, kept in zormina.ini beside the executable (or in the file that
// ZORMINA_INI names). They are read when asked for and never logged or shown.
class InstallationSettings {
public:
    static QString path();
    static QString value(const QString& key, const QString& fallback = QString());
    static void setValue(const QString& key, const QString& value);

    // The password of the local settings table. When the installation has none yet, a random one
    // is made and kept in the file, so that no password is built into the program.
    static QString configPassword();
};

}  // namespace zormina
