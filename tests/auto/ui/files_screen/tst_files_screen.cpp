// The file browser without its views: what the body shows and what may be written, the actions
// an entry offers, the names of uploads and of saved files, the crumbs and the transfers panel
// (tables); then the screen's model over a real FilesController bound to a fake exchange: saving
// into a download folder, refusing a picked file over the exchange's cap unread, the upload
// toasts, copying a path, and a screen closed before the machine answers.

#include "common/test_main.h"
#include "core/appstate/files_controller.h"
#include "core/async/clock.h"
#include "core/errors/errors.h"
#include "core/files/files_types.h"
#include "ui/desktop/desktop_sharing.h"
#include "ui/files/files_logic.h"
#include "ui/files/files_models.h"
#include "ui/logic/remote_name.h"
#include "ui/media/upload_prep.h"

#include "support/await_task.h"
#include "support/fake_files_link.h"
#include "support/fake_image_sources.h"
#include "support/keyed_rows.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmar;
using namespace quenmar::ui;
using files::FileEntry;
using files::FilesState;
using files::Transfer;
using files::TransferState;
namespace qt = quenmar::testing;

namespace {

FilesState listed(const QString &path, QList<FileEntry> entries)
{
    FilesState s;
    s.root = QStringLiteral("/srv/share");
    s.path = path;
    s.entries = std::move(entries);
    return s;
}

QString actionNames(const QList<EntryAction> &actions)
{
    QStringList out;
    for (EntryAction a : actions) {
        switch (a) {
        case EntryAction::view:
            out << "view";
            break;
        case EntryAction::share:
            out << "share";
            break;
        case EntryAction::copyPath:
            out << "copy";
            break;
        case EntryAction::rename:
            out << "rename";
            break;
        case EntryAction::remove:
            out << "delete";
            break;
        }
    }
    return out.join(' ');
}

Transfer transfer(const QString &path, TransferState state, bool upload = true, int64_t done = 0, int64_t total = 0,
                  std::optional<QString> message = std::nullopt)
{
    Transfer t;
    t.id = path;
    t.path = path;
    t.upload = upload;
    t.done = done;
    t.total = total;
    t.state = state;
    t.message = std::move(message);
    return t;
}

QString describe(const TransferRow &r)
{
    const char *icon = r.icon == TransferRow::Icon::failed ? "!"
        : r.icon == TransferRow::Icon::done                ? "ok"
        : r.icon == TransferRow::Icon::up                  ? "up"
                                                           : "down";
    QString s = QString::fromLatin1(icon) + ' ' + r.text;
    if (r.active)
        s += r.progress < 0 ? QStringLiteral(" [~]") : QStringLiteral(" [%1]").arg(r.progress);
    return s;
}

QByteArray listingFrame(const QString &path, const QJsonArray &files)
{
    return qt::typedFrame(
        1,
        wire::Json::parse(QJsonDocument(QJsonObject{{"root", "/srv/share"}, {"path", path}, {"files", files}})
                              .toJson(QJsonDocument::Compact)
                              .toStdString()));
}

// A screen over a controller bound to a fake exchange, saving into a temporary download folder.
struct Screen
{
    ManualClock clock;
    std::shared_ptr<appstate::FilesController> controller = std::make_shared<appstate::FilesController>(clock);
    std::shared_ptr<qt::FakeFilesLink> link = std::make_shared<qt::FakeFilesLink>();
    std::shared_ptr<qt::FakeImageSources> sources = std::make_shared<qt::FakeImageSources>();
    QTemporaryDir downloads;
    QStringList shown;  // what the sharer showed in the file manager
    QStringList copied; // the clipboard
    std::unique_ptr<FilesScreenModel> model;
    QStringList toasts;

