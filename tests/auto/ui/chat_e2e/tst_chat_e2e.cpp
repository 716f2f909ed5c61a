// The ask field and the chat view's model over the application's state against the stand-in
// daemon and its agent simulator: answering a permission question from the field, and a chat
// message that goes from sending to sent, then one that fails while the session's messages are
// cut off and goes out when tapped again.

#include "common/test_main.h"
#include "core/agent/chat_model.h"
#include "core/appstate/app_providers.h"
#include "core/appstate/chat_providers.h"
#include "core/appstate/machine_connection.h"
#include "core/appstate/session_providers.h"
#include "core/crypto/device.h"
#include "core/storage/key_value_store.h"
#include "ui/chat/ask_models.h"
#include "ui/chat/chat_view_model.h"

#include "support/standin/standin_rig.h"

#include <QTest>

using namespace quenmar;
using namespace quenmar::appstate;
using namespace quenmar::ui;
using quenmar::testing::waitUntil;

class TestChatE2e final : public QObject
{
    Q_OBJECT

private:
    testing::StandinRig m_rig;
    std::shared_ptr<InMemoryKeyValueStore> m_store = std::make_shared<InMemoryKeyValueStore>();
    std::unique_ptr<state::Container> m_container;
    state::Subscription m_sessionsWatch;
    SessionMap m_sessions;
    std::function<void()> m_onMap; // called with every new session map

    QString machine() const { return m_rig.machineId(); }
    EnginePtr engine() const
    {
        const auto value = m_container->read(terminalSessionProvider(machine()));
        return value.isData() ? *value.value() : nullptr;
    }
    SessionViewPtr view(const QString &id) const { return m_sessions.value(id); }
    bool asks(const QString &id, AskKind kind) const
    {
        const auto v = view(id);
        return v && v->status() == SessionStatus::waiting && v->ask() && v->ask()->kind == kind;
    }
    bool startAgent(const QString &id, int stepMs = 5)
    {
        if (!engine())
            return false;
        QCoro::waitFor(engine()->start(id, QStringLiteral("claude --step-ms %1 --prompt tidy").arg(stepMs), QString()));
        return waitUntil([&] { return asks(id, AskKind::permission); });
    }

