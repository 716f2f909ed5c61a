// Every sign-in screen and step as the user sees it, in the light and the dark edition: each is
// reached the way a user reaches it (canned service answers, typed fields), drawn on the page
// colour of its edition, and saved as a picture in the build folder. The sign-in screens sit in
// the centring frame: 440 px wide in a wide window, the full width in a narrow one.
#include "common/test_main.h"
#include "core/prefs/look_prefs.h"
#include "ui/kit/qz_tokens.h"
#include "ui/shell/shell_view_model.h"
#include "ui/signin/sign_in_controllers.h"

#include "auto/app/support/app_test_support.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTest>

#include <algorithm>

using namespace quenmar;
using namespace quenmar::testing;

namespace {

const QByteArray kRegisterOptions =
    R"({"handle":"RH","challenge":"UkM","rpId":"127.0.0.1","user":{"id":"VQ","name":"ada@example.com"}})";
const QByteArray kCodes = R"({"recoveryCodes":["7KQ2-MX4P-9HDA","3FWT-8ZRN-2CLE","QJ6V-4BYH-KP7M","9DXE-2WNA-6TRC",)"
                          R"("HV3L-7PQZ-MF8K","2RNC-9YEJ-4XBW","LT8F-5KMD-3VQH","6WBP-JX2A-8NZE","Y4HK-3CRT-7PLM",)"
                          R"("EM9Z-6QVB-2DJX"]})";

void type(StartedApp &app, const char *field, const QString &text)
{
    QQuickItem *item = app.item(field);
    QVERIFY2(item, field);
    item->setProperty("text", text);
}

// An item of the visual tree below `root` by its object name.
QQuickItem *visualChild(QQuickItem *root, const char *name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == QLatin1String(name))
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *hit = visualChild(child, name))
            return hit;
    return nullptr;
}

bool idle(StartedApp &app)
{
    auto *vm = app.page() ? app.page()->findChild<ui::ViewModel *>() : nullptr;
    return vm && QTest::qWaitFor([vm] { return !vm->busy(); }, 5000);
}

} // namespace

class TestSignInScreens final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void screens_data();
    void screens();
    void centredAt440OrFullWidth_data();
    void centredAt440OrFullWidth();
    void loginReportsTheEmailFieldsFocus();
};

void TestSignInScreens::initTestCase()
{
    ui::QzAppearance::instance()->setReducedMotion(true);
    ui::QzAppearance::instance()->setTextScale(1.0);
}

void TestSignInScreens::screens_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("dark");
    for (const char *step :
         {"splash", "login", "login-create", "login-error", "enroll", "enroll-error", "enroll-codes", "recovery",
          "recovery-error", "recovery-signed-in", "recovery-codes", "shell", "settings", "refused"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 light").arg(QLatin1String(step))))
            << QString::fromLatin1(step) << false;
        QTest::newRow(qPrintable(QStringLiteral("%1 dark").arg(QLatin1String(step))))
            << QString::fromLatin1(step) << true;
    }
}