    Screen()
    {
        qt::awaitTask(controller->bind(link));
        link->deliver(listingFrame(QString(), QJsonArray{QJsonObject{{"name", "a.txt"}, {"size", 3}, {"mtime", 1}}}));
        FilesScreenServices services;
        services.sources = sources;
        auto sharer = std::make_shared<DesktopFileSharer>([this] { return downloads.path(); },
                                                          [this](QString path) -> QCoro::Task<void> {
                                                              shown << path;
                                                              co_return;
                                                          });
        services.sharer = [sharer]() -> std::shared_ptr<appstate::FileSharer> { return sharer; };
        services.copyText = [this](const QString &text) { copied << text; };
        services.prepareImage = [](QByteArray bytes) -> QCoro::Task<std::optional<QByteArray>> {
            if (bytes == "not an image")
                co_return std::nullopt;
            co_return QByteArray("jpeg:") + bytes;
        };
        services.clock = &clock;
        services.zone = QTimeZone::utc();
        model = std::make_unique<FilesScreenModel>(controller, std::move(services));
        QObject::connect(model.get(), &FilesScreenModel::toast, [this](const QString &t) { toasts << t; });
    }
    ~Screen()
    {
        model.reset();
        controller->dispose();
    }

    // Answers the controller's latest download request with `bytes` whole.
    void answerRead(const QByteArray &bytes)
    {
        QVERIFY(!link->requests.isEmpty());
        const wire::Json last = link->requests.last();
        QCOMPARE(QString::fromStdString(last["t"].get<std::string>()), QStringLiteral("files-get"));
        const QString req = QString::fromStdString(last["req"].get<std::string>());
        const QString path = QString::fromStdString(last["path"].get<std::string>());
        link->deliver(qt::chunkFrame(req, path, 0, bytes.size(), bytes));
    }
};

} // namespace

class TestFilesScreen final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void body_data();
    void body();
    void entryActions_data();
    void entryActions();
    void uploadNames_data();
    void uploadNames();
    void crumbs();
    void transfers_data();
    void transfers();
    void savedNames_data();
    void savedNames();
    void shownNames_data();
    void shownNames();

    void saveIntoDownloads_data();
    void saveIntoDownloads();
    void pickedFileOverTheCapIsRefusedUnread();
    void uploadToasts_data();
    void uploadToasts();
    void copyPathAndRename();
    void crumbTrailKeepsItsParents();
    void screenGoneBeforeTheReply();
    void previewPhases_data();
    void previewPhases();
    void previewRefusesHugePicturesUndecoded();
};

void TestFilesScreen::body_data()
{
    QTest::addColumn<FilesState>("state");
    QTest::addColumn<int>("link");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("canWrite");

    FilesState noExchange = listed(QString(), {});
    noExchange.error = QStringLiteral("no exchange");
    FilesState awaited;
    awaited.path = QStringLiteral("a");
    const FileEntry one{QStringLiteral("x"), false, 1, 1};
    QTest::newRow("no exchange, even with a listing") << noExchange << int(LinkState::value) << "noExchange" << false;
    QTest::newRow("link failed before a listing") << awaited << int(LinkState::error) << "unreachable" << false;
    QTest::newRow("listing awaited, link up") << awaited << int(LinkState::value) << "listing" << false;
    QTest::newRow("listing awaited, link loading") << awaited << int(LinkState::loading) << "listing" << false;
    QTest::newRow("empty folder") << listed(QString(), {}) << int(LinkState::value) << "empty" << true;
    QTest::newRow("entries") << listed(QString(), {one}) << int(LinkState::value) << "list" << true;
    QTest::newRow("entries, link reconnecting")
        << listed(QString(), {one}) << int(LinkState::loading) << "list" << false;
    QTest::newRow("entries, link failed") << listed(QString(), {one}) << int(LinkState::error) << "list" << false;
}

void TestFilesScreen::body()
{
    QFETCH(FilesState, state);
    QFETCH(int, link);
    QFETCH(QString, body);
    QFETCH(bool, canWrite);
    const char *names[] = {"noExchange", "unreachable", "listing", "empty", "list"};
    QCOMPARE(QString::fromLatin1(names[int(filesBody(state, LinkState(link)))]), body);
    QCOMPARE(filesCanWrite(state, LinkState(link)), canWrite);
}