    // Allows the task's permission question and waits for the agent's closing words.
    bool finishTask(const QString &id)
    {
        // One Enter: the question can still show after the queue has drained, and a second Enter
        // would reach the agent's next prompt as an empty answer.
        bool answered = false;
        return waitUntil(
            [&] {
                if (!answered && asks(id, AskKind::permission)
                    && m_container->read(sessionInputQueueProvider)->pending(machine(), id) == 0) {
                    m_container->read(sessionInputQueueProvider)->push(machine(), id, {QByteArray(1, '\r')});
                    answered = true;
                }
                return asks(id, AskKind::done);
            },
            30000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const crypto::Device device = QCoro::waitFor(crypto::loadOrCreateDevice(*m_store));
        QVERIFY2(m_rig.startService(), qPrintable(m_rig.error() + m_rig.logs()));
        QVERIFY2(m_rig.addMachine(device, {QStringLiteral("--agent-as"), QStringLiteral("claude")}),
                 qPrintable(m_rig.error() + m_rig.logs()));
        m_container = std::make_unique<state::Container>(std::vector<state::Override>{
            apiBaseUrlProvider.overrideWithValue(m_rig.baseUrl()),
            secureStoreProvider.overrideWithValue(m_store),
            appLifecycleProvider.overrideWithValue(std::make_shared<AppLifecycle>(nullptr, nullptr)),
            jitterProvider.overrideWithValue([] { return 0.5; }),
        });
        m_container->read(apiClientProvider)->setToken(m_rig.token());
        m_sessionsWatch = m_container->listen(
            sessionsProvider(machine()),
            [this](const state::AsyncValue<SessionMap> &v) {
                if (v.isData()) {
                    m_sessions = *v.value();
                    if (m_onMap)
                        m_onMap();
                }
            },
            state::Fire::Immediately);
        QVERIFY2(waitUntil([&] { return engine() && engine()->viewsKnown(); }), qPrintable(m_rig.logs()));
    }

    void cleanupTestCase()
    {
        m_sessionsWatch.cancel();
        m_container.reset();
    }

    // The field shows the waiting agent; Allow lets it go on; its block leaves with the question.
    void allowFromTheAskField()
    {
        const QString id = QStringLiteral("s-field01");
        // Steps long enough for the running phase between the two questions to be seen.
        QVERIFY2(startAgent(id, 300), qPrintable(m_rig.logs()));

        auto store =
            std::make_shared<AskStore>(*m_container->read(clockProvider), m_container->read(sessionInputQueueProvider));
        AskFieldModel field(store, false);
        const QString key = AskStore::fieldKey(machine(), id);
        bool blockLeft = false;
        // As the hosts do: the waiting rows of every session map.
        const auto feed = [&] {
            QList<FleetRow> rows;
            for (const SessionViewPtr &v : m_sessions.views())
                if (v->status() == SessionStatus::waiting)
                    rows << FleetRow{machine(), machine(), v, std::nullopt};
            field.setRows(rows);
            blockLeft = blockLeft || !store->contains(key);
        };
        m_onMap = feed;
        feed();
        QCOMPARE(field.sentence(), QStringLiteral("1 agent\nneeds you."));
        AskBlockModel *block = store->block(key);
        QVERIFY(block->permission());
        QCOMPARE(block->heading(), QStringLiteral("Wants to run a command"));
        QVERIFY(block->press(QStringLiteral("ask-allow")));
        QVERIFY(!block->press(QStringLiteral("ask-allow")));
        QPointer<AskBlockModel> watched(block);
        QVERIFY(waitUntil([&] { return watched && watched->state() == AskBlockModel::Sent; }));

        // The agent goes on: the permission question clears, and with it the block; then the
        // agent finishes and waits with its closing words.
        QVERIFY(waitUntil([&] { return asks(id, AskKind::done); }, 30000));
        m_onMap = nullptr;
        QVERIFY(blockLeft);
        QCOMPARE(view(id)->ask()->text, QStringLiteral("Done with \"tidy\": the tests pass."));
        feed();
        QCOMPARE(store->block(key)->state(), int(AskBlockModel::Idle));
    }

    // A message at "What next?" goes from sending to sent and into the daemon's log; the echo
    // gives way to the logged message. Then, with the session's messages cut off, the next one
    // fails; once they flow again a tap sends it.
    void chatMessageAndRetry()
    {
        const QString id = QStringLiteral("s-chat01");
        QVERIFY2(startAgent(id), qPrintable(m_rig.logs()));
        QVERIFY2(finishTask(id), qPrintable(m_rig.logs()));

        std::unique_ptr<ChatViewModel> vm = makeChatViewModel(*m_container, machine(), id);
        QVERIFY(waitUntil([&] { return vm->timeline()->count() >= 2; }));
        QVERIFY(vm->quickAnswers() || !vm->permission());
        const QString text = QStringLiteral("add a changelog entry");
        vm->send(text);
        QVERIFY(vm->timeline()->rows().last().sending);
        QVERIFY(waitUntil([&] { return m_rig.agentMessages(id).contains(text); }));
        // The log now holds the message: one row of it, from the log.
        QVERIFY(waitUntil([&] {
            int mine = 0;
            bool local = false;
            for (const ChatRow &r : vm->timeline()->rows()) {
                mine += r.mine && r.text == text;
                local = local || r.key.startsWith(QLatin1Char('l'));
            }
            return mine == 1 && !local;
        }));

        // The session's messages no longer reach this client, and the link is cut: the new
        // engine never gets the session's key, so the next message fails.
        QVERIFY(finishTask(id));
        const EnginePtr before = engine();
        QVERIFY(m_rig.addFault(QStringLiteral("drop:dir=down,channel=") + id));
        QVERIFY(m_rig.cutLinks(0, QStringLiteral("clients")));
        QVERIFY(waitUntil([&] { return engine() && engine() != before && engine()->viewsKnown(); }, 30000));
        const QString second = QStringLiteral("and bump the version");
        vm->send(second);
        QVERIFY(waitUntil([&] { return !vm->timeline()->rows().isEmpty() && vm->timeline()->rows().last().failed; },
                          30000));
        QCOMPARE(vm->timeline()->rows().last().text, second);
        QVERIFY(!m_rig.agentMessages(id).contains(second));

        // Messages flow again; a tap on the failed message sends it.
        QVERIFY(m_rig.clearFaults());
        vm->retry(int(vm->timeline()->count()) - 1);
        QVERIFY(vm->timeline()->rows().last().sending);
        QVERIFY(waitUntil([&] { return m_rig.agentMessages(id).contains(second); }, 30000));
        const auto rows = [&] {
            QStringList out;
            for (const ChatRow &r : vm->timeline()->rows())
                out << r.key
                        + (r.failed        ? QStringLiteral("!")
                               : r.sending ? QStringLiteral("~")
                                           : QString())
                        + QLatin1Char(':') + r.text.left(20);
            return out.join(QStringLiteral(" | "));
        };
        // The retried message is on its way or delivered, once, and nothing shows as failed.
        // (The log the new engine rebuilt after its first answer was dropped starts at the
        // messages sent since, so the earlier local echo may show again: that is the engine's.)
        QVERIFY2(waitUntil([&] {
                     int copies = 0;
                     for (const ChatRow &r : vm->timeline()->rows()) {
                         if (r.failed)
                             return false;
                         copies += r.mine && r.text == second;
                     }
                     return copies == 1;
                 }),
                 qPrintable(rows()));
    }
};

QUENMAR_TEST_MAIN(TestChatE2e)
#include "tst_chat_e2e.moc"
