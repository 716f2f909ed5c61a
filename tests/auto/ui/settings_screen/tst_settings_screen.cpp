// The settings screen as the user sees it, in the light and the dark edition: the column
// embedded (the console's settings place) and as the standalone page with its header, loaded
// and still loading, and every sheet it opens (the password sheet with its error, the deletion
// sheet armed and not, the new recovery codes). Each is reached the way a user reaches it
// (canned answers, typed fields, taps on the rows), checked for what it must show, and saved
// as a picture in the build folder.
#include "common/test_main.h"
#include "ui/kit/qz_appearance.h"
#include "ui/kit/qz_tokens.h"
#include "ui/settings/settings_controller.h"
#include "ui/ui_module.h"
#include "ui/view_model/view_factory.h"

#include "auto/ui/support/settings_rig.h"
#include "support/accessible_names.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>

using namespace quenmar;
using namespace quenmar::testing;
using namespace quenmar::ui;

namespace {

const QByteArray kCodes = R"({"recoveryCodes":["7KQ2-MX4P-9HDA","3FWT-8ZRN-2CLE","QJ6V-4BYH-KP7M","9DXE-2WNA-6TRC",)"
                          R"("HV3L-7PQZ-MF8K","2RNC-9YEJ-4XBW","LT8F-5KMD-3VQH","6WBP-JX2A-8NZE","Y4HK-3CRT-7PLM",)"
                          R"("EM9Z-6QVB-2DJX"]})";

QQuickItem *find(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *hit = find(child, name))
            return hit;
    return nullptr;
}

// Every visible text under `root`, in tree order.
QStringList texts(QQuickItem *root)
{
    QStringList out;
    if (!root || !root->isVisible())
        return out;
    if (root->objectName() == QLatin1String("qzTextLabel"))
        out << root->property("text").toString();
    for (QQuickItem *child : root->childItems())
        out << texts(child);
    return out;
}

void answerAll(CannedHttpServer &server)
{
    server.respondTo("/api/me", 200, R"({"email":"ada@example.com"})");
    server.respondTo("/api/webauthn/credentials", 200,
                     R"({"credentials":[{"id":"k1","label":"Linux · 2026-02-20"},{"id":"cred-7f3a","label":""}]})");
    server.respondTo("/api/account/recovery", 200, R"({"remaining":7})");
    server.respondTo(
        "/api/account/sessions", 200,
        QString::fromUtf8(
            R"j({"sessions":[{"id":"s1","created_at":%1,"user_agent":"quenmar-app (linux)","ip":"203.0.113.7","country":"de","current":true},)j"
            R"j({"id":"s2","created_at":%2,"user_agent":"Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) Chrome/120 Safari/537","ip":"198.51.100.4","country":"nl"}]})j")
            .arg(kSettingsNow - 5 * 60000)
            .arg(kSettingsNow - 26 * 3600000)
            .toUtf8());
    server.respondTo("/api/telegram/status", 200, R"({"configured":true,"linked":false})");
    server.respondTo("/api/webauthn/register/options", 200, kRegisterOptions);
    server.respondTo("/api/webauthn/register/verify", 200, kCodes);
    server.respondTo("/api/account/recovery/regenerate", 200, kCodes);
    server.respondTo("/api/account/password", 400, R"({"error":"bad credentials"})");
}

struct Screen
{
    explicit Screen(bool dark, const QSize &size)
    {
        auto *appearance = QzAppearance::instance();
        appearance->setMode(dark ? ThemeMode::Dark : ThemeMode::Light);
        themed = QTest::qWaitFor([appearance] { return !appearance->animating(); }, 5000);
        rig.host.install(AppUpdater::kChannel, FakeHost::Behaviour::Answer, [](const channels::MethodCall &call) {
            if (call.method == QLatin1String("info"))
                return channels::Value(channels::ValueMap{{channels::Value("supported"), channels::Value(true)},
                                                          {channels::Value("automatic"), channels::Value(true)},
                                                          {channels::Value("version"), channels::Value("0.9.0")},
                                                          {channels::Value("build"), channels::Value("412")}});
            return channels::Value(false);
        });
        registerQmlModules(view.engine());
        view.setColor(dark ? QzTokens::dark()->bg() : QzTokens::light()->bg());
        view.resize(size);
    }
    bool show(bool embedded)
    {
        if (!themed)
            return false;
        auto vm = std::make_unique<SettingsController>(rig.services());
        model = vm.get();
        item = qobject_cast<QQuickItem *>(createView(*view.engine(), QStringLiteral("Quenmar.Settings"),
                                                     QStringLiteral("SettingsScreen"), std::move(vm)));
        if (!item)
            return false;
        item->setProperty("embedded", embedded);
        item->setParentItem(view.contentItem());
        item->setSize(view.size());
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }
    ~Screen() { delete item; }
    QQuickItem *at(const char *name) const { return find(view.contentItem(), QString::fromLatin1(name)); }
    bool loaded() const
    {
        return QTest::qWaitFor(
            [this] {
                return !model->emailLoading() && model->passkeysView() != SettingsController::PasskeysLoading
                    && model->sessions()->view() != SessionsModel::Loading && model->updates()->shown()
                    && !model->thisDevice()->command().isEmpty()
                    && model->telegram()->action() != TelegramModel::Spinner
                    // The count of codes left has come (every rig answers it).
                    && model->recovery()->line() != RecoveryModel::lineFor(true, std::nullopt)
                    && model->recovery()->line() != RecoveryModel::lineFor(false, std::nullopt);
            },
            20000);
    }
    QImage save(const QString &name)
    {
        QTest::qWait(200); // sheets fade in over 140 ms
        QImage image = view.grabWindow();
        image.save(QStringLiteral(QUENMAR_BINARY_DIR "/settings-%1.png").arg(name));
        return image;
    }

