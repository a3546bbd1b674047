/*
 * Finds the settings file and maps its keys onto UpdaterSettings. Loading from a path and parsing
 * from memory share settingsOf(), so both apply the same defaults.
 */
#include "settings.h"

#include <QDir>

#include "ini_file.h"

namespace zormina::updater {

QString settingsFilePath(const QString& executableDir) {
    const QString fromEnv = qEnvironmentVariable("ZORMINA_UPDATE_INI");
    // An empty variable counts as unset. A path from the variable is returned unchanged, not
    // resolved against the executable's directory.
    if (!fromEnv.isEmpty()) return fromEnv;
    return QDir(executableDir).absoluteFilePath(QStringLiteral("update.ini"));
}

namespace {

// The settings of a read file; a missing key keeps its default.
UpdaterSettings settingsOf(const ini::IniFile& file) {
    UpdaterSettings out;
    out.host = file.value(u"ftp", u"host");
    out.port = file.number(u"ftp", u"port", out.port, 1, 65535);
    out.user = file.value(u"ftp", u"user");
    out.password = file.value(u"ftp", u"password");
    const QString directory = file.value(u"ftp", u"directory");
    // An empty value keeps the default directory.
    if (!directory.isEmpty()) out.directory = directory;
    // "OFF" works too, while a typo such as "of" leaves TLS required.
    out.tls = file.value(u"ftp", u"tls").compare(u"off", Qt::CaseInsensitive) == 0 ? TlsMode::Off : TlsMode::Required;
    out.caFile = file.value(u"ftp", u"ca_file");
    out.publicKey = file.value(u"release", u"public_key");
    return out;
}

}  // namespace

UpdaterSettings parseSettings(const QByteArray& content) {
    return settingsOf(ini::IniFile::fromContent(content));
}

UpdaterSettings loadSettings(const QString& filePath) {
    return settingsOf(ini::IniFile::load(filePath));
}

}  // namespace zormina::updater
