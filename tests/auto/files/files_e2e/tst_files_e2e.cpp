// The file-exchange client against the stand-in daemon's "files" channel, through the session
// engine and the stand-in relay on loopback.

#include "common/test_main.h"
#include "core/files/files_client.h"
#include "core/files/session_files_link.h"
#include "core/session/terminal_session.h"

#include "core/crypto/primitives.h"
#include "core/storage/key_value_store.h"
#include "support/standin/standin_rig.h"

#include "support/await_task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenmar;
using namespace quenmar::files;
using quenmar::testing::awaitTask;
using quenmar::testing::waitUntil;

namespace {

constexpr int64_t kChunk = FilesClient::kChunkSize;

QByteArray noise(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

// One connection: a session engine, its files link and a client, with what the client showed.
struct Conn
{
    Conn(testing::StandinRig &rig, const crypto::Device &device, KeyValueStore &pins)
    {
        auto relay = rig.connectRelay();
        if (!relay)
            return;
        session = std::make_unique<TerminalSession>(std::move(relay), rig.machineId(), device, crypto::TofuStore(pins));
        client = std::make_unique<FilesClient>(
            std::make_shared<SessionFilesLink>(session.get()), [this](const FilesState &s) { state = s; },
            [this](const QString &e) { errors.append(e); });
        awaitTask(client->open());
    }
    ~Conn()
    {
        if (client)
            awaitTask(client->close());
        if (session)
            session->dispose();
    }
    bool lists(const QString &name) const
    {
        if (!state.entries)
            return false;
        return std::any_of(state.entries->begin(), state.entries->end(),
                           [&](const FileEntry &e) { return e.name == name; });
    }
    bool waitListing(const QString &path, const QString &name, bool present = true) const
    {
        return waitUntil([&] { return state.path == path && lists(name) == present; });
    }
    std::optional<Transfer> transfer(int i) const
    {
        return i < state.transfers.size() ? std::optional<Transfer>(state.transfers[i]) : std::nullopt;
    }

    std::unique_ptr<TerminalSession> session;
    std::unique_ptr<FilesClient> client;
    FilesState state;
    QStringList errors;
};

QString readFailure(QCoro::Task<QByteArray> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const FilesException &e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

class TestFilesE2e final : public QObject
{
    Q_OBJECT

private:
    testing::StandinRig m_rig;
    crypto::Device m_device = crypto::Device::fromSeed(crypto::randomBytes(32));
    InMemoryKeyValueStore m_store;
    QByteArray m_big = noise(kChunk * 5 + 1234, 7);

    QString exchange() const { return m_rig.daemonData() + QStringLiteral("/files"); }
    void writeExchangeFile(const QString &rel, const QByteArray &bytes)
    {
        const QString path = exchange() + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_rig.startService(), qPrintable(m_rig.error() + m_rig.logs()));
        QVERIFY2(m_rig.addMachine(m_device), qPrintable(m_rig.error() + m_rig.logs()));
        writeExchangeFile(QStringLiteral("docs/readme.txt"), "read me\n");
        writeExchangeFile(QStringLiteral("big.bin"), m_big);
    }

    void listRootAndFolder()
    {
        Conn c(m_rig, m_device, m_store);
        QVERIFY(c.client);
        QVERIFY2(!c.state.error, qPrintable(c.state.error.value_or(QString())));
        // The root's listing arrives without being asked for; the refresh asks again.
        c.client->refresh();
        QVERIFY2(c.waitListing(QString(), QStringLiteral("big.bin")), qPrintable(m_rig.logs()));
        QVERIFY(c.state.root);
        QCOMPARE(QFileInfo(*c.state.root).canonicalFilePath(), QFileInfo(exchange()).canonicalFilePath());
        QCOMPARE(c.state.entries->first().name, QStringLiteral("docs")); // folders first
        QVERIFY(c.state.entries->first().dir);
        c.client->cd(QStringLiteral("docs"));
        QVERIFY(c.waitListing(QStringLiteral("docs"), QStringLiteral("readme.txt")));
        QCOMPARE(c.state.entries->first().size, 8);

        // A folder that does not exist: a toast and back to the root.
        c.client->cd(QStringLiteral("nowhere"));
        QVERIFY(waitUntil([&] { return !c.errors.isEmpty(); }));
        QCOMPARE(c.errors, QStringList{QStringLiteral("no such folder")});
        QVERIFY(c.waitListing(QString(), QStringLiteral("docs")));
    }

    void downloadSeveralChunks()
    {
        Conn c(m_rig, m_device, m_store);
        const QByteArray bytes = awaitTask(c.client->read(QStringLiteral("big.bin"), true));
        QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256),
                 QCryptographicHash::hash(m_big, QCryptographicHash::Sha256));
        const auto row = c.transfer(0);
        QVERIFY(row);
        QCOMPARE(row->state, TransferState::done);
        QCOMPARE(row->total, m_big.size());
    }

