// The publisher's signatures: Ed25519 (libsodium) over an update archive's bytes, and over the
// information file's values (signedInformation).
#pragma once

#include <QByteArray>
#include <QString>

namespace zormina::updater {

// True only when `signatureBase64` is a valid Ed25519 signature of the file's bytes made with the
// secret key that belongs to `publicKeyBase64`. Anything missing or malformed is false.
bool verifyFileSignature(const QString& filePath, const QString& signatureBase64,
                         const QString& publicKeyBase64);

// The same for bytes in memory.
bool verifySignature(const QByteArray& message, const QString& signatureBase64, const QString& publicKeyBase64);

}  // namespace zormina::updater
