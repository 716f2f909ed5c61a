#include "core/crypto/primitives.h"

#include "core/crypto/labels.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <pthread.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>

namespace quenmar::crypto {

namespace {

// Algorithm objects are fetched once and shared; they are immutable and thread-safe.
const EVP_CIPHER *gcmCipher()
{
    static EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    if (!cipher)
        throw CryptoError("AES-256-GCM is not available");
    return cipher;
}

const EVP_MD *sha256Md()
{
    static EVP_MD *md = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    if (!md)
        throw CryptoError("SHA-256 is not available");
    return md;
}

EVP_MAC *hmacAlgorithm()
{
    static EVP_MAC *mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!mac)
        throw CryptoError("HMAC is not available");
    return mac;
}

EVP_KDF *hkdfAlgorithm()
{
    static EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf)
        throw CryptoError("HKDF is not available");
    return kdf;
}

struct Free
{
    void operator()(EVP_CIPHER_CTX *p) const { EVP_CIPHER_CTX_free(p); }
    void operator()(EVP_MD_CTX *p) const { EVP_MD_CTX_free(p); }
    void operator()(EVP_MAC_CTX *p) const { EVP_MAC_CTX_free(p); }
    void operator()(EVP_KDF_CTX *p) const { EVP_KDF_CTX_free(p); }
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX *p) const { EVP_PKEY_CTX_free(p); }
};
template<typename T>
using Owned = std::unique_ptr<T, Free>;

const unsigned char *bytes(const QByteArray &a)
{
    // A non-null pointer even for empty input: OpenSSL reads a null key as "keep the old one".
    static const unsigned char empty = 0;
    return a.isEmpty() ? &empty : reinterpret_cast<const unsigned char *>(a.constData());
}

unsigned char *bytes(QByteArray &a)
{
    return reinterpret_cast<unsigned char *>(a.data());
}

int checkedInt(qsizetype n)
{
    if (n < 0 || n > INT_MAX - 64)
        throw CryptoError("input too large");
    return static_cast<int>(n);
}

Owned<EVP_PKEY> rawKey(const char *algorithm, const QByteArray &key, bool isPrivate)
{
    if (key.size() != kKeySize)
        throw CryptoError("a key must be 32 bytes");
    EVP_PKEY *pkey = isPrivate ? EVP_PKEY_new_raw_private_key_ex(nullptr, algorithm, nullptr, bytes(key), kKeySize)
                               : EVP_PKEY_new_raw_public_key_ex(nullptr, algorithm, nullptr, bytes(key), kKeySize);
    if (!pkey)
        throw CryptoError("the key was refused");
    return Owned<EVP_PKEY>(pkey);
}

QByteArray rawPublic(EVP_PKEY *pkey)
{
    QByteArray out(kKeySize, Qt::Uninitialized);
    size_t len = kKeySize;
    if (EVP_PKEY_get_raw_public_key(pkey, bytes(out), &len) != 1 || len != kKeySize)
        throw CryptoError("could not read a public key");
    return out;
}

} // namespace

QByteArray randomBytes(int n)
{
    if (n < 0)
        throw CryptoError("negative length");
    QByteArray out(n, Qt::Uninitialized);
    if (n > 0 && RAND_bytes(bytes(out), n) != 1)
        throw CryptoError("the secure random source failed");
    return out;
}

QByteArray sha256(const QByteArray &data)
{
    QByteArray out(32, Qt::Uninitialized);
    unsigned int len = 0;
    if (EVP_Digest(bytes(data), static_cast<size_t>(data.size()), bytes(out), &len, sha256Md(), nullptr) != 1
        || len != 32)
        throw CryptoError("SHA-256 failed");
    return out;
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &message)
{
    Owned<EVP_MAC_CTX> ctx(EVP_MAC_CTX_new(hmacAlgorithm()));
    if (!ctx)
        throw CryptoError("HMAC failed");
    char digest[] = "SHA2-256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    QByteArray out(32, Qt::Uninitialized);
    size_t len = 0;
    if (EVP_MAC_init(ctx.get(), bytes(key), static_cast<size_t>(key.size()), params) != 1
        || EVP_MAC_update(ctx.get(), bytes(message), static_cast<size_t>(message.size())) != 1
        || EVP_MAC_final(ctx.get(), bytes(out), &len, 32) != 1 || len != 32)
        throw CryptoError("HMAC failed");
    return out;
}

