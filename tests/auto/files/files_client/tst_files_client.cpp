#include "common/test_main.h"
#include "core/files/files_client.h"

#include "core/wire/strict_json.h"
#include "support/await_task.h"
#include "support/fake_files_link.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmar;
using namespace quenmar::files;
using namespace quenmar::testing;
using wire::Json;

namespace {

constexpr int64_t kChunk = FilesClient::kChunkSize;

QByteArray pattern(int64_t size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int64_t i = 0; i < size; ++i)
        bytes[qsizetype(i)] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

QByteArray listing(const QString &path, const Json &files, const QString &root = QStringLiteral("/home/me/exchange"))
{
    return typedFrame(1, Json{{"root", root.toStdString()}, {"path", path.toStdString()}, {"files", files}});
}

QString str(const Json &j, const char *key)
{
    return QString::fromStdString(j.at(key).get<std::string>());
}

// A client over a fake link, recording every state and every toast.
struct Harness
{
    std::shared_ptr<FakeFilesLink> link = std::make_shared<FakeFilesLink>();
    QList<FilesState> states;
    QStringList errors;
    std::unique_ptr<FilesClient> client;

    explicit Harness(FilesClient::Timings timings = {}, bool open = true)
    {
        client = std::make_unique<FilesClient>(
            link, [this](const FilesState &s) { states.append(s); }, [this](const QString &e) { errors.append(e); },
            timings);
        if (open)
            awaitTask(client->open());
    }
    const Json &last() const { return link->requests.last(); }
    // The chunk request ids sent so far, in order.
    QStringList chunkRequests() const
    {
        QStringList out;
        for (const Json &r : link->requests)
            if (str(r, "t") == QLatin1String("files-get"))
                out.append(str(r, "req"));
        return out;
    }
    // Answers a chunk request with the matching piece of `file`.
    void answer(const QString &req, const QByteArray &file, const QString &path = QStringLiteral("f.bin"))
    {
        const int64_t off = req.section(QLatin1Char(':'), 1).toLongLong();
        link->deliver(chunkFrame(req, path, off, file.size(), file.mid(off, kChunk)));
    }
};

QString failureOf(QCoro::Task<QByteArray> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const FilesException &e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

class TestFilesClient final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestIds();
    void openingAndFirstListing();
    void openingFailure();
    void periodicRefresh();
    void listingsAreSortedAndFollowTheFolder();
    void listingErrors_data();
    void listingErrors();
    void changeRequests();
    void downloadWindowAndOrder();
    void emptyFile();
    void damagedChunks_data();
    void damagedChunks();
    void sizeCap_data();
    void sizeCap();
    void errorReplyReachesItsDownload();
    void chunkTimeout();
    void readWhenNotOpen();
    void uploads_data();
    void uploads();
    void uploadWithoutResult();
    void uploadNameChecked_data();
    void uploadNameChecked();
    void uploadFileCap_data();
    void uploadFileCap();
    void uploadFileReadsChunkByChunk();
    void uploadFileThatCannotBeRead();
    void closeFailsTransfersInFlight();
    void dismissKeepsActiveRows();
};

void TestFilesClient::requestIds()
{
    Harness h;
    for (int i = 0; i < 36; ++i)
        h.client->refresh();
    static const QRegularExpression first(QStringLiteral("^l1-[a-z0-9]{6}$"));
    static const QRegularExpression thirtySixth(QStringLiteral("^l10-[a-z0-9]{6}$"));
    QVERIFY(first.match(str(h.link->requests.first(), "req")).hasMatch());
    QVERIFY(thirtySixth.match(str(h.link->requests.last(), "req")).hasMatch());
    QCOMPARE(h.link->keyOrder(0), (QStringList{"t", "req", "path"}));
}

void TestFilesClient::openingAndFirstListing()
{
    Harness h({}, false);
    // Nothing happens before open.
    h.client->cd("docs");
    h.client->mkdir("x");
    QVERIFY(h.link->requests.isEmpty());
    QVERIFY(h.states.isEmpty());

    awaitTask(h.client->open());
    awaitTask(h.client->open()); // once only
    QCOMPARE(h.link->opens, 1);
    QVERIFY(h.link->requests.isEmpty()); // opening asks for no listing

    // A listing of another folder only teaches the root.
    h.link->deliver(listing("elsewhere", Json::array({Json{{"name", "a"}, {"size", 1}, {"mtime", 2}}})));
    QCOMPARE(h.client->state().root, std::optional<QString>("/home/me/exchange"));
    QVERIFY(!h.client->state().entries);
    h.link->deliver(listing("other", Json::array(), "/elsewhere"));
    QCOMPARE(h.client->state().root, std::optional<QString>("/home/me/exchange"));

    h.link->deliver(listing("", Json::array({Json{{"name", "a.txt"}, {"size", 3}, {"mtime", 9}}})));
    QCOMPARE(h.client->state().entries, (std::optional<QList<FileEntry>>(QList<FileEntry>{{"a.txt", false, 3, 9}})));
    QCOMPARE(h.client->state().onBox("a.txt"), std::optional<QString>("/home/me/exchange/a.txt"));
    QCOMPARE(h.states.last(), h.client->state());
}

void TestFilesClient::openingFailure()
{
    Harness h({}, false);
    h.link->openFails = true;
    awaitTask(h.client->open());
    QCOMPARE(h.client->state().error, std::optional<QString>("Could not open the file exchange on this machine."));
    QCOMPARE(h.states.size(), 1);
    QVERIFY(h.errors.isEmpty());
    // A later cd clears the failure.
    h.client->cd("");
    QCOMPARE(h.client->state().error, std::nullopt);
    QCOMPARE(h.link->requests.size(), 1);
}

void TestFilesClient::periodicRefresh()
{
    FilesClient::Timings t;
    t.refresh = std::chrono::milliseconds(20);
    Harness h(t);
    h.client->cd("logs");
    QSignalSpy spy(h.link.get(), &FakeFilesLink::commanded);
    QVERIFY(spy.wait(5000));
    QCOMPARE(str(h.last(), "t"), QStringLiteral("files-list"));
    QCOMPARE(str(h.last(), "path"), QStringLiteral("logs"));
    awaitTask(h.client->close());
    const int sent = h.link->requests.size();
    QVERIFY(!spy.wait(100)); // the timer stopped with the client
    QCOMPARE(h.link->requests.size(), sent);
}

void TestFilesClient::listingsAreSortedAndFollowTheFolder()
{
    Harness h;
    h.client->cd("src");
    QCOMPARE(h.states.last().entries, std::nullopt);
    const Json files = Json::array({
        Json{{"name", "b.txt"}, {"size", 1}, {"mtime", 1}},
        Json{{"name", "Zeta"}, {"dir", true}, {"size", 0}, {"mtime", 1}},
        Json{{"name", "A.txt"}, {"size", 2.9}, {"mtime", 1.5}},
        Json{{"name", "alpha"}, {"dir", true}, {"size", 0}, {"mtime", 1}},
        Json{{"name", "yes"}, {"dir", "true"}, {"size", 0}, {"mtime", 1}},
        Json{{"name", ".."}, {"dir", true}, {"size", 0}, {"mtime", 1}},
        Json{{"name", "a/b"}, {"size", 0}, {"mtime", 1}},
        Json{{"name", "neg"}, {"size", -1}, {"mtime", 1}},
    });
    h.link->deliver(listing("old", files)); // a folder the user left: ignored once the root is known
    h.link->deliver(listing("", Json::array()));
    QCOMPARE(h.client->state().entries, std::nullopt);
    h.link->deliver(listing("src", files));
    const QList<FileEntry> expected = {{"alpha", true, 0, 1},
                                       {"Zeta", true, 0, 1},
                                       {"A.txt", false, 2, 1},
                                       {"b.txt", false, 1, 1},
                                       {"yes", false, 0, 1}};
    QCOMPARE(h.client->state().entries, std::optional<QList<FileEntry>>(expected));
    QCOMPARE(h.client->state().path, QStringLiteral("src"));
}

void TestFilesClient::listingErrors_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("failedFolder");
    QTest::addColumn<QString>("pathAfter");
    QTest::newRow("folder on screen goes back to the root") << "a/b"
                                                            << "a/b"
                                                            << "";
    QTest::newRow("folder already left stays") << "c"
                                               << "a/b"
                                               << "c";
    QTest::newRow("root stays root") << ""
                                     << ""
                                     << "";
}

