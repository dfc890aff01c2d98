// Keyed text transform: AES-256-GCM with a key derived from the key text, one line of
// Base64 out. Layout of the deciphered bytes: 12-byte nonce | cipher text | 16-byte tag.

#include "wirelane.h"

#include <QCryptographicHash>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr int kSupportedMode = 3;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QByteArray deriveKey(const QString &key)
{
    // A fixed label keeps this key apart from other uses of the same key text.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("wirelane-transform-v1:");
    hash.addData(key.toUtf8());
    return hash.result();
}

// The derived key of the key text this thread used last: a log enciphers every line with
// the same key.
QByteArray derivedKey(const QString &key)
{
    thread_local QString lastText;
    thread_local QByteArray lastKey;
    if (lastKey.isEmpty() || key != lastText) {
        lastKey = deriveKey(key);
        lastText = key;
    }
    return lastKey;
}

// A fresh random nonce. The random bytes are drawn from OpenSSL's generator for many nonces
// at once (each draw has a fixed cost that a log line would pay again and again); a process
// made by fork draws its own.
bool newNonce(unsigned char *nonce)
{
    constexpr int kNoncesPerDraw = 64;
    thread_local unsigned char pool[kNoncesPerDraw * kNonceSize];
    thread_local int used = kNoncesPerDraw;
    thread_local pid_t owner = 0;
    const pid_t self = ::getpid();
    if (used == kNoncesPerDraw || owner != self) {
        if (RAND_bytes(pool, sizeof pool) != 1)
            return false;
        used = 0;
        owner = self;
    }
    std::memcpy(nonce, pool + used * kNonceSize, kNonceSize);
    // A nonce is handed out once: its bytes do not stay behind in the pool.
    OPENSSL_cleanse(pool + used * kNonceSize, kNonceSize);
    ++used;
    return true;
}

// This thread's cipher context, set up for AES-256-GCM with a 12-byte nonce once; each
// message sets its own key and nonce.
EVP_CIPHER_CTX *encipherContext()
{
    thread_local CipherContext ctx(nullptr, EVP_CIPHER_CTX_free);
    if (!ctx) {
        CipherContext made(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        if (!made || EVP_EncryptInit_ex(made.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
            || EVP_CIPHER_CTX_ctrl(made.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1)
            return nullptr;
        ctx = std::move(made);
    }
    return ctx.get();
}

QByteArray encipher(const QByteArray &key, const QByteArray &plain)
{
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    if (!newNonce(reinterpret_cast<unsigned char *>(nonce.data())))
        return {};

    EVP_CIPHER_CTX *const ctx = encipherContext();
    if (!ctx
        || EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(nonce.constData())) != 1)
        return {};

    QByteArray out = nonce;
    out.resize(kNonceSize + plain.size() + kTagSize);
    auto *cipher = reinterpret_cast<unsigned char *>(out.data()) + kNonceSize;
    int written = 0;
    int total = 0;
    if (!plain.isEmpty()) {
        if (EVP_EncryptUpdate(ctx, cipher, &written,
                              reinterpret_cast<const unsigned char *>(plain.constData()), plain.size()) != 1)
            return {};
        total = written;
    }
    if (EVP_EncryptFinal_ex(ctx, cipher + total, &written) != 1)
        return {};
    total += written;
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + total) != 1)
        return {};
    out.resize(kNonceSize + total + kTagSize);
    return out;
}

// Empty when the bytes are not a message of this key (wrong key, damaged or truncated).
bool decipher(const QByteArray &key, const QByteArray &message, QByteArray *plain)
{
    if (message.size() < kNonceSize + kTagSize)
        return false;
    const int cipherSize = message.size() - kNonceSize - kTagSize;
    const auto *bytes = reinterpret_cast<const unsigned char *>(message.constData());

    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr,
                              reinterpret_cast<const unsigned char *>(key.constData()), bytes) != 1)
        return false;

    QByteArray out(cipherSize, Qt::Uninitialized);
    int written = 0;
    int total = 0;
    if (cipherSize > 0) {
        if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                              bytes + kNonceSize, cipherSize) != 1)
            return false;
        total = written;
    }
    QByteArray tag(message.right(kTagSize));
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1)
        return false;
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + total, &written) != 1)
        return false;
    out.resize(total + written);
    *plain = out;
    return true;
}

} // namespace

namespace wirelane {

QString inputDataOptimization(const QString &key, const QString &text, int mode)
{
    if (mode != kSupportedMode)
        return {};
    return QString::fromLatin1(encipher(derivedKey(key), text.toUtf8()).toBase64());
}

QString outputDataOptimization(const QString &key, const QString &text, int mode, bool flag)
{
    Q_UNUSED(flag) // channel files and the built-in document share one format
    if (mode != kSupportedMode)
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QByteArray plain;
    if (!decipher(deriveKey(key), *decoded, &plain))
        return {};
    // The whole length: a NUL inside the text is part of it, not its end.
    return QString::fromUtf8(plain.constData(), plain.size());
}

} // namespace wirelane