QByteArray hkdfSha256(const QByteArray &ikm, const QByteArray &salt, const QByteArray &info, int length)
{
    if (length < 1 || length > kHkdfMaxLength)
        throw CryptoError("HKDF output length out of range");
    Owned<EVP_KDF_CTX> ctx(EVP_KDF_CTX_new(hkdfAlgorithm()));
    if (!ctx)
        throw CryptoError("HKDF failed");
    char digest[] = "SHA2-256";
    OSSL_PARAM params[5];
    OSSL_PARAM *p = params;
    *p++ = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char *>(bytes(ikm)),
                                             static_cast<size_t>(ikm.size()));
    // An absent salt is the same as HashLen zero bytes; HMAC pads short keys with zeros.
    if (!salt.isEmpty())
        *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<unsigned char *>(bytes(salt)),
                                                 static_cast<size_t>(salt.size()));
    if (!info.isEmpty())
        *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<unsigned char *>(bytes(info)),
                                                 static_cast<size_t>(info.size()));
    *p = OSSL_PARAM_construct_end();
    QByteArray out(length, Qt::Uninitialized);
    if (EVP_KDF_derive(ctx.get(), bytes(out), static_cast<size_t>(length), params) != 1)
        throw CryptoError("HKDF failed");
    return out;
}

QByteArray pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    if (iterations < 1)
        throw CryptoError("PBKDF2 needs at least one iteration");
    if (length < 1)
        throw CryptoError("PBKDF2 output length out of range");
    QByteArray out(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(bytes(password)), checkedInt(password.size()), bytes(salt),
                          checkedInt(salt.size()), iterations, sha256Md(), length, bytes(out))
        != 1)
        throw CryptoError("PBKDF2 failed");
    return out;
}

void wipe(QByteArray &secret)
{
    if (!secret.isEmpty())
        OPENSSL_cleanse(secret.data(), static_cast<size_t>(secret.size()));
}

void wipe(QString &secret)
{
    // Through the shared buffer itself: data() would detach a shared string and wipe only the
    // new copy.
    if (!secret.isEmpty() && secret.data_ptr().isMutable())
        OPENSSL_cleanse(const_cast<QChar *>(secret.constData()), static_cast<size_t>(secret.size()) * sizeof(QChar));
}

void releaseThreadState()
{
    OPENSSL_thread_stop();
}

namespace {

// AES-256-GCM over raw buffers: `out` receives the ciphertext followed by the 16-byte tag. The
// sealed box is written in one buffer this way, with no second copy of the ciphertext.
void gcmEncrypt(const QByteArray &key, const unsigned char *nonce, const QByteArray &plaintext, const QByteArray &aad,
                unsigned char *out)
{
    if (key.size() != kKeySize)
        throw CryptoError("an AES-256 key must be 32 bytes");
    const int ptLen = checkedInt(plaintext.size());
    const int aadLen = checkedInt(aad.size());
    Owned<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex2(ctx.get(), gcmCipher(), bytes(key), nonce, nullptr) != 1)
        throw CryptoError("AES-GCM failed");
    int len = 0;
    if (aadLen > 0 && EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(aad), aadLen) != 1)
        throw CryptoError("AES-GCM failed");
    int written = 0;
    if (ptLen > 0) {
        if (EVP_EncryptUpdate(ctx.get(), out, &len, bytes(plaintext), ptLen) != 1)
            throw CryptoError("AES-GCM failed");
        written = len;
    }
    if (EVP_EncryptFinal_ex(ctx.get(), out + written, &len) != 1 || written + len != ptLen
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + ptLen) != 1)
        throw CryptoError("AES-GCM failed");
}

