// The publisher's signature of an update archive: Ed25519 (libsodium) over the archive's bytes.
#pragma once

#include <QString>

namespace zormina::updater {

// True only when `signatureBase64` is a valid Ed25519 signature of the file's bytes made with the
// secret key that belongs to `publicKeyBase64`. Anything missing or malformed is false.
bool verifyFileSignature(const QString& filePath, const QString& signatureBase64,
                         const QString& publicKeyBase64);

}  // namespace zormina::updater