void TestFilesClient::listingErrors()
{
    QFETCH(QString, shown);
    QFETCH(QString, failedFolder);
    QFETCH(QString, pathAfter);
    Harness h;
    h.client->cd(failedFolder);
    const QString failedReq = str(h.last(), "req");
    if (shown != failedFolder)
        h.client->cd(shown);
    const int sent = h.link->requests.size();
    h.link->deliver(typedFrame(4, Json{{"req", failedReq.toStdString()}}));
    QCOMPARE(h.errors, QStringList{"request failed"});
    QCOMPARE(h.client->state().path, pathAfter);
    // Going back to the root asks for its listing; staying asks for nothing.
    QCOMPARE(h.link->requests.size(), sent + (pathAfter != shown ? 1 : 0));
}

void TestFilesClient::changeRequests()
{
    Harness h;
    h.client->cd("a");
    h.client->mkdir("new");
    QCOMPARE(h.link->keyOrder(1), (QStringList{"t", "path", "req"}));
    QCOMPARE(str(h.last(), "path"), QStringLiteral("a/new"));
    const QString mkdirReq = str(h.last(), "req");
    QVERIFY(mkdirReq.startsWith("k"));

    h.client->remove("a/old.txt");
    QCOMPARE(str(h.last(), "t"), QStringLiteral("files-delete"));
    const QString deleteReq = str(h.last(), "req");
    QVERIFY(deleteReq.startsWith("d"));

    const int before = h.link->requests.size();
    h.client->rename("a/b.txt", "b.txt");
    QCOMPARE(h.link->requests.size(), before); // same name: nothing sent
    h.client->rename("a/b.txt", "c.txt");
    QCOMPARE(h.link->keyOrder(before), (QStringList{"t", "path", "to", "req"}));
    QCOMPARE(str(h.last(), "to"), QStringLiteral("a/c.txt"));
    const QString moveReq = str(h.last(), "req");

    h.link->deliver(typedFrame(4, Json{{"req", mkdirReq.toStdString()}, {"message", "already exists"}}));
    h.link->deliver(typedFrame(5, Json{{"req", deleteReq.toStdString()}}));
    h.link->deliver(typedFrame(4, Json{{"req", deleteReq.toStdString()}, {"message", "late"}})); // answered already
    h.link->deliver(typedFrame(4, Json{{"req", moveReq.toStdString()}, {"message", "cannot move"}}));
    QCOMPARE(h.errors, (QStringList{"Could not create new: already exists", "Could not rename b.txt: cannot move"}));
}

