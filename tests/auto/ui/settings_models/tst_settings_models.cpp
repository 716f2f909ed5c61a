// The settings screen's view models against a canned service, an in-memory store, a fake host,
// a recording URL opener, a manual clock in a fixed zone and a recording navigator: what each
// section shows for each answer, what is sent, what the user is told, and that a section gone
// before its answer changes nothing.
#include "common/test_main.h"
#include "core/account/account_errors.h"
#include "core/account/machines_notifier.h"
#include "core/crypto/device.h"
#include "core/sync/sync_key.h"
#include "core/sync/sync_service.h"
#include "ui/settings/settings_controller.h"

#include "auto/ui/support/settings_rig.h"
#include "support/keyed_rows.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace quenmar;
using namespace quenmar::testing;
using namespace quenmar::ui;

namespace {

constexpr int64_t kNow = kSettingsNow;

bool waitFor(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, 5000);
}

bool settled(const ViewModel &vm)
{
    return waitFor([&] { return !vm.busy(); });
}

QStringList labelsOf(const KeyedListModel &rows, const char *role)
{
    QStringList out;
    for (const QVariant &value : testing::keyedColumn(rows, role))
        out << value.toString();
    return out;
}

AccountSession sessionOf(const QString &json)
{
    return AccountSession::fromJson(wire::Json::parse(json.toStdString()));
}

} // namespace

class TestSettingsModels final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void passkeyList_data();
    void passkeyList();
    void passkeyRetry();
    void passkeyRemoval_data();
    void passkeyRemoval();
    void addThisComputer_data();
    void addThisComputer();
    void emailLoadAndChange();
    void newPassword_data();
    void newPassword();
    void passwordSubmitWhileBusy();
    void passwordChangeOnTheWire_data();
    void passwordChangeOnTheWire();
    void passwordSheetResult_data();
    void passwordSheetResult();
    void deletionPredicate_data();
    void deletionPredicate();
    void deletionSubmit();
    void afterDeletion_data();
    void afterDeletion();
    void logoutReachesLogin_data();
    void logoutReachesLogin();
    void recoveryLines_data();
    void recoveryLines();
    void recoveryRegenerate();
    void sessionRows_data();
    void sessionRows();
    void sessionsRevoke_data();
    void sessionsRevoke();
    void telegramStatus_data();
    void telegramStatus();
    void telegramLink_data();
    void telegramLink();
    void telegramUnlink();
    void versionLabel_data();
    void versionLabel();
    void updatesHost_data();
    void updatesHost();
    void pushToggle_data();
    void pushToggle();
    void themeRow();
    void thisDevice();
    void thisDeviceDamagedKey();
    void goneBeforeReply_data();
    void goneBeforeReply();
    void links();
};

// ---- passkeys --------------------------------------------------------------------------------

void TestSettingsModels::passkeyList_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("view");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << 200 << QByteArray(R"({"credentials":[]})") << int(SettingsController::PasskeysEmpty)
                           << QStringList() << QString();
    QTest::newRow("label or id")
        << 200
        << QByteArray(
               R"({"credentials":[{"id":"k1","label":"Linux · 2026-01-02"},{"id":"k2","label":""},{"id":"k3"}]})")
        << int(SettingsController::PasskeysList) << QStringList{QStringLiteral("Linux · 2026-01-02"), "k2", "k3"}
        << QString();
    QTest::newRow("server error") << 500 << QByteArray(R"({"error":"boom"})") << int(SettingsController::PasskeysError)
                                  << QStringList() << SettingsController::loadPasskeysFailed();
    QTest::newRow("malformed") << 200 << QByteArray(R"({"credentials":{}})") << int(SettingsController::PasskeysError)
                               << QStringList() << SettingsController::loadPasskeysFailed();
}

void TestSettingsModels::passkeyList()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, view);
    QFETCH(QStringList, labels);
    QFETCH(QString, error);
    Rig rig;
    rig.server.respondTo("/api/webauthn/credentials", status, body);
    rig.server.setHolding(true);
    SettingsController settings(rig.services());
    settings.start();
    QCOMPARE(settings.passkeysView(), int(SettingsController::PasskeysLoading));
    QVERIFY(settings.emailLoading());
    rig.server.setHolding(false);
    rig.server.release();
    QVERIFY(waitFor([&] { return settings.passkeysView() != SettingsController::PasskeysLoading; }));
    QCOMPARE(settings.passkeysView(), view);
    QCOMPARE(labelsOf(*settings.passkeys(), "label"), labels);
    QCOMPARE(settings.passkeysError(), error);
}

void TestSettingsModels::passkeyRetry()
{
    Rig rig;
    rig.server.respondTo("/api/webauthn/credentials", 200, R"({"credentials":[{"id":"k1","label":"one"}]})");
    SettingsController settings(rig.services());
    settings.loadCredentials();
    QVERIFY(waitFor([&] { return settings.passkeysView() == SettingsController::PasskeysList; }));
    rig.server.respondTo("/api/webauthn/credentials", 503, R"({"error":"down"})");
    settings.loadCredentials();
    QVERIFY(waitFor([&] { return settings.passkeysView() == SettingsController::PasskeysError; }));
    // The previous list stays behind the strip; Retry brings the new one.
    QCOMPARE(settings.passkeys()->count(), 1);
    rig.server.respondTo("/api/webauthn/credentials", 200,
                         R"({"credentials":[{"id":"k1","label":"one"},{"id":"k2","label":"two"}]})");
    settings.loadCredentials();
    QCOMPARE(settings.passkeysView(), int(SettingsController::PasskeysLoading));
    QVERIFY(waitFor([&] { return settings.passkeysView() == SettingsController::PasskeysList; }));
    QCOMPARE(labelsOf(*settings.passkeys(), "label"), (QStringList{"one", "two"}));
    QCOMPARE(labelsOf(*settings.passkeys(), "key"), (QStringList{"k1", "k2"}));
}

void TestSettingsModels::passkeyRemoval_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("reloaded");
    QTest::newRow("removed") << 200 << QByteArray("{}") << QString() << true;
    QTest::newRow("the only one") << 400 << QByteArray(R"({"error":"last_credential"})")
                                  << SettingsController::onlyPasskey() << false;
    QTest::newRow("refused otherwise") << 400 << QByteArray(R"({"error":"nope"})")
                                       << QStringLiteral("Request failed \u2014 nope.") << false;
    QTest::newRow("server error") << 500 << QByteArray(R"({"error":"last_credential"})")
                                  << SettingsController::onlyPasskey() << false;
}

