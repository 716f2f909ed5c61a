#include "common/test_main.h"
#include "core/media/image_sources.h"
#include "core/media/upload_items.h"

#include "channels/method_channel.h"
#include "core/errors/errors.h"
#include "core/session/session_errors.h"

#include "support/await_task.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace quenmar;
using namespace quenmar::media;
using quenmar::testing::awaitTask;

namespace {

// Records everything a batch does.
struct Recorder
{
    QStringList errors;
    QList<std::optional<double>> progress;
    QStringList inserted;
    QStringList reads;
    QList<QPair<QByteArray, QString>> uploads;
};

QCoro::Task<QByteArray> readNamed(Recorder *rec, QString name, QByteArray bytes)
{
    rec->reads.append(name);
    co_return bytes;
}

UploadItem item(Recorder *rec, const QString &name, const QByteArray &bytes, qint64 size = -1)
{
    UploadItem it;
    it.name = name;
    it.size = size;
    it.read = [rec, name, bytes]() { return readNamed(rec, name, bytes); };
    return it;
}

// Preparation that keeps the bytes, except that "grow:N" files become N bytes.
QCoro::Task<PreparedUpload> fakePrepare(QByteArray bytes, QString name)
{
    if (bytes.startsWith("grow:"))
        co_return PreparedUpload{QByteArray(bytes.mid(5).toLongLong(), 'x'), sanitizeExt(name)};
    co_return PreparedUpload{bytes, sanitizeExt(name)};
}

enum class UploadFault { none, plain, error, upload };

QCoro::Task<QString> fakeUpload(Recorder *rec, UploadFault fault, QByteArray bytes, QString ext,
                                std::function<void(double)> progress)
{
    rec->uploads.append({bytes, ext});
    if (fault == UploadFault::plain)
        throw std::runtime_error("disk on fire");
    if (fault == UploadFault::error)
        throw Exception(QStringLiteral("gone away"));
    if (fault == UploadFault::upload)
        throw UploadError(QStringLiteral("file too large (max 10 MiB)"));
    progress(0.5);
    progress(1.0);
    co_return QStringLiteral("/remote/up-%1.%2").arg(rec->uploads.size()).arg(ext);
}

QCoro::Task<void> runBatch(Recorder *rec, QList<UploadItem> items, UploadFault fault = UploadFault::none,
                           int faultAt = -1)
{
    co_await uploadBatch(
        std::move(items), fakePrepare, [rec](QString e) { rec->errors.append(e); },
        [rec](std::optional<double> p) { rec->progress.append(p); }, [rec](QString t) { rec->inserted.append(t); },
        [rec, fault, faultAt](QByteArray b, QString ext, std::function<void(double)> p) {
            const bool failHere = faultAt < 0 || rec->uploads.size() == faultAt;
            return fakeUpload(rec, failHere ? fault : UploadFault::none, std::move(b), std::move(ext), std::move(p));
        },
        PathTyping::shell);
}

class FakeChooser final : public FileChooser
{
public:
    QStringList answer;
    QList<QPair<bool, bool>> calls;
    QCoro::Task<QStringList> chooseFiles(bool imagesOnly, bool multiple) override
    {
        calls.append({imagesOnly, multiple});
        co_return answer;
    }
    QCoro::Task<QStringList> chooseMatching(QStringList, bool) override
    {
        // The uploads never ask for their own filters.
        throw std::logic_error("chooseMatching is not used by the uploads");
    }
};

} // namespace

class TestUploadBatch final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sanitizeExt_data();
    void sanitizeExt();
    void emptyBatchDoesNothing();
    void tooManyItems();
    void progressAcrossItemsAndInsertedPaths();
    void sizeLimits_data();
    void sizeLimits();
    void failuresEndTheBatch_data();
    void failuresEndTheBatch();
    void failingErrorSinkStillEndsProgress();
    void pathsTypedForShellOrChat_data();
    void pathsTypedForShellOrChat();
    void fileItemsRefuseOversizedFiles();
    void clipboardChannel();
    void deviceSources();
};

