#pragma once

#include <QByteArray>
#include <QString>

// Checks a downloaded update against the build's Ed25519 public key.
namespace UpdateSignatureVerifier {

// True only when `publicKey` is 32 bytes, `signatureBase64` is the Base64 of a 64-byte
// signature, and that signature is valid for exactly `message`.
bool verify(const QByteArray &publicKey, const QString &signatureBase64, const QByteArray &message);

} // namespace UpdateSignatureVerifier