void TestSettingsModels::passkeyRemoval()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, toast);
    QFETCH(bool, reloaded);
    Rig rig;
    rig.server.respondTo("/api/webauthn/credentials", 200, R"({"credentials":[{"id":"k1","label":"one"}]})");
    rig.server.respondTo("/api/webauthn/credentials/delete", status, body);
    SettingsController settings(rig.services());
    settings.loadCredentials();
    QVERIFY(waitFor([&] { return settings.passkeysView() == SettingsController::PasskeysList; }));
    QSignalSpy toasts(&settings, &SettingsController::toast);
    rig.server.clearRequests();
    settings.deleteCredential(QStringLiteral("k1"));
    QVERIFY(waitFor([&] { return !toasts.isEmpty() || paths(rig.server).contains("/api/webauthn/credentials"); }));
    QTest::qWait(30);
    QCOMPARE(sentText(rig.server.requests().constFirst(), "id"), QStringLiteral("k1"));
    QCOMPARE(paths(rig.server).contains("/api/webauthn/credentials"), reloaded);
    QCOMPARE(toasts.isEmpty() ? QString() : toasts.constFirst().constFirst().toString(), toast);
    QCOMPARE(settings.passkeys()->count(), 1);
}

void TestSettingsModels::addThisComputer_data()
{
    QTest::addColumn<QByteArray>("verify");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("ten codes") << kTenCodes << QStringList{"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10"};
    QTest::newRow("no codes") << QByteArray(R"({"id":"n"})") << QStringList();
    QTest::newRow("empty codes") << QByteArray(R"({"recoveryCodes":[]})") << QStringList();
}

void TestSettingsModels::addThisComputer()
{
    QFETCH(QByteArray, verify);
    QFETCH(QStringList, codes);
    Rig rig;
    rig.server.respondTo("/api/webauthn/credentials", 200, R"({"credentials":[]})");
    rig.server.respondTo("/api/webauthn/register/options", 200, kRegisterOptions);
    rig.server.respondTo("/api/webauthn/register/verify", 200, verify);
    SettingsController settings(rig.services());
    settings.addThisDevicePasskey();
    QVERIFY(settings.addingThisDevice());
    settings.addThisDevicePasskey(); // ignored while one runs
    QVERIFY(waitFor([&] { return !settings.addingThisDevice(); }));
    QCOMPARE(settings.addError(), QString());
    QCOMPARE(settings.newCodes(), codes);
    QCOMPARE(paths(rig.server).count("/api/webauthn/register/options"), 1);
    // Labelled with the local date west of Greenwich; the list is read again.
    QCOMPARE(
        QString::fromStdString(bodyOf(lastTo(rig.server, "/api/webauthn/register/verify"))["label"].get<std::string>()),
        QStringLiteral("Linux \u00b7 2026-02-28"));
    QVERIFY(waitFor([&] { return paths(rig.server).contains("/api/webauthn/credentials"); }));
    settings.dismissCodes();
    QVERIFY(settings.newCodes().isEmpty());

    // A cancelled ceremony is told in the add block's strip.
    rig.platform.failure = std::make_exception_ptr(PasskeyCancelled());
    settings.addThisDevicePasskey();
    QVERIFY(waitFor([&] { return !settings.addingThisDevice(); }));
    QCOMPARE(settings.addError(), humanError(std::make_exception_ptr(PasskeyCancelled())));
    QVERIFY(!settings.addError().isEmpty());
}

// ---- account ---------------------------------------------------------------------------------

void TestSettingsModels::emailLoadAndChange()
{
    Rig rig;
    rig.server.respondTo("/api/me", 200, R"({"email":"a@b.c"})");
    SettingsController settings(rig.services());
    settings.start();
    QVERIFY(waitFor([&] { return !settings.emailLoading(); }));
    QCOMPARE(settings.emailText(), QStringLiteral("a@b.c"));

    std::unique_ptr<ChangeEmailModel> sheet(settings.newEmailSheet());
    QCOMPARE(sheet->newEmail(), QStringLiteral("a@b.c"));
    sheet->setNewEmail(QStringLiteral("  New@B.c "));
    sheet->setPassword(QStringLiteral(" pw "));
    rig.server.respondTo("/api/account/email", 200, R"({"email":"new@b.c"})");
    QSignalSpy saved(sheet.get(), &ChangeEmailModel::saved);
    sheet->save();
    sheet->save(); // a second submit while busy is ignored
    QVERIFY(saved.wait());
    QCOMPARE(paths(rig.server).count("/api/account/email"), 1);
    const auto sent = bodyOf(lastTo(rig.server, "/api/account/email"));
    QCOMPARE(QString::fromStdString(sent.value("new_email", std::string())), QStringLiteral("New@B.c"));
    QCOMPARE(QString::fromStdString(sent.value("current_password", std::string())), QStringLiteral(" pw "));
    // The section shows what the service answered, with a toast.
    QSignalSpy toasts(&settings, &SettingsController::toast);
    settings.emailSheetClosed(saved.constFirst().constFirst());
    QCOMPARE(settings.email(), QStringLiteral("new@b.c"));
    QCOMPARE(toasts.constFirst().constFirst().toString(), SettingsController::emailChangedToast());
    settings.emailSheetClosed(QVariant());
    QCOMPARE(toasts.size(), 1);

    // Refused: the sheet stays with the sentence.
    rig.server.respondTo("/api/account/email", 400, R"({"error":"bad credentials"})");
    sheet->save();
    QVERIFY(settled(*sheet));
    QCOMPARE(sheet->error(), QStringLiteral("Wrong email or password."));

    // Unknown e-mail: "—", and the sheets start empty.
    Rig failing;
    failing.server.respondTo("/api/me", 500, R"({"error":"x"})");
    SettingsController unknown(failing.services());
    unknown.start();
    QVERIFY(waitFor([&] { return !unknown.emailLoading(); }));
    QCOMPARE(unknown.emailText(), QStringLiteral("\u2014"));
    std::unique_ptr<DeleteAccountModel> deletion(unknown.newDeleteSheet());
    QCOMPARE(deletion->prompt(), QStringLiteral("Type  and your password to confirm. This is permanent."));
}

void TestSettingsModels::newPassword_data()
{
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("sent");
    QTest::newRow("7 units") << QStringLiteral("abcdefg") << false;
    QTest::newRow("7 units with surrogates") << QStringLiteral("\U0001F600\U0001F600\U0001F600a") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("8 units") << QStringLiteral("abcdefgh") << true;
    QTest::newRow("blanks are kept") << QStringLiteral("  abcdef ") << true;
}

