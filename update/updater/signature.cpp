/*
 * Checks detached Ed25519 signatures. Both public functions hand their bytes to verifyBytes(),
 * which decodes the base64 signature and key and asks libsodium; whatever fails on the way counts
 * as not verified.
 */
#include "signature.h"

#include <sodium.h>

#include <QByteArray>
#include <QFile>

namespace zormina::updater {

namespace {

// The exact size matters because libsodium reads 64 signature bytes and 32 key bytes without being
// told a length. Blanks around the text are dropped, but one inside it is an error.
bool decodeExact(const QString& text, qsizetype size, QByteArray& out) {
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size) return false;
    out = decoded.decoded;
    return true;
}

bool verifyBytes(const uchar* data, qint64 size, const QString& signatureBase64, const QString& publicKeyBase64) {
    // Returns 1 when already initialised, so repeated calls are fine and only a negative value is
    // a failure.
    if (sodium_init() < 0) return false;
    QByteArray signature, publicKey;
    if (!decodeExact(signatureBase64, crypto_sign_BYTES, signature) ||
        !decodeExact(publicKeyBase64, crypto_sign_PUBLICKEYBYTES, publicKey))
        return false;
    // An empty file arrives as a null pointer; this gives libsodium a valid address with length 0.
    static const uchar empty = 0;
    return crypto_sign_verify_detached(reinterpret_cast<const uchar*>(signature.constData()), data ? data : &empty,
                                       static_cast<unsigned long long>(size),
                                       reinterpret_cast<const uchar*>(publicKey.constData())) == 0;
}

}  // namespace

bool verifySignature(const QByteArray& message, const QString& signatureBase64, const QString& publicKeyBase64) {
    return verifyBytes(reinterpret_cast<const uchar*>(message.constData()), message.size(), signatureBase64,
                       publicKeyBase64);
}

bool verifyFileSignature(const QString& filePath, const QString& signatureBase64,
                         const QString& publicKeyBase64) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    QByteArray content;
    const uchar* data = nullptr;
    if (size > 0) {
        // Mapping avoids copying a large archive into memory. Reading is the fallback, and content
        // is declared outside so that its bytes outlive this block.
        data = file.map(0, size);
        if (!data) {
            content = file.readAll();
            if (content.size() != size) return false;
            data = reinterpret_cast<const uchar*>(content.constData());
        }
    }
    return verifyBytes(data, size, signatureBase64, publicKeyBase64);
}

}  // namespace zormina::updater
