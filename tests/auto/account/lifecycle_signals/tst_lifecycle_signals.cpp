// The lifecycle on a Linux desktop: window presence, logind's sleep and session signals and the
// screen saver, from fake services on a private bus, mapped to the application's states; and a
// wake from sleep counted as a return to the foreground.
#include "common/test_main.h"
#include "core/account/app_lifecycle.h"
#include "core/native/lifecycle_signals.h"

#include "auto/account/support/fake_desktop.h"

#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <QTest>

using namespace quenmar;
using namespace quenmar::testing;

namespace {

QString name(AppState state)
{
    switch (state) {
    case AppState::resumed:
        return QStringLiteral("resumed");
    case AppState::inactive:
        return QStringLiteral("inactive");
    case AppState::hidden:
        return QStringLiteral("hidden");
    case AppState::paused:
        return QStringLiteral("paused");
    case AppState::detached:
        return QStringLiteral("detached");
    }
    return {};
}

QStringList names(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << name(args.at(0).value<AppState>());
    return out;
}

void waitSettled(LifecycleSignals &signals_)
{
    QVERIFY(QTest::qWaitFor([&] { return signals_.settled(); }));
}

} // namespace

class TestLifecycleSignals final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mapping_data();
    void mapping();
    void initialState_data();
    void initialState();
    void missingServicesAddNothing();
    void onlyTheServicesAreHeard();
};

void TestLifecycleSignals::initTestCase()
{
    qRegisterMetaType<AppState>();
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no private session bus (run through scripts/with-session.sh)");
}

void TestLifecycleSignals::mapping_data()
{
    // Steps: "window active|inactive|hidden", "sleep", "wake", "lock", "unlock", "away" (the
    // session becomes inactive), "back", "saver on", "saver off", "quit".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("states"); // every state emitted, in order
    QTest::addColumn<int>("resumeTicks");
    QTest::newRow("windows") << QStringList{"window inactive", "window hidden", "window active"}
                             << QStringList{"inactive", "hidden", "resumed"} << 0;
    QTest::newRow("sleep and wake") << QStringList{"sleep", "wake"} << QStringList{"paused", "resumed"} << 1;
    QTest::newRow("wake to a hidden window")
        << QStringList{"window hidden", "sleep", "wake"} << QStringList{"hidden", "paused", "hidden"} << 1;
    QTest::newRow("lock and unlock") << QStringList{"lock", "unlock"} << QStringList{"paused", "resumed"} << 1;
    QTest::newRow("switched away") << QStringList{"away", "window inactive", "back"}
                                   << QStringList{"paused", "inactive"} << 1;
    QTest::newRow("screen saver") << QStringList{"saver on", "saver off"} << QStringList{"paused", "resumed"} << 1;
    QTest::newRow("every reason must end") << QStringList{"sleep", "lock", "wake", "saver on", "unlock", "saver off"}
                                           << QStringList{"paused", "resumed"} << 1;
    QTest::newRow("quit is final") << QStringList{"quit", "window active", "sleep", "wake"} << QStringList{"detached"}
                                   << 0;
}

void TestLifecycleSignals::mapping()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, states);
    QFETCH(int, resumeTicks);
    FakeDesktop desktop;
    QVERIFY(desktop.start());
    LifecycleSignals signals_(QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
    waitSettled(signals_);
    QCOMPARE(signals_.state(), AppState::resumed);
    QSignalSpy spy(&signals_, &LifecycleSignals::stateChanged);
    AppLifecycle lifecycle;
    connect(&signals_, &LifecycleSignals::stateChanged, &lifecycle, &AppLifecycle::onStateChanged);

    for (const QString &step : steps) {
        if (step == QLatin1String("window active"))
            signals_.setWindowPresence(WindowPresence::active);
        else if (step == QLatin1String("window inactive"))
            signals_.setWindowPresence(WindowPresence::inactive);
        else if (step == QLatin1String("window hidden"))
            signals_.setWindowPresence(WindowPresence::hidden);
        else if (step == QLatin1String("sleep") || step == QLatin1String("wake"))
            desktop.sleep(step == QLatin1String("sleep"));
        else if (step == QLatin1String("lock") || step == QLatin1String("unlock"))
            desktop.setSession(QStringLiteral("LockedHint"), step == QLatin1String("lock"));
        else if (step == QLatin1String("away") || step == QLatin1String("back"))
            desktop.setSession(QStringLiteral("Active"), step == QLatin1String("back"));
        else if (step.startsWith(QLatin1String("saver")))
            desktop.screenSaverActive(step == QLatin1String("saver on"));
        else if (step == QLatin1String("quit"))
            signals_.setQuitting();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        QVERIFY(desktop.peer.roundTrip());
    }
    QCOMPARE(names(spy), states);
    QCOMPARE(lifecycle.resumeTick(), resumeTicks);
}

void TestLifecycleSignals::initialState_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("saver");
    QTest::addColumn<int>("state");
    QTest::newRow("unlocked") << false << true << false << int(AppState::resumed);
    QTest::newRow("locked") << true << true << false << int(AppState::paused);
    QTest::newRow("another session in front") << false << false << false << int(AppState::paused);
    QTest::newRow("screen saver running") << false << true << true << int(AppState::paused);
}

void TestLifecycleSignals::initialState()
{
    QFETCH(bool, locked);
    QFETCH(bool, active);
    QFETCH(bool, saver);
    QFETCH(int, state);
    FakeDesktop desktop;
    desktop.session.locked = locked;
    desktop.session.isActive = active;
    desktop.screenSaver.activeNow = saver;
    QVERIFY(desktop.start());
    LifecycleSignals signals_(QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
    waitSettled(signals_);
    QCOMPARE(int(signals_.state()), state);
}

void TestLifecycleSignals::missingServicesAddNothing()
{
    LifecycleSignals signals_(QDBusConnection::sessionBus(), QDBusConnection(QStringLiteral("not connected")));
    waitSettled(signals_);
    QVERIFY(signals_.settled());
    QCOMPARE(signals_.state(), AppState::resumed);
    signals_.setWindowPresence(WindowPresence::hidden);
    QCOMPARE(signals_.state(), AppState::hidden);
}

void TestLifecycleSignals::onlyTheServicesAreHeard()
{
    FakeDesktop desktop;
    QVERIFY(desktop.start());
    LifecycleSignals signals_(QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
    waitSettled(signals_);
    BusPeer impostor(QStringLiteral("impostor"));
    impostor.emitSignal(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                        QStringLiteral("PrepareForSleep"), {true});
    impostor.emitSignal(QStringLiteral("/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
                        QStringLiteral("ActiveChanged"), {true});
    QVERIFY(impostor.roundTrip());
    QVERIFY(desktop.peer.roundTrip());
    QCOMPARE(signals_.state(), AppState::resumed);
}

QUENMAR_TEST_GUILESS_MAIN(TestLifecycleSignals)
#include "tst_lifecycle_signals.moc"