void TestFilesClient::downloadWindowAndOrder()
{
    Harness h;
    const QByteArray file = pattern(kChunk * 4 + 1);
    auto task = h.client->read("f.bin", true);
    QCOMPARE(h.chunkRequests().size(), 1); // the first chunk goes alone
    QCOMPARE(h.link->keyOrder(0), (QStringList{"t", "req", "path", "start", "len"}));
    QCOMPARE(h.last().at("len").get<int64_t>(), kChunk);
    const QString first = h.chunkRequests().first();
    QVERIFY(first.endsWith(":0"));
    h.answer(first, file);
    const QStringList window = h.chunkRequests().mid(1);
    QCOMPARE(window.size(), 4); // the size is known: the rest at once
    QVERIFY(window.last().endsWith(QStringLiteral(":%1").arg(kChunk * 4)));
    const Transfer row = h.client->state().transfers.first();
    QCOMPARE(row.done, kChunk);
    QCOMPARE(row.total, file.size());

    // Out of order, with a duplicate that must not count twice.
    h.answer(window[3], file);
    h.answer(window[1], file);
    h.answer(window[1], file);
    h.answer(window[0], file);
    QCOMPARE(h.client->state().transfers.first().state, TransferState::active);
    h.answer(window[2], file);
    QCOMPARE(awaitTask(std::move(task)), file);
    QCOMPARE(h.client->state().transfers.first().state, TransferState::done);
    QCOMPARE(h.client->state().transfers.first().done, file.size());
    QCOMPARE(h.chunkRequests().size(), 5);
}

