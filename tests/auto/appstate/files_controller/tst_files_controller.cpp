// The file-exchange controller: rebinding to each new link (the folder the user was in, rows
// that carry over, downloads that fail), overlapping binds, disposal in the middle of a bind,
// operations while unbound, upload names, the error broadcast; and its providers following a
// machine's connection.

#include "common/test_main.h"
#include "core/appstate/files_controller.h"
#include "core/appstate/files_providers.h"

#include "support/fake_machine.h"

#include <QTest>

using namespace quenmar;
using namespace quenmar::appstate;
using files::FilesState;
using files::TransferState;
namespace qt = quenmar::testing;

namespace {

QByteArray typed(char type, const QJsonObject &body)
{
    return QByteArray(1, type) + QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QByteArray listing(const QString &path, const QStringList &names)
{
    QJsonArray files;
    for (const QString &name : names)
        files.append(QJsonObject{{"name", name}, {"size", 1}, {"mtime", 1}});
    return typed(1, {{"root", "/x"}, {"path", path}, {"files", files}});
}

// A link whose steps are logged ("open A", "A: files-list logs", "close A") and can be held.
class TestLink final : public files::FilesLink
{
public:
    TestLink(QString name, QStringList &log) : m_name(std::move(name)), m_log(log) {}

    bool holdOpen = false;
    bool holdClose = false;
    bool openFails = false;
    qt::Gate openGate;
    qt::Gate closeGate;
    QList<QJsonObject> requests;

    QCoro::Task<void> open() override
    {
        m_log << QStringLiteral("open ") + m_name;
        if (holdOpen)
            co_await openGate.wait();
        if (openFails)
            throw std::runtime_error("no channel");
    }
    std::function<void()> listen(std::function<void(const QByteArray &)> onFrame) override
    {
        m_onFrame = std::move(onFrame);
        return [this] { m_onFrame = {}; };
    }
    void command(wire::OrderedJson request) override
    {
        const QJsonObject r = QJsonDocument::fromJson(QByteArray::fromStdString(request.dump())).object();
        requests << r;
        m_log << m_name + QStringLiteral(": ") + r.value("t").toString() + u' ' + r.value("path").toString();
    }
    QCoro::Task<void> put(QString, QString folder, QString name, UploadSource, std::function<bool()>,
                          std::function<void(double)> progress) override
    {
        m_log << m_name + QStringLiteral(": put ") + files::joinPath(folder, name);
        progress(1.0);
        co_return;
    }
    QCoro::Task<void> close() override
    {
        m_log << QStringLiteral("close ") + m_name;
        if (holdClose)
            co_await closeGate.wait();
    }

    void deliver(const QByteArray &frame)
    {
        if (m_onFrame)
            m_onFrame(frame);
    }
    QString lastReq() const { return requests.isEmpty() ? QString() : requests.last().value("req").toString(); }

private:
    QString m_name;
    QStringList &m_log;
    std::function<void(const QByteArray &)> m_onFrame;
};

QStringList rows(const FilesState &state)
{
    QStringList out;
    for (const auto &t : state.transfers) {
        const QString what = t.state == TransferState::active ? QStringLiteral("active")
            : t.state == TransferState::done                  ? QStringLiteral("done")
                                             : QStringLiteral("failed: ") + t.message.value_or(QString());
        out << t.path + QStringLiteral(" ") + what;
    }
    return out;
}

QStringList entryNames(const FilesState &state)
{
    QStringList out;
    if (!state.entries)
        return {QStringLiteral("<awaited>")};
    for (const auto &e : *state.entries)
        out << e.name;
    return out;
}

QCoro::Task<bool> finished(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return true;
}

struct Fixture
{
    ManualClock clock;
    QStringList log;
    std::shared_ptr<FilesController> controller = std::make_shared<FilesController>(clock);
    std::shared_ptr<TestLink> a = std::make_shared<TestLink>(QStringLiteral("A"), log);
    std::shared_ptr<TestLink> b = std::make_shared<TestLink>(QStringLiteral("B"), log);
    std::shared_ptr<TestLink> c = std::make_shared<TestLink>(QStringLiteral("C"), log);

    ~Fixture()
    {
        controller->dispose();
        qt::drainEvents();
    }
    void bind(const std::shared_ptr<TestLink> &link)
    {
        [[maybe_unused]] auto running = controller->bind(link);
        qt::drainEvents();
    }
};

} // namespace

class TestFilesController final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A new link goes back to the folder the user was in; at the root it asks nothing and the
    // old entries stay until a listing of the root arrives.
    void rebindKeepsTheFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("expectedLog");
        QTest::addColumn<QStringList>("entriesAfterRebind");
        QTest::newRow("in a subfolder") << "logs/today"
                                        << QStringList{"open A", "A: files-list logs/today", "close A", "open B",
                                                       "B: files-list logs/today"}
                                        << QStringList{"<awaited>"};
        QTest::newRow("at the root") << "" << QStringList{"open A", "close A", "open B"} << QStringList{"old.txt"};
    }

    void rebindKeepsTheFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, expectedLog);
        QFETCH(QStringList, entriesAfterRebind);
        Fixture f;
        f.bind(f.a);
        if (!folder.isEmpty())
            f.controller->cd(folder);
        f.a->deliver(listing(folder, {QStringLiteral("old.txt")}));
        QCOMPARE(entryNames(f.controller->state()), QStringList{"old.txt"});
        f.bind(f.b);
        QCOMPARE(f.log, expectedLog);
        QCOMPARE(f.controller->state().path, folder);
        QCOMPARE(entryNames(f.controller->state()), entriesAfterRebind);
        f.b->deliver(listing(folder, {QStringLiteral("new.txt")}));
        QCOMPARE(entryNames(f.controller->state()), QStringList{"new.txt"});
        // The old client is deaf: its frames change nothing.
        f.a->deliver(listing(folder, {QStringLiteral("stale.txt")}));
        QCOMPARE(entryNames(f.controller->state()), QStringList{"new.txt"});
    }

    // A download in flight fails with "connection lost"; finished and failed rows stay across
    // clients until dismissed, while the new client's active rows stay too.
    void rowsAcrossClients()
    {
        Fixture f;
        f.bind(f.a);
        auto download = qt::track(f.controller->read(QStringLiteral("big.bin")));
        [[maybe_unused]] auto upload = f.controller->upload(QString(), QStringLiteral("up.txt"), "x");
        qt::drainEvents();
        QCOMPARE(rows(f.controller->state()), (QStringList{"big.bin active", "up.txt active"}));

        f.bind(f.b);
        qt::drainEvents();
        QVERIFY(download->done);
        QCOMPARE(download->error, QStringLiteral("FilesException: connection lost"));
        QCOMPARE(rows(f.controller->state()),
                 (QStringList{"big.bin failed: connection lost", "up.txt failed: connection lost"}));

        auto second = qt::track(f.controller->read(QStringLiteral("small.bin")));
        qt::drainEvents();
        QCOMPARE(
            rows(f.controller->state()),
            (QStringList{"big.bin failed: connection lost", "up.txt failed: connection lost", "small.bin active"}));
        f.controller->dismiss();
        QCOMPARE(rows(f.controller->state()), QStringList{"small.bin active"});
        f.bind(nullptr);
        QCOMPARE(rows(f.controller->state()), QStringList{"small.bin failed: connection lost"});
        f.controller->dismiss();
        QCOMPARE(rows(f.controller->state()), QStringList());
    }

    // However binds overlap, one client is bound at the end and every other one is closed.
    void overlappingBinds_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QStringList>("expectedLog");
        QTest::newRow("B comes while A opens")
            << "open" << QStringList{"open A", "close A", "open B", "B: files-get x.bin"};
        QTest::newRow("C comes while B waits for A to close")
            << "close" << QStringList{"open A", "close A", "open C", "C: files-get x.bin"};
    }

    void overlappingBinds()
    {
        QFETCH(QString, held);
        QFETCH(QStringList, expectedLog);
        Fixture f;
        std::shared_ptr<qt::Outcome<QByteArray>> download;
        if (held == u"open") {
            f.a->holdOpen = true;
            f.bind(f.a); // waits in A's open
            f.bind(f.b); // closes A, binds B
            download = qt::track(f.controller->read(QStringLiteral("x.bin")));
            qt::drainEvents();
            f.a->openGate.open();
            qt::drainEvents();
        } else {
            f.bind(f.a);
            f.a->holdClose = true;
            f.bind(f.b); // waits for A to close
            f.bind(f.c); // overtakes B's bind
            download = qt::track(f.controller->read(QStringLiteral("x.bin")));
            qt::drainEvents();
            f.a->closeGate.open(); // B's bind goes on: it carries A's rows, none
            qt::drainEvents();
        }
        QCOMPARE(f.log, expectedLog);
        // The bound client's own row stays whatever the overtaken bind does last.
        QCOMPARE(rows(f.controller->state()), QStringList{"x.bin active"});
        QVERIFY(f.controller->isBound());
        f.controller->cd(QStringLiteral("x"));
        const auto &bound = held == u"open" ? f.b : f.c;
        QCOMPARE(bound->requests.size(), 2); // the download and the listing
        f.log.clear();
        f.controller->dispose();
        qt::drainEvents();
        QCOMPARE(f.log, QStringList{QStringLiteral("close ") + (held == u"open" ? "B" : "C")});
    }

    void disposeWhileBindWaitsForOpen()
    {
        Fixture f;
        int heard = 0;
        auto subscription = f.controller->errors().listen([&](const QString &) { ++heard; });
        f.a->holdOpen = true;
        f.controller->cd(QStringLiteral("ignored")); // unbound: nothing
        f.bind(f.a);
        const FilesState before = f.controller->state();
        f.controller->dispose();
        qt::drainEvents();
        QVERIFY(f.controller->errors().isClosed());
        QCOMPARE(f.controller->errors().listenerCount(), 0);
        f.a->openGate.open();
        f.a->deliver(listing(QString(), {QStringLiteral("late.txt")}));
        qt::drainEvents();
        QCOMPARE(f.controller->state(), before);
        QCOMPARE(f.log, (QStringList{"open A", "close A"}));
        QCOMPARE(heard, 0);
    }

    void unbound()
    {
        Fixture f;
        f.controller->cd(QStringLiteral("a"));
        f.controller->mkdir(QStringLiteral("b"));
        f.controller->remove(QStringLiteral("c"));
        f.controller->rename(QStringLiteral("c"), QStringLiteral("d"));
        f.controller->refresh();
        auto upload = qt::track(finished(f.controller->upload(QString(), QStringLiteral("e"), "x")));
        auto read = qt::track(f.controller->read(QStringLiteral("f")));
        qt::drainEvents();
        QVERIFY(upload->done && upload->error.isEmpty());
        QCOMPARE(read->error, QStringLiteral("FilesException: not connected"));
        QCOMPARE(f.controller->state(), FilesState());
        QCOMPARE(f.log, QStringList());
    }

    void uploadNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sent");
        const QString stamped = QStringLiteral("file-%1.bin").arg(ManualClock::kDefaultStartMs);
        QTest::newRow("valid") << "notes.txt"
                               << "notes.txt";
        QTest::newRow("empty") << "" << stamped;
        QTest::newRow("leading dot") << ".env" << stamped;
        QTest::newRow("slash") << "../x" << stamped;
        QTest::newRow("tab") << "a\tb" << stamped;
    }

    void uploadNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, sent);
        Fixture f;
        f.bind(f.a);
        f.log.clear();
        [[maybe_unused]] auto upload = f.controller->upload(QStringLiteral("in"), name, "x");
        qt::drainEvents();
        QCOMPARE(f.log, QStringList{QStringLiteral("A: put in/") + sent});
    }

    // Failure texts reach the listeners that were there; the opening failure is the state's.
    void errorsAndOpenFailure()
    {
        Fixture f;
        QStringList early, late;
        auto first = f.controller->errors().listen([&](const QString &t) { early << t; });
        f.bind(f.a);
        f.controller->mkdir(QStringLiteral("new"));
        f.a->deliver(typed(4, {{"req", f.a->lastReq()}, {"message", "exists"}}));
        auto second = f.controller->errors().listen([&](const QString &t) { late << t; });
        f.controller->remove(QStringLiteral("old"));
        f.a->deliver(typed(4, {{"req", f.a->lastReq()}, {"message", "busy"}}));
        QCOMPARE(early, (QStringList{"Could not create new: exists", "Could not delete old: busy"}));
        QCOMPARE(late, QStringList{"Could not delete old: busy"});

        f.b->openFails = true;
        f.bind(f.b);
        QCOMPARE(f.controller->state().error, QStringLiteral("Could not open the file exchange on this machine."));
    }

    // The providers: each engine of the machine's connection binds a new client over its
    // "files" channel; a lost link closes the client and keeps the state.
    void followsTheConnection()
    {
        QStringList log;
        ManualClock clock;
        auto connector = std::make_shared<qt::FakeConnector>([&](const QString &line) {
            if (!line.startsWith(u"presence"))
                log << line;
        });
        connector->timings.keyed = std::chrono::milliseconds(20);
        auto lifecycle = std::make_shared<AppLifecycle>(nullptr, nullptr);
        state::Container container({clockProvider.overrideWithValue(&clock),
                                    jitterProvider.overrideWithValue([] { return 0.5; }),
                                    machineConnectorProvider.overrideWithValue(connector),
                                    secureStoreProvider.overrideWithValue(std::make_shared<InMemoryKeyValueStore>()),
                                    appLifecycleProvider.overrideWithValue(lifecycle)});
        QList<FilesState> states;
        auto watching = container.listen(
            filesProvider(QStringLiteral("m-1")), [&](const FilesState &s) { states << s; }, state::Fire::Immediately);
        qt::drainEvents();
        QTRY_VERIFY(!states.isEmpty() && states.last().error.has_value()); // no key for "files" here
        QCOMPARE(log, (QStringList{"ticket", "relay 1", "engine 1", "list 1", "hello 1"}));
        log.clear();
        connector->link(1).lose();
        qt::drainEvents();
        QCOMPARE(log, QStringList{"closed 1"});
        QVERIFY(!container.read(filesProvider(QStringLiteral("m-1")).notifier())->isBound());
        log.clear();
        clock.advance(std::chrono::milliseconds(500));
        qt::drainEvents();
        QCOMPARE(log, (QStringList{"ticket", "relay 2", "engine 2", "list 2", "hello 2"}));
        QVERIFY(container.read(filesProvider(QStringLiteral("m-1")).notifier())->isBound());
        watching.cancel();
        qt::endTurn();
        QVERIFY(!container.contains(filesProvider(QStringLiteral("m-1"))));
        // The released controller closes its client, whose open still waits for the "files"
        // key: the detach ends that wait, and its coroutines end on the next turn.
        qt::drainEvents();
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestFilesController)
#include "tst_files_controller.moc"
