// A relay whose certificate does not verify is refused: no TLS error is ignored.

#include "common/test_main.h"
#include "core/relay/relay.h"

#include "support/await_task.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace quenmar::relay;
using quenmar::testing::awaitTask;

namespace {

QByteArray readBio(BIO *bio)
{
    char *data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(len));
}

// A fresh self-signed certificate for 127.0.0.1 and its key, in PEM.
std::pair<QByteArray, QByteArray> selfSigned()
{
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509 *cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    BIO *certBio = BIO_new(BIO_s_mem());
    BIO *keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certBio, cert);
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    auto result = std::make_pair(readBio(certBio), readBio(keyBio));
    BIO_free(certBio);
    BIO_free(keyBio);
    X509_free(cert);
    EVP_PKEY_free(key);
    return result;
}

} // namespace

class TestRelayTls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void untrustedCertificateIsRefused()
    {
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        const auto [certPem, keyPem] = selfSigned();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(certPem, QSsl::Pem));
        config.setPrivateKey(QSslKey(keyPem, QSsl::Ec, QSsl::Pem));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        QWebSocketServer server(QStringLiteral("relay"), QWebSocketServer::SecureMode);
        server.setSslConfiguration(config);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const QString base = QStringLiteral("wss://127.0.0.1:%1").arg(server.serverPort());
        QSignalSpy accepted(&server, &QWebSocketServer::newConnection);

        // Control: a client that ignores certificate errors gets through, so the server works.
        QWebSocket control;
        QObject::connect(&control, &QWebSocket::sslErrors, &control, [&control] { control.ignoreSslErrors(); });
        QSignalSpy controlUp(&control, &QWebSocket::connected);
        control.open(QUrl(base + QStringLiteral("/term")));
        QVERIFY(controlUp.wait(5000));
        QTRY_COMPARE_WITH_TIMEOUT(accepted.size(), 1, 5000);
        control.abort();

        auto relay = Relay::connect(base, QStringLiteral("m"), QStringLiteral("t"));
        relay->sub(QStringLiteral("s-aaaaaa"));
        QVERIFY_THROWS_EXCEPTION(RelayError, awaitTask(relay->next()));
        QVERIFY(!awaitTask(relay->next()).has_value());
        QVERIFY(!relay->isReady());
        QCOMPARE(accepted.size(), 1);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestRelayTls)
#include "tst_relay_tls.moc"
