#include "common/test_main.h"
#include "core/api/api_base_url.h"
#include "core/crypto/device.h"
#include "core/crypto/primitives.h"
#include "core/errors/errors.h"
#include "core/relay/frame.h"
#include "core/relay/message_stream.h"
#include "core/session/session_errors.h"
#include "core/state/state_error.h"
#include "core/storage/key_value_store.h"
#include "core/sync/sync_errors.h"
#include "core/wire/strict_json.h"
#include "ui/logic/human_error.h"

#include <QTest>

#include <stdexcept>

using quenmar::ApiError;
using quenmar::NetworkError;

Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

template<typename E>
std::exception_ptr make(E e)
{
    return std::make_exception_ptr(std::move(e));
}

const QString kFallback = QStringLiteral("Something went wrong \u2014 try again.");

} // namespace

class TestHumanError : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusals_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("shown"); // "-": nothing
        QTest::newRow("an ended session") << "s-3f9a2c: no such session"
                                          << "-";
        QTest::newRow("an ended session, machine-wide") << "no such session"
                                                        << "-";
        QTest::newRow("another refusal loses the id") << "s-3f9a2c: bad name"
                                                      << "bad name";
        QTest::newRow("a message with a colon") << "s-1: size: too large"
                                                << "size: too large";
        QTest::newRow("machine-wide") << "The machine refused a command."
                                      << "The machine refused a command.";
    }
    void refusals()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, shown);
        QCOMPARE(quenmar::refusalSentence(refusal).value_or(QStringLiteral("-")), shown);
    }

    void sentences_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("sentence");
        const auto api = [](int status, const char *word) { return make(ApiError(status, QString::fromUtf8(word))); };
        QTest::newRow("bad credentials") << api(401, "bad credentials") << "Wrong email or password.";
        QTest::newRow("bad recovery code")
            << api(400, "bad recovery code") << "That recovery code didn\u2019t work \u2014 check it and try again.";
        QTest::newRow("missing fields") << api(400, "missing fields") << "Enter your email and password.";
        QTest::newRow("bad challenge") << api(400, "bad challenge") << "Sign-in attempt expired \u2014 try again.";
        QTest::newRow("verify failed") << api(400, "verify failed") << "Passkey check failed \u2014 try again.";
        QTest::newRow("bad credential") << api(400, "bad credential") << "Passkey check failed \u2014 try again.";
        QTest::newRow("unauthorized") << api(401, "unauthorized") << "Session expired \u2014 sign in again.";
        QTest::newRow("twofa_required") << api(403, "twofa_required")
                                        << "Finish passkey setup in the web console first.";
        QTest::newRow("email taken") << api(409, "email taken") << "That email is already registered.";
        QTest::newRow("demo_machine") << api(400, "demo_machine") << "The demo machine cannot be removed.";
        QTest::newRow("known word wins over 503")
            << api(503, "unauthorized") << "Session expired \u2014 sign in again.";
        QTest::newRow("known word wins over 429") << api(429, "email taken") << "That email is already registered.";
        QTest::newRow("429") << api(429, "slow down") << "Too many attempts \u2014 wait a minute and try again.";
        QTest::newRow("404") << api(404, "not found") << "Request failed \u2014 not found.";
        QTest::newRow("499") << api(499, "odd") << "Request failed \u2014 odd.";
        QTest::newRow("500") << api(500, "boom") << "Server error \u2014 try again in a moment.";
        QTest::newRow("503") << api(503, "nope") << "Server error \u2014 try again in a moment.";
        const QString unreachable = QStringLiteral("Can\u2019t reach quenmar \u2014 check your connection.");
        QTest::newRow("socket") << make(NetworkError(NetworkError::Kind::Socket, QStringLiteral("refused")))
                                << unreachable;
        QTest::newRow("client") << make(NetworkError(NetworkError::Kind::Client)) << unreachable;
        QTest::newRow("aborted") << make(NetworkError(NetworkError::Kind::Aborted)) << unreachable;
        QTest::newRow("tls") << make(NetworkError(NetworkError::Kind::Tls)) << unreachable;
        QTest::newRow("timeout") << make(NetworkError(NetworkError::Kind::Timeout)) << unreachable;
        QTest::newRow("plain exception") << make(quenmar::Exception(QStringLiteral("file too large (max 10 MiB)")))
                                         << "file too large (max 10 MiB)";
        QTest::newRow("foreign exception with the plain prefix")
            << make(std::runtime_error("Exception: upload refused")) << "upload refused";
        QTest::newRow("sync key exists")
            << make(quenmar::SyncKeyExistsException())
            << "This account already has workspaces \u2014 unlock them with your account password instead of setting "
               "them up again.";
        QTest::newRow("re-wrap failed")
            << make(quenmar::WorkspaceRewrapException())
            << "Password changed, but re-encrypting your workspace key failed. Keep your old password to recover "
               "workspaces on other devices, or change your password again to retry.";
        QTest::newRow("workspaces unreadable")
            << make(quenmar::WorkspacesUnreadableException())
            << "These workspaces were encrypted with a different key. Unlock with your account password to get this "
               "device back in step.";
        // The store's locked error, whatever its detail says; other store failures fall back.
        QTest::newRow("keyring locked") << make(
            quenmar::StoreError(QStringLiteral("The keyring is locked"), quenmar::StoreError::Kind::locked))
                                        << "Your login keyring is locked \u2014 unlock it, then try again.";
        QTest::newRow("credential store locked")
            << make(quenmar::StoreError(QStringLiteral("anything"), quenmar::StoreError::Kind::locked))
            << "Your login keyring is locked \u2014 unlock it, then try again.";
    }
    void sentences()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, sentence);
        QCOMPARE(quenmar::humanError(error), sentence);
    }

    void fallbackWritesOneLine_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("line");
        // Every error type of the application names itself and shows its own text form.
        QTest::newRow("upload") << make(quenmar::UploadError(QStringLiteral("file too large")))
                                << "humanError fallback for: UploadError: UploadError: file too large";
        QTest::newRow("reply") << make(quenmar::ReplyError(QStringLiteral("not connected")))
                               << "humanError fallback for: ReplyError: ReplyError: not connected";
        QTest::newRow("crypto") << make(quenmar::crypto::CryptoError("a key must be 32 bytes"))
                                << "humanError fallback for: CryptoError: a key must be 32 bytes";
        QTest::newRow("store") << make(quenmar::StoreError(QStringLiteral("The keyring is locked")))
                               << "humanError fallback for: StoreError: The keyring is locked";
        QTest::newRow("relay") << make(quenmar::relay::RelayError(QStringLiteral("connection reset")))
                               << "humanError fallback for: RelayError: connection reset";
        QTest::newRow("frame") << make(quenmar::relay::FrameFormatError("channel name is not UTF-8"))
                               << "humanError fallback for: FrameFormatError: channel name is not UTF-8";
        QTest::newRow("device key") << make(quenmar::crypto::DeviceKeyError())
                                    << "humanError fallback for: DeviceKeyError: The stored device key is damaged: "
                                       "it is not 64 hexadecimal characters.";
        QTest::newRow("json shape") << make(quenmar::wire::JsonShapeError("sessions: not an array"))
                                    << "humanError fallback for: JsonShapeError: sessions: not an array";
        QTest::newRow("api base") << make(quenmar::ApiBaseUrlError("API base URL: no host"))
                                  << "humanError fallback for: ApiBaseUrlError: API base URL: no host";
        QTest::newRow("web site") << make(quenmar::WebSiteUrlError("web site: no host"))
                                  << "humanError fallback for: WebSiteUrlError: web site: no host";
        QTest::newRow("state cycle") << make(quenmar::state::DependencyCycle("dependency cycle: a → a"))
                                     << "humanError fallback for: DependencyCycle: dependency cycle: a → a";
        QTest::newRow("foreign exception")
            << make(std::runtime_error("boom")) << "humanError fallback for: std::runtime_error: boom";
        QTest::newRow("missing error") << std::exception_ptr() << "humanError fallback for: Null: null";
        QTest::newRow("workspaces locked")
            << make(quenmar::WorkspaceLockedException())
            << "humanError fallback for: WorkspaceLockedException: Workspaces are locked";
        QTest::newRow("damaged sync data")
            << make(quenmar::SyncFormatError(QStringLiteral("the stored document is not JSON")))
            << "humanError fallback for: FormatException: FormatException: the stored document is not JSON";
        QTest::newRow("not an exception")
            << make(42) << "humanError fallback for: unknown: a value that is not an exception";
        QTest::newRow("addresses and secrets blanked")
            << make(std::runtime_error("GET wss://relay.example/term?machine=m1&ticket=t0p failed, token=abc "
                                       "Bearer eyJhbGciOiJIUzI1NiJ9 key AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0"))
            << "humanError fallback for: std::runtime_error: GET <url> failed, token=<redacted> Bearer <redacted> "
               "key <redacted>";
    }
    void fallbackWritesOneLine()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, line);
        QTest::ignoreMessage(QtDebugMsg, line.toUtf8().constData());
        QCOMPARE(quenmar::humanError(error), kFallback);
    }

    void textForms()
    {
        QCOMPARE(ApiError(404, QStringLiteral("not found")).toString(), QStringLiteral("ApiError(404: not found)"));
        QCOMPARE(QString::fromUtf8(ApiError(500, QStringLiteral("x")).what()), QStringLiteral("ApiError(500: x)"));
        QCOMPARE(quenmar::Exception(QStringLiteral("m")).toString(), QStringLiteral("Exception: m"));
        QCOMPARE(NetworkError(NetworkError::Kind::Timeout).toString(), QStringLiteral("TimeoutException"));
    }

    // Each error's what() is its text form, so a handler of std::exception shows the same text.
    void whatIsTheTextForm_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("upload") << make(quenmar::UploadError(QStringLiteral("x"))) << "UploadError: x";
        QTest::newRow("reply") << make(quenmar::ReplyError(QStringLiteral("x"))) << "ReplyError: x";
        QTest::newRow("crypto") << make(quenmar::crypto::CryptoError("x")) << "x";
        QTest::newRow("store") << make(quenmar::StoreError(QStringLiteral("x"))) << "x";
        QTest::newRow("relay") << make(quenmar::relay::RelayError(QStringLiteral("\u00e9"))) << "\u00e9";
        QTest::newRow("frame") << make(quenmar::relay::FrameFormatError("x")) << "x";
        QTest::newRow("json shape") << make(quenmar::wire::JsonShapeError("x")) << "x";
        QTest::newRow("api base") << make(quenmar::ApiBaseUrlError("x")) << "x";
        QTest::newRow("web site") << make(quenmar::WebSiteUrlError("x")) << "x";
        QTest::newRow("state") << make(quenmar::state::StateError("x")) << "x";
        QTest::newRow("member released") << make(quenmar::state::MemberReleased("é")) << "é";
    }
    void whatIsTheTextForm()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, text);
        try {
            std::rethrow_exception(error);
        } catch (const quenmar::Error &e) {
            QCOMPARE(e.toString(), text);
            QCOMPARE(QString::fromUtf8(e.what()), text);
        } catch (...) {
            QFAIL("not an application error");
        }
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestHumanError)
#include "tst_human_error.moc"
