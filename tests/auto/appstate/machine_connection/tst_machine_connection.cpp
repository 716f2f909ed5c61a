// A machine's connection and its reconnect policy, one scripted scenario per row: a manual
// clock, scripted jitter, a connector whose ticket and device steps succeed, fail or wait, and
// real engines over scripted relay links. Each row lists its steps and the log they must make:
// what the engines send and the connector does ("ticket", "relay 2", "engine 2", "list 2",
// "presence 2 off", "ping 2", "closed 2"), what watchers of the engine see ("loading",
// "data 2", "error …") and of the session map ("sessions …"), and what `check` finds.

#include "common/test_main.h"
#include "core/appstate/machine_connection.h"
#include "core/appstate/session_providers.h"

#include "support/canned_http_server.h"
#include "support/fake_machine.h"

#include <QTest>

using namespace quenmar;
using namespace quenmar::appstate;
using namespace std::chrono_literals;
using quenmar::testing::FakeConnector;
namespace qt = quenmar::testing;

namespace {

const QString kMachine = QStringLiteral("m-1");

QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

// One scenario's world and its log.
class Rig
{
public:
    Rig()
        : connector(std::make_shared<FakeConnector>([this](const QString &line) { log << line; })),
          store(std::make_shared<InMemoryKeyValueStore>()), lifecycle(std::make_shared<AppLifecycle>(nullptr, nullptr)),
          container({clockProvider.overrideWithValue(&clock),
                     jitterProvider.overrideWithValue([this] { return jitter.isEmpty() ? 0.5 : jitter.takeFirst(); }),
                     machineConnectorProvider.overrideWithValue(connector),
                     secureStoreProvider.overrideWithValue(store), appLifecycleProvider.overrideWithValue(lifecycle),
                     apiBaseUrlProvider.overrideWithValue(service.baseUrl())})
    {
    }

    ~Rig()
    {
        watching.cancel();
        sessions.cancel();
        container.dispose();
        qt::drainEvents();
    }

    void run(const QString &step)
    {
        const QStringList w = step.split(u' ');
        const QString &verb = w.at(0);
        if (verb == u"watch") {
            watching = container.listen(
                terminalSessionProvider(kMachine),
                [this](const state::AsyncValue<EnginePtr> &v) { log << describeEngine(v); }, state::Fire::Immediately);
        } else if (verb == u"watch-sessions") {
            sessions = container.listen(
                sessionsProvider(kMachine),
                [this](const state::AsyncValue<SessionMap> &v) { log << describeSessions(v); },
                state::Fire::Immediately);
        } else if (verb == u"unwatch") {
            watching.cancel();
            sessions.cancel();
            qt::endTurn();
            if (!container.contains(terminalSessionProvider(kMachine)))
                log << QStringLiteral("released");
        } else if (verb == u"ticket" || verb == u"device") {
            auto &plan = verb == u"ticket" ? connector->ticketPlan : connector->devicePlan;
            plan << (w.at(1) == u"fail" ? FakeConnector::Step::fail : FakeConnector::Step::hold);
        } else if (verb == u"release") {
            connector->release();
        } else if (verb == u"jitter") {
            jitter << w.at(1).toDouble();
        } else if (verb == u"mutes-unreadable") {
            store->setFailing(true);
        } else if (verb == u"advance") {
            clock.advance(std::chrono::milliseconds(w.at(1).toLongLong()));
        } else if (verb == u"map") {
            connector->link(w.at(1).toInt()).sendSessions({QStringLiteral("s-1")});
        } else if (verb == u"pong") {
            connector->link(w.at(1).toInt()).sendPong();
        } else if (verb == u"lose") {
            connector->link(w.at(1).toInt()).lose();
        } else if (verb == u"background") {
            lifecycle->onStateChanged(AppState::paused);
        } else if (verb == u"foreground") {
            lifecycle->onStateChanged(AppState::resumed);
        } else if (verb == u"probe-timeout") {
            QTest::qWait(int(connector->timings.probe.count()) * 4);
        } else if (verb == u"reconnect") {
            [[maybe_unused]] auto attempt = container.read(terminalSessionProvider(kMachine).notifier())->reconnect();
        } else if (verb == u"sign-out" || verb == u"sign-in") {
            signInOrOut(verb == u"sign-in");
        } else if (verb == u"check") {
            log << check();
        } else if (verb == u"backoff") {
            // backoff <u> <n>: the first n delays; backoff <u> <n> last: only the n-th.
            const double u = w.at(1).toDouble();
            Backoff backoff = Backoff::forConnection([u] { return u; });
            QStringList delays;
            for (int i = 0, n = w.at(2).toInt(); i < n; ++i)
                delays << QString::number(backoff.next().count());
            log << (w.size() > 3 ? QStringLiteral("attempt %1: %2").arg(w.at(2), delays.last())
                                 : QStringLiteral("delays ") + delays.join(u' '));
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
        }
        qt::drainEvents();
    }

