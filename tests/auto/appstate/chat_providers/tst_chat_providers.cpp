// The chat state in the state container: the view choice over the store, the echo store and
// seen cache as account state, and a chat log that opens with the cached conversation.

#include "common/test_main.h"
#include "core/appstate/chat_providers.h"

#include "support/await_task.h"
#include "support/fake_machine.h"

#include <QTest>

using namespace quenmar;
using quenmar::testing::awaitTask;
using namespace quenmar::appstate;
using quenmar::testing::FakeConnector;
namespace qt = quenmar::testing;

namespace {

struct Rig
{
    Rig()
        : connector(std::make_shared<FakeConnector>([](const QString &) {})),
          store(std::make_shared<InMemoryKeyValueStore>()),
          container({machineConnectorProvider.overrideWithValue(connector),
                     secureStoreProvider.overrideWithValue(store),
                     appLifecycleProvider.overrideWithValue(std::make_shared<AppLifecycle>(nullptr, nullptr))})
    {
    }
    ~Rig()
    {
        container.dispose();
        qt::drainEvents();
    }

    std::shared_ptr<FakeConnector> connector;
    std::shared_ptr<InMemoryKeyValueStore> store;
    state::Container container;
};

ChatState withMessages(const QStringList &texts)
{
    ChatState state;
    state.supported = true;
    state.messages.emplace();
    int64_t n = 0;
    for (const QString &text : texts) {
        ChatMsg msg;
        msg.n = ++n;
        msg.text = text;
        state.messages->append(msg);
    }
    return state;
}

// A store whose reads answer what was stored when they were asked, once the test lets them go on.
class HeldReads final : public KeyValueStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        std::optional<QString> value = co_await inner.read(std::move(key));
        co_await gate.wait();
        co_return value;
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        return inner.write(std::move(key), std::move(value));
    }
    QCoro::Task<void> remove(QString key) override { return inner.remove(std::move(key)); }
    QCoro::Task<void> deleteAll() override { return inner.deleteAll(); }

    qt::Gate gate;
    InMemoryKeyValueStore inner;
};

QString viewWord(const std::optional<SessionViewMode> &mode)
{
    return mode ? sessionViewModeName(*mode) : QStringLiteral("none");
}

} // namespace