void TestFilesScreen::entryActions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dir");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("actions");
    QTest::newRow("PNG at 24 MiB") << "shot.PNG" << false << qint64(25'165'824) << "view share copy rename delete";
    QTest::newRow("PNG one byte over") << "shot.PNG" << false << qint64(25'165'825) << "share copy rename delete";
    QTest::newRow("jpeg") << "a.jpeg" << false << qint64(10) << "view share copy rename delete";
    QTest::newRow("text") << "notes.txt" << false << qint64(10) << "share copy rename delete";
    QTest::newRow("no extension") << "png" << false << qint64(10) << "share copy rename delete";
    QTest::newRow("folder named like a picture") << "pics.png" << true << qint64(0) << "copy rename delete";
}

void TestFilesScreen::entryActions()
{
    QFETCH(QString, name);
    QFETCH(bool, dir);
    QFETCH(qint64, size);
    QFETCH(QString, actions);
    QCOMPARE(actionNames(ui::entryActions(FileEntry{name, dir, size, 0})), actions);
}

void TestFilesScreen::uploadNames_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("sent");
    const QString stamp = uploadStamp(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc()));
    QCOMPARE(stamp, QStringLiteral("20260304-050607"));
    const QString generated = QStringLiteral("file-20260304-050607.bin");
    QTest::newRow("plain") << "report.pdf"
                           << "report.pdf";
    QTest::newRow("255 bytes") << QString(251, 'a') + ".txt" << QString(251, 'a') + ".txt";
    QTest::newRow("256 bytes") << QString(252, 'a') + ".txt" << generated;
    QTest::newRow("255 bytes of two-byte letters and one")
        << QString(127, QChar(0xE9)) + "a" << QString(127, QChar(0xE9)) + "a";
    QTest::newRow("256 bytes of two-byte letters") << QString(128, QChar(0xE9)) << generated;
    QTest::newRow("dot-file") << ".env" << generated;
    QTest::newRow("control character") << "a\tb" << generated;
    QTest::newRow("backslash") << "a\\b" << generated;
    QTest::newRow("empty") << "" << generated;
}

void TestFilesScreen::uploadNames()
{
    QFETCH(QString, picked);
    QFETCH(QString, sent);
    QCOMPARE(uploadName(picked, QStringLiteral("20260304-050607")), sent);
    QCOMPARE(photoName(QStringLiteral("20260304-050607")), QStringLiteral("photo-20260304-050607.jpg"));
}

void TestFilesScreen::crumbs()
{
    const QList<Crumb> root = crumbsFor(QString());
    QCOMPARE(root, (QList<Crumb>{{"files", "", true}}));
    const QList<Crumb> deep = crumbsFor(QStringLiteral("a/b\u202Ex/c"));
    QCOMPARE(deep,
             (QList<Crumb>{
                 {"files", "", false}, {"a", "a", false}, {"bx", "a/b\u202Ex", false}, {"c", "a/b\u202Ex/c", true}}));
}

void TestFilesScreen::transfers_data()
{
    QTest::addColumn<QList<Transfer>>("list");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("clearable");

    QTest::newRow("five, the first two done: the last three")
        << QList<Transfer>{transfer("a", TransferState::done), transfer("b", TransferState::done),
                           transfer("dir/c", TransferState::active, true, 1, 4),
                           transfer("d", TransferState::active, false),
                           transfer("e", TransferState::active, false, 8, 4)}
        << QStringList{"up c [0.25]", "down d [~]", "down e [1]"} << true;
    QTest::newRow("only active: nothing to clear")
        << QList<Transfer>{transfer("a", TransferState::active, false, 0, 0)} << QStringList{"down a [~]"} << false;
    QTest::newRow("failed without a message") << QList<Transfer>{transfer("x/y.bin", TransferState::failed, false)}
                                              << QStringList{"! y.bin — failed"} << true;
    QTest::newRow("failed with an empty message")
        << QList<Transfer>{transfer("y.bin", TransferState::failed, false, 0, 0, QString())}
        << QStringList{"! y.bin — failed"} << true;
    QTest::newRow("failed with the machine's reason, controls hidden")
        << QList<Transfer>{transfer("y\u001B[31m.bin", TransferState::failed, true, 0, 0,
                                    QStringLiteral("disk\u202E full"))}
        << QStringList{"! y[31m.bin — disk full"} << true;
    QTest::newRow("done upload under the stored name")
        << QList<Transfer>{transfer("in/photo (2).jpg", TransferState::done)} << QStringList{"ok photo (2).jpg"}
        << true;
}

