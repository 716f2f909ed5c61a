#include "common/test_main.h"
#include "core/termpane/pane_transfers.h"

#include "support/fake_pane_link.h"

#include "core/terminal/terminal_model.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quenmar;
using namespace quenmar::termpane;
using namespace quenmar::termpane::testing;
using namespace std::chrono_literals;

namespace {

// PaneTransfers of session "s1" on its own, with recording sources and a recording pane side:
// what it types into the terminal is logged as "type TEXT", what it uploads by the link.
struct Rig
{
    explicit Rig(bool uploadsFromClipboard = true) : model(80, 24, 100), selection(&model)
    {
        PaneTransfers::Sources sources;
        sources.clipboardText = [this] { return clipboardText; };
        sources.setClipboardText = [this](const QString &t) { copied << t; };
        sources.clipboardFiles = [this]() -> QCoro::Task<QStringList> { co_return clipboardFiles; };
        sources.clipboardImage = [this]() -> QCoro::Task<std::optional<QByteArray>> { co_return image; };
        sources.pickImage = [this](media::AttachSource) -> QCoro::Task<std::optional<QByteArray>> { co_return image; };
        sources.pickFiles = [this]() -> QCoro::Task<QList<media::UploadItem>> {
            QList<media::UploadItem> items;
            for (const QString &f : clipboardFiles)
                items.append(media::fileUploadItem(f));
            co_return items;
        };
        sources.prepareImage = [](QByteArray b) -> QCoro::Task<std::optional<QByteArray>> {
            if (!b.startsWith("IMG"))
                co_return std::nullopt;
            co_return QByteArray("JPEG") + b.mid(3);
        };
        PaneTransfers::Pane pane;
        pane.link = [this] { return wired ? PaneLinkPtr(link) : nullptr; };
        pane.blocked = [this] { return blocked; };
        pane.type = [this](const QString &t) { link->log << "type " + t; };
        pane.toast = [this](const QString &m) { toasts << m; };
        transfers = std::make_unique<PaneTransfers>("s1", uploadsFromClipboard, &selection, std::move(sources),
                                                    std::move(pane));
    }

    // Files of three bytes each in a fresh folder, on the clipboard and offered by the picker;
    // a name ending in "/" is a folder.
    QList<QUrl> files(const QStringList &names)
    {
        QList<QUrl> urls;
        for (const QString &name : names) {
            if (name.endsWith('/')) {
                QDir(dir.path()).mkdir(name);
            } else {
                QFile file(dir.filePath(name));
                if (file.open(QIODevice::WriteOnly))
                    file.write("abc");
            }
            clipboardFiles << dir.filePath(name);
            urls << QUrl::fromLocalFile(dir.filePath(name));
        }
        return urls;
    }

    QTemporaryDir dir;
    terminal::TerminalModel model;
    terminal::TerminalController selection;
    std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
    bool wired = true;
    bool blocked = false;
    QString clipboardText = QStringLiteral("hello");
    QStringList clipboardFiles, copied, toasts;
    std::optional<QByteArray> image;
    std::unique_ptr<PaneTransfers> transfers;
};

} // namespace

