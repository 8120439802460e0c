/*
 * Checks an Ed25519 signature over a downloaded release with OpenSSL, and rejects a wrong-sized
 * key or signature before any key object is built. The key and the context are held in unique_ptrs
 * with OpenSSL's free functions, so each early return releases what was made so far.
 */
#include "platform/updates/UpdateSignatureVerifier.h"

#include <openssl/evp.h>

#include <memory>

namespace UpdateSignatureVerifier {

bool verify(const QByteArray &publicKey, const QString &signatureBase64, const QByteArray &message)
{
    // An Ed25519 public key is 32 raw bytes; any other size fails here.
    if (publicKey.size() != 32)
        return false;
    // Surrounding whitespace such as a trailing newline is trimmed, and any other character
    // outside the Base64 alphabet then makes the decode fail instead of being skipped.
    const QByteArray::FromBase64Result signature = QByteArray::fromBase64Encoding(
        signatureBase64.trimmed().toLatin1(),
        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != 64)
        return false;

    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()),
                                    static_cast<size_t>(publicKey.size())),
        &EVP_PKEY_free);
    if (!key)
        return false;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    // Ed25519 hashes the message itself, so no digest is named and the whole message is given
    // in one call.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only a return of exactly 1 counts: 0 for a bad signature and negative values for errors both
    // give false.
    return EVP_DigestVerify(context.get(),
                            reinterpret_cast<const unsigned char *>(signature.decoded.constData()),
                            static_cast<size_t>(signature.decoded.size()),
                            reinterpret_cast<const unsigned char *>(message.constData()),
                            static_cast<size_t>(message.size())) == 1;
}

} // namespace UpdateSignatureVerifier
