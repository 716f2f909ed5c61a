// The local echo store, the seen-conversation cache and the stored chat/terminal choice.

#include "common/test_main.h"
#include "core/agent/chat_state.h"

#include <QTest>

using namespace quenmar;

namespace {

ChatState withMessages(std::initializer_list<const char *> texts)
{
    ChatState state;
    state.supported = true;
    QList<ChatMsg> msgs;
    int64_t n = 0;
    for (const char *t : texts) {
        ChatMsg m;
        m.n = ++n;
        m.role = ChatRole::agent;
        m.text = QString::fromUtf8(t);
        msgs.append(m);
    }
    state.messages = msgs;
    return state;
}

Ask ask(AskKind kind, const char *text, int64_t at)
{
    Ask a;
    a.kind = kind;
    a.text = QString::fromUtf8(text);
    a.at = at;
    return a;
}

} // namespace

class TestChatState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void localIdsAreSharedByAllKeys()
    {
        ChatLocal local;
        int changes = 0;
        local.setOnChange([&] { ++changes; });
        QCOMPARE(local.addMine("m|a", "hi", 4, 1000, {"/tmp/up-1-abcdef.png"}), 1);
        QCOMPARE(local.addMine("m|b", "yo", 0, 2000, {}), 2);
        QCOMPARE(changes, 2);
        const ChatMsg mine = local.of("m|a").value(0);
        QCOMPARE(mine.n, 0);
        QCOMPARE(mine.role, ChatRole::user);
        QCOMPARE(mine.text, QStringLiteral("hi"));
        QCOMPARE(mine.delivery, std::optional<ChatDelivery>(ChatDelivery::sending));
        QCOMPARE(mine.afterN, 4);
        QCOMPARE(mine.at, 1000);
        QCOMPARE(mine.localId, 1);
        QCOMPARE(mine.attachments, QStringList{"/tmp/up-1-abcdef.png"});
        QVERIFY(local.of("m|none").isEmpty());
    }

    void deliveryAndRemoval()
    {
        ChatLocal local;
        const int64_t a = local.addMine("k", "one", 0, 1, {});
        const int64_t b = local.addMine("k", "two", 0, 2, {});
        const ChatLocal::Map before = local.value();
        local.setDelivery("k", b, ChatDelivery::failed);
        QCOMPARE(local.of("k").at(1).delivery, std::optional<ChatDelivery>(ChatDelivery::failed));
        QCOMPARE(local.of("k").at(0).delivery, std::optional<ChatDelivery>(ChatDelivery::sending));
        QCOMPARE(before.value("k").at(1).delivery, std::optional<ChatDelivery>(ChatDelivery::sending));
        int changes = 0;
        local.setOnChange([&] { ++changes; });
        const ChatLocal::Map shown = local.value();
        local.setDelivery("k", 99, ChatDelivery::sent); // unknown id: an unchanged copy, published
        QCOMPARE(changes, 1);
        QCOMPARE(local.of("k").size(), 2);
        QCOMPARE(local.value(), shown);
        local.setDelivery("other", a, ChatDelivery::sent); // unknown key: the same
        local.remove("other", a);
        QCOMPARE(changes, 3);
        QCOMPARE(local.value(), shown);
        local.remove("k", a);
        QCOMPARE(local.of("k").size(), 1);
        QCOMPARE(local.of("k").at(0).text, QStringLiteral("two"));
    }

    void noteAsk_data()
    {
        QTest::addColumn<QList<Ask>>("asks");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("an input question once")
            << QList<Ask>{ask(AskKind::input, " Which file? ", 5)} << QStringList{" Which file? "};
        QTest::newRow("the same question twice")
            << QList<Ask>{ask(AskKind::input, "Q", 5), ask(AskKind::input, "Q", 5)} << QStringList{"Q"};
        QTest::newRow("same text at another time")
            << QList<Ask>{ask(AskKind::input, "Q", 5), ask(AskKind::done, "Q", 6)} << QStringList{"Q", "Q"};
        QTest::newRow("permission question") << QList<Ask>{ask(AskKind::permission, "Run rm?", 5)} << QStringList{};
        QTest::newRow("blank text") << QList<Ask>{ask(AskKind::input, " \u00a0\t\n", 5)} << QStringList{};
    }

    void noteAsk()
    {
        QFETCH(QList<Ask>, asks);
        QFETCH(QStringList, texts);
        ChatLocal local;
        for (const Ask &a : asks)
            local.noteAsk("k", a);
        QStringList got;
        for (const ChatMsg &m : local.of("k")) {
            QCOMPARE(m.role, ChatRole::agent);
            QCOMPARE(m.delivery, std::optional<ChatDelivery>(ChatDelivery::sent));
            got.append(m.text);
        }
        QCOMPARE(got, texts);
    }

    void noteAskTakesALocalId()
    {
        ChatLocal local;
        local.addMine("k", "hi", 0, 1, {});
        local.noteAsk("k", ask(AskKind::input, "Q", 7));
        QCOMPARE(local.of("k").at(1).localId, 2);
        QCOMPARE(local.of("k").at(1).at, 7);
        QCOMPARE(local.addMine("k", "again", 0, 8, {}), 3);
    }

    void seenCache()
    {
        ChatSeen seen;
        const ChatState empty{true, std::nullopt};
        QCOMPARE(seen.resolve("k0", empty), empty);
        for (int i = 0; i < 13; ++i)
            QCOMPARE(seen.resolve(QStringLiteral("k%1").arg(i), withMessages({"x"})), withMessages({"x"}));
        QCOMPARE(seen.keys().size(), 12);
        // The thirteenth pushed the oldest out.
        QCOMPARE(seen.resolve("k0", empty), empty);
        QCOMPARE(seen.resolve("k1", empty), withMessages({"x"}));
        // A state without messages never replaces a cached one.
        QCOMPARE(seen.resolve("k5", withMessages({"a", "b"})), withMessages({"a", "b"}));
        QCOMPARE(seen.resolve("k5", empty), withMessages({"a", "b"}));
        // Storing again makes an entry the most recent: k1 survives the next newcomer.
        seen.resolve("k1", withMessages({"y"}));
        seen.resolve("k20", withMessages({"z"}));
        QVERIFY(seen.keys().contains("k1"));
        QVERIFY(!seen.keys().contains("k2"));
        QCOMPARE(seen.keys().last(), QStringLiteral("k20"));
    }

    void viewModeWords()
    {
        QCOMPARE(QByteArray(kSessionViewStoreKey), QByteArray("session:view"));
        QCOMPARE(sessionViewModeName(SessionViewMode::chat), QStringLiteral("chat"));
        QCOMPARE(sessionViewModeName(SessionViewMode::terminal), QStringLiteral("terminal"));
        QCOMPARE(parseSessionViewMode(QStringLiteral("chat")), std::optional<SessionViewMode>(SessionViewMode::chat));
        QCOMPARE(parseSessionViewMode(QStringLiteral("terminal")),
                 std::optional<SessionViewMode>(SessionViewMode::terminal));
        QCOMPARE(parseSessionViewMode(QStringLiteral("Chat")), std::nullopt);
        QCOMPARE(parseSessionViewMode(std::nullopt), std::nullopt);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestChatState)
#include "tst_chat_state.moc"