void TestUploadBatch::sanitizeExt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::newRow("upper case") << "notes.TXT"
                                << "txt";
    QTest::newRow("last dot wins") << "report.tar.gz"
                                   << "gz";
    QTest::newRow("no dot") << "Makefile"
                            << "bin";
    QTest::newRow("nine characters") << "a.abcdefghi"
                                     << "bin";
    QTest::newRow("eight characters") << "a.abcdefgh"
                                      << "abcdefgh";
    QTest::newRow("dash") << "a.tar-gz"
                          << "bin";
    QTest::newRow("trailing dot") << "a."
                                  << "bin";
    QTest::newRow("digits") << "clip.MP4"
                            << "mp4";
    QTest::newRow("non-ascii letter") << "a.jpé"
                                      << "bin";
    QTest::newRow("heic stays") << "IMG_1.HEIC"
                                << "heic";
}

void TestUploadBatch::sanitizeExt()
{
    QFETCH(QString, name);
    QFETCH(QString, ext);
    QCOMPARE(media::sanitizeExt(name), ext);
}

void TestUploadBatch::emptyBatchDoesNothing()
{
    Recorder rec;
    awaitTask(runBatch(&rec, {}));
    QVERIFY(rec.errors.isEmpty());
    QVERIFY(rec.progress.isEmpty());
    QVERIFY(rec.uploads.isEmpty());
}

void TestUploadBatch::tooManyItems()
{
    Recorder rec;
    QList<UploadItem> items;
    for (int i = 0; i < 11; ++i)
        items.append(item(&rec, QStringLiteral("f%1.txt").arg(i), "x"));
    awaitTask(runBatch(&rec, items));
    QCOMPARE(rec.errors, QStringList{QStringLiteral("too many files (max 10 per drop)")});
    QCOMPARE(rec.progress, (QList<std::optional<double>>{std::nullopt}));
    QVERIFY(rec.reads.isEmpty());
    QVERIFY(rec.uploads.isEmpty());

    // Ten is still one batch.
    Recorder ten;
    items.removeLast();
    for (auto &it : items)
        it = item(&ten, it.name, "x");
    awaitTask(runBatch(&ten, items));
    QVERIFY(ten.errors.isEmpty());
    QCOMPARE(ten.uploads.size(), 10);
}

void TestUploadBatch::progressAcrossItemsAndInsertedPaths()
{
    Recorder rec;
    awaitTask(runBatch(&rec, {item(&rec, "a.txt", "AAA"), item(&rec, "b.PNG", "BB"), item(&rec, "c", "C")}));
    QVERIFY(rec.errors.isEmpty());
    QCOMPARE(rec.reads, (QStringList{"a.txt", "b.PNG", "c"}));
    QCOMPARE(rec.uploads.size(), 3);
    QCOMPARE(rec.uploads[0], (QPair<QByteArray, QString>{"AAA", "txt"}));
    QCOMPARE(rec.uploads[1], (QPair<QByteArray, QString>{"BB", "png"}));
    QCOMPARE(rec.uploads[2], (QPair<QByteArray, QString>{"C", "bin"}));
    QCOMPARE(rec.inserted, (QStringList{"/remote/up-1.txt ", "/remote/up-2.png ", "/remote/up-3.bin "}));
    const QList<double> expected = {1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6, 1.0};
    QCOMPARE(rec.progress.size(), expected.size() + 1);
    for (int i = 0; i < expected.size(); ++i) {
        QVERIFY(rec.progress[i].has_value());
        QVERIFY2(qAbs(*rec.progress[i] - expected[i]) < 1e-9, qPrintable(QString::number(*rec.progress[i])));
    }
    QVERIFY(!rec.progress.last().has_value());
}

void TestUploadBatch::sizeLimits_data()
{
    QTest::addColumn<QByteArray>("secondBytes");
    QTest::addColumn<qint64>("secondKnownSize");
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<bool>("secondRead");
    QTest::addColumn<int>("uploads");
    QTest::addColumn<QString>("error");
    const QByteArray tenMiB = "grow:" + QByteArray::number(kMaxUploadBytes);
    const QByteArray overTen = "grow:" + QByteArray::number(kMaxUploadBytes + 1);
    QTest::newRow("exactly 10 MiB prepared") << tenMiB << qint64(-1) << "b.bin" << true << 3 << QString();
    QTest::newRow("prepared over 10 MiB")
        << overTen << qint64(-1) << "b.bin" << true << 1 << "b.bin: file too large (max 10 MiB)";
    QTest::newRow("known size over the limit is not read")
        << QByteArray("x") << kMaxUploadBytes + 1 << "b.txt" << false << 1 << "b.txt: file too large (max 10 MiB)";
    QTest::newRow("large image may still shrink")
        << QByteArray("x") << kMaxUploadBytes * 3 << "b.jpg" << true << 3 << QString();
    QTest::newRow("image beyond the read limit is not read")
        << QByteArray("x") << kMaxImageReadBytes + 1 << "b.jpg" << false << 1 << "b.jpg: file too large (max 10 MiB)";
}

