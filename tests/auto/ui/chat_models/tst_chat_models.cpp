// The chat view's model, the timeline model and the ask blocks, over a real input queue with a
// recording sender and a manual clock: what the view derives, what reaches the session and when,
// how failures and retries go, and that rows keep their identity.

#include "auto/ui/chat_models/chat_rig.h"
#include "common/test_main.h"
#include "core/agent/chat_model.h"
#include "core/agent/chat_state.h"
#include "core/agent/session_input_queue.h"
#include "core/async/clock.h"
#include "ui/chat/ask_models.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_timeline_model.h"
#include "ui/chat/chat_view_model.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <coroutine>
#include <stdexcept>

using namespace quenmar;
using namespace quenmar::ui;
using namespace std::chrono_literals;

using namespace quenmar::chat_rig;

namespace {

// A chat view model over the wire, with the echo store feeding it as the provider would.
struct ChatRig
{
    Wire wire;
    std::shared_ptr<ChatLocal> local = std::make_shared<ChatLocal>();
    std::unique_ptr<ChatViewModel> vm;

    ChatRig()
    {
        ChatViewDeps deps;
        deps.clock = &wire.clock;
        deps.queue = wire.queue;
        deps.local = local;
        vm = std::make_unique<ChatViewModel>(kM, kS, deps);
        local->setOnChange([this] { vm->setLocal(local->of(chatKey(kM, kS))); });
    }
    QList<ChatMsg> mine() const { return local->of(chatKey(kM, kS)); }
};

} // namespace