void TestFilesClient::emptyFile()
{
    Harness h;
    auto task = h.client->read("empty", false);
    h.link->deliver(chunkFrame(h.chunkRequests().first(), "empty", 0, 0, {}));
    QCOMPARE(awaitTask(std::move(task)), QByteArray());
    QCOMPARE(h.chunkRequests().size(), 1);
    QVERIFY(h.client->state().transfers.isEmpty()); // untracked
}

void TestFilesClient::damagedChunks_data()
{
    QTest::addColumn<int>("which"); // 0: the first chunk, 1: the second
    QTest::addColumn<int64_t>("offDelta");
    QTest::addColumn<int64_t>("sizeDelta");
    QTest::addColumn<int>("lengthDelta");
    QTest::newRow("first chunk short") << 0 << int64_t(0) << int64_t(0) << -1;
    QTest::newRow("first chunk misplaced") << 0 << int64_t(5) << int64_t(0) << 0;
    QTest::newRow("second chunk short") << 1 << int64_t(0) << int64_t(0) << -1;
    QTest::newRow("second chunk too long") << 1 << int64_t(0) << int64_t(0) << 1;
    QTest::newRow("second chunk misplaced") << 1 << int64_t(kChunk) << int64_t(0) << 0;
    QTest::newRow("second chunk changes the size") << 1 << int64_t(0) << int64_t(1) << 0;
}

void TestFilesClient::damagedChunks()
{
    QFETCH(int, which);
    QFETCH(int64_t, offDelta);
    QFETCH(int64_t, sizeDelta);
    QFETCH(int, lengthDelta);
    Harness h;
    const QByteArray file = pattern(kChunk * 3 - 10);
    auto task = h.client->read("f.bin", true);
    if (which == 1)
        h.answer(h.chunkRequests().first(), file);
    const QString req = h.chunkRequests()[which];
    const int64_t off = req.section(':', 1).toLongLong();
    QByteArray data = file.mid(off, kChunk);
    data = lengthDelta < 0 ? data.chopped(1) : data + QByteArray(lengthDelta, 'x');
    h.link->deliver(chunkFrame(req, "f.bin", off + offDelta, file.size() + sizeDelta, data));
    QCOMPARE(failureOf(std::move(task)), QStringLiteral("the machine sent a damaged piece of the file"));
    const Transfer row = h.client->state().transfers.first();
    QCOMPARE(row.state, TransferState::failed);
    QCOMPARE(row.message, std::optional<QString>("the machine sent a damaged piece of the file"));
    // Whatever still arrives for it is ignored.
    for (const QString &r : h.chunkRequests())
        h.answer(r, file);
    QCOMPARE(h.client->state().transfers.first(), row);
}

void TestFilesClient::sizeCap_data()
{
    QTest::addColumn<int64_t>("size");
    QTest::addColumn<bool>("refused");
    QTest::newRow("exactly 200 MiB") << FilesClient::kMaxDownload << false;
    QTest::newRow("one byte more") << FilesClient::kMaxDownload + 1 << true;
}

void TestFilesClient::sizeCap()
{
    QFETCH(int64_t, size);
    QFETCH(bool, refused);
    Harness h;
    auto task = h.client->read("huge.iso", true);
    h.link->deliver(chunkFrame(h.chunkRequests().first(), "huge.iso", 0, size, QByteArray(kChunk, 'z')));
    if (refused) {
        QCOMPARE(failureOf(std::move(task)),
                 QStringLiteral("too large for the phone (200 MiB) — fetch it from the console"));
        QCOMPARE(h.chunkRequests().size(), 1);
    } else {
        QCOMPARE(h.chunkRequests().size(), 5);
        QCOMPARE(h.client->state().transfers.first().state, TransferState::active);
        QCOMPARE(h.client->state().transfers.first().total, size);
        awaitTask(h.client->close());
        QCOMPARE(failureOf(std::move(task)), QStringLiteral("connection lost"));
    }
}