void TestFilesScreen::transfers()
{
    QFETCH(QList<Transfer>, list);
    QFETCH(QStringList, rows);
    QFETCH(bool, clearable);
    const TransfersPanel panel = transfersPanel(list);
    QStringList described;
    QStringList ids;
    for (const TransferRow &r : panel.rows) {
        described << describe(r);
        ids << r.id;
    }
    QCOMPARE(described, rows);
    // Each row names its transfer (the last ones of the list), so a row keeps its place in a
    // view while the transfer moves on.
    QStringList lastIds;
    for (qsizetype i = std::max<qsizetype>(0, list.size() - 3); i < list.size(); ++i)
        lastIds << list.at(i).id;
    QCOMPARE(ids, lastIds);
    QCOMPARE(panel.clearable, clearable);
}

void TestFilesScreen::savedNames_data()
{
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("saved");
    QTest::newRow("plain") << "a.txt"
                           << "a.txt";
    QTest::newRow("dot-dot") << ".."
                             << "file";
    QTest::newRow("dot") << "."
                         << "file";
    QTest::newRow("empty") << ""
                           << "file";
    QTest::newRow("only controls") << "\u001B\u0007"
                                   << "file";
    QTest::newRow("controls and bidi removed") << "inv\u202Eoice\u001B.pdf"
                                               << "invoice.pdf";
    QTest::newRow("C1 and DEL removed") << "a\u0085b\u007F.txt"
                                        << "ab.txt";
    QTest::newRow("dot-dot hidden behind a control") << ".\u200E."
                                                     << "file";
    QTest::newRow("300 bytes keeps its extension") << QString(296, 'n') + ".txt" << QString(251, 'n') + ".txt";
    QTest::newRow("long multibyte name cut between characters")
        << QString(200, QChar(0x00E9)) + ".md" << QString(126, QChar(0x00E9)) + ".md";
    QTest::newRow("long name of emoji keeps pairs whole")
        << QString::fromUtf8("😀").repeated(80) << QString::fromUtf8("😀").repeated(63);
}

void TestFilesScreen::savedNames()
{
    QFETCH(QString, remote);
    QFETCH(QString, saved);
    const QString name = savedFileName(remote);
    QCOMPARE(name, saved);
    QVERIFY(name.toUtf8().size() <= 255);
    QVERIFY(appstate::isShareableFileName(name));
}

void TestFilesScreen::shownNames_data()
{
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "notes.md"
                           << "notes.md";
    QTest::newRow("escape sequence") << "a\u001B[2Jb"
                                     << "a[2Jb";
    QTest::newRow("bidi override and isolates") << "\u2066gpj\u202E.exe\u2069"
                                                << "gpj.exe";
    QTest::newRow("marks") << "\u200Ea\u200F"
                           << "a";
    QTest::newRow("other format characters stay") << "a\u200Db"
                                                  << "a\u200Db";
    QTest::newRow("C1 control") << "a\u009Bb"
                                << "ab";
}

void TestFilesScreen::shownNames()
{
    QFETCH(QString, remote);
    QFETCH(QString, shown);
    QCOMPARE(shownName(remote), shown);
}

void TestFilesScreen::saveIntoDownloads_data()
{
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("occupant"); // what the download folder holds under the saved name
    QTest::addColumn<QString>("savedAs");
    QTest::newRow("free name") << "a.txt"
                               << ""
                               << "a.txt";
    QTest::newRow("an existing file of that name") << "a.txt"
                                                   << "file"
                                                   << "a (2).txt";
    QTest::newRow("a symbolic link of that name") << "a.txt"
                                                  << "link"
                                                  << "a (2).txt";
    QTest::newRow("dot-dot") << ".."
                             << ""
                             << "file";
    QTest::newRow("controls and bidi") << "r\u001B\u202Eport.txt"
                                       << ""
                                       << "rport.txt";
}