void TestSettingsModels::newPassword()
{
    QFETCH(QString, next);
    QFETCH(bool, sent);
    Rig rig;
    SettingsController settings(rig.services());
    std::unique_ptr<ChangePasswordModel> sheet(settings.newPasswordSheet());
    sheet->setCurrent(QStringLiteral(" old "));
    sheet->setNext(next);
    QSignalSpy finished(sheet.get(), &ChangePasswordModel::finished);
    sheet->save();
    if (!sent) {
        QCOMPARE(sheet->error(), ChangePasswordModel::tooShort());
        QVERIFY(!sheet->busy());
        QTest::qWait(30);
        QVERIFY(rig.server.requests().isEmpty());
        QVERIFY(rig.rewraps.isEmpty());
        return;
    }
    QVERIFY(finished.wait());
    QCOMPARE(finished.constFirst().constFirst().toString(), QString());
    const auto body = bodyOf(lastTo(rig.server, "/api/account/password"));
    QCOMPARE(QString::fromStdString(body["new_password"].get<std::string>()), next);
    QCOMPARE(QString::fromStdString(body.value("current_password", std::string())), QStringLiteral(" old "));
    QCOMPARE(rig.rewraps, QStringList{QStringLiteral(" old >") + next});
}

void TestSettingsModels::passwordSubmitWhileBusy()
{
    Rig rig;
    SettingsController settings(rig.services());
    std::unique_ptr<ChangePasswordModel> sheet(settings.newPasswordSheet());
    sheet->setCurrent(QStringLiteral("old password"));
    sheet->setNext(QStringLiteral("new password"));
    rig.server.setHolding(true);
    sheet->save();
    QVERIFY(waitFor([&] { return rig.server.requests().size() == 1; }));
    // Neither a second submit nor a too-short one changes anything while the first runs.
    sheet->save();
    sheet->setNext(QStringLiteral("short"));
    sheet->save();
    QCOMPARE(sheet->error(), QString());
    QVERIFY(sheet->busy());
    rig.server.setHolding(false);
    rig.server.release();
    QVERIFY(settled(*sheet));
    QCOMPARE(paths(rig.server), QStringList{"/api/account/password"});
    QCOMPARE(rig.rewraps.size(), 1);
}

void TestSettingsModels::passwordChangeOnTheWire_data()
{
    QTest::addColumn<int>("passwordStatus");
    QTest::addColumn<QString>("wrappedUnder"); // "" for an account without a sync key
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("requests");
    const QString rewrapFailed = QStringLiteral("Password changed, but re-encrypting your workspace key failed. Keep "
                                                "your old password to recover workspaces on "
                                                "other devices, or change your password again to retry.");
    QTest::newRow("change refused") << 400 << "old password"
                                    << "Wrong email or password."
                                    << "-" << QStringList{"POST /api/account/password"};
    QTest::newRow("re-wrap refused") << 200 << "another password"
                                     << "" << rewrapFailed
                                     << QStringList{"POST /api/account/password", "GET /api/synckey"};
    QTest::newRow("both accepted") << 200 << "old password"
                                   << ""
                                   << ""
                                   << QStringList{"POST /api/account/password", "GET /api/synckey",
                                                  "POST /api/synckey"};
    QTest::newRow("no sync key") << 200 << ""
                                 << ""
                                 << "" << QStringList{"POST /api/account/password", "GET /api/synckey"};
}

// The password sheet over the real API client and key re-wrap (PBKDF2 on a worker thread)
// against a scripted service.
void TestSettingsModels::passwordChangeOnTheWire()
{
    QFETCH(int, passwordStatus);
    QFETCH(QString, wrappedUnder);
    QFETCH(QString, error);
    QFETCH(QString, result);
    QFETCH(QStringList, requests);
    constexpr int kIterations = 20000;
    const QString oldPassword = QStringLiteral("old password");
    const QString newPassword = QStringLiteral("  new password ");
    Rig rig;
    const QByteArray dataKey(32, '\x5a');
    const QByteArray salt(16, '\x01');
    awaitTask(rig.store->write(QString::fromLatin1(kDataKeyStoreKey), QString::fromLatin1(dataKey.toBase64())));
    if (wrappedUnder.isEmpty()) {
        rig.server.respondTo("/api/synckey", 200, R"({"synckey":null})");
    } else {
        const QByteArray wrapped = wrapDk(wrappedUnder, salt, dataKey, kIterations).result();
        rig.server.respondTo("/api/synckey", 200,
                             R"({"synckey":{"sync_salt":")" + salt.toBase64() + R"(","wrapped_dk":")"
                                 + wrapped.toBase64() + R"("}})");
    }
    rig.server.respondTo("/api/account/password", passwordStatus,
                         passwordStatus == 200 ? QByteArray("{}") : QByteArray(R"({"error":"bad credentials"})"));
    ApiSyncService service(*rig.api);
    SyncKeys keys(service, *rig.store, {}, kIterations);
    SettingsServices services = rig.services();
    services.rewrap = [&keys](QString o, QString n) { return keys.rewrap(std::move(o), std::move(n)); };
    SettingsController settings(services);
    std::unique_ptr<ChangePasswordModel> sheet(settings.newPasswordSheet());
    sheet->setCurrent(oldPassword);
    sheet->setNext(newPassword);
    QSignalSpy finished(sheet.get(), &ChangePasswordModel::finished);
    sheet->save();
    QVERIFY(QTest::qWaitFor([&] { return !sheet->busy(); }, 30000));
    QCOMPARE(sheet->error(), error);
    QStringList seen;
    for (const auto &r : rig.server.requests())
        seen << QString::fromLatin1(r.method + ' ' + r.path);
    QCOMPARE(seen, requests);
    QCOMPARE(finished.isEmpty() ? QStringLiteral("-") : finished.constFirst().constFirst().toString(), result);
    // This device's own copy of the key never changes.
    QCOMPARE(rig.store->contents().value(QString::fromLatin1(kDataKeyStoreKey)),
             QString::fromLatin1(dataKey.toBase64()));
    if (!requests.contains(QStringLiteral("POST /api/synckey")))
        return;
    // The new record on the wire opens with the new password as typed, under a fresh salt.
    const auto posted = lastTo(rig.server, "/api/synckey");
    QCOMPARE(sentText(posted, "password"), newPassword);
    const QByteArray newSalt = QByteArray::fromBase64(sentText(posted, "sync_salt").toLatin1());
    QCOMPARE(newSalt.size(), 16);
    QVERIFY(newSalt != salt);
    const QByteArray newWrapped = QByteArray::fromBase64(sentText(posted, "wrapped_dk").toLatin1());
    const auto opened = unwrapDk(newPassword, newSalt, newWrapped, kIterations).result();
    QCOMPARE(opened, std::optional<QByteArray>(dataKey));
    QCOMPARE(unwrapDk(newPassword.trimmed(), newSalt, newWrapped, kIterations).result(), std::nullopt);
    // The settings screen tells the user.
    QSignalSpy toasts(&settings, &SettingsController::toast);
    settings.passwordSheetClosed(finished.constFirst().constFirst());
    QCOMPARE(toasts.constFirst().constFirst().toString(), SettingsController::passwordChangedToast());
}

