#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>

#include "ini_file.h"

namespace zormina {

namespace {

const QString kPasswordKey = QStringLiteral("config/password");

// The section and the key of a "section/key" name.
std::pair<QStringView, QStringView> sectionAndKey(const QString& name) {
    const qsizetype slash = name.indexOf(u'/');
    if (slash < 0) return {QStringView(), QStringView(name)};
    return {QStringView(name).first(slash), QStringView(name).sliced(slash + 1)};
}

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
    const auto [section, name] = sectionAndKey(key);
    return ini::IniFile::load(path()).value(section, name, fallback);
}

int InstallationSettings::number(const QString& key, int fallback, int min, int max) {
    const auto [section, name] = sectionAndKey(key);
    return ini::IniFile::load(path()).number(section, name, fallback, min, max);
}

QStringList InstallationSettings::databaseServers() {
    // One text as written; its entries are what stands between the commas.
    const QString servers = value(QStringLiteral("database/servers"));
    return servers.isEmpty() ? QStringList() : servers.split(u',');
}

bool InstallationSettings::setValue(const QString& key, const QString& value) {
    const auto [section, name] = sectionAndKey(key);
    const QString file = path();
    ini::IniFile settings = ini::IniFile::load(file);
    return settings.setValue(section, name, value) && settings.save(file);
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