class TestPaneTransfers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every operation against the pane's state: wired or not, blocked or not, the desktop pane
    // (uploads from the clipboard) or the terminal screen (text only).
    void operations_data()
    {
        QTest::addColumn<QString>("pane"); // "desk" or "screen", then "unwired" / "blocked"
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QStringList>("log"); // uploads and typed text
        QTest::addColumn<QStringList>("toasts");

        const QString path = "type /home/u/.q/up-%1.jpg ";
        QTest::newRow("desk: a file on the clipboard is uploaded")
            << "desk" << QStringList{"a.txt"} << ""
            << "paste" << QStringList{"upload s1 txt 3", path.arg(1)} << QStringList{};
        QTest::newRow("desk: an image on the clipboard is uploaded")
            << "desk" << QStringList{} << "IMGab"
            << "paste" << QStringList{"upload s1 jpg 6", path.arg(1)} << QStringList{};
        QTest::newRow("desk: text without files or image") << "desk" << QStringList{} << ""
                                                           << "paste" << QStringList{"type hello"} << QStringList{};
        QTest::newRow("screen: a paste types the text only") << "screen" << QStringList{"a.txt"} << "IMGab"
                                                             << "paste" << QStringList{"type hello"} << QStringList{};
        QTest::newRow("unwired: a paste types the text") << "desk unwired" << QStringList{} << ""
                                                         << "paste" << QStringList{"type hello"} << QStringList{};
        QTest::newRow("unwired: files on the clipboard go nowhere") << "desk unwired" << QStringList{"a.txt"} << ""
                                                                    << "paste" << QStringList{} << QStringList{};
        QTest::newRow("blocked: a paste types the text") << "desk blocked" << QStringList{"a.txt"} << "IMGab"
                                                         << "paste" << QStringList{"type hello"} << QStringList{};
        QTest::newRow("unwired: no image is attached") << "desk unwired" << QStringList{} << "IMGab"
                                                       << "attachImage" << QStringList{} << QStringList{};
        QTest::newRow("blocked: no image is attached") << "desk blocked" << QStringList{} << "IMGab"
                                                       << "attachImage" << QStringList{} << QStringList{};
        QTest::newRow("blocked: no files are attached") << "screen blocked" << QStringList{"a.txt"} << ""
                                                        << "attachFiles" << QStringList{} << QStringList{};
        QTest::newRow("files picked") << "screen" << QStringList{"a.txt", "b.bin"} << ""
                                      << "attachFiles"
                                      << QStringList{"upload s1 txt 3", path.arg(1), "upload s1 bin 3", path.arg(2)}
                                      << QStringList{};
        QTest::newRow("no file picked from the desktop's dialog") << "desk" << QStringList{} << ""
                                                                  << "attachFiles" << QStringList{} << QStringList{};
        QTest::newRow("no file picked from the attach sheet")
            << "screen" << QStringList{} << ""
            << "attach 3" << QStringList{} << QStringList{"No file selected"};
        QTest::newRow("the sheet's camera")
            << "screen" << QStringList{} << "IMGc"
            << "attach 2" << QStringList{"upload s1 jpg 5", path.arg(1)} << QStringList{};
        QTest::newRow("the sheet's library without a picture")
            << "screen" << QStringList{} << ""
            << "attach 1" << QStringList{} << QStringList{"No image selected"};
        QTest::newRow("a choice the sheet does not offer") << "screen" << QStringList{} << "IMGc"
                                                           << "attach 9" << QStringList{} << QStringList{};
        QTest::newRow("an image that does not decode")
            << "desk" << QStringList{} << "PNG?"
            << "attachImage" << QStringList{} << QStringList{"Could not read that image"};
        QTest::newRow("a drop leaves folders out")
            << "desk" << QStringList{"sub/", "a.txt"} << ""
            << "drop" << QStringList{"upload s1 txt 3", path.arg(1)} << QStringList{"sub is a folder"};
        QTest::newRow("unwired: a drop uploads nothing") << "desk unwired" << QStringList{"a.txt"} << ""
                                                         << "drop" << QStringList{} << QStringList{};
    }
    void operations()
    {
        QFETCH(QString, pane);
        QFETCH(QStringList, files);
        QFETCH(QString, image);
        QFETCH(QString, op);
        QFETCH(QStringList, log);
        QFETCH(QStringList, toasts);
        Rig rig(pane.startsWith(u"desk"));
        rig.wired = !pane.contains(u"unwired");
        rig.blocked = pane.contains(u"blocked");
        const QList<QUrl> urls = rig.files(files);
        if (!image.isEmpty())
            rig.image = image.toLatin1();
        PaneTransfers *t = rig.transfers.get();
        if (op == u"paste")
            t->pasteClipboard();
        else if (op == u"attachImage")
            t->attachImage();
        else if (op == u"attachFiles")
            t->attachFiles();
        else if (op == u"drop")
            t->dropUrls(urls);
        else if (op.startsWith(u"attach "))
            t->attachFrom(op.section(' ', 1).toInt());
        QTRY_COMPARE(rig.link->only({"upload", "type"}), log);
        QCOMPARE(rig.toasts, toasts);
        QVERIFY(!t->uploading());
    }

    // One upload at a time: while one runs, `uploading` holds with its progress, a second
    // attach is ignored and a paste types the clipboard's text; the end clears both.
    void oneUploadAtATime()
    {
        ManualClock clock;
        Rig rig;
        rig.link->uploadClock = &clock;
        rig.link->uploadDelay = 1000ms;
        rig.image = QByteArray("IMGx");
        QList<qreal> progress;
        connect(rig.transfers.get(), &PaneTransfers::changed, this,
                [&] { progress << (rig.transfers->uploading() ? rig.transfers->progressValue() : -2); });
        rig.transfers->attachImage();
        QVERIFY(rig.transfers->uploading());
        rig.transfers->attachImage();
        rig.transfers->pasteClipboard();
        QCOMPARE(rig.link->only({"upload", "type"}), (QStringList{"upload s1 jpg 5", "type hello"}));
        clock.advance(1000ms);
        QVERIFY(!rig.transfers->uploading());
        QCOMPARE(rig.link->only({"upload", "type"}).last(), "type /home/u/.q/up-1.jpg ");
        // Unknown at first, then the link's half-way report, then over.
        QVERIFY(progress.size() >= 3);
        QCOMPARE(progress.first(), qreal(-1));
        QCOMPARE(progress.at(1), qreal(0.5));
        QCOMPARE(progress.last(), qreal(-2));
    }

    void copySelection_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QStringList>("copied");
        QTest::newRow("a selection") << true << QStringList{"first"};
        QTest::newRow("none") << false << QStringList{};
    }
    void copySelection()
    {
        QFETCH(bool, selected);
        QFETCH(QStringList, copied);
        Rig rig;
        rig.model.write(QStringLiteral("first line"));
        if (selected)
            rig.selection.setSelection(rig.selection.anchorAt(0, 0), rig.selection.anchorAt(0, 5));
        rig.transfers->copySelection();
        QCOMPARE(rig.copied, copied);
        QVERIFY(!rig.selection.hasSelection());
    }

    // The transfers go while an upload runs: nothing is typed afterwards.
    void goneDuringAnUpload()
    {
        ManualClock clock;
        Rig rig;
        rig.link->uploadClock = &clock;
        rig.link->uploadDelay = 1000ms;
        rig.image = QByteArray("IMGx");
        rig.transfers->attachImage();
        rig.transfers.reset();
        clock.advance(1000ms);
        QCOMPARE(rig.link->only({"upload", "type"}), QStringList{"upload s1 jpg 5"});
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestPaneTransfers)
#include "tst_pane_transfers.moc"
