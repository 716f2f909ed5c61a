// Signing up, enrolling, signing out and in (password and passkey, recovery code), a used code,
// a wrong password, a restart with a stored token and one with a token the service revoked, all
// through the screens of the application that the host's window loaded.
#include "common/test_main.h"
#include "core/storage/secure_store.h"
#include "support/await_task.h"
#include "support/standin/standin_rig.h"

#include "auto/app/support/loaded_program.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmar;
using namespace quenmar::testing;

class TestSignInE2e final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void signUpAndEnrol();
    void signOutAndInWithPasskey();
    void recoveryCodeThenSkip();
    void usedRecoveryCode();
    void wrongPassword();
    void restartWithStoredToken();
    void revokedTokenLeadsToSignIn();

private:
    // Presses a visible, enabled item of the current page at its centre.
    bool click(const char *name);
    // Clicks a field and types into it.
    bool typeInto(const char *name, const QString &text);
    bool reach(const QString &location, int timeoutMs = 15000);
    std::optional<QString> storedToken() { return awaitTask(m_store.read(QStringLiteral("session:token"))); }
    void signInWithPassword(const QString &password);
    void signOut();
    // Signs out and fills the recovery form with `code`.
    void fillRecoveryForm(const QString &code);

    StandinRig m_rig;
    QTemporaryDir m_settings;
    SecureStore m_store;
    std::unique_ptr<LoadedProgram> m_program;
    QString m_email;
    const QString m_password = QStringLiteral("correct horse battery");
    QStringList m_codes;
};

void TestSignInE2e::initTestCase()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    QVERIFY2(m_rig.startService(), qPrintable(m_rig.error()));
    qputenv("QUENMAR_API_BASE", m_rig.baseUrl().toUtf8());
    m_email = QStringLiteral("ui-%1@quenmar.test").arg(QRandomGenerator::global()->generate());
    m_program = std::make_unique<LoadedProgram>();
    QVERIFY2(m_program->root, qPrintable(m_program->loader.errorString()));
    QVERIFY(QTest::qWaitForWindowExposed(m_program->window.get()));
    QVERIFY(reach(QStringLiteral("/login")));
}

bool TestSignInE2e::click(const char *name)
{
    return m_program->click(QString::fromLatin1(name));
}

bool TestSignInE2e::typeInto(const char *name, const QString &text)
{
    return m_program->typeInto(QString::fromLatin1(name), text);
}

bool TestSignInE2e::reach(const QString &location, int timeoutMs)
{
    return m_program->reach(location, timeoutMs);
}

void TestSignInE2e::signInWithPassword(const QString &password)
{
    QVERIFY(reach(QStringLiteral("/login")));
    QVERIFY(typeInto("login-email", m_email));
    QVERIFY(typeInto("login-password", password));
    QVERIFY(click("login-submit"));
}

void TestSignInE2e::signOut()
{
    QVERIFY(reach(QStringLiteral("/machines")));
    // The account row's popover holds "Sign out".
    QVERIFY(click("nav-account"));
    QVERIFY(click("nav-sign-out"));
    QVERIFY(reach(QStringLiteral("/login")));
    QTRY_COMPARE(storedToken(), std::nullopt);
}

void TestSignInE2e::fillRecoveryForm(const QString &code)
{
    signOut();
    QVERIFY(click("login-recovery"));
    QVERIFY(reach(QStringLiteral("/recovery")));
    QVERIFY(typeInto("recovery-email", m_email));
    QVERIFY(typeInto("recovery-password", m_password));
    QVERIFY(typeInto("recovery-code", code));
}

void TestSignInE2e::signUpAndEnrol()
{
    QVERIFY(click("login-mode-toggle"));
    QTRY_VERIFY(m_program->item("login-consent") && m_program->item("login-consent")->isVisible());
    QVERIFY(typeInto("login-email", QStringLiteral("  ") + m_email + QStringLiteral(" ")));
    QVERIFY(typeInto("login-password", m_password));
    QVERIFY(click("login-submit"));
    QVERIFY(reach(QStringLiteral("/enroll")));
    QVERIFY(storedToken().has_value());

    QVERIFY(click("enroll-passkey"));
    QTRY_VERIFY_WITH_TIMEOUT(m_program->item("enroll-codes") && m_program->item("enroll-codes")->isVisible(), 15000);
    m_codes = m_program->item("enroll-codes")->property("text").toString().split(QLatin1Char('\n'));
    QCOMPARE(m_codes.size(), 10);
    // The codes stay until the user has saved them.
    QTest::qWait(200);
    QCOMPARE(m_program->location(), QStringLiteral("/enroll"));
    QVERIFY(click("enroll-codes-saved"));
    QVERIFY(reach(QStringLiteral("/machines")));
}

