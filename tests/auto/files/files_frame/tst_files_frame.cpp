#include "common/test_main.h"
#include "core/files/files_frame.h"
#include "core/files/files_types.h"

#include <QDateTime>
#include <QTest>

using namespace quenmar::files;

namespace {
QByteArray framed(char type, const char *body)
{
    return QByteArray(1, type) + QByteArray(body);
}
} // namespace

class TestFilesFrame final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listing();
    void rejected_data();
    void rejected();
    void chunk();
    void putErrorDone();
    void formatSize_data();
    void formatSize();
    void shellWord_data();
    void shellWord();
    void fileNames();
    void paths();
    void fileWhen();
};

void TestFilesFrame::listing()
{
    const auto parsed = parseFilesFrame(framed(1, R"({"root":"/r","path":"p","files":[
        {"name":"ok","dir":true,"size":0,"mtime":5},
        {"name":"trunc","size":10.9,"mtime":2.5},
        {"name":"dirtext","dir":"true","size":1,"mtime":1},
        {"name":"","size":1,"mtime":1},
        {"name":".","size":1,"mtime":1},
        {"name":"..","size":1,"mtime":1},
        {"name":"a/b","size":1,"mtime":1},
        {"name":"nul\u0000x","size":1,"mtime":1},
        {"name":"neg","size":-1,"mtime":1},
        {"name":"nomtime","size":1},
        {"name":7,"size":1,"mtime":1},
        "junk", 3, null,
        {"name":"back\\slash ok","size":1,"mtime":1}]})"));
    QVERIFY(parsed);
    const auto *list = std::get_if<FilesList>(&*parsed);
    QVERIFY(list);
    QCOMPARE(list->root, QStringLiteral("/r"));
    QCOMPARE(list->path, QStringLiteral("p"));
    const QList<FileEntry> expected = {
        {"ok", true, 0, 5}, {"trunc", false, 10, 2}, {"dirtext", false, 1, 1}, {"back\\slash ok", false, 1, 1}};
    QCOMPARE(list->files, expected);

    for (const char *body : {R"({"root":"/r","path":""})", R"({"root":"/r","path":"","files":null})"}) {
        const auto empty = parseFilesFrame(framed(1, body));
        QVERIFY(empty);
        QVERIFY(std::get<FilesList>(*empty).files.isEmpty());
    }
}

void TestFilesFrame::rejected_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unknown type") << framed(9, "{}");
    QTest::newRow("type zero") << framed(0, "{}");
    QTest::newRow("not json") << framed(1, "{root");
    QTest::newRow("not an object") << framed(5, "[1]");
    QTest::newRow("listing without root") << framed(1, R"({"path":""})");
    QTest::newRow("listing path not text") << framed(1, R"({"root":"/","path":3})");
    QTest::newRow("files not a list") << framed(1, R"({"root":"/","path":"","files":{}})");
    QTest::newRow("chunk without line feed") << framed(2, R"({"req":"g1-a:0","path":"f","off":0,"size":1})");
    QTest::newRow("chunk without off") << framed(2, "{\"req\":\"g\",\"path\":\"f\",\"size\":1}\nx");
    QTest::newRow("chunk negative size") << framed(2, "{\"req\":\"g\",\"path\":\"f\",\"off\":0,\"size\":-1}\nx");
    QTest::newRow("chunk header not json") << framed(2, "nope\nx");
    QTest::newRow("put without id") << framed(3, R"({"ok":true})");
    QTest::newRow("invalid utf-8") << framed(4, "{\"req\":\"\xff\"}");
}

void TestFilesFrame::rejected()
{
    QFETCH(QByteArray, frame);
    QVERIFY(!parseFilesFrame(frame));
}

void TestFilesFrame::chunk()
{
    const QByteArray data("line one\nline two\n\0tail", 23);
    const auto parsed = parseFilesFrame(
        framed(2, R"({"req":"g2-ab12cd:393216","path":"x/y","off":393216,"size":4e5,"eof":true})") + "\n" + data);
    QVERIFY(parsed);
    const auto &c = std::get<FilesChunk>(*parsed);
    QCOMPARE(c.req, QStringLiteral("g2-ab12cd:393216"));
    QCOMPARE(c.path, QStringLiteral("x/y"));
    QCOMPARE(c.off, 393216);
    QCOMPARE(c.size, 400000);
    QCOMPARE(c.data, data);
}

void TestFilesFrame::putErrorDone()
{
    const auto put = parseFilesFrame(framed(3, R"({"put":"u-1","ok":"true","message":5})"));
    QVERIFY(put);
    QCOMPARE(std::get<FilesPut>(*put).ok, false);
    QCOMPARE(std::get<FilesPut>(*put).message, QString());
    QCOMPARE(std::get<FilesPut>(*put).path, QString());
    const auto ok = parseFilesFrame(framed(3, R"({"put":"u-1","ok":true,"path":"a/b"})"));
    QCOMPARE(std::get<FilesPut>(*ok).ok, true);
    QCOMPARE(std::get<FilesPut>(*ok).path, QStringLiteral("a/b"));

    const auto error = parseFilesFrame(framed(4, R"({"req":1})"));
    QCOMPARE(std::get<FilesError>(*error).req, QString());
    QCOMPARE(std::get<FilesError>(*error).message, QStringLiteral("request failed"));
    const auto done = parseFilesFrame(framed(5, R"({"req":"k1-abcdef"})"));
    QCOMPARE(std::get<FilesDone>(*done).req, QStringLiteral("k1-abcdef"));
}

