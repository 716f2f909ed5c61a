#include "daemon/daemon_crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

namespace quenmar::standin::daemon {

namespace {

struct PkeyFree
{
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *p) const { EVP_PKEY_CTX_free(p); }
};
struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX *p) const { EVP_CIPHER_CTX_free(p); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *p) const { EVP_MD_CTX_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

const unsigned char *u(const QByteArray &b)
{
    return reinterpret_cast<const unsigned char *>(b.constData());
}
unsigned char *u(QByteArray &b)
{
    return reinterpret_cast<unsigned char *>(b.data());
}

QByteArray rawPublic(EVP_PKEY *key)
{
    QByteArray out(32, '\0');
    size_t len = 32;
    if (EVP_PKEY_get_raw_public_key(key, u(out), &len) != 1 || len != 32)
        throw CryptoError("cannot read public key");
    return out;
}

constexpr int kNonce = 12;
constexpr int kTag = 16;

} // namespace

QByteArray randomBytes(int count)
{
    QByteArray out(count, '\0');
    if (count > 0 && RAND_bytes(u(out), count) != 1)
        throw CryptoError("random source failed");
    return out;
}

QByteArray seal(const QByteArray &key, const QByteArray &plain, const QByteArray &aad)
{
    if (key.size() != 32)
        throw CryptoError("seal key must be 32 bytes");
    const QByteArray nonce = randomBytes(kNonce);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    QByteArray out(kNonce + plain.size() + kTag, '\0');
    std::memcpy(out.data(), nonce.constData(), kNonce);
    int len = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, u(key), u(nonce)) != 1)
        throw CryptoError("seal setup failed");
    if (!aad.isEmpty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, u(aad), int(aad.size())) != 1)
        throw CryptoError("seal aad failed");
    unsigned char *dst = u(out) + kNonce;
    if (!plain.isEmpty() && EVP_EncryptUpdate(ctx.get(), dst, &len, u(plain), int(plain.size())) != 1)
        throw CryptoError("seal failed");
    int fin = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), dst + plain.size(), &fin) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, dst + plain.size()) != 1)
        throw CryptoError("seal tag failed");
    return out;
}

std::optional<QByteArray> open(const QByteArray &key, const QByteArray &box, const QByteArray &aad)
{
    if (key.size() != 32 || box.size() < kNonce + kTag)
        return std::nullopt;
    const int n = int(box.size()) - kNonce - kTag;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, u(key), u(box)) != 1)
        return std::nullopt;
    int len = 0;
    if (!aad.isEmpty() && EVP_DecryptUpdate(ctx.get(), nullptr, &len, u(aad), int(aad.size())) != 1)
        return std::nullopt;
    QByteArray plain(n, '\0');
    if (n > 0 && EVP_DecryptUpdate(ctx.get(), u(plain), &len, u(box) + kNonce, n) != 1)
        return std::nullopt;
    QByteArray tag = box.right(kTag);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, u(tag)) != 1)
        return std::nullopt;
    int fin = 0;
    unsigned char scratch[16];
    if (EVP_DecryptFinal_ex(ctx.get(), scratch, &fin) != 1)
        return std::nullopt;
    return plain;
}

X25519Pair x25519Generate()
{
    const QByteArray priv = randomBytes(32);
    return {priv, x25519PublicOf(priv)};
}

QByteArray x25519PublicOf(const QByteArray &priv)
{
    if (priv.size() != 32)
        throw CryptoError("X25519 private key must be 32 bytes");
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, u(priv), 32));
    if (!key)
        throw CryptoError("bad X25519 private key");
    return rawPublic(key.get());
}

QByteArray deriveWrapKey(const QByteArray &priv, const QByteArray &peerPub, const QString &channel)
{
    if (priv.size() != 32 || peerPub.size() != 32)
        throw CryptoError("X25519 keys must be 32 bytes");
    Pkey mine(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, u(priv), 32));
    Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, u(peerPub), 32));
    if (!mine || !peer)
        throw CryptoError("bad X25519 key");
    PkeyCtx ctx(EVP_PKEY_CTX_new(mine.get(), nullptr));
    QByteArray secret(32, '\0');
    size_t len = 32;
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1
        || EVP_PKEY_derive(ctx.get(), u(secret), &len) != 1 || len != 32)
        throw CryptoError("X25519 agreement failed");

    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf)
        throw CryptoError("HKDF unavailable");
    EVP_KDF_CTX *kctx = EVP_KDF_CTX_new(kdf);
    EVP_KDF_free(kdf);
    if (!kctx)
        throw CryptoError("HKDF unavailable");
    QByteArray salt = channel.toUtf8();
    QByteArray info(kKeyWrapLabel);
    char digest[] = "SHA256";
    OSSL_PARAM params[5];
    int p = 0;
    params[p++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[p++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, secret.data(), size_t(secret.size()));
    params[p++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), size_t(salt.size()));
    params[p++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), size_t(info.size()));
    params[p] = OSSL_PARAM_construct_end();
    QByteArray out(32, '\0');
    const int ok = EVP_KDF_derive(kctx, u(out), 32, params);
    EVP_KDF_CTX_free(kctx);
    if (ok != 1)
        throw CryptoError("HKDF failed");
    return out;
}

Ed25519Pair ed25519FromSeed(const QByteArray &seed)
{
    if (seed.size() != 32)
        throw CryptoError("Ed25519 seed must be 32 bytes");
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, u(seed), 32));
    if (!key)
        throw CryptoError("bad Ed25519 seed");
    return {seed, rawPublic(key.get())};
}

QByteArray ed25519Sign(const QByteArray &seed, const QByteArray &message)
{
    if (seed.size() != 32)
        throw CryptoError("Ed25519 seed must be 32 bytes");
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, u(seed), 32));
    MdCtx ctx(EVP_MD_CTX_new());
    QByteArray sig(64, '\0');
    size_t len = 64;
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), u(sig), &len, u(message), size_t(message.size())) != 1 || len != 64)
        throw CryptoError("Ed25519 signing failed");
    return sig;
}

bool ed25519Verify(const QByteArray &pub, const QByteArray &message, const QByteArray &sig)
{
    if (pub.size() != 32 || sig.size() != 64)
        return false;
    Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, u(pub), 32));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), u(sig), 64, u(message), size_t(message.size())) == 1;
}

QByteArray sha256(const QByteArray &data)
{
    QByteArray out(32, '\0');
    unsigned int len = 32;
    if (EVP_Digest(data.constData(), size_t(data.size()), u(out), &len, EVP_sha256(), nullptr) != 1)
        throw CryptoError("SHA-256 failed");
    return out;
}

QString fingerprint(const QByteArray &pub)
{
    QString text = b64(sha256(pub));
    text.remove(QLatin1Char('='));
    return QStringLiteral("SHA256:") + text;
}

QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QByteArray> unb64(const QString &text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return std::nullopt;
    return *r;
}

QByteArray u64(uint64_t value)
{
    QByteArray out(8, '\0');
    for (int i = 7; i >= 0; --i) {
        out[i] = char(value & 0xff);
        value >>= 8;
    }
    return out;
}

uint64_t readU64(const char *bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | uint8_t(bytes[i]);
    return v;
}

} // namespace quenmar::standin::daemon