    QStringList log;
    QList<double> jitter;
    ManualClock clock;
    std::shared_ptr<FakeConnector> connector;
    std::shared_ptr<InMemoryKeyValueStore> store;
    std::shared_ptr<AppLifecycle> lifecycle;
    CannedHttpServer service; // the service's API, for signing up
    state::Container container;
    state::Subscription watching;
    state::Subscription sessions;
    bool accountHooked = false;

private:
    QString describeEngine(const state::AsyncValue<EnginePtr> &v) const
    {
        if (v.isData())
            return QStringLiteral("data %1").arg(connector->engineNumber(v.value()->get()));
        if (v.hasError())
            return QStringLiteral("error ") + describe(v.error());
        return QStringLiteral("loading");
    }

    static QString describeSessions(const state::AsyncValue<SessionMap> &v)
    {
        const QString kept = v.hasValue() ? QStringLiteral(" (") + v.value()->ids().join(u',') + u')' : QString();
        if (v.isData())
            return QStringLiteral("sessions ") + v.value()->ids().join(u',');
        if (v.hasError())
            return QStringLiteral("sessions error ") + describe(v.error()) + kept;
        return QStringLiteral("sessions loading") + kept;
    }

    QString check()
    {
        if (!container.contains(terminalSessionProvider(kMachine)))
            return QStringLiteral("released, timers %1").arg(clock.activeTimers());
        const auto notifier = container.read(terminalSessionProvider(kMachine).notifier());
        QStringList out;
        out << (notifier->engine() ? QStringLiteral("engine %1").arg(connector->engineNumber(notifier->engine().get()))
                                   : QStringLiteral("no engine"));
        out << (notifier->policy()->isScheduled() ? QStringLiteral("retry scheduled") : QStringLiteral("no retry"));
        if (notifier->policy()->isDeferred())
            out << QStringLiteral("deferred");
        return out.join(QStringLiteral(", "));
    }

    void signInOrOut(bool signIn)
    {
        const auto auth = container.read(authControllerProvider);
        if (!accountHooked) {
            connectAccountScope(container);
            accountHooked = true;
        }
        if (signIn) {
            service.respondTo("/api/signup", 200, R"({"token":"NEW"})");
            QCoro::waitFor(auth->signup(QStringLiteral("a@b.c"), QStringLiteral("a long password")));
        } else {
            QCoro::waitFor(auth->endSession());
        }
    }
};

} // namespace