    Rig rig;
    bool themed = false;
    QQuickView view;
    QQuickItem *item = nullptr;
    SettingsController *model = nullptr;
};

// A tap on a kit button.
void press(QQuickItem *button)
{
    QVERIFY(button);
    QVERIFY(QMetaObject::invokeMethod(button, "pressed"));
}

void setText(QQuickItem *field, const QString &text)
{
    QVERIFY(field);
    field->setProperty("text", text);
}

} // namespace

class TestSettingsScreen final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void column_data();
    void column();
    void sheets_data();
    void sheets();
};

void TestSettingsScreen::initTestCase()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QzAppearance::instance()->setReducedMotion(true);
    QzAppearance::instance()->setTextScale(1.0);
}

void TestSettingsScreen::column_data()
{
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("dark");
    for (const bool dark : {false, true}) {
        const char *edition = dark ? "dark" : "light";
        QTest::newRow(qPrintable(QStringLiteral("embedded %1").arg(edition))) << true << false << dark;
        QTest::newRow(qPrintable(QStringLiteral("standalone %1").arg(edition))) << false << false << dark;
        QTest::newRow(qPrintable(QStringLiteral("embedded loading %1").arg(edition))) << true << true << dark;
        QTest::newRow(qPrintable(QStringLiteral("standalone loading %1").arg(edition))) << false << true << dark;
    }
}

void TestSettingsScreen::column()
{
    QFETCH(bool, embedded);
    QFETCH(bool, loading);
    QFETCH(bool, dark);
    // Tall enough to show the whole column at once.
    Screen screen(dark, QSize(860, 2460));
    answerAll(screen.rig.server);
    screen.rig.server.setHolding(loading);
    QVERIFY(screen.show(embedded));
    if (!loading)
        QVERIFY(screen.loaded());
    const QStringList shown = texts(screen.item);
    // The header only on the standalone page.
    QCOMPARE(screen.at("settings-header") != nullptr, !embedded);
    QCOMPARE(shown.contains(QStringLiteral("Settings")), !embedded);
    for (const char *title : {"Account", "Passkeys", "Recovery codes", "Active sessions", "Notifications", "Appearance",
                              "This device", "Machines", "Help", "Legal", "Delete account"})
        QVERIFY2(shown.contains(QString::fromLatin1(title)), title);
    QVERIFY(shown.contains(QStringLiteral("Enroll this computer on each machine you want to control, once:")));
    if (loading) {
        QVERIFY(shown.contains(QStringLiteral("Loading\u2026")));
    } else {
        for (const QString &text :
             {QStringLiteral("ada@example.com"), QStringLiteral("Linux · 2026-02-20"), QStringLiteral("cred-7f3a"),
              QStringLiteral("7 of 10 codes left."), QStringLiteral("quenmar app on Linux"),
              QStringLiteral("this device"), QStringLiteral("Chrome on macOS"), QStringLiteral("Updates"),
              QStringLiteral("Version 0.9.0 (412)"), QStringLiteral("Add this computer as a passkey")})
            QVERIFY2(shown.contains(text), qPrintable(text));
        QVERIFY(screen.model->thisDevice()->command().startsWith(QStringLiteral("riduvazo enroll ")));
        // One "Revoke", for the other session only.
        QCOMPARE(shown.count(QStringLiteral("Revoke")), 1);
    }
    // Every control of the page is named for assistive technology.
    const QStringList unnamed = unnamedControls(screen.item);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    const QImage image = screen.save(QStringLiteral("%1%2-%3").arg(embedded ? "embedded" : "standalone",
                                                                   loading ? "-loading" : "", dark ? "dark" : "light"));
    QVERIFY(!image.isNull());
    const QColor page = dark ? QzTokens::dark()->bg() : QzTokens::light()->bg();
    QCOMPARE(QColor(image.pixel(image.width() - 3, image.height() - 3)).rgb(), page.rgb());
}

void TestSettingsScreen::sheets_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("dark");
    for (const char *sheet : {"email", "password-error", "delete", "delete-armed", "regenerate", "recovery-codes",
                              "passkey-codes", "sign-out-others", "unlink-telegram"}) {
        for (const bool dark : {false, true})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(sheet), dark ? "dark" : "light")))
                << QString::fromLatin1(sheet) << dark;
    }
}