class TestChatModels final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---- the reply sheet's keys ---------------------------------------------------------

    void replyFieldKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("does"); // ReplyFieldKey
        QTest::newRow("Return sends") << int(Qt::Key_Return) << 0 << int(ReplyFieldKey::Send);
        QTest::newRow("keypad Enter sends")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << int(ReplyFieldKey::Send);
        QTest::newRow("Shift+Return breaks the line")
            << int(Qt::Key_Return) << int(Qt::ShiftModifier) << int(ReplyFieldKey::Newline);
        QTest::newRow("Ctrl+Return is the field's")
            << int(Qt::Key_Return) << int(Qt::ControlModifier) << int(ReplyFieldKey::Type);
        QTest::newRow("a letter types") << int(Qt::Key_A) << 0 << int(ReplyFieldKey::Type);
        QTest::newRow("Shift+letter types") << int(Qt::Key_A) << int(Qt::ShiftModifier) << int(ReplyFieldKey::Type);
    }
    void replyFieldKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, does);
        QCOMPARE(int(replyFieldKey(key, Qt::KeyboardModifiers(modifiers))), does);
    }

    // ---- the chat view ----------------------------------------------------------------

    void derived_data()
    {
        QTest::addColumn<int>("status"); // SessionStatus, -1: the session is not known
        QTest::addColumn<bool>("hooks");
        QTest::addColumn<int>("askKind"); // AskKind, -1: none
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("lastAgent"); // the log's one agent message, empty: no log
        QTest::addColumn<QString>("expect");    // the derived values, see below

        const int running = int(SessionStatus::running), waiting = int(SessionStatus::waiting);
        const int permission = int(AskKind::permission), done = int(AskKind::done);
        QTest::newRow("working, empty") << running << true << -1 << true << ""
                                        << "empty=working working";
        QTest::newRow("running unmonitored") << running << false << -1 << true << ""
                                             << "empty=write";
        QTest::newRow("no history") << running << true << -1 << false << ""
                                    << "history empty=working working";
        QTest::newRow("unknown session shows no history notice") << -1 << true << -1 << false << ""
                                                                 << "empty=write";
        QTest::newRow("permission") << waiting << true << permission << true << "Hi"
                                    << "permission hint=instead";
        QTest::newRow("permission without log") << waiting << true << permission << true << ""
                                                << "permission hint=instead";
        QTest::newRow("yes/no question waits") << waiting << true << done << true << "Shall I push?"
                                               << "quick";
        QTest::newRow("choice is not yes/no") << waiting << true << done << true << "Push or wait?"
                                              << "";
        QTest::newRow("question while running") << running << true << -1 << true << "Shall I push?"
                                                << "working";
        QTest::newRow("done") << int(SessionStatus::done) << true << -1 << true << "Bye"
                              << "end=ended";
        QTest::newRow("crashed") << int(SessionStatus::crashed) << true << -1 << true << "Bye"
                                 << "end=error";
    }
    void derived()
    {
        QFETCH(int, status);
        QFETCH(bool, hooks);
        QFETCH(int, askKind);
        QFETCH(bool, supported);
        QFETCH(QString, lastAgent);
        QFETCH(QString, expect);

        ChatRig rig;
        if (status >= 0) {
            std::optional<Ask> ask;
            if (askKind >= 0)
                ask = Ask{AskKind(askKind), lastAgent, std::nullopt, 0};
            rig.vm->setSession(session(SessionStatus(status), ask, hooks));
        }
        ChatState state{supported, std::nullopt};
        if (!lastAgent.isEmpty())
            state.messages =
                QList<ChatMsg>{logged(1, ChatRole::user, QStringLiteral("go")), logged(2, ChatRole::agent, lastAgent)};
        rig.vm->setChat(state);

        QStringList got;
        const ChatViewModel &vm = *rig.vm;
        if (vm.noHistory())
            got << QStringLiteral("history");
        if (vm.emptyNotice().startsWith(QStringLiteral("The agent is working")))
            got << QStringLiteral("empty=working");
        else if (vm.emptyNotice().startsWith(QStringLiteral("Write to the agent")))
            got << QStringLiteral("empty=write");
        if (vm.permission()) {
            got << QStringLiteral("permission");
            QVERIFY(vm.askBlock());
            QCOMPARE(vm.askBlock()->buttons(false).size(), 2); // Allow and Deny, no Reply
            QCOMPARE(vm.askBlock()->answerButtons().first(),
                     (AskChoice{QStringLiteral("Allow"), QStringLiteral("ask-allow"), true}));
        } else {
            QVERIFY(!vm.askBlock());
        }
        if (vm.hint() == QStringLiteral("Or say what to do instead\u2026"))
            got << QStringLiteral("hint=instead");
        else
            QCOMPARE(vm.hint(), QStringLiteral("Message"));
        if (vm.working())
            got << QStringLiteral("working");
        if (vm.quickAnswers())
            got << QStringLiteral("quick");
        if (vm.endNotice() == QStringLiteral("This session has ended."))
            got << QStringLiteral("end=ended");
        else if (vm.endNotice() == QStringLiteral("This session exited with an error."))
            got << QStringLiteral("end=error");
        else
            QVERIFY(vm.endNotice().isEmpty());
        QCOMPARE(got.join(QLatin1Char(' ')), expect);
        QVERIFY(!vm.stoppedShown());
    }

    // What a message puts on the wire, and when.
    void sending_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("attachments"); // landed uploads, pending as chips
        QTest::addColumn<int>("askKind");             // the pending question, -1: none
        QTest::addColumn<QStringList>("wire");

        const QString a = QStringLiteral("/tmp/q/up-1-aaaaaa.png");
        const QString b = QStringLiteral("/tmp/q/up-2-bbbbbb.pdf");
        QTest::newRow("two attachments and text")
            << "  look at these  " << QStringList{a, b} << -1
            << QStringList{"<PASTE>" + a + " </PASTE>@0", "<PASTE>" + b + " </PASTE>@120", "look at these@240",
                           "<CR>@360"};
        QTest::newRow("attachments without text")
            << "" << QStringList{a} << -1 << QStringList{"<PASTE>" + a + " </PASTE>@0", "<CR>@120"};
        QTest::newRow("answer to a permission question starts with escape")
            << "use the other file" << QStringList{} << int(AskKind::permission)
            << QStringList{"<ESC>@0", "use the other file@120", "<CR>@240"};
        QTest::newRow("control characters dropped")
            << "hi\x1b[31m\x07" << QStringList{} << -1 << QStringList{"hi[31m@0", "<CR>@120"};
        QTest::newRow("nothing to send") << "   " << QStringList{} << -1 << QStringList{};
    }
    void sending()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, attachments);
        QFETCH(int, askKind);
        QFETCH(QStringList, wire);

        ChatRig rig;
        std::optional<Ask> ask;
        if (askKind >= 0)
            ask = Ask{AskKind(askKind), QStringLiteral("rm -rf build"), std::nullopt, 0};
        rig.vm->setSession(session(ask ? SessionStatus::waiting : SessionStatus::running, ask));
        rig.vm->setChat(ChatState{true, QList<ChatMsg>{logged(4, ChatRole::agent, QStringLiteral("Hello"))}});
        if (!attachments.isEmpty())
            rig.vm->sendWith(text, attachments);
        else
            rig.vm->send(text);
        if (wire.isEmpty()) {
            QVERIFY(rig.mine().isEmpty());
            return;
        }
        const QList<ChatMsg> mine = rig.mine();
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine.first().text, text.trimmed());
        QCOMPARE(mine.first().afterN, int64_t(4));
        QCOMPARE(mine.first().attachments, attachments);
        QCOMPARE(mine.first().delivery, std::optional(ChatDelivery::sending));
        QCOMPARE(rig.vm->timeline()->rows().last().sending, true);
        rig.wire.clock.advance(1000ms);
        QCOMPARE(rig.wire.log, wire);
        QCOMPARE(rig.mine().first().delivery, std::optional(ChatDelivery::sent));
    }

    void failureMarksTheMessageAndRetrySends()
    {
        ChatRig rig;
        rig.vm->setSession(session(SessionStatus::running));
        rig.wire.failCalls = {2};
        const QString a = QStringLiteral("/tmp/q/up-1-aaaaaa.png");
        rig.vm->sendWith(QStringLiteral("see"), {a});
        rig.wire.clock.advance(1000ms);
        QCOMPARE(rig.wire.log, QStringList{"<PASTE>" + a + " </PASTE>@0"}); // chunks 2 and 3 never go
        QCOMPARE(rig.mine().size(), 1);
        QCOMPARE(rig.mine().first().delivery, std::optional(ChatDelivery::failed));
        const ChatRow row = rig.vm->timeline()->rows().last();
        QVERIFY(row.failed);
        QVERIFY(row.clock.isEmpty());
        QCOMPARE(row.attachments, QStringList{"Image"});

        rig.wire.log.clear();
        rig.vm->retry(0);
        const QList<ChatMsg> mine = rig.mine();
        QCOMPARE(mine.size(), 1); // the failed one left, a new one came
        QVERIFY(mine.first().localId != row.localId);
        QCOMPARE(mine.first().attachments, QStringList{a}); // its own attachments
        rig.wire.clock.advance(1000ms);
        QCOMPARE(rig.wire.log, (QStringList{"<PASTE>" + a + " </PASTE>@1000", "see@1120", "<CR>@1240"}));
        QCOMPARE(rig.mine().first().delivery, std::optional(ChatDelivery::sent));
        rig.vm->retry(0); // not failed: nothing
        QCOMPARE(rig.mine().size(), 1);
    }

    void stopWaitsItsTurnAndStatusClearsStopped()
    {
        ChatRig rig;
        rig.vm->setSession(session(SessionStatus::running));
        rig.vm->send(QStringLiteral("first"));
        rig.vm->send(QStringLiteral("second"));
        rig.vm->stop();
        QVERIFY(rig.vm->working());
        rig.wire.clock.advance(1000ms);
        QCOMPARE(rig.wire.log, (QStringList{"first@0", "<CR>@120", "second@120", "<CR>@240", "<ESC>@240"}));
        QVERIFY(!rig.vm->working());
        QVERIFY(rig.vm->stoppedShown());
        // A new view of the same status keeps it; a change of status clears it.
        rig.vm->setSession(session(SessionStatus::running));
        QVERIFY(rig.vm->stoppedShown());
        rig.vm->setSession(
            session(SessionStatus::waiting, Ask{AskKind::input, QStringLiteral("Name?"), std::nullopt, 5}));
        rig.vm->setSession(session(SessionStatus::running));
        QVERIFY(!rig.vm->stoppedShown());
        QVERIFY(rig.vm->working());
    }

    void failedStopToasts()
    {
        ChatRig rig;
        rig.vm->setSession(session(SessionStatus::running));
        rig.wire.failCalls = {1};
        QSignalSpy toasts(rig.vm.get(), &ChatViewModel::toast);
        rig.vm->stop();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().first().toString(), QStringLiteral("Could not reach the machine."));
        QVERIFY(rig.vm->working());
    }

    void questionsAreNotedOnce()
    {
        ChatRig rig;
        const Ask ask{AskKind::input, QStringLiteral("Which branch?"), std::nullopt, 77};
        rig.vm->setSession(session(SessionStatus::waiting, ask));
        rig.vm->setSession(session(SessionStatus::waiting, ask));
        QCOMPARE(rig.mine().size(), 1);
        QCOMPARE(rig.vm->timeline()->rows().first().text, QStringLiteral("Which branch?"));
        QVERIFY(!rig.vm->timeline()->rows().first().mine);
    }

    void attaching_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("picked"); // "-": nothing, "bad": undecodable, "refused": the upload fails
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QStringList>("chips");
        const int clipboard = int(media::AttachSource::clipboard), camera = int(media::AttachSource::camera);
        const int file = int(media::AttachSource::file);
        QTest::newRow("image lands") << camera << "png"
                                     << "" << QStringList{"Image"};
        QTest::newRow("empty clipboard") << clipboard << "-"
                                         << "No image in the clipboard" << QStringList{};
        QTest::newRow("no camera picture") << camera << "-"
                                           << "No image selected" << QStringList{};
        QTest::newRow("undecodable") << camera << "bad"
                                     << "Could not read that image" << QStringList{};
        QTest::newRow("upload refused") << camera << "refused"
                                        << "Could not send that to the machine." << QStringList{};
        QTest::newRow("no file") << file << "-"
                                 << "No file selected" << QStringList{};
        QTest::newRow("file lands") << file << "notes.pdf"
                                    << "" << QStringList{".pdf file"};
    }
    void attaching()
    {
        QFETCH(int, source);
        QFETCH(QString, picked);
        QFETCH(QString, toast);
        QFETCH(QStringList, chips);

        Wire wire;
        auto local = std::make_shared<ChatLocal>();
        auto sources = std::make_shared<testing::FakeImageSources>();
        if (picked.endsWith(QLatin1String(".pdf")))
            sources->files = {media::UploadItem{picked,
                                                [] {
                                                    return QCoro::Task<QByteArray>([]() -> QCoro::Task<QByteArray> {
                                                        co_return QByteArray("%PDF");
                                                    }());
                                                },
                                                4}};
        else if (picked != QLatin1String("-"))
            sources->image = picked.toUtf8();
        ChatViewDeps deps;
        deps.clock = &wire.clock;
        deps.queue = wire.queue;
        deps.local = local;
        deps.sources = sources;
        deps.prepareImage = [](QByteArray bytes) -> QCoro::Task<std::optional<QByteArray>> {
            if (bytes == "bad")
                co_return std::nullopt;
            co_return QByteArray("jpeg");
        };
        deps.upload = [picked](QString, QString, QByteArray, appstate::UploadOptions options) -> QCoro::Task<QString> {
            if (picked == QLatin1String("refused"))
                throw std::runtime_error("gone");
            if (options.onProgress)
                options.onProgress(0.5);
            co_return QStringLiteral("/tmp/q/up-1-aaaaaa.") + options.ext + QLatin1Char(' ');
        };
        ChatViewModel vm(kM, kS, deps);
        QSignalSpy toasts(&vm, &ChatViewModel::toast);
        vm.attach(source);
        QTRY_VERIFY(!vm.uploading());
        QCOMPARE(toasts.isEmpty() ? QString() : toasts.first().first().toString(), toast);
        QCOMPARE(vm.chips(), chips);
        QVERIFY(vm.allowEmpty() == !chips.isEmpty());
        if (chips.isEmpty())
            return;
        // The pending chips go out with the next message and are then gone.
        vm.send(QString());
        wire.clock.advance(1000ms);
        QCOMPARE(wire.log.size(), 2);
        QVERIFY(wire.log.first().startsWith(QStringLiteral("<PASTE>/tmp/q/up-1-aaaaaa.")));
        QVERIFY(vm.chips().isEmpty());
    }

    // ---- the timeline model -----------------------------------------------------------

    void incrementKeepsRows()
    {
        ChatRig rig;
        rig.vm->setSession(session(SessionStatus::running));
        QList<ChatMsg> log{
            logged(1, ChatRole::user, QStringLiteral("go")),
            logged(2, ChatRole::agent, QStringLiteral("ok"), 12, {QStringLiteral("ls"), QStringLiteral("make")})};
        rig.vm->setChat(ChatState{true, log});
        ChatTimelineModel *model = rig.vm->timeline();
        rig.vm->send(QStringLiteral("and now?"));
        QCOMPARE(model->rows().last().key, QStringLiteral("l1"));
        model->toggleSteps(1);
        QVERIFY(model->isOpen(QStringLiteral("n2")));
        const QPersistentModelIndex agentRow = model->index(1);

        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(model, &QAbstractItemModel::rowsRemoved);
        // The daemon's log now holds the message: the local echo gives way to "n3", plus a reply.
        rig.wire.clock.advance(1000ms);
        log << logged(3, ChatRole::user, QStringLiteral("and now?"))
            << logged(4, ChatRole::agent, QStringLiteral("done"));
        rig.vm->setChat(ChatState{true, log});
        QStringList keys;
        for (const ChatRow &r : model->rows())
            keys << r.key;
        QCOMPARE(keys, (QStringList{"n1", "n2", "n3", "n4"}));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(removals.size(), 1);
        QCOMPARE(inserts.size(), 1);
        QVERIFY(agentRow.isValid());
        QCOMPARE(agentRow.row(), 1);
        QVERIFY(model->data(agentRow, ChatTimelineModel::OpenRole).toBool());
        QCOMPARE(model->rows().at(1).steps, QStringLiteral("12 steps"));
        QCOMPARE(model->rows().at(1).earlier, QStringLiteral("\u2026 10 earlier"));
    }

    // Rows of unchanged messages are kept within a day, and made again on the next one.
    void clockFollowsTheDay()
    {
        ChatTimelineModel model;
        ChatMsg m = logged(1, ChatRole::agent, QStringLiteral("hi"));
        const QDateTime sent = QDateTime(QDate(2026, 3, 4), QTime(10, 30));
        m.at = sent.toMSecsSinceEpoch();
        model.setMessages({m}, sent.addSecs(3600));
        QCOMPARE(model.rows().first().clock, QStringLiteral("10:30"));
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.setMessages({m}, sent.addSecs(7200));
        QCOMPARE(changes.size(), 0);
        model.setMessages({m}, sent.addDays(1));
        QCOMPARE(model.rows().first().clock, QStringLiteral("4 Mar 10:30"));
        QCOMPARE(changes.size(), 1);
    }

    void diffTable_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("append") << QStringList{"1", "2"} << QStringList{"1", "2", "3"};
        QTest::newRow("insert in the middle") << QStringList{"1", "3"} << QStringList{"1", "2", "3"};
        QTest::newRow("remove a run") << QStringList{"1", "2", "3", "4"} << QStringList{"1", "4"};
        QTest::newRow("move up") << QStringList{"1", "2", "3"} << QStringList{"3", "1", "2"};
        QTest::newRow("everything new") << QStringList{"1", "2"} << QStringList{"5", "6", "7"};
        QTest::newRow("text changes") << QStringList{"1", "2=x"} << QStringList{"1", "2=y"};
        QTest::newRow("empty") << QStringList{"1"} << QStringList{};
    }
    // Whatever the change, the rows end as asked, by row signals only, and a listener that
    // follows the signals sees the same rows.
    void diffTable()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        const auto rows = [](const QStringList &spec) {
            QList<ChatRow> out;
            for (const QString &s : spec) {
                ChatRow r;
                r.key = QLatin1Char('n') + s.section(QLatin1Char('='), 0, 0);
                r.text = s.section(QLatin1Char('='), 1);
                out << r;
            }
            return out;
        };
        ChatTimelineModel model;
        model.apply(rows(before));
        QStringList mirror; // follows the row signals
        for (const ChatRow &r : model.rows())
            mirror << r.key + QLatin1Char('=') + r.text;
        connect(&model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first, int last) {
            for (int i = first; i <= last; ++i)
                mirror.insert(i, model.rows().at(i).key + QLatin1Char('=') + model.rows().at(i).text);
        });
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [&](const QModelIndex &, int first, int last) { mirror.remove(first, last - first + 1); });
        connect(&model, &QAbstractItemModel::rowsMoved, this,
                [&](const QModelIndex &, int from, int, const QModelIndex &, int to) {
                    mirror.move(from, to > from ? to - 1 : to);
                });
        connect(&model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &tl, const QModelIndex &) {
            mirror[tl.row()] = model.rows().at(tl.row()).key + QLatin1Char('=') + model.rows().at(tl.row()).text;
        });
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.apply(rows(after));
        QStringList want;
        for (const ChatRow &r : rows(after))
            want << r.key + QLatin1Char('=') + r.text;
        QCOMPARE(mirror, want);
        QCOMPARE(model.rowCount(), after.size());
        QCOMPARE(resets.size(), 0);
    }

    void rowOfMessages_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("row"); // key|text|attachments|flags|steps|earlier
        QTest::newRow("logged user message with an upload path") << "log-user"
                                                                 << "n7|please look|Image|-|-|-";
        QTest::newRow("local message keeps its text") << "local"
                                                      << "l3|see /tmp/x|.pdf file|sending|-|-";
        QTest::newRow("blank agent message") << "blank"
                                             << "n8||-|blank|-|-";
        QTest::newRow("steps") << "steps"
                               << "n9|did it|-|-|1 step|-";
    }
    void rowOfMessages()
    {
        QFETCH(QString, what);
        QFETCH(QString, row);
        ChatMsg m;
        if (what == QLatin1String("log-user")) {
            m = logged(7, ChatRole::user, QStringLiteral("/home/u/.q/up-17-abcdef.png please look"));
        } else if (what == QLatin1String("local")) {
            m.role = ChatRole::user;
            m.text = QStringLiteral("see /tmp/x");
            m.localId = 3;
            m.delivery = ChatDelivery::sending;
            m.attachments = {QStringLiteral("/tmp/q/up-1-aaaaaa.pdf")};
        } else if (what == QLatin1String("blank")) {
            m = logged(8, ChatRole::agent, QStringLiteral("  "));
        } else {
            m = logged(9, ChatRole::agent, QStringLiteral("did it"), 1, {QStringLiteral("ls")});
        }
        const ChatRow r = chatRow(m, QDateTime::currentDateTime());
        const auto orDash = [](const QString &s) { return s.isEmpty() ? QStringLiteral("-") : s; };
        QString flags = r.sending ? QStringLiteral("sending") : r.blank ? QStringLiteral("blank") : QString();
        QCOMPARE(QStringList({r.key, r.text.trimmed(), orDash(r.attachments.join(QLatin1Char(','))), orDash(flags),
                              orDash(r.steps), orDash(r.earlier)})
                     .join(QLatin1Char('|')),
                 row);
    }

    // ---- the ask block ----------------------------------------------------------------

    void doubleAllowSendsOneCr()
    {
        Wire wire;
        AskStore store(wire.clock, wire.queue);
        AskBlockModel *block = store.block(AskStore::fieldKey(kM, kS));
        block->setAsk(kM, kS, QStringLiteral("build"),
                      Ask{AskKind::permission, QStringLiteral("make"), std::nullopt, 0});
        QVERIFY(block->press(QStringLiteral("ask-allow")));
        QVERIFY(!block->press(QStringLiteral("ask-allow")));
        QVERIFY(!block->press(QStringLiteral("ask-deny")));
        wire.clock.advance(1000ms);
        QCOMPARE(wire.log, QStringList{"<CR>@0"});
        QCOMPARE(block->state(), int(AskBlockModel::Sent));
        QCOMPARE(block->answeredLine(), QStringLiteral("Allowed."));
        QVERIFY(!block->press(QStringLiteral("ask-allow"))); // sent: refused too
        QCOMPARE(wire.log.size(), 1);
    }

    void permissionReplyTiming()
    {
        Wire wire;
        AskStore store(wire.clock, wire.queue);
        AskBlockModel *block = store.block(QStringLiteral("pane-ask-1"));
        block->setAsk(kM, kS, QStringLiteral("build"),
                      Ask{AskKind::permission, QStringLiteral("make"), std::nullopt, 0});
        QVERIFY(!block->reply(QStringLiteral("  \n ")));
        QVERIFY(block->reply(QStringLiteral("a\nb")));
        QCOMPARE(block->answeredLine(), QStringLiteral("Sending\u2026"));
        wire.clock.advance(1000ms);
        QCOMPARE(wire.log, (QStringList{"<ESC>@0", "a b@120", "<CR>@240"}));
        QCOMPARE(block->answeredLine(), QStringLiteral("Sent."));
    }

    void sentStateFollowsTheQuestion_data()
    {
        QTest::addColumn<QString>("next"); // what the host gives after the answer went out
        QTest::addColumn<int>("state");
        QTest::newRow("same question again") << "same" << int(AskBlockModel::Sent);
        QTest::newRow("equal copy of the question") << "copy" << int(AskBlockModel::Sent);
        QTest::newRow("new title only") << "title" << int(AskBlockModel::Sent);
        QTest::newRow("another question") << "text" << int(AskBlockModel::Idle);
        QTest::newRow("same question, later") << "at" << int(AskBlockModel::Idle);
        QTest::newRow("another session") << "session" << int(AskBlockModel::Idle);
    }
    void sentStateFollowsTheQuestion()
    {
        QFETCH(QString, next);
        QFETCH(int, state);
        Wire wire;
        AskStore store(wire.clock, wire.queue);
        AskBlockModel *block = store.block(AskStore::fieldKey(kM, kS));
        const Ask ask{AskKind::done, QStringLiteral("Shall I push?"), std::nullopt, 10};
        block->setAsk(kM, kS, QStringLiteral("t"), ask);
        QVERIFY(block->press(QStringLiteral("ask-yes")));
        wire.clock.advance(1000ms);
        QCOMPARE(block->state(), int(AskBlockModel::Sent));
        Ask other = ask;
        QString sessionId = kS;
        QString title = QStringLiteral("t");
        if (next == QLatin1String("text"))
            other.text = QStringLiteral("Shall I merge?");
        else if (next == QLatin1String("at"))
            other.at = 11;
        else if (next == QLatin1String("session"))
            sessionId = QStringLiteral("s2");
        else if (next == QLatin1String("title"))
            title = QStringLiteral("renamed");
        block->setAsk(kM, sessionId, title, other);
        QCOMPARE(block->state(), state);
        QCOMPARE(block->wipe(), state == int(AskBlockModel::Sent) ? 1.0 : 0.0);
        QCOMPARE(wire.log, (QStringList{"yes@0", "<CR>@120"}));
    }

    void failureRestoresTheAskingFace()
    {
        Wire wire;
        wire.failCalls = {1};
        AskStore store(wire.clock, wire.queue);
        AskBlockModel *block = store.block(AskStore::fieldKey(kM, kS));
        block->setAsk(kM, kS, QStringLiteral("t"), Ask{AskKind::permission, QString(), std::nullopt, 0});
        QVERIFY(block->press(QStringLiteral("ask-deny")));
        wire.clock.advance(50ms);
        QCOMPARE(block->state(), int(AskBlockModel::Failed));
        QCOMPARE(block->wipe(), 0.0);
        QCOMPARE(block->failedLine(),
                 QStringLiteral("Could not reach the machine \u2014 try again, or open the session."));
        QVERIFY(block->press(QStringLiteral("ask-allow"))); // a second press tries again
        wire.clock.advance(1000ms);
        QCOMPARE(block->state(), int(AskBlockModel::Sent));
        QCOMPARE(wire.log, QStringList{"<CR>@50"});
    }

    void wipeRunsOnTheClock()
    {
        Wire wire;
        AskStore store(wire.clock, wire.queue);
        AskBlockModel *block = store.block(QStringLiteral("ask-m-s"));
        block->setAsk(kM, kS, QStringLiteral("t"), Ask{AskKind::permission, QString(), std::nullopt, 0});
        block->setTapPoint(10, 10);
        block->press(QStringLiteral("ask-allow"));
        QCOMPARE(block->wipe(), 0.0);
        wire.clock.advance(208ms);
        QVERIFY(block->wipe() > 0.8 && block->wipe() < 0.9); // ease-out: most of the way at half time
        wire.clock.advance(300ms);
        QCOMPARE(block->wipe(), 1.0);
        QCOMPARE(wire.clock.activeTimers(), 0);
        QCOMPARE(block->radius(100, 50), std::hypot(90.0, 40.0) + 0.5);

        store.setReducedMotion(true);
        AskBlockModel *other = store.block(QStringLiteral("ask-m-t"));
        other->setAsk(kM, QStringLiteral("t"), QStringLiteral("t"),
                      Ask{AskKind::permission, QString(), std::nullopt, 0});
        other->press(QStringLiteral("ask-allow"));
        QCOMPARE(other->wipe(), 1.0);
    }

    // A question's age comes from its own time: a block made minutes later (another place, a
    // new sign-in) shows the same age as one shown since the question came, and that one moves
    // on with the clock without being given the question again.
    void agesFollowTheQuestionsTime()
    {
        Wire wire;
        const Ask ask{AskKind::input, QStringLiteral("What next?"), std::nullopt, wire.clock.nowMs()};
        AskStore agents(wire.clock, wire.queue);
        AskBlockModel *first = agents.block(AskStore::fieldKey(kM, kS));
        QSignalSpy aged(first, &AskBlockModel::ageChanged);
        first->setAsk(kM, kS, QStringLiteral("t"), ask);
        QCOMPARE(first->age(), QStringLiteral("just now"));
        wire.clock.advance(std::chrono::minutes(4));
        QCOMPARE(first->age(), QStringLiteral("4m"));
        QCOMPARE(aged.size(), 5); // just now, 1m, 2m, 3m, 4m

        AskStore machineView(wire.clock, wire.queue);
        AskBlockModel *second = machineView.block(AskStore::fieldKey(kM, kS));
        second->setAsk(kM, kS, QStringLiteral("t"), ask);
        QCOMPARE(second->age(), first->age());
        wire.clock.advance(std::chrono::minutes(60));
        QCOMPARE(first->age(), QStringLiteral("1h"));
        QCOMPARE(second->age(), QStringLiteral("1h"));

        // No question with a time left: no clock runs for the ages.
        agents.retain(QStringLiteral("ask-"), {});
        machineView.retain(QStringLiteral("ask-"), {});
        QCOMPARE(wire.clock.activeTimers(), 0);
    }

    void askField()
    {
        Wire wire;
        auto store = std::make_shared<AskStore>(wire.clock, wire.queue);
        AskFieldModel field(store, true);
        const auto row = [](const QString &s, std::optional<Ask> ask) {
            return FleetRow{kM, QStringLiteral("Laptop"),
                            std::make_shared<const SessionView>(s, QStringLiteral("claude"), QStringLiteral("job ") + s,
                                                                1, SessionStatus::waiting, QStringLiteral("claude"),
                                                                ask),
                            std::nullopt};
        };
        const Ask ask{AskKind::permission, QStringLiteral("make"), std::nullopt, 0};
        field.setRows({row(QStringLiteral("a"), ask)});
        QCOMPARE(field.sentence(), QStringLiteral("1 agent\nneeds you."));
        field.setRows(
            {row(QStringLiteral("a"), ask), row(QStringLiteral("b"), std::nullopt), row(QStringLiteral("c"), ask)});
        QCOMPARE(field.sentence(), QStringLiteral("3 agents\nneed you."));
        const QVariantList rows = field.rows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).toMap().value(QStringLiteral("key")).toString(), QStringLiteral("ask-m-a"));
        QCOMPARE(rows.at(0).toMap().value(QStringLiteral("machineLabel")).toString(), QStringLiteral("Laptop"));
        QVERIFY(!rows.at(1).toMap().value(QStringLiteral("block")).value<QObject *>());
        // An answered block keeps its state while its row stays, and goes with it.
        store->block(QStringLiteral("ask-m-a"))->press(QStringLiteral("ask-allow"));
        wire.clock.advance(10ms);
        field.setRows({row(QStringLiteral("c"), ask), row(QStringLiteral("a"), ask)});
        QCOMPARE(store->block(QStringLiteral("ask-m-a"))->state(), int(AskBlockModel::Sent));
        field.setRows({row(QStringLiteral("c"), ask)});
        QVERIFY(!store->contains(QStringLiteral("ask-m-a")));
    }

    // ---- the compose bar and the launch bar --------------------------------------------

    void composeBar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allowEmpty");
        QTest::addColumn<bool>("sends");
        QTest::newRow("text as typed") << "  hi  " << false << true;
        QTest::newRow("blank") << "  \n" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("empty allowed") << "" << true << true;
    }
    void composeBar()
    {
        QFETCH(QString, text);
        QFETCH(bool, allowEmpty);
        QFETCH(bool, sends);
        ComposeBarModel bar;
        QSignalSpy sent(&bar, &ComposeBarModel::sent);
        bar.setAllowEmpty(allowEmpty);
        bar.setText(text);
        QCOMPARE(bar.canSend(), sends);
        QCOMPARE(bar.submit(), sends);
        QCOMPARE(sent.size(), sends ? 1 : 0);
        if (sends) {
            QCOMPARE(sent.first().first().toString(), text); // untrimmed
            QVERIFY(bar.text().isEmpty());
        } else {
            QCOMPARE(bar.text(), text);
        }
    }

    void composeKeys()
    {
        QCOMPARE(ComposeBarModel::keyAction(Qt::Key_Return, Qt::NoModifier), int(ComposeBarModel::Submit));
        QCOMPARE(ComposeBarModel::keyAction(Qt::Key_Enter, Qt::KeypadModifier), int(ComposeBarModel::Submit));
        QCOMPARE(ComposeBarModel::keyAction(Qt::Key_Return, Qt::ShiftModifier), int(ComposeBarModel::NewLine));
        QCOMPARE(ComposeBarModel::keyAction(Qt::Key_A, Qt::NoModifier), int(ComposeBarModel::Ignore));
    }

    void launchShares()
    {
        const QList<AgentLaunch> launches{
            {QStringLiteral("claude"), QStringLiteral("claude"), QStringLiteral("claude")},
            {QStringLiteral("claude-skip"), QStringLiteral("claude \u00b7 skip permissions"),
             QStringLiteral("claude --dangerously-skip-permissions")},
            {QStringLiteral("codex"), QStringLiteral("codex"), QStringLiteral("codex")}};
        QCOMPARE(ui::launchShares(launches), (QList<int>{48, 143, 43}));
        LaunchBarModel bar;
        QSignalSpy launched(&bar, &LaunchBarModel::launched);
        QSignalSpy capsChanged(&bar, &LaunchBarModel::capsChanged);
        bar.setLaunches(launches);
        QCOMPARE(capsChanged.size(), 1);
        QCOMPARE(bar.caps().size(), 3);
        const auto cap = bar.caps().at(1).value<ui::LaunchCap>();
        QCOMPARE(cap.label, launches.at(1).label);
        QCOMPARE(cap.command, launches.at(1).command);
        QCOMPARE(cap.share, 143);
        QCOMPARE(bar.totalShare(), 48 + 143 + 43);
        bar.launch(1);
        bar.launch(7);
        QCOMPARE(launched.size(), 1);
        QCOMPARE(launched.first().first().toString(), QStringLiteral("claude --dangerously-skip-permissions"));
        bar.setLaunches({});
        QVERIFY(bar.caps().isEmpty());
        QCOMPARE(bar.totalShare(), 0);
    }
};

QUENMAR_TEST_MAIN(TestChatModels)
#include "tst_chat_models.moc"
