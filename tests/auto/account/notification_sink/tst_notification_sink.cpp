// Desktop notifications through a fake notification server on a private bus: what a notice
// sends, escaping, taps routed only for this application's own notices, closes, and the
// start-up deadline that falls back to the sink that shows nothing.
#include "common/test_main.h"
#include "core/native/local_notifications.h"

#include "auto/account/support/fake_desktop.h"
#include "support/account_test_support.h"

#include <QDBusPendingCallWatcher>
#include <QTest>

using namespace quenmar;
using namespace quenmar::testing;
using namespace std::chrono_literals;

namespace {

NeedsYou notice(const QString &machine, const QString &session, std::optional<QString> question = std::nullopt)
{
    NeedsYou n;
    n.machine = machine;
    n.session = session;
    n.name = QStringLiteral("fix tests");
    n.machineLabel = QStringLiteral("desk");
    n.question = std::move(question);
    return n;
}

} // namespace

class TestNotificationSink final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void showsNotices_data();
    void showsNotices();
    void tapsOnlyOwnNotices();
    void deadlineFallsBackToNothing();
    void noServerFallsBackToNothing();
    void displayText_data();
    void displayText();
};

void TestNotificationSink::initTestCase()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no private session bus (run through scripts/with-session.sh)");
}

void TestNotificationSink::showsNotices_data()
{
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("body");
    QTest::newRow("plain body") << false << "Run <rm -rf> & push?";
    QTest::newRow("markup body") << true << "Run &lt;rm -rf&gt; &amp; push?";
}

void TestNotificationSink::showsNotices()
{
    QFETCH(bool, markup);
    QFETCH(QString, body);
    FakeNotifications server;
    if (markup)
        server.capabilities << QStringLiteral("body-markup");
    QVERIFY(server.start());
    ManualClock clock;
    std::unique_ptr<LocalNotificationSink> sink =
        awaitTask(LocalNotificationSink::init(QDBusConnection::sessionBus(), clock));
    auto *desktop = qobject_cast<FreedesktopNotificationSink *>(sink.get());
    QVERIFY(desktop);
    QCOMPARE(desktop->capabilities(), server.capabilities);

    NeedsYou n = notice(QStringLiteral("m1"), QStringLiteral("s1"), QStringLiteral("Run <rm -rf>\n& push?"));
    n.name = QStringLiteral("fix\x1b[31m tests");
    QCOMPARE(outcomeText(sink->show(n)), QStringLiteral("ok"));
    QCOMPARE(server.sent.size(), 1);
    const FakeNotifications::Sent &sent = server.sent.constFirst();
    QCOMPARE(sent.app, QStringLiteral("quenmar"));
    QCOMPARE(sent.summary, QStringLiteral("desk \u00b7 fix[31m tests needs you"));
    QCOMPARE(sent.body, body);
    QCOMPARE(sent.actions.value(0), QStringLiteral("default"));
    QCOMPARE(sent.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("quenmar"));
    QCOMPARE(desktop->openNotices(), (QHash<uint, QString>{{41u, QStringLiteral("m1|s1")}}));

    // A notice without a question has an empty body.
    QCOMPARE(outcomeText(sink->show(notice(QStringLiteral("m1"), QStringLiteral("s2")))), QStringLiteral("ok"));
    QCOMPARE(server.sent.at(1).body, QString());
}