void TestSettingsScreen::sheets()
{
    QFETCH(QString, sheet);
    QFETCH(bool, dark);
    Screen screen(dark, QSize(900, 760));
    answerAll(screen.rig.server);
    if (sheet == QLatin1String("unlink-telegram"))
        screen.rig.server.respondTo("/api/telegram/status", 200, R"({"configured":true,"linked":true})");
    QVERIFY(screen.show(true));
    QVERIFY(screen.loaded());
    const auto open = [&](const char *section, const char *function) {
        QQuickItem *item = screen.at(section);
        QVERIFY2(item, section);
        QVERIFY(QMetaObject::invokeMethod(item, function));
        QTRY_VERIFY(screen.at("qz-sheet") != nullptr);
    };
    QString title;
    if (sheet == QLatin1String("email")) {
        open("account-section", "changeEmail");
        title = QStringLiteral("Change email");
        QCOMPARE(screen.at("account-new-email")->property("text").toString(), QStringLiteral("ada@example.com"));
    } else if (sheet == QLatin1String("password-error")) {
        open("account-section", "changePassword");
        title = QStringLiteral("Change password");
        setText(screen.at("account-current-password"), QStringLiteral("correct horse"));
        setText(screen.at("account-next-password"), QStringLiteral("short"));
        press(screen.at("sheetFormSubmit"));
        QTRY_VERIFY(screen.at("sheetFormError") != nullptr);
        QVERIFY(texts(screen.at("qz-sheet")).contains(QStringLiteral("Use at least 8 characters.")));
    } else if (sheet.startsWith(QLatin1String("delete"))) {
        open("danger-zone", "deleteAccount");
        title = QStringLiteral("Delete account");
        QVERIFY(texts(screen.at("qz-sheet"))
                    .contains(QStringLiteral("Type ada@example.com and your password to confirm. This is permanent.")));
        QVERIFY(!screen.at("deleteSubmit")->property("actionable").toBool());
        if (sheet == QLatin1String("delete-armed")) {
            setText(screen.at("delete-password"), QStringLiteral("correct horse"));
            setText(screen.at("delete-confirm-email"), QStringLiteral(" ADA@example.com"));
            QTRY_VERIFY(screen.at("deleteSubmit")->property("actionable").toBool());
        }
    } else if (sheet == QLatin1String("regenerate")) {
        open("recovery-section", "regenerate");
        title = QStringLiteral("New recovery codes");
    } else if (sheet == QLatin1String("recovery-codes")) {
        open("recovery-section", "regenerate");
        setText(screen.at("recovery-password"), QStringLiteral("correct horse"));
        press(screen.at("sheetFormSubmit"));
        QTRY_VERIFY(screen.at("qz-sheet-host") == nullptr);
        QTRY_COMPARE(screen.model->recovery()->line(), QStringLiteral("10 of 10 codes left."));
        QVERIFY(screen.at("recovery-codes"));
        auto *flick = qobject_cast<QQuickItem *>(screen.item->property("flickable").value<QObject *>());
        flick->setProperty("contentY", screen.at("recovery-section")->mapToItem(screen.item, QPointF(0, 0)).y() - 20);
    } else if (sheet == QLatin1String("passkey-codes")) {
        screen.model->addThisDevicePasskey();
        QTRY_COMPARE(screen.model->newCodes().size(), 10);
        QVERIFY(screen.at("passkey-codes"));
        QVERIFY(!screen.at("passkey-add"));
        auto *flick = qobject_cast<QQuickItem *>(screen.item->property("flickable").value<QObject *>());
        flick->setProperty("contentY", screen.at("passkeys-section")->mapToItem(screen.item, QPointF(0, 0)).y() - 20);
    } else if (sheet == QLatin1String("sign-out-others")) {
        open("sessions-section", "revokeOthers");
        title = QStringLiteral("Sign out other sessions");
    } else if (sheet == QLatin1String("unlink-telegram")) {
        open("telegram-section", "unlink");
        title = QStringLiteral("Unlink Telegram");
    }
    if (!title.isEmpty())
        QCOMPARE(screen.at("sheetTitle")->property("text").toString(), title);
    // The sheet is drawn in the screen's edition.
    if (QQuickItem *host = screen.at("qz-sheet-host"))
        QCOMPARE(host->property("edition").toInt(), dark ? int(QzEdition::Dark) : int(QzEdition::Light));
    const QImage image = screen.save(QStringLiteral("%1-%2").arg(sheet, dark ? "dark" : "light"));
    QVERIFY(!image.isNull());
}

namespace {

int runTest(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUENMAR_SCREEN_CONFIG);
    QGuiApplication app(argc, argv);
    TestSettingsScreen test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace

QUENMAR_TEST_CUSTOM_MAIN(runTest)

#include "tst_settings_screen.moc"