// "Save or share…" downloads the file, cleans its name and saves it inside the download folder
// only; an occupied name (a file, or a link whose target stays untouched) gets the next number.
void TestFilesScreen::saveIntoDownloads()
{
    QFETCH(QString, remote);
    QFETCH(QString, occupant);
    QFETCH(QString, savedAs);
    Screen s;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("target"));
    {
        QFile t(target);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("keep me");
    }
    const QString first = QDir(s.downloads.path()).filePath(savedFileName(remote));
    if (occupant == u"file") {
        QFile f(first);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    } else if (occupant == u"link") {
        QVERIFY(QFile::link(target, first));
    }

    s.model->share(remote, QRectF(1, 2, 3, 4));
    QTest::qWait(0);
    s.answerRead("payload");
    QTRY_COMPARE(s.shown.size(), 1);
    QCOMPARE(s.shown.first(), QDir(s.downloads.path()).filePath(savedAs));
    QFile saved(s.shown.first());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("payload"));
    QCOMPARE(QFileInfo(s.shown.first()).dir().canonicalPath(), QDir(s.downloads.path()).canonicalPath());
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("keep me"));
    QVERIFY(s.toasts.isEmpty());
    // The download shows as a finished transfer row.
    QCOMPARE(s.controller->state().transfers.size(), 1);
    QCOMPARE(s.controller->state().transfers.first().state, TransferState::done);
}

// A picked file over 200 MiB is refused by its size: its reader is never called and nothing
// goes to the machine; files are picked with the exchange's cap, not the terminal's limits.
void TestFilesScreen::pickedFileOverTheCapIsRefusedUnread()
{
    Screen s;
    int reads = 0;
    media::UploadItem big;
    big.name = QStringLiteral(".dump\u202E.bin");
    big.size = kExchangeCapBytes + 1;
    big.read = [&reads]() -> QCoro::Task<QByteArray> {
        ++reads;
        co_return QByteArray();
    };
    media::UploadItem small;
    small.name = QStringLiteral("ok.txt");
    small.size = 2;
    small.read = [&reads]() -> QCoro::Task<QByteArray> {
        ++reads;
        co_return QByteArray("ok");
    };
    s.sources->files = {big, small};
    s.model->upload(int(media::AttachSource::file));
    QTRY_COMPARE(s.toasts, QStringList{"Could not upload that — .dump.bin is over 200 MiB."});
    QCOMPARE(s.sources->askedLimit, kExchangeCapBytes);
    QCOMPARE(reads, 0);
    QVERIFY(s.link->puts.isEmpty());

    // At the cap a file goes up, under its own name when that is valid.
    big.size = kExchangeCapBytes;
    s.sources->files = {small, big};
    s.toasts.clear();
    s.model->upload(int(media::AttachSource::file));
    QTRY_COMPARE(s.link->puts.size(), 2);
    QCOMPARE(s.link->puts.at(0).name, QStringLiteral("ok.txt"));
    QCOMPARE(s.link->puts.at(1).name, QStringLiteral("file-20231114-221320.bin"));
    QVERIFY(s.toasts.isEmpty());
}

void TestFilesScreen::uploadToasts_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("put");
    QTest::newRow("paste without an image")
        << int(media::AttachSource::clipboard) << QByteArray() << "No image in the clipboard"
        << "";
    QTest::newRow("library, nothing chosen") << int(media::AttachSource::gallery) << QByteArray() << "No image selected"
                                             << "";
    QTest::newRow("not an image") << int(media::AttachSource::clipboard) << QByteArray("not an image")
                                  << "Could not read that image"
                                  << "";
    QTest::newRow("pasted image") << int(media::AttachSource::clipboard) << QByteArray("png") << ""
                                  << "photo-20231114-221320.jpg";
}