void TestFilesClient::errorReplyReachesItsDownload()
{
    Harness h;
    const QByteArray file = pattern(kChunk * 2);
    auto a = h.client->read("a.bin", true);
    auto b = h.client->read("b.bin", true);
    const QStringList firsts = h.chunkRequests();
    h.answer(firsts[0], file, "a.bin");
    const QString second = h.chunkRequests().last();
    QVERIFY(second.startsWith(firsts[0].section(':', 0, 0)));
    QVERIFY(second.endsWith(QStringLiteral(":%1").arg(kChunk)));
    h.link->deliver(typedFrame(4, Json{{"req", second.toStdString()}, {"message", "cannot read the file"}}));
    QCOMPARE(failureOf(std::move(a)), QStringLiteral("cannot read the file"));
    QVERIFY(h.errors.isEmpty()); // reaches the reader, not a toast
    // The other download is untouched and still completes.
    h.answer(firsts[1], file, "b.bin");
    h.answer(h.chunkRequests().last(), file, "b.bin");
    QCOMPARE(awaitTask(std::move(b)), file);
    // An error naming nothing is ignored.
    h.link->deliver(typedFrame(4, Json{{"req", "g99-zzzzzz:0"}, {"message", "?"}}));
    QVERIFY(h.errors.isEmpty());
}

void TestFilesClient::chunkTimeout()
{
    FilesClient::Timings t;
    t.chunk = std::chrono::milliseconds(30);
    Harness h(t);
    const QByteArray file = pattern(100);
    auto task = h.client->read("slow", true);
    const QString req = h.chunkRequests().first();
    QCOMPARE(failureOf(std::move(task)), QStringLiteral("no answer from the machine"));
    h.answer(req, file, "slow"); // too late
    QCOMPARE(h.client->state().transfers.first().state, TransferState::failed);
    QCOMPARE(h.client->state().transfers.first().done, 0);
}

void TestFilesClient::readWhenNotOpen()
{
    Harness h({}, false);
    QCOMPARE(failureOf(h.client->read("x", true)), QStringLiteral("not connected"));
    awaitTask(h.client->open());
    awaitTask(h.client->close());
    QCOMPARE(failureOf(h.client->read("x", true)), QStringLiteral("not connected"));
    QVERIFY(h.link->requests.isEmpty());
}

void TestFilesClient::uploads_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("result"); // the put result frame; empty: none
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("path");
    using O = FakeFilesLink::PutOutcome;
    const auto result = [](bool ok, const char *path, const char *message) {
        Json j{{"put", "@"}, {"path", path}, {"ok", ok}};
        if (message)
            j["message"] = message;
        return typedFrame(3, j);
    };
    QTest::newRow("stored under another name") << int(O::sent) << result(true, "in/notes (1).txt", nullptr)
                                               << int(TransferState::done) << QString() << "in/notes (1).txt";
    QTest::newRow("stored as asked") << int(O::sent) << result(true, "", nullptr) << int(TransferState::done)
                                     << QString() << "in/notes.txt";
    QTest::newRow("refused with a message")
        << int(O::sent) << result(false, "", "no such folder") << int(TransferState::failed) << "no such folder"
        << "in/notes.txt";
    QTest::newRow("refused without one") << int(O::sent) << result(false, "", nullptr) << int(TransferState::failed)
                                         << "upload failed"
                                         << "in/notes.txt";
    QTest::newRow("the put cannot be sent") << int(O::filesError) << QByteArray() << int(TransferState::failed)
                                            << "still connecting — try again in a moment"
                                            << "in/notes.txt";
    QTest::newRow("the put breaks") << int(O::otherError) << QByteArray() << int(TransferState::failed)
                                    << "upload failed"
                                    << "in/notes.txt";
}