class TestChatProviders final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void viewPreference_data()
    {
        QTest::addColumn<QString>("stored"); // "-" none, "!" the read fails
        QTest::addColumn<QString>("choose"); // empty: no choice
        QTest::addColumn<bool>("writeFails");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("storedAfter");
        QTest::newRow("chat stored") << "chat"
                                     << "" << false << "chat"
                                     << "chat";
        QTest::newRow("terminal stored") << "terminal"
                                         << "" << false << "terminal"
                                         << "terminal";
        QTest::newRow("another word is no choice") << "Chat"
                                                   << "" << false << "none"
                                                   << "Chat";
        QTest::newRow("nothing stored") << "-"
                                        << "" << false << "none"
                                        << "-";
        QTest::newRow("a failing read is no choice") << "!"
                                                     << "" << false << "none"
                                                     << "-";
        QTest::newRow("a choice is shown and stored") << "chat"
                                                      << "terminal" << false << "terminal"
                                                      << "terminal";
        QTest::newRow("a failing write keeps the choice for this run") << "-"
                                                                       << "chat" << true << "chat"
                                                                       << "-";
    }

    void viewPreference()
    {
        QFETCH(QString, stored);
        QFETCH(QString, choose);
        QFETCH(bool, writeFails);
        QFETCH(QString, shown);
        QFETCH(QString, storedAfter);
        Rig rig;
        const QString key = QString::fromLatin1(kSessionViewStoreKey);
        if (stored == u"!")
            rig.store->setFailing(InMemoryKeyValueStore::Read, key);
        else if (stored != u"-")
            awaitTask(rig.store->write(key, stored));
        QString seen;
        auto watching = rig.container.listen(
            sessionViewPrefProvider, [&](const std::optional<SessionViewMode> &m) { seen = viewWord(m); },
            state::Fire::Immediately);
        qt::drainEvents();
        if (!choose.isEmpty()) {
            if (writeFails)
                rig.store->setFailing(InMemoryKeyValueStore::Write, key);
            awaitTask(rig.container.read(sessionViewPrefProvider.notifier())
                          ->choose(choose == u"chat" ? SessionViewMode::chat : SessionViewMode::terminal));
        }
        QCOMPARE(seen, shown);
        rig.store->setFailing(0);
        QCOMPARE(awaitTask(rig.store->read(key)).value_or(QStringLiteral("-")), storedAfter);
    }

    void viewChoiceWhileTheStoredOneIsRead_data()
    {
        QTest::addColumn<QString>("choose"); // empty: no choice
        QTest::addColumn<QString>("shownWhileReading");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no choice: the stored one once read") << ""
                                                             << "none"
                                                             << "terminal";
        QTest::newRow("a choice made first wins over the stored one") << "chat"
                                                                      << "chat"
                                                                      << "chat";
    }

    void viewChoiceWhileTheStoredOneIsRead()
    {
        QFETCH(QString, choose);
        QFETCH(QString, shownWhileReading);
        QFETCH(QString, shown);
        const auto store = std::make_shared<HeldReads>();
        const QString key = QString::fromLatin1(kSessionViewStoreKey);
        awaitTask(store->inner.write(key, QStringLiteral("terminal")));
        state::Container container({secureStoreProvider.overrideWithValue(std::shared_ptr<KeyValueStore>(store))});
        QString seen;
        auto watching = container.listen(
            sessionViewPrefProvider, [&](const std::optional<SessionViewMode> &m) { seen = viewWord(m); },
            state::Fire::Immediately);
        qt::drainEvents();
        QCOMPARE(store->gate.waiting(), 1);
        if (!choose.isEmpty())
            awaitTask(container.read(sessionViewPrefProvider.notifier())->choose(SessionViewMode::chat));
        QCOMPARE(seen, shownWhileReading);
        store->gate.open();
        qt::drainEvents();
        QCOMPARE(seen, shown);
        QCOMPARE(awaitTask(store->inner.read(key)), std::optional<QString>(shown));
        watching.cancel();
        container.dispose();
    }

    // The echo store and the seen cache go with the account; the view choice stays.
    void accountResetClearsTheChatState()
    {
        Rig rig;
        ChatLocal::Map local;
        auto watching = rig.container.listen(chatLocalProvider, [&](const ChatLocal::Map &m) { local = m; });
        auto &echo = rig.container.read(chatLocalProvider.notifier())->local();
        QCOMPARE(echo.addMine(QStringLiteral("m|s"), QStringLiteral("hi"), 0, 1, {}), 1);
        QCOMPARE(local.value(QStringLiteral("m|s")).size(), 1);
        rig.container.read(chatSeenProvider)->resolve(QStringLiteral("m|s"), withMessages({"old"}));
        awaitTask(rig.container.read(sessionViewPrefProvider.notifier())->choose(SessionViewMode::chat));

        rig.container.resetAccountScope();
        qt::drainEvents();
        QVERIFY(local.isEmpty());
        QVERIFY(rig.container.read(chatSeenProvider)->keys().isEmpty());
        QCOMPARE(rig.container.read(chatLocalProvider.notifier())
                     ->local()
                     .addMine(QStringLiteral("m|s"), QStringLiteral("x"), 0, 1, {}),
                 1);
        QCOMPARE(viewWord(rig.container.read(sessionViewPrefProvider)), QStringLiteral("chat"));
    }

    void echoChangeOfNothingNotifiesNobody_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("localId");
        QTest::newRow("delivery of an unknown id") << "deliver"
                                                   << "m|s" << qint64(99);
        QTest::newRow("delivery under a key without messages") << "deliver"
                                                               << "m|other" << qint64(1);
        QTest::newRow("removal of an unknown id") << "remove"
                                                  << "m|s" << qint64(99);
        QTest::newRow("removal under a key without messages") << "remove"
                                                              << "m|other" << qint64(1);
    }

    // The echo store publishes an unchanged copy; the container drops it as equal, so no
    // watcher hears of it. A real change still reaches them.
    void echoChangeOfNothingNotifiesNobody()
    {
        QFETCH(QString, action);
        QFETCH(QString, key);
        QFETCH(qint64, localId);
        Rig rig;
        auto &echo = rig.container.read(chatLocalProvider.notifier())->local();
        const int64_t mine = echo.addMine(QStringLiteral("m|s"), QStringLiteral("hi"), 0, 1, {});
        QList<ChatLocal::Map> heard;
        auto watching = rig.container.listen(chatLocalProvider, [&](const ChatLocal::Map &m) { heard << m; });
        const ChatLocal::Map before = rig.container.read(chatLocalProvider);

        if (action == u"deliver")
            echo.setDelivery(key, localId, ChatDelivery::sent);
        else
            echo.remove(key, localId);
        qt::drainEvents();
        QCOMPARE(heard.size(), 0);
        QCOMPARE(rig.container.read(chatLocalProvider), before);

        echo.setDelivery(QStringLiteral("m|s"), mine, ChatDelivery::sent);
        qt::drainEvents();
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard.last().value(QStringLiteral("m|s")).value(0).delivery,
                 std::optional<ChatDelivery>(ChatDelivery::sent));
    }

    // Reopening a conversation shows its cached state at once, and the engine's state without a
    // log yet does not replace it; a conversation never seen shows the engine's state.
    void chatLogOpensWithTheCachedState()
    {
        Rig rig;
        const ChatState old = withMessages({"question", "answer"});
        rig.container.read(chatSeenProvider)->resolve(chatKey(QStringLiteral("m"), QStringLiteral("s-1")), old);
        QList<state::AsyncValue<ChatState>> seen, unseen;
        auto a = rig.container.listen(
            chatLogProvider({QStringLiteral("m"), QStringLiteral("s-1")}), [&](const auto &v) { seen << v; },
            state::Fire::Immediately);
        auto b = rig.container.listen(
            chatLogProvider({QStringLiteral("m"), QStringLiteral("s-2")}), [&](const auto &v) { unseen << v; },
            state::Fire::Immediately);
        qt::drainEvents();
        QVERIFY(rig.container.read(terminalSessionProvider(QStringLiteral("m"))).isData());
        QVERIFY(!seen.isEmpty() && !unseen.isEmpty());
        for (const auto &v : seen)
            QCOMPARE(v.value(), std::optional<ChatState>(old));
        QVERIFY(unseen.last().isData());
        QVERIFY(!unseen.last().value()->messages);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestChatProviders)
#include "tst_chat_providers.moc"
