#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSettings>

namespace zormina {

QString InstallationSettings::path() {
    QString env = qEnvironmentVariable("ZORMINA_INI");
    if (!env.isEmpty()) return env;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zormina.ini"));
}

QString InstallationSettings::value(const QString& key, const QString& fallback) {
    QSettings s(path(), QSettings::IniFormat);
    return s.value(key, fallback).toString();
}

void InstallationSettings::setValue(const QString& key, const QString& value) {
    QSettings s(path(), QSettings::IniFormat);
    s.setValue(key, value);
    s.sync();
}

QString InstallationSettings::configPassword() {
    const QString key = QStringLiteral("config/password");
    QString pw = value(key);
    if (!pw.isEmpty()) return pw;
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    for (int i = 0; i < 10; ++i)
        pw += QChar(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    setValue(key, pw);
    return pw;
}

}  // namespace zormina