void TestSettingsModels::passwordSheetResult_data()
{
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QString>("toast");
    QTest::newRow("re-wrapped") << QVariant(QString()) << SettingsController::passwordChangedToast();
    QTest::newRow("re-wrap failed") << QVariant(QStringLiteral("It failed.")) << QStringLiteral("It failed.");
    QTest::newRow("dismissed") << QVariant() << QString();
}

void TestSettingsModels::passwordSheetResult()
{
    QFETCH(QVariant, result);
    QFETCH(QString, toast);
    Rig rig;
    SettingsController settings(rig.services());
    QSignalSpy toasts(&settings, &SettingsController::toast);
    settings.passwordSheetClosed(result);
    QCOMPARE(toasts.isEmpty() ? QString() : toasts.constFirst().constFirst().toString(), toast);
}

void TestSettingsModels::deletionPredicate_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("armed");
    QTest::newRow("same") << "a@b.c"
                          << "pw"
                          << "a@b.c" << true;
    QTest::newRow("other case") << "Ann@B.c"
                                << "pw"
                                << "aNN@b.C" << true;
    QTest::newRow("blanks around") << "a@b.c"
                                   << "pw"
                                   << "  a@b.c \t" << true;
    QTest::newRow("blank inside") << "a@b.c"
                                  << "pw"
                                  << "a @b.c" << false;
    QTest::newRow("empty password") << "a@b.c"
                                    << ""
                                    << "a@b.c" << false;
    QTest::newRow("blank password") << "a@b.c"
                                    << " "
                                    << "a@b.c" << true;
    QTest::newRow("other e-mail") << "a@b.c"
                                  << "pw"
                                  << "a@b.cc" << false;
    QTest::newRow("unknown e-mail, empty field") << ""
                                                 << "pw"
                                                 << "" << true;
    QTest::newRow("unknown e-mail, typed") << ""
                                           << "pw"
                                           << "a@b.c" << false;
    QTest::newRow("nothing typed") << "a@b.c"
                                   << ""
                                   << "" << false;
}

void TestSettingsModels::deletionPredicate()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, typed);
    QFETCH(bool, armed);
    Rig rig;
    DeleteAccountModel sheet(rig.api, account);
    QSignalSpy fields(&sheet, &DeleteAccountModel::fieldsChanged);
    sheet.setPassword(password);
    sheet.setConfirmEmail(typed);
    QCOMPARE(sheet.armed(), armed);
    // Unarmed, a submit sends nothing.
    sheet.submit();
    QCOMPARE(sheet.busy(), armed);
    QVERIFY(settled(sheet));
    QCOMPARE(rig.server.requests().size(), armed ? 1 : 0);
}

void TestSettingsModels::deletionSubmit()
{
    Rig rig;
    DeleteAccountModel sheet(rig.api, QStringLiteral("a@b.c"));
    sheet.setPassword(QStringLiteral(" pw "));
    sheet.setConfirmEmail(QStringLiteral(" A@b.c "));
    rig.server.respondTo("/api/account/delete", 400, R"({"error":"bad credentials"})");
    sheet.submit();
    sheet.submit();
    QVERIFY(settled(sheet));
    QCOMPARE(rig.server.requests().size(), 1);
    QCOMPARE(sheet.error(), QStringLiteral("Wrong email or password."));
    const auto body = bodyOf(rig.server.requests().constFirst());
    QCOMPARE(QString::fromStdString(body.value("current_password", std::string())), QStringLiteral(" pw "));
    QCOMPARE(QString::fromStdString(body.value("confirm", std::string())), QStringLiteral("A@b.c"));
    rig.server.respondTo("/api/account/delete", 200, "{}");
    QSignalSpy deleted(&sheet, &DeleteAccountModel::deleted);
    sheet.submit();
    QVERIFY(deleted.wait());
    QCOMPARE(sheet.error(), QString());
}

void TestSettingsModels::afterDeletion_data()
{
    QTest::addColumn<int>("failing");
    QTest::newRow("store works") << 0;
    QTest::newRow("token delete fails") << int(InMemoryKeyValueStore::Remove);
    QTest::newRow("wipe fails") << int(InMemoryKeyValueStore::DeleteAll);
    QTest::newRow("every write fails") << int(InMemoryKeyValueStore::Remove | InMemoryKeyValueStore::DeleteAll);
}

void TestSettingsModels::afterDeletion()
{
    QFETCH(int, failing);
    Rig rig;
    awaitTask(rig.store->write(QStringLiteral("cache:machines"), QStringLiteral("[]")));
    awaitTask(rig.store->write(QStringLiteral("quenmar:device:key"), QString(64, QLatin1Char('a'))));
    awaitTask(rig.store->write(QStringLiteral("theme:mode"), QStringLiteral("dark")));
    rig.store->setFailing(failing);
    SettingsController settings(rig.services());
    settings.deleteSheetClosed(QVariant(false));
    settings.deleteSheetClosed(QVariant());
    QTest::qWait(20);
    QCOMPARE(rig.nav.went, QStringList());
    settings.deleteSheetClosed(QVariant(true));
    QVERIFY(waitFor([&] { return !rig.nav.went.isEmpty(); }));
    QCOMPARE(rig.nav.went, QStringList{"/login"});
    QCOMPARE(rig.api->token(), std::nullopt);
    QVERIFY(!settings.signingOut());
    if (!(failing & InMemoryKeyValueStore::DeleteAll))
        QVERIFY(rig.store->contents().isEmpty());
    QVERIFY(rig.store->log().contains(QStringLiteral("deleteAll")));
}

void TestSettingsModels::logoutReachesLogin_data()
{
    QTest::addColumn<bool>("failing");
    QTest::newRow("store works") << false;
    QTest::newRow("store fails") << true;
}

