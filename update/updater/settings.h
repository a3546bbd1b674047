// Settings of the updater's installation: update.ini beside the executable, or the file named by
// the environment variable ZORMINA_UPDATE_INI.
//
//   [ftp]
//   host=...          update server host name
//   port=21
//   user=...
//   password=...      never logged or shown
//   directory=anon_ftp/updatesb
//   tls=required      FTP over explicit TLS with the server's certificate verified; "off" sends
//                     everything, the password too, in the clear
//   ca_file=...       optional CA bundle for verifying the server
//   [release]
//   public_key=...    base64 Ed25519 public key of the publisher (zormina-sign keygen)
#pragma once

#include <QString>

namespace zormina::updater {

enum class TlsMode { Required, Off };

struct UpdaterSettings {
    QString host;
    int port = 21;
    QString user;
    QString password;
    QString directory = QStringLiteral("anon_ftp/updatesb");
    TlsMode tls = TlsMode::Required;
    QString caFile;
    QString publicKey;
};

// The settings file in use: $ZORMINA_UPDATE_INI when set, else update.ini in `executableDir`.
QString settingsFilePath(const QString& executableDir);

// Reads the settings; missing keys keep their defaults. Any tls value but "off" means required.
// The file is read as Zormina reads zormina.ini (inifile/ini_file.h): a value is read as written
// after '=' (see update.ini.example), no character in it is special, the blanks around it are
// dropped, and double quotes around it are not part of it; a later line of the same key wins. A
// missing, unreadable or oversized file reads as the defaults.
UpdaterSettings loadSettings(const QString& filePath);
// The same from the file's content.
UpdaterSettings parseSettings(const QByteArray& content);

}  // namespace zormina::updater