void TestUploadBatch::sizeLimits()
{
    QFETCH(QByteArray, secondBytes);
    QFETCH(qint64, secondKnownSize);
    QFETCH(QString, secondName);
    QFETCH(bool, secondRead);
    QFETCH(int, uploads);
    QFETCH(QString, error);
    Recorder rec;
    awaitTask(runBatch(
        &rec,
        {item(&rec, "a.txt", "A"), item(&rec, secondName, secondBytes, secondKnownSize), item(&rec, "c.txt", "C")}));
    QCOMPARE(rec.reads.contains(secondName), secondRead);
    QCOMPARE(rec.uploads.size(), uploads);
    QCOMPARE(rec.inserted.size(), uploads);
    QCOMPARE(rec.errors, error.isEmpty() ? QStringList() : QStringList{error});
    // The batch stops at the refused file: the third is never read.
    QCOMPARE(rec.reads.contains("c.txt"), error.isEmpty());
    QVERIFY(!rec.progress.last().has_value());
}

void TestUploadBatch::failuresEndTheBatch_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("application error shows its text form") << int(UploadFault::error) << "Exception: gone away";
    QTest::newRow("other failure shows its text") << int(UploadFault::plain) << "disk on fire";
    QTest::newRow("upload error shows its message") << int(UploadFault::upload) << "file too large (max 10 MiB)";
}

void TestUploadBatch::failuresEndTheBatch()
{
    QFETCH(int, fault);
    QFETCH(QString, error);
    Recorder rec;
    awaitTask(runBatch(&rec, {item(&rec, "a.txt", "A"), item(&rec, "b.txt", "B"), item(&rec, "c.txt", "C")},
                       UploadFault(fault), 1));
    QCOMPARE(rec.errors, QStringList{error});
    QCOMPARE(rec.inserted, QStringList{"/remote/up-1.txt "}); // the path typed before stays
    QCOMPARE(rec.uploads.size(), 2);
    QVERIFY(!rec.reads.contains("c.txt"));
    QVERIFY(!rec.progress.last().has_value());

    // A read that fails is reported the same way.
    Recorder readFail;
    UploadItem broken;
    broken.name = QStringLiteral("gone.txt");
    broken.read = []() -> QCoro::Task<QByteArray> { throw Exception(QStringLiteral("Could not read gone.txt")); };
    awaitTask(runBatch(&readFail, {broken}));
    QCOMPARE(readFail.errors, QStringList{"Exception: Could not read gone.txt"});
    QVERIFY(readFail.uploads.isEmpty());
}

void TestUploadBatch::failingErrorSinkStillEndsProgress()
{
    Recorder rec;
    QList<UploadItem> items;
    for (int i = 0; i < 11; ++i)
        items.append(item(&rec, QStringLiteral("f%1").arg(i), "x"));
    bool thrown = false;
    try {
        awaitTask(uploadBatch(
            items, fakePrepare, [](QString) { throw std::runtime_error("toast failed"); },
            [&rec](std::optional<double> p) { rec.progress.append(p); }, {},
            [](QByteArray, QString, std::function<void(double)>) -> QCoro::Task<QString> { co_return QString(); },
            PathTyping::shell));
    } catch (const std::runtime_error &e) {
        thrown = QByteArray(e.what()) == "toast failed";
    }
    QVERIFY(thrown);
    QCOMPARE(rec.progress, (QList<std::optional<double>>{std::nullopt}));
}