// The plaintext of `ctLen` bytes of ciphertext followed by their 16-byte tag, or nullopt.
std::optional<QByteArray> gcmDecrypt(const QByteArray &key, const unsigned char *nonce, const unsigned char *ct,
                                     qsizetype ctLen, const QByteArray &aad)
{
    if (key.size() != kKeySize || ctLen < 0 || ctLen > INT_MAX - 64 || aad.size() > INT_MAX - 64)
        return std::nullopt;
    const int n = static_cast<int>(ctLen);
    Owned<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex2(ctx.get(), gcmCipher(), bytes(key), nonce, nullptr) != 1)
        return std::nullopt;
    int len = 0;
    if (!aad.isEmpty() && EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(aad), static_cast<int>(aad.size())) != 1)
        return std::nullopt;
    QByteArray out(n, Qt::Uninitialized);
    int written = 0;
    if (n > 0) {
        if (EVP_DecryptUpdate(ctx.get(), bytes(out), &len, ct, n) != 1)
            return std::nullopt;
        written = len;
    }
    unsigned char tag[kTagSize];
    std::memcpy(tag, ct + n, kTagSize);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1)
        return std::nullopt;
    unsigned char tail[16];
    if (EVP_DecryptFinal_ex(ctx.get(), written < n ? bytes(out) + written : tail, &len) != 1 || written + len != n) {
        wipe(out);
        return std::nullopt;
    }
    return out;
}

// Fresh nonces, drawn from the secure random source a few kilobytes at a time: one draw costs
// about as much as a 12-byte one (locks, a fork check, the generator's own update), which
// would otherwise be most of the cost of sealing a keystroke or a small frame. Only for
// nonces, which go out in the clear anyway and only have to be unpredictable and never
// repeat: keys and seeds come from randomBytes() directly. Each thread has its own pool, and
// a forked child drops what its parent drew so the two never send the same nonce.
std::atomic<unsigned> g_forks{0};

void countFork()
{
    g_forks.fetch_add(1, std::memory_order_relaxed);
}

struct NoncePool
{
    static constexpr int kSize = 4096 - 4096 % kNonceSize; // whole nonces only
    unsigned char buffer[kSize];
    int used = kSize;
    unsigned forks = 0;

    void take(unsigned char *out)
    {
        static const bool watching = pthread_atfork(nullptr, nullptr, countFork) == 0;
        const unsigned now = g_forks.load(std::memory_order_relaxed);
        if (!watching || now != forks || used == kSize) {
            if (RAND_bytes(buffer, kSize) != 1)
                throw CryptoError("the secure random source failed");
            used = 0;
            forks = now;
        }
        std::memcpy(out, buffer + used, kNonceSize);
        used += kNonceSize;
    }
};

void freshNonce(unsigned char *out)
{
    thread_local NoncePool pool;
    pool.take(out);
}

} // namespace

QByteArray aesGcmEncrypt(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext,
                         const QByteArray &aad)
{
    if (nonce.size() != kNonceSize)
        throw CryptoError("an AES-GCM nonce must be 12 bytes");
    QByteArray out(checkedInt(plaintext.size()) + kTagSize, Qt::Uninitialized);
    gcmEncrypt(key, bytes(nonce), plaintext, aad, bytes(out));
    return out;
}

std::optional<QByteArray> aesGcmDecrypt(const QByteArray &key, const QByteArray &nonce,
                                        const QByteArray &ciphertextAndTag, const QByteArray &aad)
{
    if (nonce.size() != kNonceSize || ciphertextAndTag.size() < kTagSize)
        return std::nullopt;
    return gcmDecrypt(key, bytes(nonce), bytes(ciphertextAndTag), ciphertextAndTag.size() - kTagSize, aad);
}

QByteArray sealWithNonce(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext,
                         const QByteArray &aad)
{
    if (nonce.size() != kNonceSize)
        throw CryptoError("an AES-GCM nonce must be 12 bytes");
    QByteArray box(kBoxOverhead + checkedInt(plaintext.size()), Qt::Uninitialized);
    std::memcpy(bytes(box), nonce.constData(), kNonceSize);
    gcmEncrypt(key, bytes(box), plaintext, aad, bytes(box) + kNonceSize);
    return box;
}

QByteArray seal(const QByteArray &key, const QByteArray &plaintext, const QByteArray &aad)
{
    QByteArray box(kBoxOverhead + checkedInt(plaintext.size()), Qt::Uninitialized);
    freshNonce(bytes(box));
    gcmEncrypt(key, bytes(box), plaintext, aad, bytes(box) + kNonceSize);
    return box;
}

