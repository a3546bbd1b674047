#pragma once

#include <QString>
#include <QStringList>

namespace zormina {

// The settings of the installation, kept in zormina.ini beside the executable (or in the file that
// ZORMINA_INI names). They are read when asked for, from the file as it is then, and never logged
// or shown. A key is named "section/key":
//
//   [config]   password          the local settings table's password (made at the first start)
//   [about]    contact1, contact2, email, web, system_info_tool    the about window
//   [database] servers           the login's cluster's other servers, comma-separated
//
// The file is read as written, by the reader the Update program reads update.ini with
// (inifile/ini_file.h): a value is the text after '=' without the blanks around it, and double
// quotes around it are not part of it; no other character has a meaning. A later line of the same
// key wins; a missing, unreadable or oversized file has no values (and is never written over).
class InstallationSettings {
public:
    static QString path();
    // The value of the key; `fallback` when the file has no such key (a key written empty is empty).
    static QString value(const QString& key, const QString& fallback = QString());
    // The value as a whole number from `min` to `max`; `fallback` when it is missing, empty, not a
    // whole number or out of that range.
    static int number(const QString& key, int fallback, int min, int max);
    // Writes the value so that it reads back as it is, leaving the file's other lines (its comments
    // too) as they are. False when the file could not be written, or the value has a line break.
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