void TestUploadBatch::pathsTypedForShellOrChat_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("chat");
    QTest::newRow("plain") << "/h/u/up-1-abcdef.jpg"
                           << "/h/u/up-1-abcdef.jpg "
                           << "/h/u/up-1-abcdef.jpg ";
    QTest::newRow("space") << "/h/my up/up-1-abcdef.jpg"
                           << "'/h/my up/up-1-abcdef.jpg' "
                           << "/h/my up/up-1-abcdef.jpg ";
    QTest::newRow("tilde") << "/h/~u/up-1-abcdef.jpg"
                           << "'/h/~u/up-1-abcdef.jpg' "
                           << "/h/~u/up-1-abcdef.jpg ";
    QTest::newRow("at and colon") << "/h/a@b:c/up-1-abcdef.jpg"
                                  << "/h/a@b:c/up-1-abcdef.jpg "
                                  << "/h/a@b:c/up-1-abcdef.jpg ";
    QTest::newRow("non-ascii letter") << QString::fromUtf8("/h/\u00e9t\u00e9/up-1-abcdef.jpg")
                                      << QString::fromUtf8("'/h/\u00e9t\u00e9/up-1-abcdef.jpg' ")
                                      << QString::fromUtf8("/h/\u00e9t\u00e9/up-1-abcdef.jpg ");
    QTest::newRow("quote and command") << "/h/it's;$(id)/up-1-abcdef.jpg"
                                       << "'/h/it'\\''s;$(id)/up-1-abcdef.jpg' "
                                       << "/h/it's;$(id)/up-1-abcdef.jpg ";
}

void TestUploadBatch::pathsTypedForShellOrChat()
{
    QFETCH(QString, path);
    QFETCH(QString, shell);
    QFETCH(QString, chat);
    for (const PathTyping typing : {PathTyping::shell, PathTyping::chat}) {
        Recorder rec;
        awaitTask(uploadBatch(
            {item(&rec, QStringLiteral("a.txt"), "x")}, fakePrepare, {}, {},
            [&rec](QString t) { rec.inserted.append(t); },
            [path](QByteArray, QString, std::function<void(double)>) -> QCoro::Task<QString> { co_return path; },
            typing));
        QCOMPARE(rec.inserted, QStringList{typing == PathTyping::shell ? shell : chat});
    }
}

void TestUploadBatch::fileItemsRefuseOversizedFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto makeFile = [&](const QString &name, qint64 size) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(size));
    };
    makeFile("small.txt", 5);
    makeFile("big.txt", kMaxUploadBytes + 1);
    makeFile("limit.txt", kMaxUploadBytes);

    const UploadItem small = fileUploadItem(dir.filePath("small.txt"));
    QCOMPARE(small.name, QStringLiteral("small.txt"));
    QCOMPARE(small.size, 5);
    QCOMPARE(awaitTask(small.read()), QByteArray(5, '\0'));

    const UploadItem limit = fileUploadItem(dir.filePath("limit.txt"));
    QCOMPARE(awaitTask(limit.read()).size(), kMaxUploadBytes);

    const UploadItem big = fileUploadItem(dir.filePath("big.txt"));
    QCOMPARE(big.size, kMaxUploadBytes + 1);
    try {
        awaitTask(big.read());
        QFAIL("an oversized file was read");
    } catch (const Exception &e) {
        QCOMPARE(e.message(), QStringLiteral("big.txt: file too large (max 10 MiB)"));
    }

    const UploadItem missing = fileUploadItem(dir.filePath("missing.txt"));
    QCOMPARE(missing.size, -1);
    QVERIFY_THROWS_EXCEPTION(Exception, awaitTask(missing.read()));

    // With a limit of its own (the file exchange's), a file past the terminal's 10 MiB is read
    // whole, and one past that limit is refused unread.
    const UploadItem exchange = fileUploadItem(dir.filePath("big.txt"), kMaxUploadBytes + 1);
    QCOMPARE(awaitTask(exchange.read()).size(), kMaxUploadBytes + 1);
    const UploadItem over = fileUploadItem(dir.filePath("big.txt"), kMaxUploadBytes);
    QVERIFY_THROWS_EXCEPTION(Exception, awaitTask(over.read()));
}