void TestNotificationSink::tapsOnlyOwnNotices()
{
    FakeNotifications server;
    QVERIFY(server.start());
    ManualClock clock;
    std::unique_ptr<LocalNotificationSink> sink =
        awaitTask(LocalNotificationSink::init(QDBusConnection::sessionBus(), clock));
    QStringList taps;
    sink->setTapHandler([&](const QString &m, const QString &s) { taps << m + QLatin1Char('/') + s; });
    awaitTask(sink->show(notice(QStringLiteral("m1"), QStringLiteral("s1"))));
    awaitTask(sink->show(notice(QStringLiteral("m2"), QStringLiteral("s9"))));

    server.emitAction(41, QStringLiteral("default"));
    server.emitAction(42, QStringLiteral("other-action"));
    server.emitAction(7, QStringLiteral("default")); // another application's notice
    // Someone else on the bus pretending to be the server.
    BusPeer impostor(QStringLiteral("impostor"));
    impostor.emitSignal(FreedesktopNotificationSink::kPath, FreedesktopNotificationSink::kService,
                        QStringLiteral("ActionInvoked"), {uint(42), QStringLiteral("default")});
    QVERIFY(impostor.roundTrip());
    QVERIFY(server.peer.roundTrip());
    QCOMPARE(taps, QStringList{"m1/s1"});

    // A closed notice is forgotten: a late action on it does nothing.
    server.emitClosed(42);
    server.emitAction(42, QStringLiteral("default"));
    QVERIFY(server.peer.roundTrip());
    QCOMPARE(taps, QStringList{"m1/s1"});
    auto *desktop = qobject_cast<FreedesktopNotificationSink *>(sink.get());
    QCOMPARE(desktop->openNotices().keys(), QList<uint>{41u});
}

void TestNotificationSink::deadlineFallsBackToNothing()
{
    FakeNotifications server;
    server.answerCapabilities = false;
    QVERIFY(server.start());
    ManualClock clock;
    QCoro::Task<std::unique_ptr<LocalNotificationSink>> init =
        LocalNotificationSink::init(QDBusConnection::sessionBus(), clock, 2s);
    // The question is out and unanswered; only the deadline ends the wait.
    QVERIFY(server.peer.roundTrip());
    QVERIFY(!init.isReady());
    clock.advance(2s);
    std::unique_ptr<LocalNotificationSink> sink = awaitTask(std::move(init));
    QVERIFY(qobject_cast<NoopNotificationSink *>(sink.get()));
    QCOMPARE(outcomeText(sink->show(notice(QStringLiteral("m1"), QStringLiteral("s1")))), QStringLiteral("ok"));
    QVERIFY(server.sent.isEmpty());
}

void TestNotificationSink::noServerFallsBackToNothing()
{
    ManualClock clock;
    std::unique_ptr<LocalNotificationSink> sink =
        awaitTask(LocalNotificationSink::init(QDBusConnection::sessionBus(), clock));
    QVERIFY(qobject_cast<NoopNotificationSink *>(sink.get()));
    sink = awaitTask(LocalNotificationSink::init(QDBusConnection(QStringLiteral("not connected")), clock));
    QVERIFY(qobject_cast<NoopNotificationSink *>(sink.get()));
}

void TestNotificationSink::displayText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("shown");
    QTest::newRow("line breaks and tabs") << "a\tb\nc\r\nd" << false << "a b c  d";
    QTest::newRow("other controls dropped") << QStringLiteral("\x01ring\x07 \u0085x\u007f") << false << "ring x";
    QTest::newRow("escape sequence") << "\x1b[1mbold" << false << "[1mbold";
    QTest::newRow("markup kept without body-markup") << "<b>a & b</b>" << false << "<b>a & b</b>";
    QTest::newRow("markup escaped") << "<b>a & b</b>" << true << "&lt;b&gt;a &amp; b&lt;/b&gt;";
    QTest::newRow("non-ASCII kept") << QStringLiteral("caf\u00e9 \u2014 \U0001F600") << true
                                    << QStringLiteral("caf\u00e9 \u2014 \U0001F600");
}

void TestNotificationSink::displayText()
{
    QFETCH(QString, text);
    QFETCH(bool, markup);
    QFETCH(QString, shown);
    QCOMPARE(FreedesktopNotificationSink::displayText(text, markup), shown);
}

QUENMAR_TEST_GUILESS_MAIN(TestNotificationSink)
#include "tst_notification_sink.moc"