void TestFilesFrame::formatSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes") << qint64(512) << "512 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    QTest::newRow("1024") << qint64(1024) << "1.0 KiB";
    QTest::newRow("1.5 KiB") << qint64(1536) << "1.5 KiB";
    QTest::newRow("10 KiB") << qint64(10240) << "10 KiB";
    QTest::newRow("just under a MiB") << qint64(1048575) << "1024 KiB";
    QTest::newRow("10 MiB") << qint64(10 * 1024 * 1024) << "10 MiB";
    QTest::newRow("2048 TiB") << qint64(2048) * 1024 * 1024 * 1024 * 1024 << "2048 TiB";
}

void TestFilesFrame::formatSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(quenmar::files::formatSize(bytes), text);
}

void TestFilesFrame::shellWord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word");
    QTest::newRow("plain") << "notes.txt"
                           << "notes.txt";
    QTest::newRow("all plain marks") << "a_b./c:d@e%f+g=h,i-j"
                                     << "a_b./c:d@e%f+g=h,i-j";
    QTest::newRow("empty") << ""
                           << "''";
    QTest::newRow("apostrophe") << "it's"
                                << "'it'\\''s'";
    QTest::newRow("space") << "my file"
                           << "'my file'";
    QTest::newRow("dollar") << "$HOME"
                            << "'$HOME'";
    QTest::newRow("non-ascii letter") << "café"
                                      << "'café'";
}

void TestFilesFrame::shellWord()
{
    QFETCH(QString, text);
    QFETCH(QString, word);
    QCOMPARE(quenmar::files::shellWord(text), word);
}

void TestFilesFrame::fileNames()
{
    QVERIFY(isValidFileName("notes.txt"));
    QVERIFY(isValidFileName(QString(255, 'a')));
    QVERIFY(!isValidFileName(QString(256, 'a')));
    QVERIFY(!isValidFileName(QString(128, QChar(0xe9)))); // 256 bytes in UTF-8
    for (const QString &bad : {QString(), QStringLiteral(".hidden"), QStringLiteral("a/b"), QStringLiteral("a\tb"),
                               QStringLiteral("a\\b"), QStringLiteral("a\x7f")})
        QVERIFY2(!isValidFileName(bad), qPrintable(bad));

    QVERIFY(isPreviewableImage("a.JPEG"));
    QVERIFY(isPreviewableImage("x.tar.webp"));
    QVERIFY(!isPreviewableImage("png"));
    QVERIFY(!isPreviewableImage("a.heic"));
}

void TestFilesFrame::paths()
{
    QCOMPARE(joinPath("", "a"), QStringLiteral("a"));
    QCOMPARE(joinPath("x/y", "a"), QStringLiteral("x/y/a"));
    QCOMPARE(baseName("x/y/a.txt"), QStringLiteral("a.txt"));
    QCOMPARE(baseName("a.txt"), QStringLiteral("a.txt"));
    QCOMPARE(parentPath("x/y/a.txt"), QStringLiteral("x/y"));
    QCOMPARE(parentPath("a.txt"), QString());
    FilesState state;
    QCOMPARE(state.onBox("a"), std::nullopt);
    state.root = QStringLiteral("/srv/x");
    QCOMPARE(state.onBox(""), std::optional<QString>("/srv/x/"));
    QCOMPARE(state.onBox("a/b"), std::optional<QString>("/srv/x/a/b"));
}

void TestFilesFrame::fileWhen()
{
    const int64_t now = QDateTime(QDate(2025, 6, 1), QTime(12, 0)).toMSecsSinceEpoch();
    QCOMPARE(quenmar::files::fileWhen(0, now), QString());
    QCOMPARE(quenmar::files::fileWhen(now - 59'000, now), QStringLiteral("just now"));
    QCOMPARE(quenmar::files::fileWhen(now - 61'000, now), QStringLiteral("1m ago"));
    QCOMPARE(quenmar::files::fileWhen(now - 3'600'000, now), QStringLiteral("1h ago"));
    QCOMPARE(quenmar::files::fileWhen(now - 2 * 86'400'000LL - 5, now), QStringLiteral("2d ago"));
    const int64_t then = QDateTime(QDate(2025, 3, 7), QTime(9, 30)).toMSecsSinceEpoch();
    QCOMPARE(quenmar::files::fileWhen(then, now), QStringLiteral("2025-03-07"));
}

QUENMAR_TEST_GUILESS_MAIN(TestFilesFrame)
#include "tst_files_frame.moc"