void TestSettingsModels::logoutReachesLogin()
{
    QFETCH(bool, failing);
    Rig rig;
    awaitTask(rig.store->write(QStringLiteral("push:token"), QStringLiteral("PT")));
    awaitTask(rig.store->write(QStringLiteral("quenmar:dk"), QStringLiteral("ZGs=")));
    awaitTask(rig.store->write(QStringLiteral("quenmar:device:key"), QString(64, QLatin1Char('a'))));
    rig.store->setFailing(failing ? int(InMemoryKeyValueStore::Remove) : 0);
    SettingsController settings(rig.services());
    settings.logout();
    QVERIFY(settings.signingOut());
    settings.logout();
    QVERIFY(waitFor([&] { return !rig.nav.went.isEmpty(); }));
    QCOMPARE(rig.nav.went, QStringList{"/login"});
    QCOMPARE(rig.api->token(), std::nullopt);
    // The push token is unregistered with the old bearer, then the service's logout.
    QVERIFY(waitFor([&] { return paths(rig.server).contains("/api/logout"); }));
    const auto unregister = lastTo(rig.server, "/api/push/unregister");
    QCOMPARE(unregister.header("authorization"), QByteArray("Bearer T"));
    if (!failing) {
        QVERIFY(!rig.store->contents().contains(QStringLiteral("session:token")));
        QVERIFY(!rig.store->contents().contains(QStringLiteral("quenmar:dk")));
    }
    QVERIFY(rig.store->contents().contains(QStringLiteral("quenmar:device:key")));
    QTest::qWait(30);
    QCOMPARE(rig.nav.went.size(), 1);
}

// ---- recovery and sessions -------------------------------------------------------------------

void TestSettingsModels::recoveryLines_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("line");
    QTest::newRow("three") << 200 << QByteArray(R"({"remaining":3})") << "3 of 10 codes left.";
    QTest::newRow("fraction") << 200 << QByteArray(R"({"remaining":7.9})") << "7 of 10 codes left.";
    QTest::newRow("none given") << 200 << QByteArray("{}") << "0 of 10 codes left.";
    QTest::newRow("failed") << 500 << QByteArray(R"({"error":"x"})")
                            << "One-time codes for when you lose your passkey.";
}

void TestSettingsModels::recoveryLines()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, line);
    Rig rig;
    rig.server.respondTo("/api/account/recovery", status, body);
    RecoveryModel recovery(rig.api);
    recovery.load();
    QCOMPARE(recovery.line(), QStringLiteral("Loading\u2026"));
    QVERIFY(waitFor([&] { return recovery.line() != QStringLiteral("Loading\u2026"); }));
    QCOMPARE(recovery.line(), line);
}

void TestSettingsModels::recoveryRegenerate()
{
    Rig rig;
    rig.server.respondTo("/api/account/recovery", 200, R"({"remaining":3})");
    RecoveryModel recovery(rig.api);
    recovery.load();
    QVERIFY(waitFor([&] { return recovery.line() == QStringLiteral("3 of 10 codes left."); }));
    std::unique_ptr<RegenerateModel> sheet(recovery.newSheet());
    sheet->setPassword(QStringLiteral(" pw"));
    rig.server.respondTo("/api/account/recovery/regenerate", 400, R"({"error":"bad credentials"})");
    sheet->go();
    QVERIFY(settled(*sheet));
    QCOMPARE(sheet->error(), QStringLiteral("Wrong email or password."));
    rig.server.respondTo("/api/account/recovery/regenerate", 200, kTenCodes);
    QSignalSpy generated(sheet.get(), &RegenerateModel::generated);
    sheet->go();
    sheet->go();
    QVERIFY(generated.wait());
    QCOMPARE(paths(rig.server).count("/api/account/recovery/regenerate"), 2);
    QCOMPARE(sentText(lastTo(rig.server, "/api/account/recovery/regenerate"), "current_password"),
             QStringLiteral(" pw"));
    // The sheet closes with a JavaScript array, which arrives as a list of variants.
    QVariantList asJs;
    for (const QString &c : generated.constFirst().constFirst().toStringList())
        asJs << c;
    recovery.sheetClosed(QVariant(asJs));
    QCOMPARE(recovery.line(), QStringLiteral("10 of 10 codes left."));
    QCOMPARE(recovery.newCodes().size(), 10);
    QCOMPARE(recovery.newCodesText().count(QLatin1Char('\n')), 9);
    recovery.dismissCodes();
    QVERIFY(recovery.newCodes().isEmpty());
    QCOMPARE(recovery.line(), QStringLiteral("10 of 10 codes left."));
    // A dismissed sheet changes nothing.
    recovery.sheetClosed(QVariant());
    QVERIFY(recovery.newCodes().isEmpty());
}

void TestSettingsModels::sessionRows_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("current");
    const qint64 fiveMinutes = kNow - 5 * 60000;
    QTest::newRow("this device")
        << QString::fromUtf8(
               R"j({"id":"s1","created_at":%1,"user_agent":"quenmar-app (linux)","ip":"10.0.0.1","country":"de","current":true})j")
               .arg(fiveMinutes)
        << "quenmar app on Linux" << QStringLiteral("\U0001F1E9\U0001F1EA DE  \u00b7  10.0.0.1  \u00b7  started 5m ago")
        << true;
    QTest::newRow("nothing known") << QString::fromUtf8(R"({"id":"s2","created_at":%1})").arg(kNow - 3 * 3600000)
                                   << "Unknown device"
                                   << "started 3h ago" << false;
    QTest::newRow("bad country, empty ip")
        << QString::fromUtf8(
               R"j({"id":"s3","created_at":%1,"country":"d1","ip":"","user_agent":"Mozilla/5.0 (Windows NT 10.0) Chrome/1 Safari/1 Edg/1"})j")
               .arg(kNow)
        << "Edge on Windows"
        << "started just now" << false;
    QTest::newRow("nulls") << QString::fromUtf8(
        R"({"id":"s4","created_at":null,"country":null,"ip":"::1","current":null})")
                           << "Unknown device"
                           << "::1  \u00b7  started 20513d ago" << false;
}

void TestSettingsModels::sessionRows()
{
    QFETCH(QString, json);
    QFETCH(QString, device);
    QFETCH(QString, detail);
    QFETCH(bool, current);
    ManualClock clock;
    clock.jumpTo(kNow);
    const AccountSessionRow row = SessionsModel::rowOf(sessionOf(json), clock);
    QCOMPARE(row.device, device);
    QCOMPARE(row.detail, detail);
    QCOMPARE(row.current, current);
}

void TestSettingsModels::sessionsRevoke_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("canRevokeOthers");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("none") << QByteArray(R"({"sessions":[]})") << false << true << QStringList();
    QTest::newRow("only this one") << QByteArray(R"({"sessions":[{"id":"a","created_at":1,"current":true}]})") << false
                                   << false << QStringList{"a"};
    QTest::newRow("two") << QByteArray(
        R"({"sessions":[{"id":"a","created_at":1,"current":true},{"id":"b","created_at":1}]})")
                         << true << false << QStringList{"a", "b"};
}