void TestFilesClient::uploads()
{
    QFETCH(int, outcome);
    QFETCH(QByteArray, result);
    QFETCH(int, state);
    QFETCH(QString, message);
    QFETCH(QString, path);
    Harness h;
    h.link->putOutcome = FakeFilesLink::PutOutcome(outcome);
    h.link->putChunks = 4;
    awaitTask(h.client->upload("in", "notes.txt", QByteArray(1000, 'n')));
    QCOMPARE(h.link->puts.size(), 1);
    const auto put = h.link->puts.first();
    QVERIFY(QRegularExpression("^u-[a-z0-9]{8}$").match(put.uploadId).hasMatch());
    QCOMPARE(put.folder, QStringLiteral("in"));
    QCOMPARE(put.name, QStringLiteral("notes.txt"));
    if (!result.isEmpty()) {
        // Progress went through the row while the chunks were sent.
        QList<int64_t> dones;
        for (const FilesState &s : h.states)
            dones.append(s.transfers.first().done);
        QCOMPARE(dones, (QList<int64_t>{0, 250, 500, 750, 1000}));
        h.link->deliver(result.replace("@", put.uploadId.toUtf8()));
    }
    const Transfer row = h.client->state().transfers.first();
    QVERIFY(row.upload);
    QCOMPARE(int(row.state), state);
    QCOMPARE(row.message.value_or(QString()), message);
    QCOMPARE(row.path, path);
    QCOMPARE(row.total, 1000);
    if (row.state == TransferState::done)
        QCOMPARE(row.done, 1000);
}

void TestFilesClient::uploadWithoutResult()
{
    FilesClient::Timings t;
    t.put = std::chrono::milliseconds(30);
    Harness h(t);
    awaitTask(h.client->upload("", "a.txt", "abc"));
    QCOMPARE(h.client->state().transfers.first().state, TransferState::active);
    QTRY_COMPARE_WITH_TIMEOUT(int(h.client->state().transfers.first().state), int(TransferState::failed), 5000);
    QCOMPARE(h.client->state().transfers.first().message, std::optional<QString>("no answer from the machine"));
    // A result after the time-out changes nothing.
    const Transfer row = h.client->state().transfers.first();
    h.link->deliver(typedFrame(3, Json{{"put", h.link->puts.first().uploadId.toStdString()}, {"ok", true}}));
    QCOMPARE(h.client->state().transfers.first(), row);
}

void TestFilesClient::uploadNameChecked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("slash") << "../etc/passwd" << false;
    QTest::newRow("nul") << QString::fromUtf8("a\0b", 3) << false;
    QTest::newRow("hidden") << ".bashrc" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("tab") << "a\tb" << false;
    QTest::newRow("line feed") << "a\nb" << false;
    QTest::newRow("DEL") << "a\x7f"
                            "b"
                         << false;
    QTest::newRow("256 bytes") << QString(256, u'a') << false;
    QTest::newRow("256 bytes of two-byte letters") << QString(128, QChar(0xe9)) << false;
    QTest::newRow("255 bytes") << QString(255, u'a') << true;
    QTest::newRow("spaces and letters") << QString::fromUtf8("R\u00e9sum\u00e9 v2 (final).pdf") << true;
    QTest::newRow("dots inside") << "a..b.tar.gz" << true;
}

void TestFilesClient::uploadNameChecked()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    Harness h;
    awaitTask(h.client->upload("docs", name, "x"));
    const Transfer row = h.client->state().transfers.first();
    if (accepted) {
        QCOMPARE(h.link->puts.size(), 1);
        QCOMPARE(h.link->puts.first().name, name);
        QCOMPARE(row.state, TransferState::active);
        return;
    }
    QVERIFY(h.link->puts.isEmpty());
    QCOMPARE(row.state, TransferState::failed);
    QCOMPARE(row.message, std::optional<QString>("invalid file name"));
}

// The exchange's 200 MiB cap is checked on the file's size before anything is read; the
// files are sparse, so the test writes next to nothing to disk.
void TestFilesClient::uploadFileCap_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("exactly 200 MiB") << qint64(FilesClient::kMaxUpload) << true;
    QTest::newRow("one byte more") << qint64(FilesClient::kMaxUpload + 1) << false;
    QTest::newRow("much more") << qint64(3) * FilesClient::kMaxUpload << false;
}