void TestSignInE2e::signOutAndInWithPasskey()
{
    signOut();
    signInWithPassword(m_password);
    QVERIFY(reach(QStringLiteral("/machines")));
    QCOMPARE(storedToken().has_value(), true);
}

void TestSignInE2e::recoveryCodeThenSkip()
{
    fillRecoveryForm(QStringLiteral(" ") + m_codes.constFirst() + QStringLiteral(" "));
    QVERIFY(click("recovery-submit"));
    QTRY_VERIFY_WITH_TIMEOUT(m_program->item("recovery-skip") && m_program->item("recovery-skip")->isVisible(), 15000);
    QCOMPARE(m_program->item("recovery-heading")->property("text").toString(), QStringLiteral("Signed in"));
    QVERIFY(storedToken().has_value());
    QVERIFY(click("recovery-skip"));
    QVERIFY(reach(QStringLiteral("/machines")));
}

void TestSignInE2e::usedRecoveryCode()
{
    fillRecoveryForm(m_codes.constFirst());
    // Return in the code field signs in.
    QTest::keyClick(m_program->window.get(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(m_program->item("recovery-error") && m_program->item("recovery-error")->isVisible(),
                             15000);
    QCOMPARE(m_program->item("recovery-error")->property("message").toString(),
             QStringLiteral("That recovery code didn\u2019t work \u2014 check it and try again."));
    QCOMPARE(storedToken(), std::nullopt);
    QVERIFY(click("recovery-back"));
    QVERIFY(reach(QStringLiteral("/login")));
}

void TestSignInE2e::wrongPassword()
{
    signInWithPassword(QStringLiteral("not the password"));
    QTRY_VERIFY_WITH_TIMEOUT(m_program->item("login-error") && m_program->item("login-error")->isVisible(), 15000);
    QCOMPARE(m_program->item("login-error")->property("message").toString(),
             QStringLiteral("Wrong email or password."));
    QCOMPARE(m_program->location(), QStringLiteral("/login"));
    QCOMPARE(storedToken(), std::nullopt);
}

void TestSignInE2e::restartWithStoredToken()
{
    // Signed in again, then the program ends and starts anew.
    QVERIFY(typeInto("login-password", m_password));
    QVERIFY(click("login-submit"));
    QVERIFY(reach(QStringLiteral("/machines")));
    m_program.reset();

    m_program = std::make_unique<LoadedProgram>();
    QVERIFY(m_program->root);
    QStringList seen;
    // Sampled while it decides: the sign-in page never shows (it would stay).
    const bool landed = QTest::qWaitFor(
        [&] {
            seen << m_program->location();
            return m_program->location() == QLatin1String("/machines");
        },
        15000);
    QVERIFY2(landed, qPrintable(seen.join(QLatin1Char(' '))));
    QVERIFY(!seen.contains(QStringLiteral("/login")));
    QVERIFY(m_program->item("nav-account"));
}

void TestSignInE2e::revokedTokenLeadsToSignIn()
{
    QVERIFY(storedToken().has_value());
    QVERIFY(m_rig.revokeTokens(m_email));
    m_program.reset();
    m_program = std::make_unique<LoadedProgram>();
    QVERIFY(m_program->root);
    QVERIFY(reach(QStringLiteral("/login")));
    QTRY_COMPARE(storedToken(), std::nullopt);
}

namespace {

int runTest(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("quenmar-test"));
    QCoreApplication::setApplicationName(QStringLiteral("signin-e2e"));
    TestSignInE2e test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace

QUENMAR_TEST_CUSTOM_MAIN(runTest)

#include "tst_signin_e2e.moc"
