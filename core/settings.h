#pragma once

#include <QString>

namespace zormina {

// The settings of the installation, kept in zormina.ini beside the executable (or in the file that
// ZORMINA_INI names). They are read when asked for and never logged or shown.
class InstallationSettings {
public:
    static QString path();
    static QString value(const QString& key, const QString& fallback = QString());
    // Writes the value; false when the file could not be written.
    static bool setValue(const QString& key, const QString& value);

    // The other servers of the login's database cluster ([database] servers): the entries of the
    // comma-separated list, each "host" or "host:port", as written.
    static QStringList databaseServers();

    // The password of the local settings table. When the installation has none yet, a random one
    // is made and kept in the file, so that no password is built into the program. The password
    // stays the same for the whole run (per settings file), also when it could not be kept.
    static QString configPassword();

    // The settings file, when the password of the local settings table had to be made this run and
    // could not be written into it: what is remembered now cannot be read at the next start. Given
    // once per run and file, for the one message that says so; empty otherwise (and every later time).
    static QString takeUnkeptPasswordFile();
};

}  // namespace zormina