void TestSignInScreens::screens()
{
    QFETCH(QString, step);
    QFETCH(bool, dark);

    app::StartupOptions options;
    auto store = std::make_shared<InMemoryKeyValueStore>();
    store->write(QString::fromLatin1(kThemeModeKey), dark ? QStringLiteral("dark") : QStringLiteral("light"));
    const bool signedIn = step == QLatin1String("splash") || step.startsWith(QLatin1String("enroll"))
        || step == QLatin1String("shell") || step == QLatin1String("settings");
    if (signedIn)
        store->write(QStringLiteral("session:token"), QStringLiteral("T"));
    options.store = store;
    CannedHttpServer server;
    server.respondTo("/api/webauthn/credentials", 200, R"({"credentials":[]})");
    if (step == QLatin1String("splash"))
        server.setHolding(true);
    options.arguments = QStringList{"quenmar", "--api-base", server.baseUrl()};
    if (step == QLatin1String("refused")) {
        options.arguments = QStringList{"quenmar", "--api-base", "http://example.com"};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^quenmar: not starting")));
    }
    StartedApp app(std::move(options));
    QVERIFY(QTest::qWaitForWindowExposed(&app.view));
    auto *appearance = ui::QzAppearance::instance();
    if (app.startup()) {
        QTRY_VERIFY(app.startup()->isReady());
        QTRY_COMPARE(appearance->edition(), dark ? ui::QzEdition::Dark : ui::QzEdition::Light);
    } else {
        appearance->setMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    }
    QTRY_VERIFY(!appearance->animating());

    if (step == QLatin1String("splash")) {
        QTRY_COMPARE(server.requests().size(), 1);
        QCOMPARE(app.location(), QStringLiteral("/"));
    } else if (step.startsWith(QLatin1String("login"))) {
        QTRY_COMPARE(app.location(), QStringLiteral("/login"));
        auto *vm = app.model<ui::LoginController>();
        QVERIFY(vm);
        type(app, "login-email", QStringLiteral("ada@example.com"));
        type(app, "login-password", QStringLiteral("correct horse"));
        if (step == QLatin1String("login-create"))
            vm->toggleMode();
        if (step == QLatin1String("login-error")) {
            server.respondTo("/api/login", 401, R"({"error":"bad credentials"})");
            vm->submit();
            QVERIFY(idle(app));
            QCOMPARE(vm->error(), QStringLiteral("Wrong email or password."));
        }
    } else if (step.startsWith(QLatin1String("enroll"))) {
        QTRY_COMPARE(app.location(), QStringLiteral("/enroll"));
        server.respondTo("/api/webauthn/register/options", 200, kRegisterOptions);
        if (step == QLatin1String("enroll-error"))
            server.respondTo("/api/webauthn/register/verify", 400, R"({"error":"verify failed"})");
        else
            server.respondTo("/api/webauthn/register/verify", 200, kCodes);
        if (step != QLatin1String("enroll")) {
            app.model<ui::EnrollController>()->enroll();
            QVERIFY(idle(app));
        }
        if (step == QLatin1String("enroll-codes"))
            QCOMPARE(app.model<ui::EnrollController>()->codes().size(), 10);
    } else if (step.startsWith(QLatin1String("recovery"))) {
        QTRY_COMPARE(app.location(), QStringLiteral("/login"));
        app.startup()->quenmarRouter().go(QStringLiteral("/recovery"));
        type(app, "recovery-email", QStringLiteral("ada@example.com"));
        type(app, "recovery-password", QStringLiteral("correct horse"));
        type(app, "recovery-code", QStringLiteral("7KQ2-MX4P-9HDA"));
        auto *vm = app.model<ui::RecoveryController>();
        server.respondTo("/api/login", 200,
                         R"({"twofa":true,"handle":"H","challenge":"C","rpId":"127.0.0.1","allowCredentials":[]})");
        server.respondTo("/api/login/recovery", step == QLatin1String("recovery-error") ? 401 : 200,
                         step == QLatin1String("recovery-error") ? QByteArray(R"({"error":"bad recovery code"})")
                                                                 : QByteArray(R"({"token":"T"})"));
        server.respondTo("/api/webauthn/register/options", 200, kRegisterOptions);
        server.respondTo("/api/webauthn/register/verify", 200, kCodes);
        if (step != QLatin1String("recovery")) {
            vm->signIn();
            QVERIFY(idle(app));
        }
        if (step == QLatin1String("recovery-codes")) {
            vm->addPasskey();
            QVERIFY(idle(app));
            QCOMPARE(vm->codes().size(), 10);
        }
    } else if (step == QLatin1String("shell")) {
        QTRY_COMPARE(app.location(), QStringLiteral("/enroll"));
        app.startup()->quenmarRouter().go(QStringLiteral("/machines?open=m1%7Cs1&dock=files"));
        QVERIFY(app.model<ui::ShellViewModel>());
    } else if (step == QLatin1String("settings")) {
        // "/settings" leads to the console's settings place, which shows the settings column.
        server.respondTo("/api/me", 200, R"({"email":"ada@example.com"})");
        QTRY_COMPARE(app.location(), QStringLiteral("/enroll"));
        app.startup()->quenmarRouter().go(QStringLiteral("/settings"));
        QTRY_COMPARE(app.location(), QStringLiteral("/machines?place=settings"));
        auto *shell = app.model<ui::ShellViewModel>();
        QVERIFY(shell);
        QTRY_VERIFY(shell->settings() != nullptr);
        QTRY_COMPARE(shell->settings()->emailText(), QStringLiteral("ada@example.com"));
        QPointer<QQuickItem> scroller = visualChild(app.page(), "settings-scroller");
        QVERIFY(scroller && scroller->isVisible());
        QVERIFY(!visualChild(app.page(), "settings-header")->isVisible());
        // The screen and each of its sections asked the service once.
        const QList<QByteArray> loads{"/api/me", "/api/webauthn/credentials", "/api/account/recovery",
                                      "/api/account/sessions", "/api/telegram/status"};
        const auto asked = [&server](const QByteArray &path) {
            return std::count_if(server.requests().cbegin(), server.requests().cend(),
                                 [&](const CannedHttpServer::Request &r) { return r.path == path; });
        };
        QHash<QByteArray, qsizetype> before;
        for (const QByteArray &path : loads) {
            QTRY_VERIFY2(asked(path) >= 1, path.constData());
            before.insert(path, asked(path));
        }
        // Another place drops the column and its model.
        QPointer<ui::SettingsController> first = shell->settings();
        app.startup()->quenmarRouter().go(QStringLiteral("/machines?place=pinned"));
        QTRY_VERIFY(shell->settings() == nullptr);
        QTRY_VERIFY(!scroller);
        QTRY_VERIFY(!first);
        // Shown again, it is built anew and everything loads again: what changed meanwhile shows.
        server.respondTo("/api/me", 200, R"({"email":"grace@example.com"})");
        app.startup()->quenmarRouter().go(QStringLiteral("/settings"));
        QTRY_VERIFY(shell->settings() != nullptr);
        QTRY_COMPARE(shell->settings()->emailText(), QStringLiteral("grace@example.com"));
        for (const QByteArray &path : loads)
            QTRY_VERIFY2(asked(path) > before.value(path), path.constData());
        QTRY_VERIFY(visualChild(app.page(), "settings-scroller"));
    }
    QTest::qWait(30);
    const QImage image = app.view.grabWindow();
    QVERIFY(!image.isNull());
    const QString path = QStringLiteral(QUENMAR_BINARY_DIR "/signin-%1-%2.png").arg(step, dark ? "dark" : "light");
    QVERIFY(image.save(path));
    // Drawn on its edition's page colour.
    const QColor page = dark ? ui::QzTokens::dark()->bg() : ui::QzTokens::light()->bg();
    QCOMPARE(QColor(image.pixel(3, 3)).rgb(), page.rgb());
    QCOMPARE(QColor(image.pixel(image.width() - 3, image.height() - 3)).rgb(), page.rgb());
}

