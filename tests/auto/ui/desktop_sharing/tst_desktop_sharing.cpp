// The desktop's sharer and URL opener: which links open, which names save, and that saving
// never replaces, deletes or writes through anything already in the folder.

#include "common/test_main.h"
#include "ui/desktop/desktop_sharing.h"

#include "core/errors/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <sys/stat.h>

using namespace quenmar;
using namespace quenmar::ui;

namespace {

// A task's outcome: its error text, or empty.
QString failureOf(QCoro::Task<void> task)
{
    QString error;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }());
    return error;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Every entry of a folder, hidden ones too, with what each is: "name=file", "name=link", ….
QStringList listing(const QString &folder)
{
    QStringList out;
    const auto entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : entries)
        out << info.fileName()
                + (info.isSymLink()   ? QStringLiteral("=link")
                       : info.isDir() ? QStringLiteral("=dir")
                                      : QStringLiteral("=file"));
    return out;
}

} // namespace

class TestDesktopSharing final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void urlOpener_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.com/preview/abc" << true;
        QTest::newRow("http") << "http://127.0.0.1:8080/x" << true;
        QTest::newRow("scheme in capitals") << "HTTPS://example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("mailto") << "mailto:someone@example.com" << false;
        QTest::newRow("relative") << "preview/abc" << false;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("empty") << "" << false;
    }

    void urlOpener()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        QList<QUrl> opened;
        DesktopUrlOpener opener([&](const QUrl &u) {
            opened << u;
            return true;
        });
        QCOMPARE(QCoro::waitFor(opener.open(url)), opens);
        QCOMPARE(opened.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(opened.first().scheme().startsWith(u"http"), true);
    }

    // The opener's own answer comes back.
    void urlOpenerRefused()
    {
        DesktopUrlOpener opener([](const QUrl &) { return false; });
        QCOMPARE(QCoro::waitFor(opener.open(QStringLiteral("https://example.com"))), false);
    }

    void sharerNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("saved");
        QTest::newRow("plain") << "notes.txt" << true;
        QTest::newRow("leading dot") << ".env" << true;
        QTest::newRow("spaces and unicode") << "Grüße an alle.md" << true;
        QTest::newRow("255 bytes") << QString(251, u'a') + ".txt" << true;
        QTest::newRow("256 bytes") << QString(252, u'a') + ".txt" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("slash") << "../escape.txt" << false;
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
        QTest::newRow("tab") << "a\tb" << false;
        QTest::newRow("line feed") << "a\nb" << false;
        QTest::newRow("DEL") << QStringLiteral("a\x7f") << false;
    }

    void sharerNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, saved);
        QTemporaryDir folder;
        QStringList shown;
        DesktopFileSharer sharer([&] { return folder.path(); },
                                 [&](QString path) -> QCoro::Task<void> {
                                     shown << path;
                                     co_return;
                                 });
        const QString error = failureOf(sharer.share(name, QByteArrayLiteral("bytes"), std::nullopt));
        if (saved) {
            QCOMPARE(error, QString());
            QCOMPARE(listing(folder.path()), QStringList{name + QStringLiteral("=file")});
            QCOMPARE(shown, QStringList{folder.path() + u'/' + name});
            QCOMPARE(contents(shown.first()), QByteArrayLiteral("bytes"));
            struct stat st;
            QVERIFY(::lstat(QFile::encodeName(shown.first()).constData(), &st) == 0);
            QCOMPARE(st.st_mode & 0777, 0600u);
        } else {
            QCOMPARE(error, QStringLiteral("Exception: invalid file name"));
            QCOMPARE(listing(folder.path()), QStringList());
            QCOMPARE(shown, QStringList());
        }
    }

    // Whatever already holds the name stays as it was, and the new file takes the next number.
    void sharerNeverReplaces_data()
    {
        QTest::addColumn<QString>("occupant");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("file") << "file" << QStringList{"a (2).txt=file", "a.txt=file"};
        QTest::newRow("symlink to a file") << "link" << QStringList{"a (2).txt=file", "a.txt=link"};
        QTest::newRow("dangling symlink") << "dangling" << QStringList{"a (2).txt=file", "a.txt=link"};
        QTest::newRow("folder") << "dir" << QStringList{"a (2).txt=file", "a.txt=dir"};
        QTest::newRow("file and its second")
            << "two files" << QStringList{"a (2).txt=file", "a (3).txt=file", "a.txt=file"};
    }

    void sharerNeverReplaces()
    {
        QFETCH(QString, occupant);
        QFETCH(QStringList, expected);
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        {
            QFile t(target);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write("the link's target");
        }
        const QString taken = folder.filePath(QStringLiteral("a.txt"));
        auto write = [](const QString &path, const QByteArray &bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        if (occupant == u"file" || occupant == u"two files")
            QVERIFY(write(taken, "old"));
        if (occupant == u"two files")
            QVERIFY(write(folder.filePath(QStringLiteral("a (2).txt")), "old 2"));
        if (occupant == u"link")
            QVERIFY(QFile::link(target, taken));
        if (occupant == u"dangling")
            QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("missing")), taken));
        if (occupant == u"dir")
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("a.txt")));

        QStringList shown;
        DesktopFileSharer sharer([&] { return folder.path(); },
                                 [&](QString path) -> QCoro::Task<void> {
                                     shown << path;
                                     co_return;
                                 });
        QCOMPARE(failureOf(sharer.share(QStringLiteral("a.txt"), QByteArrayLiteral("new"), std::nullopt)), QString());
        QCOMPARE(listing(folder.path()), expected);
        const QString savedAs = occupant == u"two files" ? QStringLiteral("a (3).txt") : QStringLiteral("a (2).txt");
        QCOMPARE(shown, QStringList{folder.filePath(savedAs)});
        QCOMPARE(contents(folder.filePath(savedAs)), QByteArrayLiteral("new"));
        // Nothing was written through the link, and nothing appeared where a dangling one points.
        QCOMPARE(contents(target), QByteArrayLiteral("the link's target"));
        QVERIFY(!QFileInfo::exists(elsewhere.filePath(QStringLiteral("missing"))));
        if (occupant == u"file" || occupant == u"two files")
            QCOMPARE(contents(taken), QByteArrayLiteral("old"));
        if (occupant == u"two files")
            QCOMPARE(contents(folder.filePath(QStringLiteral("a (2).txt"))), QByteArrayLiteral("old 2"));
    }

    void numberedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first is the name") << "a.txt" << 1 << "a.txt";
        QTest::newRow("before the extension") << "a.txt" << 2 << "a (2).txt";
        QTest::newRow("last extension only") << "a.tar.gz" << 3 << "a.tar (3).gz";
        QTest::newRow("no extension") << "Makefile" << 2 << "Makefile (2)";
        QTest::newRow("leading dot is no extension") << ".env" << 2 << ".env (2)";
        QTest::newRow("long stem shortened") << QString(251, u'a') + ".txt" << 2 << QString(247, u'a') + " (2).txt";
    }

    void numberedNames()
    {
        QFETCH(QString, name);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(appstate::numberedFileName(name, n), expected);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestDesktopSharing)
#include "tst_desktop_sharing.moc"
