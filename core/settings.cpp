#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSettings>

namespace zormina {

namespace {

const QString kPasswordKey = QStringLiteral("config/password");

// The settings password of each settings file in use this run.
struct RunPassword {
    QString password;
    bool kept = true;   // read from the file, or written into it
    bool told = false;  // the unkept password has been reported
};

QHash<QString, RunPassword>& runPasswords() {
    static QHash<QString, RunPassword> passwords;
    return passwords;
}

QString newPassword() {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString pw;
    for (int i = 0; i < 20; ++i)
        pw += QChar(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return pw;
}

}  // namespace

QString InstallationSettings::path() {
    QString env = qEnvironmentVariable("ZORMINA_INI");
    if (!env.isEmpty()) return env;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zormina.ini"));
}

QString InstallationSettings::value(const QString& key, const QString& fallback) {
    QSettings s(path(), QSettings::IniFormat);
    return s.value(key, fallback).toString();
}

QStringList InstallationSettings::databaseServers() {
    QSettings s(path(), QSettings::IniFormat);
    // The INI reader splits a value at its commas, unless the value is quoted.
    const QVariant v = s.value(QStringLiteral("database/servers"));
    QStringList entries;
    for (const QString& part : v.toStringList()) entries += part.split(u',');
    return entries;
}

bool InstallationSettings::setValue(const QString& key, const QString& value) {
    QSettings s(path(), QSettings::IniFormat);
    s.setValue(key, value);
    s.sync();
    return s.status() == QSettings::NoError;
}

QString InstallationSettings::configPassword() {
    const QString file = path();
    auto& known = runPasswords();
    if (auto it = known.constFind(file); it != known.constEnd()) return it->password;

    RunPassword run;
    run.password = value(kPasswordKey);
    if (run.password.isEmpty()) {
        run.password = newPassword();
        run.kept = setValue(kPasswordKey, run.password);
        // A password in the clear is for its owner's eyes only.
        if (run.kept) QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    known.insert(file, run);
    return run.password;
}

QString InstallationSettings::takeUnkeptPasswordFile() {
    auto& known = runPasswords();
    auto it = known.find(path());
    if (it == known.end() || it->kept || it->told) return QString();
    it->told = true;
    return it.key();
}

}  // namespace zormina