void TestUploadBatch::clipboardChannel()
{
    using namespace quenmar::channels;
    LocalMessenger messenger;
    // No handler: nothing.
    QCOMPARE(awaitTask(readClipboardImage(&messenger)), std::optional<QByteArray>());
    QCOMPARE(awaitTask(readClipboardFiles(&messenger)), QStringList());
    QCOMPARE(awaitTask(readClipboardImage(nullptr)), std::optional<QByteArray>());

    Value image;
    Value files;
    MethodChannel(&messenger, QStringLiteral("quenmar/clipboard_image"))
        .setMethodCallHandler([&](const MethodCall &call, MethodResult &result) {
            if (call.method == QLatin1String("getImage"))
                result.success(image);
            else if (call.method == QLatin1String("getFiles"))
                result.success(files);
            else
                result.notImplemented();
        });
    QCOMPARE(awaitTask(readClipboardImage(&messenger)), std::optional<QByteArray>());
    QCOMPARE(awaitTask(readClipboardFiles(&messenger)), QStringList());

    image = Value(QByteArray("\x89PNG data"));
    files = Value(ValueList{Value(QStringLiteral("/a/b.txt")), Value(int64_t(3)), Value(QStringLiteral("/c d.png"))});
    QCOMPARE(awaitTask(readClipboardImage(&messenger)), std::optional<QByteArray>(QByteArray("\x89PNG data")));
    QCOMPARE(awaitTask(readClipboardFiles(&messenger)), (QStringList{"/a/b.txt", "/c d.png"}));

    // A text where bytes belong is no image.
    image = Value(QStringLiteral("not bytes"));
    QCOMPARE(awaitTask(readClipboardImage(&messenger)), std::optional<QByteArray>());
}

void TestUploadBatch::deviceSources()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile f(dir.filePath("photo.png"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("pixels");
    f.close();

    channels::LocalMessenger messenger;
    FakeChooser chooser;
    DeviceImageSources sources(&messenger, &chooser);

    chooser.answer = {dir.filePath("photo.png")};
    QCOMPARE(awaitTask(sources.pick(AttachSource::gallery)), std::optional<QByteArray>("pixels"));
    QCOMPARE(chooser.calls, (QList<QPair<bool, bool>>{{true, false}}));

    chooser.calls.clear();
    QCOMPARE(awaitTask(sources.pick(AttachSource::camera)), std::optional<QByteArray>());
    QCOMPARE(awaitTask(sources.pick(AttachSource::file)), std::optional<QByteArray>());
    QCOMPARE(awaitTask(sources.pick(AttachSource::clipboard)), std::optional<QByteArray>());
    QVERIFY(chooser.calls.isEmpty());

    chooser.answer = {dir.filePath("photo.png"), dir.filePath("none.txt")};
    const QList<UploadItem> items = awaitTask(sources.pickFiles());
    QCOMPARE(chooser.calls, (QList<QPair<bool, bool>>{{false, true}}));
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].name, QStringLiteral("photo.png"));
    QCOMPARE(items[1].name, QStringLiteral("none.txt"));
    QCOMPARE(awaitTask(items[0].read()), QByteArray("pixels"));

    chooser.answer = {};
    QVERIFY(awaitTask(sources.pickFiles()).isEmpty());
    QCOMPARE(awaitTask(sources.pick(AttachSource::gallery)), std::optional<QByteArray>());

    // With a camera, the camera source is its picture, and only that source uses it.
    struct FakeCamera final : CameraCapture
    {
        int calls = 0;
        std::optional<QByteArray> picture;
        QCoro::Task<std::optional<QByteArray>> takePicture() override
        {
            ++calls;
            co_return picture;
        }
    } camera;
    DeviceImageSources withCamera(&messenger, &chooser, &camera);
    camera.picture = QByteArray("shot");
    QCOMPARE(awaitTask(withCamera.pick(AttachSource::camera)), std::optional<QByteArray>("shot"));
    camera.picture.reset();
    QCOMPARE(awaitTask(withCamera.pick(AttachSource::camera)), std::optional<QByteArray>());
    QCOMPARE(awaitTask(withCamera.pick(AttachSource::clipboard)), std::optional<QByteArray>());
    QCOMPARE(camera.calls, 2);
}

QUENMAR_TEST_GUILESS_MAIN(TestUploadBatch)
#include "tst_upload_batch.moc"
