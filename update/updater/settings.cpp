#include "settings.h"

#include <QDir>
#include <QSettings>
#include <QStringList>

namespace zormina::updater {

namespace {

// QSettings reads an unquoted value with commas as a list; the settings here are single texts.
QString text(const QSettings& s, const char* key) {
    const QVariant v = s.value(QLatin1String(key));
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(u',');
    return v.toString();
}

}  // namespace

QString settingsFilePath(const QString& executableDir) {
    const QString fromEnv = qEnvironmentVariable("ZORMINA_UPDATE_INI");
    if (!fromEnv.isEmpty()) return fromEnv;
    return QDir(executableDir).absoluteFilePath(QStringLiteral("update.ini"));
}

UpdaterSettings loadSettings(const QString& filePath) {
    UpdaterSettings out;
    const QSettings s(filePath, QSettings::IniFormat);
    out.host = text(s, "ftp/host").trimmed();
    bool ok = false;
    const int port = text(s, "ftp/port").trimmed().toInt(&ok);
    if (ok && port > 0 && port < 65536) out.port = port;
    out.user = text(s, "ftp/user");
    out.password = text(s, "ftp/password");
    const QString directory = text(s, "ftp/directory").trimmed();
    if (!directory.isEmpty()) out.directory = directory;
    out.tls = text(s, "ftp/tls").trimmed().compare(u"off", Qt::CaseInsensitive) == 0 ? TlsMode::Off
                                                                                     : TlsMode::Required;
    out.caFile = text(s, "ftp/ca_file").trimmed();
    out.publicKey = text(s, "release/public_key").trimmed();
    return out;
}

}  // namespace zormina::updater
