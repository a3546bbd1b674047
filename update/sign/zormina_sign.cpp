// zormina-sign: makes the publisher's Ed25519 key pair and signs update archives.
//
//   zormina-sign keygen SECRET_KEY_FILE PUBLIC_KEY_FILE
//       Writes a new key pair (base64, one line each; the secret key file readable by its owner
//       only) and prints the line for the updater's update.ini: public_key=...
//   zormina-sign sign SECRET_KEY_FILE ARCHIVE
//       Prints the base64 signature of the archive, the value of the information file's fifth line.
//   zormina-sign sign-info SECRET_KEY_FILE INFO_FILE
//       Prints the base64 signature of the information file's first five values, the value of its
//       sixth line. It binds the version to the archive: Update refuses an information file without
//       it. When the archive lies beside the information file, its signature (line 5) is checked first.
//       A value with blanks around it (an editor's leftover) is refused.
//   zormina-sign verify PUBLIC_KEY_FILE ARCHIVE SIGNATURE
//       Exits with 0 when the signature is good.
#include <sodium.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>

#include "updater/update_logic.h"

namespace {

// Exit code 2 marks a wrong command line, 1 from fail() a command that failed, 0 success.
int usage() {
    std::fputs(
        "usage: zormina-sign keygen SECRET_KEY_FILE PUBLIC_KEY_FILE\n"
        "       zormina-sign sign SECRET_KEY_FILE ARCHIVE\n"
        "       zormina-sign sign-info SECRET_KEY_FILE INFO_FILE\n"
        "       zormina-sign verify PUBLIC_KEY_FILE ARCHIVE SIGNATURE\n",
        stderr);
    return 2;
}

// Messages go to stderr, so that stdout carries nothing but the result and can be captured by a
// script.
int fail(const QString& text) {
    std::fprintf(stderr, "zormina-sign: %s\n", qPrintable(text));
    return 1;
}

// Writes one line through a temporary file, so an existing file at this path is replaced only by a
// complete one. On failure the error text names the path.
bool writeLine(const QString& path, const QByteArray& line, QFileDevice::Permissions permissions, QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // Set before the first byte is written, so the key doesn't lie in the temporary file under
    // wider permissions.
    file.setPermissions(permissions);
    // The added newline counts as one more byte.
    if (file.write(line + '\n') != line.size() + 1 || !file.commit()) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // Sets the permissions once more, now on the file under its final name.
    QFile::setPermissions(path, permissions);
    return true;
}

// Reads a key as writeLine stored it: base64 text, whose line end is trimmed off. On failure key
// keeps its old value.
bool readKey(const QString& path, qsizetype size, QByteArray& key, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // With this option a character outside base64 makes the decoding fail, where the default would
    // skip it.
    auto decoded = QByteArray::fromBase64Encoding(file.readAll().trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // The size tells the two kinds of key apart: a public key has 32 bytes and a secret key 64, so
    // a mix-up of the two files ends here.
    if (!decoded || decoded.decoded.size() != size) {
        error = QStringLiteral("%1: not a key of this kind").arg(path);
        return false;
    }
    key = decoded.decoded;
    return true;
}

// Loads the whole file into memory, since the one-call signing and verifying functions take the
// message in one piece.
bool readFile(const QString& path, QByteArray& content, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    content = file.readAll();
    return true;
}

// Clears a secret when it goes out of scope, on every way out.
struct WipedOnExit {
    // Only a reference, so the array must be declared before this guard to be still alive when the
    // destructor runs.
    QByteArray& secret;
    ~WipedOnExit() {
        // sodium_memzero isn't optimized away, as a plain memset before the end of a lifetime may
        // be. The array is still empty when no key could be read.
        if (!secret.isEmpty()) sodium_memzero(secret.data(), size_t(secret.size()));
    }
};

// libsodium takes unsigned char pointers. The result points into the array and holds only while
// that array lives unchanged.
const uchar* bytes(const QByteArray& a) { return reinterpret_cast<const uchar*>(a.constData()); }

int keygen(const QString& secretPath, const QString& publicPath) {
    // Both arrays get their full size first, because libsodium writes a fixed number of bytes into
    // them.
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<uchar*>(publicKey.data()), reinterpret_cast<uchar*>(secretKey.data()));
    QString error;
    // The secret key is written first; if that fails, no public key file is written.
    const bool ok = writeLine(secretPath, secretKey.toBase64(), QFileDevice::ReadOwner | QFileDevice::WriteOwner,
                              error) &&
                    writeLine(publicPath, publicKey.toBase64(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ReadOther,
                              error);
    // Stands before the check of ok, so the array is cleared after a failed write too.
    sodium_memzero(secretKey.data(), secretKey.size());
    if (!ok) return fail(error);
    std::printf("public_key=%s\n", publicKey.toBase64().constData());
    return 0;
}

// The signature covers the bytes of the archive only, not its name; signInfo is what ties name and
// version to it.
int sign(const QString& secretPath, const QString& archivePath) {
    QByteArray secretKey, content;
    QString error;
    if (!readKey(secretPath, crypto_sign_SECRETKEYBYTES, secretKey, error) ||
        !readFile(archivePath, content, error))
        return fail(error);
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The null pointer stands for the signature's length, which is not needed: a detached
    // signature has crypto_sign_BYTES bytes.
    crypto_sign_detached(reinterpret_cast<uchar*>(signature.data()), nullptr, bytes(content),
                         static_cast<unsigned long long>(content.size()), bytes(secretKey));
    sodium_memzero(secretKey.data(), secretKey.size());
    std::printf("%s\n", signature.toBase64().constData());
    return 0;
}

int signInfo(const QString& secretPath, const QString& infoPath) {
    QByteArray secretKey, content;
    const WipedOnExit wiped{secretKey};
    QString error;
    if (!readKey(secretPath, crypto_sign_SECRETKEYBYTES, secretKey, error) || !readFile(infoPath, content, error))
        return fail(error);
    const zormina::updater::ServerInfo info = zormina::updater::readServerInfo(content);
    const QString* values[] = {&info.programName, &info.version, &info.edition, &info.archiveName, &info.signature};
    for (int line = 1; line <= 5; ++line) {
        if (values[line - 1]->isEmpty())
            return fail(QStringLiteral("%1: line %2 has no value (from its 19th character on)").arg(infoPath).arg(line));
        // Update compares the values as written: a blank left at the end of the version would
        // offer the same release again and again, one after the archive's name finds no archive.
        if (*values[line - 1] != values[line - 1]->trimmed())
            return fail(QStringLiteral("%1: line %2 has blanks around its value").arg(infoPath).arg(line));
    }
    if (!zormina::updater::isBareFileName(info.archiveName))
        return fail(QStringLiteral("%1: line 4 is no bare file name: %2").arg(infoPath, info.archiveName));
    // The archive beside the information file must be the one that line 5 signs.
    const QString archivePath = QFileInfo(infoPath).dir().filePath(info.archiveName);
    if (QFileInfo(archivePath).isFile()) {
        QByteArray archive, publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
        if (!readFile(archivePath, archive, error)) return fail(error);
        crypto_sign_ed25519_sk_to_pk(reinterpret_cast<uchar*>(publicKey.data()), bytes(secretKey));
        auto signature = QByteArray::fromBase64Encoding(info.signature.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
        if (!signature || signature.decoded.size() != crypto_sign_BYTES ||
            crypto_sign_verify_detached(bytes(signature.decoded), bytes(archive),
                                        static_cast<unsigned long long>(archive.size()), bytes(publicKey)) != 0)
            return fail(QStringLiteral("%1: line 5 is not this key's signature of %2").arg(infoPath, archivePath));
    }
    const QByteArray message = zormina::updater::signedInformation(info);
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<uchar*>(signature.data()), nullptr, bytes(message),
                         static_cast<unsigned long long>(message.size()), bytes(secretKey));
    std::printf("%s\n", signature.toBase64().constData());
    return 0;
}

// Needs the public key only. A signature that can't be decoded, has the wrong length or doesn't
// match gives the same message and exit code 1.
int verify(const QString& publicPath, const QString& archivePath, const QString& signatureText) {
    QByteArray publicKey, content;
    QString error;
    if (!readKey(publicPath, crypto_sign_PUBLICKEYBYTES, publicKey, error) || !readFile(archivePath, content, error))
        return fail(error);
    auto signature = QByteArray::fromBase64Encoding(signatureText.trimmed().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != crypto_sign_BYTES) return fail(QStringLiteral("bad signature"));
    if (crypto_sign_verify_detached(bytes(signature.decoded), bytes(content),
                                    static_cast<unsigned long long>(content.size()), bytes(publicKey)) != 0)
        return fail(QStringLiteral("bad signature"));
    std::puts("OK");
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Must come before any other libsodium call. It returns 1 when the library is already
    // initialized, so only a negative value is a failure.
    if (sodium_init() < 0) return fail(QStringLiteral("libsodium cannot start"));
    const QStringList args = app.arguments().mid(1);
    // A command runs only with its exact number of arguments, the command word included;
    // everything else falls through to usage().
    if (args.size() == 3 && args[0] == u"keygen") return keygen(args[1], args[2]);
    if (args.size() == 3 && args[0] == u"sign") return sign(args[1], args[2]);
    if (args.size() == 3 && args[0] == u"sign-info") return signInfo(args[1], args[2]);
    if (args.size() == 4 && args[0] == u"verify") return verify(args[1], args[2], args[3]);
    return usage();
}