void TestFilesScreen::uploadToasts()
{
    QFETCH(int, source);
    QFETCH(QByteArray, image);
    QFETCH(QString, toast);
    QFETCH(QString, put);
    Screen s;
    if (!image.isEmpty())
        s.sources->image = image;
    s.model->upload(source);
    if (!toast.isEmpty())
        QTRY_COMPARE(s.toasts, QStringList{toast});
    if (!put.isEmpty()) {
        QTRY_COMPARE(s.link->puts.size(), 1);
        QCOMPARE(s.link->puts.first().name, put);
        QCOMPARE(s.link->puts.first().source.read(0, s.link->puts.first().source.size()), QByteArray("jpeg:png"));
    } else {
        QTest::qWait(10);
        QVERIFY(s.link->puts.isEmpty());
    }
}

// The screen's trail is keyed by each crumb's folder: opening a folder below adds its crumb and
// moves "current" without making the parents' crumbs again; going up removes only the crumbs
// below.
void TestFilesScreen::crumbTrailKeepsItsParents()
{
    Screen s;
    const KeyedListModel &trail = *s.model->crumbs();
    auto at = [&](const QString &path) {
        FilesState state = s.model->state();
        state.path = path;
        s.model->setFilesState(state);
    };
    at(QStringLiteral("a/b"));
    QCOMPARE(qt::keyedColumn(trail, "key"), (QVariantList{"", "a", "a/b"}));
    QCOMPARE(qt::keyedColumn(trail, "label"), (QVariantList{"files", "a", "b"}));
    QCOMPARE(qt::keyedColumn(trail, "path"), (QVariantList{"", "a", "a/b"}));
    QCOMPARE(qt::keyedColumn(trail, "current"), (QVariantList{false, false, true}));

    QSignalSpy removed(&trail, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&trail, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&trail, &QAbstractItemModel::modelReset);
    at(QStringLiteral("a/b/c"));
    QCOMPARE(qt::keyedColumn(trail, "label"), (QVariantList{"files", "a", "b", "c"}));
    QCOMPARE(qt::keyedColumn(trail, "current"), (QVariantList{false, false, false, true}));
    QCOMPARE(removed.size() + reset.size(), 0);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 3);

    at(QStringLiteral("a"));
    QCOMPARE(qt::keyedColumn(trail, "label"), (QVariantList{"files", "a"}));
    QCOMPARE(qt::keyedColumn(trail, "current"), (QVariantList{false, true}));
    QCOMPARE(inserted.size() + reset.size(), 1);
}

void TestFilesScreen::copyPathAndRename()
{
    Screen s;
    s.link->deliver(listingFrame(QString(), QJsonArray{QJsonObject{{"name", "my notes"}, {"size", 1}, {"mtime", 1}}}));
    s.model->copyPath(QStringLiteral("my notes/a.txt"));
    QCOMPARE(s.copied, QStringList{"'/srv/share/my notes/a.txt'"});
    QCOMPARE(s.toasts, QStringList{"Path copied — paste it to an agent"});

    const int before = int(s.link->requests.size());
    s.model->rename(QStringLiteral("dir/a.txt"), QStringLiteral("  a.txt "));
    s.model->rename(QStringLiteral("dir/a.txt"), QStringLiteral(".hidden"));
    QCOMPARE(int(s.link->requests.size()), before);
    s.model->rename(QStringLiteral("dir/a.txt"), QStringLiteral(" b.txt "));
    QCOMPARE(int(s.link->requests.size()), before + 1);
    QCOMPARE(QString::fromStdString(s.link->requests.last()["to"].get<std::string>()), QStringLiteral("dir/b.txt"));
    QCOMPARE(s.model->validName(QStringLiteral("a/b")), QString());
    QCOMPARE(s.model->validName(QStringLiteral("   ")), QString());
    QCOMPARE(s.model->validName(QStringLiteral(" ok ")), QStringLiteral("ok"));

    // Before the root is known, copying does nothing.
    ManualClock clock;
    auto unbound = std::make_shared<appstate::FilesController>(clock);
    QStringList copied;
    FilesScreenServices services;
    services.copyText = [&copied](const QString &t) { copied << t; };
    FilesScreenModel early(unbound, services);
    QSignalSpy toasts(&early, &FilesScreenModel::toast);
    early.copyPath(QStringLiteral("a"));
    QVERIFY(copied.isEmpty());
    QCOMPARE(toasts.count(), 0);
}