void TestFilesClient::uploadFileCap()
{
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    }
    Harness h;
    awaitTask(h.client->uploadFile("in", "big.bin", path));
    const Transfer row = h.client->state().transfers.first();
    QCOMPARE(row.total, size);
    QCOMPARE(row.path, QStringLiteral("in/big.bin"));
    if (accepted) {
        QCOMPARE(h.link->puts.size(), 1);
        QCOMPARE(h.link->puts.first().source.size(), size);
        QCOMPARE(h.link->puts.first().source.read(size - 3, 3), QByteArray(3, '\0'));
        QCOMPARE(row.state, TransferState::active);
        return;
    }
    QVERIFY(h.link->puts.isEmpty());
    QCOMPARE(row.state, TransferState::failed);
    QCOMPARE(row.message, std::optional<QString>("file too large (max 200 MiB)"));
}

void TestFilesClient::uploadFileReadsChunkByChunk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("notes.bin"));
    const QByteArray bytes = pattern(2 * kChunk + 5);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    Harness h;
    h.link->readsChunks = true;
    awaitTask(h.client->uploadFile("in", "notes.txt", path));
    QCOMPARE(h.link->puts.size(), 1);
    QCOMPARE(h.link->sent.size(), bytes.size());
    QVERIFY(h.link->sent == bytes);
    QCOMPARE(h.client->state().transfers.first().done, bytes.size());

    // A file that shrinks while it is sent fails its row; what was read stays what was read.
    Harness shrinking;
    shrinking.link->readsChunks = true;
    shrinking.link->duringPut = [&] { QVERIFY(QFile(path).resize(kChunk + 1)); };
    awaitTask(shrinking.client->uploadFile("in", "notes.txt", path));
    QCOMPARE(shrinking.link->sent, bytes.left(kChunk));
    const Transfer row = shrinking.client->state().transfers.first();
    QCOMPARE(row.state, TransferState::failed);
    QCOMPARE(row.message, std::optional<QString>("could not read notes.bin"));
}

void TestFilesClient::uploadFileThatCannotBeRead()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Harness h;
    awaitTask(h.client->uploadFile("in", "gone.txt", dir.filePath(QStringLiteral("gone.txt"))));
    QVERIFY(h.link->puts.isEmpty());
    const Transfer row = h.client->state().transfers.first();
    QCOMPARE(row.state, TransferState::failed);
    QCOMPARE(row.message, std::optional<QString>("could not read gone.txt"));
}

void TestFilesClient::closeFailsTransfersInFlight()
{
    Harness h;
    auto download = h.client->read("f.bin", true);
    // An upload still sending its chunks when the client closes.
    h.link->putChunks = 3;
    h.link->duringPut = [&] { QCoro::waitFor(h.client->close()); };
    auto upload = h.client->upload("", "u.txt", "123");
    awaitTask(std::move(upload));
    QCOMPARE(failureOf(std::move(download)), QStringLiteral("connection lost"));
    QCOMPARE(h.link->closes, 1);
    QVERIFY(!h.link->listening());

    const FilesState published = h.states.last();
    QCOMPARE(published.transfers.size(), 2);
    for (const Transfer &t : published.transfers) {
        QCOMPARE(t.state, TransferState::failed);
        QCOMPARE(t.message, std::optional<QString>("connection lost"));
    }
    // Nothing is published after the close.
    const int count = h.states.size();
    h.client->cd("x");
    h.client->dismiss();
    awaitTask(h.client->close());
    QCOMPARE(h.states.size(), count);
    QCOMPARE(h.link->closes, 1);
}

void TestFilesClient::dismissKeepsActiveRows()
{
    Harness h;
    auto failed = h.client->read("gone", true);
    h.link->deliver(typedFrame(4, Json{{"req", h.chunkRequests().first().toStdString()}, {"message", "no such file"}}));
    QCOMPARE(failureOf(std::move(failed)), QStringLiteral("no such file"));
    auto active = h.client->read("still", true);
    QCOMPARE(h.client->state().transfers.size(), 2);
    h.client->dismiss();
    QCOMPARE(h.client->state().transfers.size(), 1);
    QCOMPARE(h.client->state().transfers.first().path, QStringLiteral("still"));
    awaitTask(h.client->close());
    QCOMPARE(failureOf(std::move(active)), QStringLiteral("connection lost"));
}

QUENMAR_TEST_GUILESS_MAIN(TestFilesClient)
#include "tst_files_client.moc"
