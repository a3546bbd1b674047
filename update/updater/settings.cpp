#include "settings.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>

namespace zormina::updater {

namespace {

// The values of an INI text by "section/key". Lines are "[section]", "key = value", comments
// beginning with ';' or '#', or blank. A value is the text after the first '=' without the blanks
// around it; a value that begins and ends with a double quote is what stands between the two.
// No other character has a meaning: a backslash, '@', ',' or ';' in a value is part of it, and a
// line never continues on the next one. A later line of the same key wins.
QHash<QString, QString> readIni(const QByteArray& content) {
    QHash<QString, QString> values;
    QString text = QString::fromUtf8(content);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QString section;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.sliced(1, line.size() - 2).trimmed().toString();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) continue;
        const QStringView key = line.first(equals).trimmed();
        QStringView value = line.sliced(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) value = value.sliced(1, value.size() - 2);
        values.insert(section + u'/' + key.toString(), value.toString());
    }
    return values;
}

}  // namespace

QString settingsFilePath(const QString& executableDir) {
    const QString fromEnv = qEnvironmentVariable("ZORMINA_UPDATE_INI");
    if (!fromEnv.isEmpty()) return fromEnv;
    return QDir(executableDir).absoluteFilePath(QStringLiteral("update.ini"));
}

UpdaterSettings parseSettings(const QByteArray& content) {
    UpdaterSettings out;
    const QHash<QString, QString> s = readIni(content);
    auto text = [&s](const char* key) { return s.value(QLatin1String(key)); };
    out.host = text("ftp/host");
    bool ok = false;
    const int port = text("ftp/port").toInt(&ok);
    if (ok && port > 0 && port < 65536) out.port = port;
    out.user = text("ftp/user");
    out.password = text("ftp/password");
    const QString directory = text("ftp/directory");
    if (!directory.isEmpty()) out.directory = directory;
    out.tls = text("ftp/tls").compare(u"off", Qt::CaseInsensitive) == 0 ? TlsMode::Off : TlsMode::Required;
    out.caFile = text("ftp/ca_file");
    out.publicKey = text("release/public_key");
    return out;
}

UpdaterSettings loadSettings(const QString& filePath) {
    QFile file(filePath);
    return parseSettings(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

}  // namespace zormina::updater