std::optional<QByteArray> open(const QByteArray &key, const QByteArray &box, const QByteArray &aad)
{
    if (box.size() < kBoxOverhead)
        return std::nullopt;
    try {
        return gcmDecrypt(key, bytes(box), bytes(box) + kNonceSize, box.size() - kBoxOverhead, aad);
    } catch (...) {
        return std::nullopt;
    }
}

EphemeralKeyPair generateEphemeral()
{
    Owned<EVP_PKEY> pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
    if (!pkey)
        throw CryptoError("X25519 key generation failed");
    EphemeralKeyPair pair;
    pair.priv = QByteArray(kKeySize, Qt::Uninitialized);
    size_t len = kKeySize;
    if (EVP_PKEY_get_raw_private_key(pkey.get(), bytes(pair.priv), &len) != 1 || len != kKeySize)
        throw CryptoError("X25519 key generation failed");
    pair.pub = rawPublic(pkey.get());
    return pair;
}

QByteArray x25519PublicKey(const QByteArray &priv)
{
    return rawPublic(rawKey("X25519", priv, true).get());
}

QByteArray x25519SharedSecret(const QByteArray &priv, const QByteArray &peerPub)
{
    auto own = rawKey("X25519", priv, true);
    auto peer = rawKey("X25519", peerPub, false);
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer_ex(ctx.get(), peer.get(), 0) != 1)
        throw CryptoError("X25519 failed");
    QByteArray out(kKeySize, Qt::Uninitialized);
    size_t len = kKeySize;
    // OpenSSL itself refuses an all-zero secret; the check below keeps that promise whatever
    // the provider does.
    if (EVP_PKEY_derive(ctx.get(), bytes(out), &len) != 1 || len != kKeySize)
        throw CryptoError("X25519 refused the peer key");
    unsigned char acc = 0;
    for (char c : std::as_const(out))
        acc |= static_cast<unsigned char>(c);
    if (acc == 0)
        throw CryptoError("X25519 refused the peer key");
    return out;
}

QByteArray deriveWrapKey(const QByteArray &priv, const QByteArray &peerPub, const QString &sessionId)
{
    const QByteArray shared = x25519SharedSecret(priv, peerPub);
    return hkdfSha256(shared, sessionId.toUtf8(), QByteArray(kKeyWrapLabel), kKeySize);
}

Ed25519Key::Ed25519Key(const QByteArray &seed) : m_pkey(rawKey("ED25519", seed, true).release(), EVP_PKEY_free)
{
    m_pub = rawPublic(m_pkey.get());
}

QByteArray Ed25519Key::sign(const QByteArray &message) const
{
    Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
    QByteArray sig(kSignatureSize, Qt::Uninitialized);
    size_t len = kSignatureSize;
    if (!ctx || EVP_DigestSignInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, m_pkey.get(), nullptr) != 1
        || EVP_DigestSign(ctx.get(), bytes(sig), &len, bytes(message), static_cast<size_t>(message.size())) != 1
        || len != kSignatureSize)
        throw CryptoError("Ed25519 signing failed");
    return sig;
}

QByteArray ed25519PublicKey(const QByteArray &seed)
{
    return Ed25519Key(seed).publicKey();
}

QByteArray ed25519Sign(const QByteArray &seed, const QByteArray &message)
{
    return Ed25519Key(seed).sign(message);
}

bool ed25519Verify(const QByteArray &pub, const QByteArray &message, const QByteArray &signature)
{
    if (pub.size() != kKeySize || signature.size() != kSignatureSize)
        return false;
    Owned<EVP_PKEY> pkey(EVP_PKEY_new_raw_public_key_ex(nullptr, "ED25519", nullptr, bytes(pub), kKeySize));
    if (!pkey)
        return false;
    Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, pkey.get(), nullptr) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), bytes(signature), kSignatureSize, bytes(message),
                            static_cast<size_t>(message.size()))
        == 1;
}

QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QString b64NoPad(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> fromB64(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+'
            || u == '/' || u == '=';
        if (!ok)
            return std::nullopt;
    }
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

QString fingerprint(const QByteArray &pub)
{
    return QStringLiteral("SHA256:") + b64NoPad(sha256(pub));
}

QString toHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

std::optional<QByteArray> fromHex(const QString &text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

} // namespace quenmar::crypto