void TestSettingsModels::sessionsRevoke()
{
    QFETCH(QByteArray, list);
    QFETCH(bool, canRevokeOthers);
    QFETCH(bool, empty);
    QFETCH(QStringList, ids);
    Rig rig;
    rig.server.respondTo("/api/account/sessions", 200, list);
    SessionsModel sessions(rig.api, rig.clock);
    QCOMPARE(sessions.view(), int(SessionsModel::Loading));
    sessions.load();
    QVERIFY(waitFor([&] { return sessions.view() == SessionsModel::List; }));
    QCOMPARE(sessions.canRevokeOthers(), canRevokeOthers);
    QCOMPARE(sessions.empty(), empty);
    // The rows are keyed by the sessions' ids, in the service's order; only this one is current.
    QCOMPARE(labelsOf(*sessions.rows(), "key"), ids);
    const QVariantList current = keyedColumn(*sessions.rows(), "current");
    for (int i = 0; i < current.size(); ++i)
        QCOMPARE(current.at(i).toBool(), ids.at(i) == QLatin1String("a"));

    // One revocation reloads; a failing one is a toast and keeps the list.
    QSignalSpy toasts(&sessions, &SessionsModel::toast);
    rig.server.clearRequests();
    sessions.revoke(QStringLiteral("b"));
    QVERIFY(waitFor([&] { return paths(rig.server).contains("/api/account/sessions"); }));
    QCOMPARE(sentText(rig.server.requests().constFirst(), "id"), QStringLiteral("b"));
    QVERIFY(waitFor([&] { return sessions.view() == SessionsModel::List; }));
    QVERIFY(toasts.isEmpty());
    rig.server.respondTo("/api/account/sessions/revoke", 404, R"({"error":"no such session"})");
    sessions.revoke(QStringLiteral("zz"));
    QVERIFY(toasts.wait());
    QCOMPARE(toasts.takeFirst().constFirst().toString(), QStringLiteral("Request failed \u2014 no such session."));

    // All others: reload, then the toast.
    rig.server.clearRequests();
    sessions.revokeOthers();
    QVERIFY(toasts.wait());
    QCOMPARE(toasts.takeFirst().constFirst().toString(), SessionsModel::othersSignedOut());
    QCOMPARE(paths(rig.server), (QStringList{"/api/account/sessions/revoke-others", "/api/account/sessions"}));

    // A failed load is the strip; Retry loads again.
    rig.server.respondTo("/api/account/sessions", 500, R"({"error":"x"})");
    sessions.load();
    QVERIFY(waitFor([&] { return sessions.view() == SessionsModel::Failed; }));
    QCOMPARE(sessions.loadError(), QStringLiteral("Server error \u2014 try again in a moment."));
    QCOMPARE(labelsOf(*sessions.rows(), "key"), ids); // the last list stays behind the strip
    rig.server.respondTo("/api/account/sessions", 200, list);
    sessions.load();
    QVERIFY(waitFor([&] { return sessions.view() == SessionsModel::List; }));
    QCOMPARE(sessions.loadError(), QString());
}

// ---- Telegram and updates ---------------------------------------------------------------------

void TestSettingsModels::telegramStatus_data()
{
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QString>("status"); // "", or configured/linked as "cl", "c-", "--"
    QTest::addColumn<bool>("awaiting");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("action");
    const QString pings = QStringLiteral("Pings in a chat \u2014 any phone, no app install.");
    QTest::newRow("loading") << true << "" << false << "Loading\u2026" << int(TelegramModel::Spinner);
    QTest::newRow("loading again") << true << "cl" << false << "Loading\u2026" << int(TelegramModel::Spinner);
    QTest::newRow("no status") << false << "" << false << pings << int(TelegramModel::NoAction);
    QTest::newRow("linked") << false << "cl" << false << "Linked \u2014 pings land in your chat."
                            << int(TelegramModel::Unlink);
    QTest::newRow("not linked") << false << "c-" << false << pings << int(TelegramModel::Link);
    QTest::newRow("awaiting start") << false << "c-" << true << pings << int(TelegramModel::NoAction);
    QTest::newRow("not configured") << false << "--" << false << "Not configured on this deployment yet."
                                    << int(TelegramModel::NoAction);
    QTest::newRow("linked, not configured")
        << false << "-l" << false << "Not configured on this deployment yet." << int(TelegramModel::NoAction);
}

void TestSettingsModels::telegramStatus()
{
    QFETCH(bool, loading);
    QFETCH(QString, status);
    QFETCH(bool, awaiting);
    QFETCH(QString, line);
    QFETCH(int, action);
    std::optional<TelegramStatus> s;
    if (!status.isEmpty())
        s = TelegramStatus{status.at(0) == QLatin1Char('c'), status.at(1) == QLatin1Char('l')};
    QCOMPARE(TelegramModel::statusLineFor(loading, s), line);
    QCOMPARE(int(TelegramModel::actionFor(loading, s, awaiting)), action);
}