// A screen gone before the machine answers: the save still completes on disk, nothing reaches
// the deleted model, and a failure after it is gone shows no toast.
void TestFilesScreen::screenGoneBeforeTheReply()
{
    Screen s;
    s.model->share(QStringLiteral("a.txt"), QRectF());
    QTest::qWait(0);
    s.model.reset();
    s.answerRead("late");
    QTRY_COMPARE(s.shown.size(), 1);

    Screen t;
    t.sources->image = QByteArray("png");
    t.model->upload(int(media::AttachSource::clipboard));
    t.model->share(QStringLiteral("gone.txt"), QRectF());
    QTest::qWait(0);
    t.model.reset();
    t.controller->bind(nullptr); // fails the download with "connection lost"
    QTest::qWait(20);
    QVERIFY(t.toasts.isEmpty());
    QVERIFY(t.shown.isEmpty());
}

void TestFilesScreen::previewPhases_data()
{
    QTest::addColumn<QString>("load"); // picture, text, files-error, other-error
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("message");
    QTest::newRow("a picture") << "picture"
                               << "picture"
                               << "";
    QTest::newRow("not a picture despite its name") << "text"
                                                    << "undrawable"
                                                    << "";
    QTest::newRow("the machine's reason") << "files-error"
                                          << "failed"
                                          << "no such file";
    QTest::newRow("another failure") << "other-error"
                                     << "failed"
                                     << "Can’t reach quenmar — check your connection.";
}

void TestFilesScreen::previewPhases()
{
    QFETCH(QString, load);
    QFETCH(QString, phase);
    QFETCH(QString, message);
    int shares = 0;
    ImagePreviewModel preview(
        QStringLiteral("a.png"),
        [load]() -> QCoro::Task<QByteArray> {
            if (load == u"files-error")
                throw files::FilesException(QStringLiteral("no such file"));
            if (load == u"other-error")
                throw NetworkError(NetworkError::Kind::Timeout);
            if (load == u"text")
                co_return QByteArray("just some text");
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::red);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            co_return bytes;
        },
        [&shares](QByteArray, std::optional<QRectF>) -> QCoro::Task<> {
            ++shares;
            throw std::runtime_error("disk full");
        });
    if (phase != u"failed") // bytes at hand still wait for the worker's decoding
        QCOMPARE(preview.phase(), QStringLiteral("pending"));
    QTRY_COMPARE(preview.phase(), phase);
    QCOMPARE(preview.message(), message);
    if (phase == u"picture")
        QCOMPARE(preview.picture().size(), QSize(40, 30));
    // Handing over the loaded bytes: a failure is a toast.
    QSignalSpy toasts(&preview, &ImagePreviewModel::toast);
    preview.share(QRectF(1, 1, 10, 10));
    if (phase == u"failed") {
        QCOMPARE(shares, 0);
    } else {
        QTRY_COMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("Could not hand that file over."));
        QCOMPARE(shares, 1);
    }
}

// A header that declares more than the pixel limit is not decoded.
void TestFilesScreen::previewRefusesHugePicturesUndecoded()
{
    QImage small(100, 100, QImage::Format_RGB32);
    small.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    QVERIFY(decodePictureNow(bytes, 10'000).has_value());
    QVERIFY(!decodePictureNow(bytes, 9'999).has_value());
    QVERIFY(!decodePictureNow(QByteArray("not a picture"), media::kMaxImagePixels).has_value());
}

QUENMAR_TEST_MAIN(TestFilesScreen)
#include "tst_files_screen.moc"