class TestMachineConnection final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scenarios_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");

        const QStringList connected{"ticket", "relay 1", "engine 1", "presence 1 on", "list 1", "data 1"};
        auto then = [](QStringList a, const QStringList &b) { return a + b; };

        // The delays themselves: before jitter 500 ms doubling to 8 s; jitter ±20 %; the cap
        // holds however many attempts were made.
        QTest::newRow("backoff, u = 0.5")
            << QStringList{"backoff 0.5 6"} << QStringList{"delays 500 1000 2000 4000 8000 8000"};
        QTest::newRow("backoff, u = 0") << QStringList{"backoff 0 6"}
                                        << QStringList{"delays 400 800 1600 3200 6400 6400"};
        QTest::newRow("backoff, u near 1")
            << QStringList{"backoff 0.99999999 6"} << QStringList{"delays 600 1200 2400 4800 9600 9600"};
        QTest::newRow("backoff, attempt 70")
            << QStringList{"backoff 0.99999999 70 last", "backoff 0.5 70 last", "backoff 0 70 last"}
            << QStringList{"attempt 70: 9600", "attempt 70: 8000", "attempt 70: 6400"};

        QTest::newRow("connects") << QStringList{"watch", "check"} << then(connected, {"engine 1, no retry"});

        QTest::newRow("a failed first attempt shows its error and retries 0.4 s later at u = 0")
            << QStringList{"jitter 0", "ticket fail", "watch", "check", "advance 399", "advance 1"}
            << then({"ticket failed", "error ApiError(500: boom)", "no engine, retry scheduled", "loading", "ticket",
                     "relay 1", "engine 1", "presence 1 on", "list 1"},
                    {"data 1"});

        QTest::newRow("failed attempts in a row are spaced 0.5, 1, 2 s")
            << QStringList{"ticket fail", "ticket fail", "ticket fail", "watch",        "advance 499",
                           "advance 1",   "advance 999", "advance 1",   "advance 1999", "advance 1"}
            << QStringList{"ticket failed",
                           "error ApiError(500: boom)",
                           "loading",
                           "ticket failed",
                           "error ApiError(500: boom)",
                           "loading",
                           "ticket failed",
                           "error ApiError(500: boom)",
                           "loading",
                           "ticket",
                           "relay 1",
                           "engine 1",
                           "presence 1 on",
                           "list 1",
                           "data 1"};

        // A lost link shows as loading, never an error; its engine goes at once.
        QTest::newRow("a session map resets the spacing: the next loss retries after 0.5 s")
            << QStringList{"ticket fail", "watch", "advance 500", "map 1",
                           "lose 1",      "check", "advance 499", "advance 1"}
            << QStringList{"ticket failed", "error ApiError(500: boom)",
                           "loading",       "ticket",
                           "relay 1",       "engine 1",
                           "presence 1 on", "list 1",
                           "data 1",        "loading",
                           "closed 1",      "no engine, retry scheduled",
                           "ticket",        "relay 2",
                           "engine 2",      "presence 2 on",
                           "list 2",        "data 2"};
        QTest::newRow("without a session map the spacing goes on: 1 s")
            << QStringList{"ticket fail", "watch", "advance 500", "lose 1", "advance 999", "advance 1"}
            << QStringList{"ticket failed", "error ApiError(500: boom)",
                           "loading",       "ticket",
                           "relay 1",       "engine 1",
                           "presence 1 on", "list 1",
                           "data 1",        "loading",
                           "closed 1",      "ticket",
                           "relay 2",       "engine 2",
                           "presence 2 on", "list 2",
                           "data 2"};

        QTest::newRow("a loss in the background waits for the foreground, then reconnects at once")
            << QStringList{"watch", "map 1", "background", "lose 1", "check", "advance 60000", "foreground"}
            << then(connected,
                    {"presence 1 off", "loading", "closed 1", "no engine, no retry, deferred", "ticket", "relay 2",
                     "engine 2", "presence 2 on", "list 2", "data 2"});

        QTest::newRow("back in the foreground, a live engine is asked for its list and probed")
            << QStringList{"watch", "map 1", "background", "foreground", "pong 1", "probe-timeout", "check"}
            << then(connected, {"presence 1 off", "presence 1 on", "list 1", "ping 1", "engine 1, no retry"});
        QTest::newRow("back in the foreground, a silent engine is replaced at once")
            << QStringList{"watch", "map 1", "background", "foreground", "probe-timeout"}
            << then(connected,
                    {"presence 1 off", "presence 1 on", "list 1", "ping 1", "loading", "closed 1", "ticket", "relay 2",
                     "engine 2", "presence 2 on", "list 2", "data 2"});
        QTest::newRow("back in the foreground after a loss, the scheduled retry still decides")
            << QStringList{"watch", "map 1", "lose 1", "background", "foreground", "check", "advance 500"}
            << then(connected,
                    {"loading", "closed 1", "no engine, retry scheduled", "ticket", "relay 2", "engine 2",
                     "presence 2 on", "list 2", "data 2"});

        QTest::newRow("release with a retry scheduled cancels it")
            << QStringList{"ticket fail", "watch", "unwatch", "check", "advance 60000"}
            << QStringList{"ticket failed", "error ApiError(500: boom)", "released", "released, timers 0"};
        QTest::newRow("release closes the engine")
            << QStringList{"watch", "map 1", "unwatch", "advance 60000"} << then(connected, {"closed 1", "released"});

        QTest::newRow("the loss of an engine that was replaced changes nothing")
            << QStringList{"watch", "map 1", "reconnect", "lose 1", "check"}
            << then(connected,
                    {"loading", "closed 1", "ticket", "relay 2", "engine 2", "presence 2 on", "list 2", "data 2",
                     "engine 2, no retry"});

        // Overlapping attempts: only the newest publishes; an older one closes what it made.
        QTest::newRow("overlapping attempts leave one engine")
            << QStringList{"watch", "map 1", "device hold", "reconnect", "reconnect", "release", "check"}
            << then(connected,
                    {"loading", "closed 1", "ticket", "relay 2", "device waits", "ticket", "relay 3", "engine 3",
                     "presence 3 on", "list 3", "data 3", "closed 2", "engine 3, no retry"});
        QTest::newRow("an attempt cancels the retry that was scheduled")
            << QStringList{"ticket fail", "watch", "check", "reconnect", "map 1", "check", "advance 60000"}
            << QStringList{"ticket failed",
                           "error ApiError(500: boom)",
                           "no engine, retry scheduled",
                           "loading",
                           "ticket",
                           "relay 1",
                           "engine 1",
                           "presence 1 on",
                           "list 1",
                           "data 1",
                           "engine 1, no retry"};

        // Presence follows the foreground flag from the engine's first moment.
        QTest::newRow("an engine made in the background says so at once")
            << QStringList{"watch", "map 1", "lose 1", "background", "advance 500"}
            << then(connected,
                    {"loading", "closed 1", "ticket", "relay 2", "engine 2", "presence 2 on", "presence 2 off",
                     "list 2", "data 2"});

        // Every failing step is retried.
        QTest::newRow("a device key that cannot be read is retried")
            << QStringList{"device fail", "watch", "advance 500"}
            << QStringList{"ticket",  "relay 1", "device failed", "closed 1", "error the device key cannot be read",
                           "loading", "ticket",  "relay 2",       "engine 2", "presence 2 on",
                           "list 2",  "data 2"};
        QTest::newRow("an unreadable mute list counts as empty")
            << QStringList{"mutes-unreadable", "watch"} << connected;

        // A daemon that linked after this client never answers the first list.
        QTest::newRow("without a session map, list is asked again up to every 8 s")
            << QStringList{"watch",        "advance 500",  "advance 1000", "advance 2000", "advance 4000",
                           "advance 8000", "advance 8000", "map 1",        "advance 60000"}
            << then(connected, {"list 1", "list 1", "list 1", "list 1", "list 1", "list 1"});

        // The session map and its watchdog.
        QTest::newRow("watchdog: a daemon that answers at 10 s")
            << QStringList{"watch-sessions", "advance 7999", "advance 1", "advance 2000", "map 1"}
            << QStringList{"ticket",
                           "relay 1",
                           "engine 1",
                           "presence 1 on",
                           "list 1",
                           "sessions loading",
                           "list 1",
                           "list 1",
                           "list 1",
                           "list 1",
                           "sessions error NoDaemonResponse",
                           "sessions s-1"};
        QTest::newRow("watchdog: a new engine gets its own 8 s; the last map stays meanwhile")
            << QStringList{"watch-sessions", "map 1",       "lose 1",       "advance 500", "map 2",
                           "lose 2",         "advance 500", "advance 7999", "advance 1",   "map 3"}
            << QStringList{"ticket",
                           "relay 1",
                           "engine 1",
                           "presence 1 on",
                           "list 1",
                           "sessions loading",
                           "sessions s-1",
                           "closed 1",
                           "ticket",
                           "relay 2",
                           "engine 2",
                           "presence 2 on",
                           "list 2",
                           "sessions s-1",
                           "closed 2",
                           "ticket",
                           "relay 3",
                           "engine 3",
                           "presence 3 on",
                           "list 3",
                           "list 3",
                           "list 3",
                           "list 3",
                           "list 3",
                           "sessions error NoDaemonResponse (s-1)",
                           "sessions s-1"};
        QTest::newRow("a failed attempt shows in the session map")
            << QStringList{"ticket fail", "watch-sessions"}
            << QStringList{"ticket failed", "sessions error ApiError(500: boom)"};

        // The account scope: sign-out and sign-in drop the connection; a watched one starts over.
        QTest::newRow("sign-out closes the connection; a watched one starts over")
            << QStringList{"watch", "map 1", "sign-out"}
            << then(connected,
                    {"closed 1", "loading", "ticket", "relay 2", "engine 2", "presence 2 on", "list 2", "data 2"});
        QTest::newRow("sign-in does the same")
            << QStringList{"watch", "map 1", "sign-in"}
            << then(connected,
                    {"closed 1", "loading", "ticket", "relay 2", "engine 2", "presence 2 on", "list 2", "data 2"});
    }

    void scenarios()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        Rig rig;
        for (const QString &step : steps)
            rig.run(step);
        if (rig.log != expected) {
            qWarning().noquote() << "log:\n  " + rig.log.join(QStringLiteral("\n  "));
            qWarning().noquote() << "expected:\n  " + expected.join(QStringLiteral("\n  "));
        }
        QCOMPARE(rig.log, expected);
    }

    // The watchdog on its own, over a source the test drives: "value", "end" and "cancel" at
    // the given second.
    void watchdog_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing for 8 s, then a value")
            << QStringList{"value 10"} << QStringList{"8 s: NoDaemonResponse", "10 s: map"};
        QTest::newRow("a value in time: no error") << QStringList{"value 3"} << QStringList{"3 s: map"};
        QTest::newRow("the source ends before its first value: no error")
            << QStringList{"end 2"} << QStringList{"2 s: end"};
        QTest::newRow("cancelled during the first 8 s: no error") << QStringList{"cancel 4"} << QStringList{};
    }

    void watchdog()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, expected);
        ManualClock clock;
        QStringList log;
        std::function<void(const SessionMap &)> sourceValue;
        std::function<void()> sourceEnd;
        bool sourceCancelled = false;
        const SourceSubscribe<SessionMap> source = [&](auto onValue, auto onEnd) {
            sourceValue = std::move(onValue);
            sourceEnd = std::move(onEnd);
            return StreamSubscription([&] { sourceCancelled = true; });
        };
        auto at = [&] { return QStringLiteral("%1 s: ").arg((clock.nowMs() - ManualClock::kDefaultStartMs) / 1000); };
        StreamSubscription watch = attachSessionsTimeout(
            clock, source, [&](const SessionMap &) { log << at() + QStringLiteral("map"); },
            [&](std::exception_ptr e) { log << at() + describe(e); }, [&] { log << at() + QStringLiteral("end"); });
        for (const QString &event : events) {
            const QStringList w = event.split(u' ');
            clock.advance(std::chrono::seconds(w.at(1).toInt())
                          - std::chrono::milliseconds(clock.nowMs() - ManualClock::kDefaultStartMs));
            if (w.at(0) == u"value")
                sourceValue(SessionMap());
            else if (w.at(0) == u"end")
                sourceEnd();
            else
                watch.cancel();
        }
        clock.advance(60s);
        QCOMPARE(log, expected);
        QCOMPARE(clock.activeTimers(), 0);
        if (events.first().startsWith(u"cancel"))
            QVERIFY(sourceCancelled);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestMachineConnection)
#include "tst_machine_connection.moc"