void TestSettingsModels::telegramLink_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<bool>("awaiting");
    QTest::addColumn<QString>("error");
    QTest::newRow("https") << QByteArray(R"({"url":"https://t.me/bot?start=x"})")
                           << QStringList{"https://t.me/bot?start=x"} << true << QString();
    QTest::newRow("http") << QByteArray(R"({"url":"http://127.0.0.1:9/telegram/start?code=x"})")
                          << QStringList{"http://127.0.0.1:9/telegram/start?code=x"} << true << QString();
    QTest::newRow("another scheme") << QByteArray(R"({"url":"file:///etc/passwd"})") << QStringList() << false
                                    << TelegramModel::unopenableLink();
    QTest::newRow("tg scheme") << QByteArray(R"({"url":"tg://resolve?domain=bot"})") << QStringList() << false
                               << TelegramModel::unopenableLink();
    QTest::newRow("no url") << QByteArray("{}") << QStringList() << false << QString("*");
}

void TestSettingsModels::telegramLink()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, opened);
    QFETCH(bool, awaiting);
    QFETCH(QString, error);
    Rig rig;
    rig.server.respondTo("/api/telegram/status", 200, R"({"configured":true,"linked":false})");
    rig.server.respondTo("/api/telegram/link", 200, answer);
    TelegramModel telegram(rig.api, rig.opener);
    telegram.load();
    QVERIFY(waitFor([&] { return telegram.action() == TelegramModel::Link; }));
    telegram.link();
    QVERIFY(waitFor([&] { return telegram.showDone() || !telegram.linkError().isEmpty(); }));
    QCOMPARE(rig.opener->opened, opened);
    QCOMPARE(telegram.showDone(), awaiting);
    if (error == QLatin1String("*"))
        QVERIFY(!telegram.linkError().isEmpty());
    else
        QCOMPARE(telegram.linkError(), error);
    if (!awaiting)
        return;
    QCOMPARE(telegram.action(), int(TelegramModel::NoAction));
    // "Done" reloads: linked now.
    rig.server.respondTo("/api/telegram/status", 200, R"({"configured":true,"linked":true})");
    telegram.done();
    QCOMPARE(telegram.statusLine(), QStringLiteral("Loading\u2026"));
    QVERIFY(!telegram.showDone());
    QVERIFY(waitFor([&] { return telegram.action() == TelegramModel::Unlink; }));
    QCOMPARE(telegram.statusLine(), QStringLiteral("Linked \u2014 pings land in your chat."));
}

void TestSettingsModels::telegramUnlink()
{
    Rig rig;
    rig.server.respondTo("/api/telegram/status", 200, R"({"configured":true,"linked":true})");
    TelegramModel telegram(rig.api, rig.opener);
    telegram.load();
    QVERIFY(waitFor([&] { return telegram.action() == TelegramModel::Unlink; }));
    // A failed unlink is the strip and keeps the status.
    rig.server.respondTo("/api/telegram/unlink", 500, R"({"error":"x"})");
    telegram.unlink();
    QVERIFY(waitFor([&] { return !telegram.linkError().isEmpty(); }));
    QCOMPARE(telegram.action(), int(TelegramModel::Unlink));
    // A later success leaves the earlier error; the status reloads.
    rig.server.respondTo("/api/telegram/unlink", 200, "{}");
    rig.server.respondTo("/api/telegram/status", 200, R"({"configured":true,"linked":false})");
    telegram.unlink();
    QVERIFY(waitFor([&] { return telegram.statusLine() == QStringLiteral("Loading\u2026"); }));
    QVERIFY(waitFor([&] { return telegram.action() == TelegramModel::Link; }));
    QVERIFY(!telegram.linkError().isEmpty());
    // A failed status load keeps the previous status under the strip.
    rig.server.respondTo("/api/telegram/status", 500, R"({"error":"x"})");
    telegram.done();
    QVERIFY(waitFor([&] { return telegram.statusLine() != QStringLiteral("Loading\u2026"); }));
    QCOMPARE(telegram.action(), int(TelegramModel::Link));
    QCOMPARE(telegram.linkError(), QStringLiteral("Server error \u2014 try again in a moment."));
}

void TestSettingsModels::versionLabel_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("line");
    QTest::newRow("with a build") << "1.4.0"
                                  << "212"
                                  << "Version 1.4.0 (212)";
    QTest::newRow("without a build") << "1.4.0"
                                     << ""
                                     << "Version 1.4.0";
    QTest::newRow("blank version") << " "
                                   << "7"
                                   << "Version (7)";
}

void TestSettingsModels::versionLabel()
{
    QFETCH(QString, version);
    QFETCH(QString, build);
    QFETCH(QString, line);
    QCOMPARE(UpdatesModel::versionLineFor(UpdaterInfo{true, false, version, build}), line);
}

void TestSettingsModels::updatesHost_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<bool>("shown");
    QTest::newRow("supported") << int(FakeHost::Behaviour::Answer) << true << true;
    QTest::newRow("unsupported") << int(FakeHost::Behaviour::Answer) << false << false;
    QTest::newRow("no channel") << int(FakeHost::Behaviour::Missing) << true << false;
    QTest::newRow("platform error") << int(FakeHost::Behaviour::PlatformError) << true << false;
    QTest::newRow("malformed") << int(FakeHost::Behaviour::Malformed) << true << false;
}

void TestSettingsModels::updatesHost()
{
    QFETCH(int, behaviour);
    QFETCH(bool, supported);
    QFETCH(bool, shown);
    Rig rig;
    rig.host.install(
        AppUpdater::kChannel, FakeHost::Behaviour(behaviour), [supported](const channels::MethodCall &call) {
            if (call.method == QLatin1String("info"))
                return channels::Value(channels::ValueMap{{channels::Value("supported"), channels::Value(supported)},
                                                          {channels::Value("automatic"), channels::Value(true)},
                                                          {channels::Value("version"), channels::Value("2.0")},
                                                          {channels::Value("build"), channels::Value("9")}});
            return channels::Value(false);
        });
    UpdatesModel updates(rig.updater);
    updates.load();
    QTest::qWait(50);
    QCOMPARE(updates.shown(), shown);
    if (!shown)
        return;
    QCOMPARE(updates.versionLine(), QStringLiteral("Version 2.0 (9)"));
    QVERIFY(updates.automatic());
    updates.setAutomatic(false);
    QVERIFY(!updates.automatic());
    updates.check();
    QVERIFY(waitFor([&] { return rig.host.calls.size() == 3; }));
    QCOMPARE(rig.host.calls.at(1).method, QStringLiteral("setAutomatic"));
    QCOMPARE(rig.host.calls.at(1).arguments.toBool(), false);
    QCOMPARE(rig.host.calls.at(2).method, QStringLiteral("check"));
}

// ---- rows of the screen ----------------------------------------------------------------------

void TestSettingsModels::pushToggle_data()
{
    QTest::addColumn<QString>("stored"); // "-" for nothing stored
    QTest::addColumn<bool>("shown");
    QTest::newRow("nothing stored") << "-" << true;
    QTest::newRow("off") << "0" << false;
    QTest::newRow("on") << "1" << true;
}

void TestSettingsModels::pushToggle()
{
    QFETCH(QString, stored);
    QFETCH(bool, shown);
    Rig rig;
    if (stored != QLatin1String("-"))
        awaitTask(rig.store->write(QStringLiteral("push:enabled"), stored));
    PushToggleModel toggle(rig.push);
    QVERIFY(toggle.value());
    QVERIFY(!toggle.ready());
    toggle.change(false); // not usable yet
    QVERIFY(toggle.value());
    toggle.load();
    QVERIFY(waitFor([&] { return toggle.ready(); }));
    QCOMPARE(toggle.value(), shown);

    // A change shows at once and is stored.
    toggle.change(!shown);
    QCOMPARE(toggle.value(), !shown);
    QVERIFY(
        waitFor([&] { return rig.store->contents().value(QStringLiteral("push:enabled")) == (shown ? "0" : "1"); }));
    QTest::qWait(20);
    QCOMPARE(toggle.value(), !shown);

    // A change that cannot be stored shows what the store holds.
    rig.store->setFailing(InMemoryKeyValueStore::Write);
    QSignalSpy shownValues(&toggle, &PushToggleModel::changed);
    toggle.change(shown);
    QVERIFY(waitFor([&] { return toggle.value() == !shown; }));
    QCOMPARE(shownValues.size(), 2); // the new value at once, then the stored one
}