void TestSignInScreens::centredAt440OrFullWidth_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 1100 << 440;
    QTest::newRow("exactly 440") << 440 << 440;
    QTest::newRow("narrow") << 380 << 380;
}

void TestSignInScreens::centredAt440OrFullWidth()
{
    QFETCH(int, windowWidth);
    QFETCH(int, width);
    StartedApp app({}, QSize(windowWidth, 700));
    QTRY_COMPARE(app.location(), QStringLiteral("/login"));
    QQuickItem *area = app.item("desktopCenterArea");
    QVERIFY(area);
    QCOMPARE(int(area->width()), width);
    QCOMPARE(int(area->height()), 700);
    const QPointF left = area->mapToScene(QPointF(0, 0));
    QCOMPARE(int(left.x()), (windowWidth - width) / 2);
    // The form's column is at most 400 px wide and inside the frame.
    QQuickItem *email = app.item("login-email");
    QVERIFY(email);
    QVERIFY(email->width() <= 400);
    const QPointF field = email->mapToScene(QPointF(0, 0));
    QVERIFY(field.x() >= left.x() && field.x() + email->width() <= left.x() + width);
}

// The sign-in page tells its controller whether the e-mail field has the keyboard (the start-up
// mark "signin-ready" waits for it).
void TestSignInScreens::loginReportsTheEmailFieldsFocus()
{
    StartedApp app({}, QSize(900, 700));
    QVERIFY(QTest::qWaitForWindowExposed(&app.view));
    app.view.requestActivate();
    QTRY_VERIFY(app.view.isActive());
    QTRY_COMPARE(app.location(), QStringLiteral("/login"));
    QPointer<ui::LoginController> login;
    QTRY_VERIFY((login = app.page() ? app.page()->findChild<ui::LoginController *>() : nullptr) != nullptr);
    QQuickItem *email = app.item("login-email");
    QQuickItem *password = app.item("login-password");
    QVERIFY(email && password);
    // The field takes the keyboard when the page opens.
    QTRY_VERIFY(email->hasActiveFocus());
    QVERIFY(login->emailFocused());
    password->forceActiveFocus();
    QTRY_VERIFY(password->hasActiveFocus());
    QVERIFY(!login->emailFocused());
    email->forceActiveFocus();
    QTRY_VERIFY(email->hasActiveFocus());
    QVERIFY(login->emailFocused());
}

namespace {

int runTest(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUENMAR_SCREEN_CONFIG);
    QGuiApplication app(argc, argv);
    TestSignInScreens test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace

QUENMAR_TEST_CUSTOM_MAIN(runTest)

#include "tst_sign_in_screens.moc"