    void errorReplyReachesTheRightTransfer()
    {
        Conn c(m_rig, m_device, m_store);
        auto missing = c.client->read(QStringLiteral("docs/missing.bin"), true);
        auto present = c.client->read(QStringLiteral("docs/readme.txt"), true);
        QCOMPARE(readFailure(std::move(missing)), QStringLiteral("no such file"));
        QCOMPARE(awaitTask(std::move(present)), QByteArray("read me\n"));
        QVERIFY(waitUntil([&] { return c.transfer(1) && c.transfer(1)->state == TransferState::done; }));
        QCOMPARE(c.transfer(0)->state, TransferState::failed);
        QCOMPARE(c.transfer(0)->message, std::optional<QString>("no such file"));
        QVERIFY(c.errors.isEmpty());
    }

    void uploadAndList()
    {
        Conn c(m_rig, m_device, m_store);
        const QByteArray bytes = noise(kChunk + 77, 99);
        c.client->cd(QStringLiteral("docs"));
        awaitTask(c.client->upload(QStringLiteral("docs"), QStringLiteral("sent.bin"), bytes));
        QVERIFY2(waitUntil([&] { return c.transfer(0) && c.transfer(0)->state != TransferState::active; }),
                 qPrintable(m_rig.logs()));
        QCOMPARE(c.transfer(0)->state, TransferState::done);
        QCOMPARE(c.transfer(0)->path, QStringLiteral("docs/sent.bin"));
        QVERIFY(c.waitListing(QStringLiteral("docs"), QStringLiteral("sent.bin")));
        QFile stored(exchange() + QStringLiteral("/docs/sent.bin"));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), bytes);
        // And it comes back the same.
        QCOMPARE(awaitTask(c.client->read(QStringLiteral("docs/sent.bin"), false)), bytes);
    }

    // A local file goes out a chunk at a time, read as it is sent, and arrives whole.
    void uploadFileInChunks()
    {
        QTemporaryDir local;
        QVERIFY(local.isValid());
        const QString path = local.filePath(QStringLiteral("local.bin"));
        const QByteArray bytes = noise(2 * kChunk + 1234, 7);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        Conn c(m_rig, m_device, m_store);
        awaitTask(c.client->uploadFile(QStringLiteral("docs"), QStringLiteral("chunked.bin"), path));
        QVERIFY2(waitUntil([&] { return c.transfer(0) && c.transfer(0)->state != TransferState::active; }),
                 qPrintable(m_rig.logs()));
        QCOMPARE(c.transfer(0)->state, TransferState::done);
        QCOMPARE(c.transfer(0)->total, bytes.size());
        QFile stored(exchange() + QStringLiteral("/docs/chunked.bin"));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(stored.readAll() == bytes);
    }

    void mkdirMoveDelete()
    {
        Conn c(m_rig, m_device, m_store);
        c.client->cd(QString());
        QVERIFY(c.waitListing(QString(), QStringLiteral("docs")));
        c.client->mkdir(QStringLiteral("made"));
        QVERIFY(c.waitListing(QString(), QStringLiteral("made")));
        c.client->rename(QStringLiteral("made"), QStringLiteral("moved"));
        QVERIFY(c.waitListing(QString(), QStringLiteral("moved")));
        QVERIFY(!c.lists(QStringLiteral("made")));
        c.client->remove(QStringLiteral("moved"));
        QVERIFY(c.waitListing(QString(), QStringLiteral("moved"), false));
        QVERIFY(!QFileInfo::exists(exchange() + QStringLiteral("/moved")));
        QVERIFY(c.errors.isEmpty());

        c.client->mkdir(QStringLiteral("docs"));
        QVERIFY(waitUntil([&] { return !c.errors.isEmpty(); }));
        QCOMPARE(c.errors, QStringList{QStringLiteral("Could not create docs: already exists")});
    }

    void damagedChunksFailTheDownload_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("short") << "short";
        QTest::newRow("misplaced") << "misplaced";
    }

    void damagedChunksFailTheDownload()
    {
        QFETCH(QString, fault);
        QVERIFY2(m_rig.restartDaemon({QStringLiteral("--fault-files-chunk"), fault}),
                 qPrintable(m_rig.error() + m_rig.logs()));
        Conn c(m_rig, m_device, m_store);
        QCOMPARE(readFailure(c.client->read(QStringLiteral("big.bin"), true)),
                 QStringLiteral("the machine sent a damaged piece of the file"));
        // A file of one chunk is not affected.
        QCOMPARE(awaitTask(c.client->read(QStringLiteral("docs/readme.txt"), false)), QByteArray("read me\n"));
    }

    void cleanupTestCase() { m_rig.stopDaemon(); }
};

QUENMAR_TEST_GUILESS_MAIN(TestFilesE2e)
#include "tst_files_e2e.moc"