void TestSettingsModels::themeRow()
{
    Rig rig;
    ThemeRowModel row(rig.theme);
    QCOMPARE(ThemeRowModel::tabs(), (QStringList{"System", "Light", "Dark"}));
    QCOMPARE(row.selected(), 0);
    QSignalSpy changed(&row, &ThemeRowModel::selectedChanged);
    row.choose(2);
    QCOMPARE(row.selected(), 2);
    QVERIFY(
        waitFor([&] { return rig.store->contents().value(QStringLiteral("theme:mode")) == QLatin1String("dark"); }));
    // A change made elsewhere (the console's toggle) is followed.
    awaitTask(rig.theme->set(ThemeMode::Light));
    QCOMPARE(row.selected(), 1);
    QVERIFY(changed.size() >= 2);
    row.choose(7);
    QCOMPARE(row.selected(), 1);
}

void TestSettingsModels::thisDevice()
{
    Rig rig;
    ThisDeviceModel device(rig.store);
    QCOMPARE(device.command(), QString());
    device.load();
    QVERIFY(waitFor([&] { return !device.command().isEmpty(); }));
    QVERIFY(device.command().startsWith(QStringLiteral("riduvazo enroll ")));
    const QString key = device.command().mid(16);
    QCOMPARE(key.size(), 44);
    const crypto::Device stored = awaitTask(crypto::loadOrCreateDevice(*rig.store));
    QCOMPARE(key, QString::fromLatin1(stored.pub.toBase64()));
}

void TestSettingsModels::thisDeviceDamagedKey()
{
    Rig rig;
    awaitTask(rig.store->write(QString::fromLatin1(crypto::kDeviceKeyStoreKey), QStringLiteral("not hex")));
    ThisDeviceModel device(rig.store);
    device.load();
    QVERIFY(settled(device));
    QCOMPARE(device.command(), QString());
    QVERIFY(!device.error().isEmpty());
    // A locked store reads the same way; once readable, "Try again" shows the command.
    rig.store->setFailing(InMemoryKeyValueStore::Read);
    device.load();
    QVERIFY(settled(device));
    QVERIFY(!device.error().isEmpty());
    rig.store->setFailing(0);
    awaitTask(rig.store->remove(QString::fromLatin1(crypto::kDeviceKeyStoreKey)));
    device.load();
    QVERIFY(settled(device));
    QCOMPARE(device.error(), QString());
    QVERIFY(device.command().startsWith(QStringLiteral("riduvazo enroll ")));
}

// ---- a section gone before its answer ---------------------------------------------------------

void TestSettingsModels::goneBeforeReply_data()
{
    QTest::addColumn<QString>("what");
    for (const char *what : {"screen", "add passkey", "remove passkey", "email sheet", "password sheet", "recovery",
                             "sessions", "revoke others", "telegram", "telegram link"})
        QTest::newRow(what) << QString::fromLatin1(what);
}

void TestSettingsModels::goneBeforeReply()
{
    QFETCH(QString, what);
    Rig rig;
    rig.server.respondTo("/api/webauthn/register/options", 200, kRegisterOptions);
    rig.server.respondTo("/api/webauthn/register/verify", 200, kTenCodes);
    rig.server.respondTo("/api/telegram/link", 200, R"({"url":"https://t.me/x"})");
    rig.server.respondTo("/api/webauthn/credentials/delete", 400, R"({"error":"last_credential"})");
    rig.server.setHolding(true);
    QPointer<QObject> model;
    std::unique_ptr<SettingsController> settings(new SettingsController(rig.services()));
    QSignalSpy toasts(settings.get(), &SettingsController::toast);
    if (what == QLatin1String("screen")) {
        settings->start();
        model = settings.get();
    } else if (what == QLatin1String("add passkey")) {
        settings->addThisDevicePasskey();
        model = settings.get();
    } else if (what == QLatin1String("remove passkey")) {
        settings->deleteCredential(QStringLiteral("k"));
        model = settings.get();
    } else if (what == QLatin1String("email sheet")) {
        auto *sheet = settings->newEmailSheet();
        sheet->setParent(settings.get());
        sheet->save();
        model = sheet;
    } else if (what == QLatin1String("password sheet")) {
        auto *sheet = settings->newPasswordSheet();
        sheet->setParent(settings.get());
        sheet->setNext(QStringLiteral("long enough"));
        sheet->save();
        model = sheet;
    } else if (what == QLatin1String("recovery")) {
        settings->recovery()->load();
        model = settings->recovery();
    } else if (what == QLatin1String("sessions")) {
        settings->sessions()->load();
        model = settings->sessions();
    } else if (what == QLatin1String("revoke others")) {
        settings->sessions()->revokeOthers();
        model = settings->sessions();
    } else if (what == QLatin1String("telegram")) {
        settings->telegram()->load();
        model = settings->telegram();
    } else if (what == QLatin1String("telegram link")) {
        settings->telegram()->link();
        model = settings->telegram();
    }
    QVERIFY(model);
    QTest::qWait(30);
    // The section goes (the sheets with the screen that made them), then the answers arrive.
    if (model != settings.get())
        delete model.data();
    settings.reset();
    rig.server.setHolding(false);
    rig.server.release();
    QTest::qWait(100);
    QCOMPARE(rig.nav.went, QStringList());
    QVERIFY(rig.opener->opened.isEmpty());
    QCOMPARE(toasts.size(), 0);
    // A password the service took is still followed by the key's re-wrap.
    if (what == QLatin1String("password sheet"))
        QCOMPARE(rig.rewraps.size(), 1);
}

void TestSettingsModels::links()
{
    Rig rig;
    SettingsController settings(rig.services());
    QCOMPARE(settings.webConsole(), QStringLiteral("https://console.quenmar.example"));
    settings.openDocs();
    settings.openSupport();
    settings.openPrivacy();
    settings.openTerms();
    QCOMPARE(rig.opener->opened,
             (QStringList{"https://docs.quenmar.example", "https://quenmar.example/support",
                          "https://quenmar.example/privacy", "https://quenmar.example/terms"}));
}

QUENMAR_TEST_MAIN(TestSettingsModels)
#include "tst_settings_models.moc"
