// The console controls' view models over fakes: the theme toggle, the background picker, the
// workspace chips with their dialog, the files dock and the session list, and the session
// operations with their failure toasts.

#include "common/test_main.h"
#include "core/async/clock.h"
#include "ui/chat/ask_models.h"
#include "ui/console/files_dock_model.h"
#include "ui/console/look_models.h"
#include "ui/console/session_operations.h"
#include "ui/console/workspace_tabs_model.h"
#include "ui/logic/human_error.h"

#include "auto/console/support/console_rigs.h"
#include "support/await_task.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <stdexcept>

using namespace quenmar;
using namespace quenmar::ui;

Q_DECLARE_METATYPE(quenmar::SessionStatus)

using namespace quenmar::testing;

class TestConsoleModels final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void themeToggle();

    void pickerLevelsStoreEveryMovement();
    void pickerLevelsDisabledWithoutPicture();
    void pickerTiles();
    void pickerPick_data();
    void pickerPick();
    void pickerRemove_data();
    void pickerRemove();
    void picturesDecode();
    void backdrop();

    void chipsCountsAndSelection();
    void chipsDrag();
    void chipsDrop_data();
    void chipsDrop();
    void chipsDelete_data();
    void chipsDelete();
    void chipsCreate_data();
    void chipsCreate();
    void chipsRenameAndRecolour();

    void dockDrop_data();
    void dockDrop();
    void dockReadsDroppedFilesOffTheUiThread();
    void sessionList_data();
    void sessionList();
    void sessionListUpdates_data();
    void sessionListUpdates();

    void startShell_data();
    void startShell();
    void closeSession_data();
    void closeSession();
    void startAgain_data();
    void startAgain();
    void newSessionSheet();
};

void TestConsoleModels::themeToggle()
{
    QList<ThemeMode> stored;
    ThemeToggleModel m([&stored, &m](ThemeMode mode) -> QCoro::Task<> {
        stored.append(mode);
        m.setMode(mode);
        co_return;
    });
    m.setPlatformDark(true); // system over a dark platform shows as dark
    QCOMPARE(m.icon(), QStringLiteral("sun"));
    m.toggle();
    QCOMPARE(m.icon(), QStringLiteral("moon"));
    QCOMPARE(m.tooltip(), QStringLiteral("Switch to dark"));
    m.toggle();
    QCOMPARE(stored, (QList<ThemeMode>{ThemeMode::Light, ThemeMode::Dark}));
}

void TestConsoleModels::pickerLevelsStoreEveryMovement()
{
    PickerRig rig;
    WallpaperPref pref;
    pref.kind = WallpaperKind::Preset;
    pref.presetId = QStringLiteral("dunes");
    rig.model->setPref(pref);
    for (double p : {10.0, 55.6, 95.0})
        rig.model->moveDim(p);
    for (double p : {0.4, 80.0})
        rig.model->moveGlass(p);
    const int preset = int(WallpaperKind::Preset);
    QCOMPARE(
        rig.log,
        (QStringList{QStringLiteral("set %1 dunes 10 0").arg(preset), QStringLiteral("set %1 dunes 56 0").arg(preset),
                     QStringLiteral("set %1 dunes 90 0").arg(preset), QStringLiteral("set %1 dunes 90 0").arg(preset),
                     QStringLiteral("set %1 dunes 90 70").arg(preset)}));
    QCOMPARE(rig.model->dim(), 90);
    QCOMPARE(rig.model->glass(), 70);
}

void TestConsoleModels::pickerLevelsDisabledWithoutPicture()
{
    PickerRig rig;
    QVERIFY(!rig.model->levelsEnabled());
    QCOMPARE(rig.model->dim(), 45);
    QCOMPARE(rig.model->glass(), 0);
    rig.model->moveDim(80);
    rig.model->moveGlass(30);
    QVERIFY(rig.log.isEmpty());
}

void TestConsoleModels::pickerTiles()
{
    PickerRig rig;
    QCOMPARE(rig.model->tiles()->count(), 10);
    QVERIFY(testing::keyedRow(*rig.model->tiles(), 0).value("chosen").toBool());
    QCOMPARE(testing::keyedRow(*rig.model->tiles(), 0).value("kind").toString(), QStringLiteral("none"));
    QSignalSpy inserted(rig.model->tiles(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rig.model->tiles(), &QAbstractItemModel::rowsRemoved);
    // The third preset: kind preset with its id, the levels as they were.
    rig.model->tapTile(3);
    QCOMPARE(rig.log, (QStringList{QStringLiteral("set %1 goldwater 45 0").arg(int(WallpaperKind::Preset))}));
    // The tapped tile is chosen in place: the tiles keep their delegates.
    QVERIFY(testing::keyedRow(*rig.model->tiles(), 3).value("chosen").toBool());
    QVERIFY(!testing::keyedRow(*rig.model->tiles(), 0).value("chosen").toBool());
    QCOMPARE(inserted.size() + removed.size(), 0);
    QCOMPARE(testing::keyedRow(*rig.model->tiles(), 3).value("kind").toString(), QStringLiteral("preset"));
    QVERIFY(testing::keyedRow(*rig.model->tiles(), 3).value("image").toString().startsWith("qrc:/assets/wallpapers/"));
    // A bundled picture has no photographer: no credit line, its title alone as the tooltip.
    QVERIFY(rig.model->credit().isEmpty());
    QCOMPARE(testing::keyedRow(*rig.model->tiles(), 3).value("tooltip").toString(), QStringLiteral("Gold water"));
    rig.model->tapTile(0);
    QVERIFY(rig.model->credit().isEmpty());
    rig.model->tapTile(42); // no such tile
    QCOMPARE(rig.log.size(), 2);
}

void TestConsoleModels::pickerPick_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<bool>("saves");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("error");
    const QString custom = QStringLiteral("set %1  45 0").arg(int(WallpaperKind::Custom));
    QTest::newRow("cancelled") << QStringList() << true << true << QStringList() << QString();
    QTest::newRow("picked") << QStringList{"/pics/a.png"} << true << true
                            << QStringList{"save /pics/a.png", "reload", custom} << QString();
    QTest::newRow("not a picture") << QStringList{"/pics/a.png"} << false << true << QStringList()
                                   << WallpaperPickerModel::unreadablePicture();
    QTest::newRow("copy failed") << QStringList{"/pics/a.png"} << true << false << QStringList{"save /pics/a.png"}
                                 << QString();
}

void TestConsoleModels::pickerPick()
{
    QFETCH(QStringList, chosen);
    QFETCH(bool, decodes);
    QFETCH(bool, saves);
    PickerRig rig;
    rig.chosen = chosen;
    rig.decodes = decodes;
    if (!saves)
        rig.saved.reset();
    rig.model->tapTile(rig.model->tiles()->count() - 1); // "choose a picture"
    QTEST(rig.log, "log");
    QTEST(rig.model->error(), "error");
    // The dialog is offered only what this system decodes (no HEIF here).
    QCOMPARE(rig.filters, (QList<QStringList>{{QStringLiteral("images (*.jpg *.jpeg *.png *.webp)")}}));
}

void TestConsoleModels::pickerRemove_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("own picture chosen") << int(WallpaperKind::Custom)
                                        << QStringList{"clear", "reload",
                                                       QStringLiteral("set %1  45 0").arg(int(WallpaperKind::None))};
    QTest::newRow("preset kept") << int(WallpaperKind::Preset) << QStringList{"clear", "reload"};
}

void TestConsoleModels::pickerRemove()
{
    QFETCH(int, kind);
    PickerRig rig;
    WallpaperPref pref;
    pref.kind = WallpaperKind(kind);
    pref.presetId = pref.kind == WallpaperKind::Preset ? QStringLiteral("dunes") : QString();
    rig.model->setPref(pref);
    rig.model->setCustomFile(QStringLiteral("/support/wallpaper-custom"));
    QVERIFY(rig.model->hasCustom());
    rig.model->removeCustom();
    QTEST(rig.log, "log");
}

void TestConsoleModels::picturesDecode()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString png = dir.filePath("wide.png");
    QImage image(400, 100, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(png));
    const QString fake = dir.filePath("fake.png");
    QFile f(fake);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("this is no picture");
    f.close();
    QVERIFY(pictureDecodes(png, QSize(100, 100)));   // scaled down to the screen
    QVERIFY(pictureDecodes(png, QSize(1920, 1080))); // smaller than the screen
    QVERIFY(!pictureDecodes(fake, QSize(100, 100)));
    QVERIFY(!pictureDecodes(dir.filePath("missing.png"), QSize(100, 100)));
    QVERIFY(decodableImageFormats().contains(QStringLiteral("png")));
}

void TestConsoleModels::backdrop()
{
    ConsoleBackdropModel m;
    QVERIFY(m.image().isEmpty());
    WallpaperPref pref;
    pref.kind = WallpaperKind::Custom;
    pref.glass = 40;
    m.setPref(pref);
    QVERIFY(m.image().isEmpty()); // no file yet
    m.setCustomFile(QStringLiteral("/support/wallpaper-custom"));
    QCOMPARE(m.image(), QStringLiteral("file:///support/wallpaper-custom"));
    m.setRevision(2); // replaced: a new source for the same file
    QCOMPARE(m.image(), QStringLiteral("file:///support/wallpaper-custom#2"));
    QCOMPARE(ConsoleLooks::dimOpacity(45), 0.45);
    QCOMPARE(ConsoleLooks::dimOpacity(150), 0.9);
    QCOMPARE(ConsoleLooks::dimOpacity(-3), 0.0);
}

void TestConsoleModels::chipsCountsAndSelection()
{
    TabsRig rig;
    QCOMPARE(rig.model->chips()->count(), 3);
    QCOMPARE(chip(*rig.model, "a").value("workspaceName").toString(), QStringLiteral("Alpha"));
    QCOMPARE(chip(*rig.model, "a").value("sessions").toInt(), 2);
    QCOMPARE(chip(*rig.model, "a").value("waiting").toInt(), 1);
    QCOMPARE(chip(*rig.model, "c").value("sessions").toInt(), 0);
    QCOMPARE(chip(*rig.model, "c").value("workspaceColor").toString(), QStringLiteral("#123456"));
    QVERIFY(!chip(*rig.model, "b").value("chosen").toBool());
    // "All" is selected: it carries no count; another selection shows the machine's 3 waiting.
    QCOMPARE(rig.model->allCount(), 0);
    // The selection changes the chips' values in place: no chip goes or comes, so each keeps
    // its delegate.
    QSignalSpy removed(rig.model->chips(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(rig.model->chips(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(rig.model->chips(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(rig.model->chips(), &QAbstractItemModel::dataChanged);
    rig.model->select("b");
    QCOMPARE(rig.selected, QStringList{"b"});
    QCOMPARE(rig.model->allCount(), 3);
    QVERIFY(chip(*rig.model, "b").value("chosen").toBool());
    QCOMPARE(removed.size() + inserted.size() + reset.size(), 0);
    QCOMPARE(changed.size(), 1); // "b" is chosen; "All" was not a chip
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
    QVERIFY(rig.model->showNew());
    QVERIFY(!rig.model->showUnlock());
}

void TestConsoleModels::chipsDrag()
{
    TabsRig rig;
    rig.model->dragStarted("a", 12);
    QCOMPARE(rig.model->draggedId(), QStringLiteral("a"));
    // Pointer at 60 of a 100-wide chip grabbed 12 from its left: the image starts at 48, before.
    rig.model->hover("b", 60, 100);
    QCOMPARE(rig.model->markId() + u'/' + rig.model->markSide(), QStringLiteral("b/before"));
    rig.model->hover("c", 62, 100);
    QCOMPARE(rig.model->markId() + u'/' + rig.model->markSide(), QStringLiteral("c/after"));
    rig.model->leave("b"); // not the marked chip
    QCOMPARE(rig.model->markId() + u'/' + rig.model->markSide(), QStringLiteral("c/after"));
    rig.model->hover("a", 80, 100);
    QCOMPARE(rig.model->markId(), QStringLiteral("c")); // the dragged chip is never marked
    rig.model->leave("c");
    QVERIFY(rig.model->markId().isEmpty());
    rig.model->hover("c", 90, 100);
    rig.model->dragEnded();
    QVERIFY(rig.model->markId().isEmpty());
    QVERIFY(rig.model->draggedId().isEmpty());
    QVERIFY(rig.log.isEmpty());
}

void TestConsoleModels::chipsDrop_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<double>("x");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("after c") << "a"
                             << "c" << 70.0 << QStringList{"move a c after"};
    QTest::newRow("before a") << "c"
                              << "a" << 20.0 << QStringList{"move c a before"};
    QTest::newRow("onto itself") << "b"
                                 << "b" << 70.0 << QStringList();
    QTest::newRow("order unchanged") << "a"
                                     << "b" << 5.0 << QStringList();
    QTest::newRow("foreign text") << "hello"
                                  << "b" << 70.0 << QStringList();
}

void TestConsoleModels::chipsDrop()
{
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(double, x);
    TabsRig rig;
    rig.model->dragStarted(dragged, 0);
    rig.model->hover(target, x, 100);
    rig.model->drop(dragged, target, x, 100);
    QTEST(rig.log, "log");
    QVERIFY(rig.model->draggedId().isEmpty());
    QVERIFY(rig.model->markId().isEmpty());
}

void TestConsoleModels::chipsDelete_data()
{
    QTest::addColumn<QString>("selectedBefore");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QStringList>("selects");
    QTest::addColumn<bool>("pruned");
    QTest::newRow("selected one") << "b" << false << QStringList{"b", "__all__"} << true;
    QTest::newRow("another one") << "a" << false << QStringList{"a"} << true;
    QTest::newRow("removal fails") << "a" << true << QStringList{"a"} << false;
}

void TestConsoleModels::chipsDelete()
{
    QFETCH(QString, selectedBefore);
    QFETCH(bool, fails);
    QFETCH(bool, pruned);
    TabsRig rig;
    if (fails)
        rig.failing << "remove";
    rig.model->select(selectedBefore);
    QSignalSpy toasts(rig.model.get(), &WorkspaceTabsModel::toast);
    QCOMPARE(rig.model->deleteTitle("b"), QStringLiteral("Delete Beta?"));
    rig.model->remove("b");
    QTEST(rig.selected, "selects");
    QCOMPARE(rig.log, QStringList{"remove b"});
    QCOMPARE(rig.deleted.size(), pruned ? 1 : 0);
    if (pruned) {
        QCOMPARE(rig.deleted.first().workspaces.size(), 2);
        QVERIFY(!rig.deleted.first().members.contains("s3"));
    }
    QCOMPARE(toasts.size(), fails ? 1 : 0);
    if (fails)
        QCOMPARE(toasts.first().first().toString(), refusedSentence());
}

void TestConsoleModels::chipsCreate_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << int(SyncStatus::ready) << " Ops "
                           << ""
                           << "create Ops #b6b84e";
    QTest::newRow("empty name") << int(SyncStatus::ready) << ""
                                << ""
                                << "create Personal #b6b84e";
    QTest::newRow("first on a fresh account") << int(SyncStatus::none) << "Home"
                                              << " pw"
                                              << "setup  pw Home #b6b84e";
}

void TestConsoleModels::chipsCreate()
{
    QFETCH(int, status);
    QFETCH(QString, name);
    QFETCH(QString, password);
    TabsRig rig{SyncStatus(status)};
    std::unique_ptr<WorkspaceDialogModel> dialog(rig.model->newDialog());
    QCOMPARE(dialog->setup(), status == int(SyncStatus::none));
    QCOMPARE(dialog->color(), workspacePalette().at(3)); // three workspaces exist
    QSignalSpy closing(dialog.get(), &WorkspaceDialogModel::closeRequested);
    dialog->setName(name);
    if (dialog->setup()) {
        dialog->confirm(); // no password yet: nothing happens
        QVERIFY(rig.log.isEmpty());
        QCOMPARE(closing.size(), 0);
        QVERIFY(!dialog->canConfirm());
        dialog->setPassword(password);
    }
    QVERIFY(dialog->canConfirm());
    dialog->confirm();
    QCOMPARE(closing.size(), 1);
    QVERIFY(dialog->password().isEmpty());
    QFETCH(QString, line);
    QCOMPARE(rig.log.join(u'|'), line);
    QCOMPARE(rig.selected, QStringList{"ws-new"});
}

void TestConsoleModels::chipsRenameAndRecolour()
{
    TabsRig rig;
    QVERIFY(!rig.model->canRename("   "));
    QVERIFY(rig.model->canRename(" x "));
    rig.model->rename("a", "  New name ");
    rig.model->rename("a", "   ");
    rig.model->recolor("c", "#4faf86");
    rig.failing << "recolor";
    QSignalSpy toasts(rig.model.get(), &WorkspaceTabsModel::toast);
    rig.model->recolor("c", "#e5675f");
    QCOMPARE(rig.log, (QStringList{"rename a New name", "recolor c #4faf86", "recolor c #e5675f"}));
    QCOMPARE(toasts.size(), 1);
}

void TestConsoleModels::dockDrop_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QStringList>("uploads");
    QTest::addColumn<QStringList>("toasts");
    QTest::newRow("three files in order")
        << QStringList{"file:///d/a.txt", "file:///d/b.txt", "file:///d/c.txt"}
        << QStringList{"docs/a.txt 1", "docs/b.txt 1", "docs/c.txt 1"} << QStringList();
    QTest::newRow("web link ignored") << QStringList{"https://example.com/a.txt", "file:///d/a.txt"}
                                      << QStringList{"docs/a.txt 1"} << QStringList();
    QTest::newRow("folder passed over") << QStringList{"file:///d/photos", "file:///d/a.txt"}
                                        << QStringList{"docs/a.txt 1"} << QStringList{"photos is a folder"};
    QTest::newRow("too large, nothing read")
        << QStringList{"file:///d/huge.iso", "file:///d/a.txt"} << QStringList{"docs/a.txt 1"}
        << QStringList{"huge.iso: too large to upload (max 200 MiB)"};
    QTest::newRow("unreadable ends the drop")
        << QStringList{"file:///d/a.txt", "file:///d/locked.txt", "file:///d/b.txt"} << QStringList{"docs/a.txt 1"}
        << QStringList{"Could not read locked.txt."};
    QTest::newRow("vanished ends the drop") << QStringList{"file:///d/gone.txt", "file:///d/b.txt"} << QStringList()
                                            << QStringList{"Could not read gone.txt."};
}

void TestConsoleModels::dockDrop()
{
    QFETCH(QStringList, urls);
    QStringList uploads;
    QStringList reads;
    QString folder = QStringLiteral("docs");
    FilesDockOps ops;
    ops.currentFolder = [&folder] { return folder; };
    ops.upload = [&](QString f, QString name, QByteArray bytes) -> QCoro::Task<> {
        uploads.append(f + u'/' + name + u' ' + QString::number(bytes.size()));
        folder = QStringLiteral("elsewhere"); // the user moves on while the uploads run
        co_return;
    };
    ops.facts = [](const QString &path) -> std::optional<DroppedFacts> {
        if (path.endsWith("gone.txt"))
            return std::nullopt;
        if (path.endsWith("photos"))
            return DroppedFacts{true, 0};
        if (path.endsWith("huge.iso"))
            return DroppedFacts{false, kDockUploadLimit + 1};
        return DroppedFacts{false, 1};
    };
    ops.read = [&reads](QString path) -> QCoro::Task<std::optional<QByteArray>> {
        reads.append(path);
        if (path.endsWith("locked.txt"))
            co_return std::nullopt;
        co_return QByteArray("x");
    };
    FilesDockModel dock(std::move(ops), nullptr);
    QSignalSpy toasts(&dock, &FilesDockModel::toast);
    dock.dragEntered();
    QVERIFY(dock.dragging());
    QList<QUrl> list;
    for (const QString &u : urls)
        list.append(QUrl(u));
    awaitTask(dock.dropUrls(list));
    QVERIFY(!dock.dragging());
    QTEST(uploads, "uploads");
    QStringList shown;
    for (const auto &t : toasts)
        shown.append(t.first().toString());
    QTEST(shown, "toasts");
    QVERIFY(!reads.contains("/d/huge.iso"));
    QVERIFY(!reads.contains("/d/photos"));
}

// A dropped file of up to 200 MiB is read on a worker: the window keeps drawing meanwhile.
void TestConsoleModels::dockReadsDroppedFilesOffTheUiThread()
{
    QThread *readOn = nullptr;
    const std::optional<QByteArray> recorded =
        awaitTask(readOffUi(QStringLiteral("/any"), [&readOn](const QString &path) {
            readOn = QThread::currentThread();
            return std::optional<QByteArray>(path.toUtf8());
        }));
    QCOMPARE(recorded, std::optional<QByteArray>("/any"));
    QVERIFY(readOn);
    QVERIFY(readOn != QThread::currentThread());

    QTemporaryDir dir;
    QFile file(dir.filePath("notes.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("on disk") == 7);
    file.close();
    QCOMPARE(awaitTask(readOffUi(file.fileName())), std::optional<QByteArray>("on disk"));
    QCOMPARE(awaitTask(readOffUi(dir.filePath("missing.txt"))), std::optional<QByteArray>());
}

void TestConsoleModels::sessionList_data()
{
    QTest::addColumn<QList<SessionStatus>>("statuses");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<int>("running");
    QTest::addColumn<int>("finished");
    using S = SessionStatus;
    QTest::newRow("two waiting, one running") << QList<S>{S::waiting, S::waiting, S::running} << 2 << 1 << 0;
    QTest::newRow("only finished") << QList<S>{S::done, S::crashed} << 0 << 0 << 2;
    QTest::newRow("mixed keeps order") << QList<S>{S::running, S::done, S::waiting, S::running} << 1 << 2 << 1;
    QTest::newRow("none") << QList<S>{} << 0 << 0 << 0;
}

void TestConsoleModels::sessionList()
{
    QFETCH(QList<SessionStatus>, statuses);
    QList<SessionViewPtr> views;
    for (int i = 0; i < statuses.size(); ++i)
        views.append(view(qPrintable(QStringLiteral("s%1").arg(i)), statuses.at(i)));
    const SessionListGroups g = groupSessionList(views);
    QTEST(int(g.waiting.size()), "waiting");
    QTEST(int(g.running.size()), "running");
    QTEST(int(g.finished.size()), "finished");
    // Each group keeps the given order.
    for (const auto *group : {&g.waiting, &g.running, &g.finished}) {
        for (qsizetype i = 1; i < group->size(); ++i)
            QVERIFY(views.indexOf(group->at(i - 1)) < views.indexOf(group->at(i)));
    }

    // The list model: a workspace id missing from the document shows no workspace.
    ManualClock clock(0);
    auto store = std::make_shared<AskStore>(clock, nullptr);
    SessionListModel list(QStringLiteral("m1"), store, nullptr);
    WorkspaceDoc doc;
    doc.workspaces = {{"w1", "One", "#e5675f", 0}};
    for (const SessionViewPtr &v : views)
        doc.members.insert(v->id(), v->id() == "s0" ? QStringLiteral("w1") : QStringLiteral("gone"));
    list.setSessions(QStringLiteral("buildbox"), views, doc, QStringLiteral("s0"));
    QCOMPARE(list.hasWaiting(), !g.waiting.isEmpty());
    QCOMPARE(list.askField()->rows().size(), g.waiting.size());
    QCOMPARE(list.running()->count(), g.running.size());
    QCOMPARE(list.finished()->count(), g.finished.size());
    for (const KeyedListModel *group : {list.running(), list.finished()}) {
        for (const KeyedListModel::Row &r : group->rows()) {
            const auto row = r.values.value(0).value<SessionRowData>();
            QCOMPARE(r.key, row.sessionId());
            QCOMPARE(row.hasWorkspace(), row.sessionId() == "s0");
        }
    }
    QSignalSpy clears(&list, &SessionListModel::clearRequested);
    list.clear();
    QCOMPARE(clears.size(), 1);
    // A click on a waiting session's question in the field shows that session of this machine.
    QSignalSpy shows(&list, &SessionListModel::showRequested);
    list.askField()->open(QStringLiteral("m1"), QStringLiteral("s2"));
    list.askField()->open(QStringLiteral("m2"), QStringLiteral("s3"));
    QCOMPARE(shows.size(), 1);
    QCOMPARE(shows.at(0).at(0).toString(), QStringLiteral("s2"));
}

namespace {

// A machine's sessions as "id:status", status r(unning), w(aiting), d(one) or c(rashed), then
// optionally ":name" and "@workspace". The same text gives the same view object, as the fleet
// keeps a session's view while nothing of it changes.
struct SessionSpecs
{
    QHash<QString, SessionViewPtr> views;
    WorkspaceDoc doc;

    QList<SessionViewPtr> of(const QStringList &specs)
    {
        QList<SessionViewPtr> out;
        doc.members.clear();
        for (const QString &spec : specs) {
            const QStringList at = spec.split(QLatin1Char('@'));
            const QString text = at.at(0);
            if (at.size() > 1)
                doc.members.insert(text.section(QLatin1Char(':'), 0, 0), at.at(1));
            SessionViewPtr &v = views[text];
            if (!v) {
                const QStringList p = text.split(QLatin1Char(':'));
                static const QHash<QString, SessionStatus> statuses{{"r", SessionStatus::running},
                                                                    {"w", SessionStatus::waiting},
                                                                    {"d", SessionStatus::done},
                                                                    {"c", SessionStatus::crashed}};
                v = view(qPrintable(p.at(0)), statuses.value(p.value(1)), qPrintable(p.value(2)));
            }
            out.append(v);
        }
        return out;
    }
};

// The changes one group's model announces, as text: "-1..2" removed, "+0..1" inserted,
// "m3>0" moved, "~2" changed, "reset".
struct GroupLog
{
    explicit GroupLog(KeyedListModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex &, int a, int b) { log << QStringLiteral("-%1..%2").arg(a).arg(b); });
        QObject::connect(model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex &, int a, int b) { log << QStringLiteral("+%1..%2").arg(a).arg(b); });
        QObject::connect(model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex &, int a, int, const QModelIndex &, int to) {
                             log << QStringLiteral("m%1>%2").arg(a).arg(to);
                         });
        QObject::connect(model, &QAbstractItemModel::dataChanged, [this](const QModelIndex &a, const QModelIndex &) {
            log << QStringLiteral("~%1").arg(a.row());
        });
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] { log << QStringLiteral("reset"); });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, [this] { log << QStringLiteral("layout"); });
    }
    QStringList log;
};

// What a group shows: each row's session id, with "@name" of its workspace and ":title".
QStringList shownRows(const KeyedListModel *model)
{
    QStringList out;
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex at = model->index(i);
        const auto row = at.data(model->role("row")).value<SessionRowData>();
        QString text = at.data(KeyedListModel::KeyRole).toString();
        if (text != row.sessionId())
            text += QStringLiteral("(key of ") + row.sessionId() + QLatin1Char(')');
        if (!row.title().isEmpty() && row.title() != QStringLiteral("claude"))
            text += QLatin1Char(':') + row.title();
        if (row.hasWorkspace())
            text += QLatin1Char('@') + row.workspaceName();
        out << text;
    }
    return out;
}

} // namespace

void TestConsoleModels::sessionListUpdates_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("runningLog");
    QTest::addColumn<QStringList>("finishedLog");
    QTest::addColumn<QStringList>("running"); // what each group then shows
    QTest::addColumn<QStringList>("finished");
    const QStringList abc{"a:r", "b:r", "c:d"};
    QTest::newRow("first fill") << QStringList() << abc << QStringList{"+0..1"} << QStringList{"+0..0"}
                                << QStringList{"a", "b"} << QStringList{"c"};
    QTest::newRow("the same sessions again: nothing")
        << abc << abc << QStringList() << QStringList() << QStringList{"a", "b"} << QStringList{"c"};
    QTest::newRow("a new session on top") << abc << QStringList{"x:r", "a:r", "b:r", "c:d"} << QStringList{"+0..0"}
                                          << QStringList() << QStringList{"x", "a", "b"} << QStringList{"c"};
    QTest::newRow("a running session finishes") << abc << QStringList{"a:r", "b:d", "c:d"} << QStringList{"-1..1"}
                                                << QStringList{"+0..0"} << QStringList{"a"} << QStringList{"b", "c"};
    QTest::newRow("a crashed session is finished") << abc << QStringList{"a:c", "b:r", "c:d"} << QStringList{"-0..0"}
                                                   << QStringList{"+0..0"} << QStringList{"b"} << QStringList{"a", "c"};
    QTest::newRow("a running session starts waiting: to the field")
        << abc << QStringList{"a:w", "b:r", "c:d"} << QStringList{"-0..0"} << QStringList() << QStringList{"b"}
        << QStringList{"c"};
    QTest::newRow("a renamed session changes its row only")
        << abc << QStringList{"a:r", "b:r:build", "c:d"} << QStringList{"~1"} << QStringList()
        << QStringList{"a", "b:build"} << QStringList{"c"};
    QTest::newRow("two rows swap places") << abc << QStringList{"b:r", "a:r", "c:d"} << QStringList{"m1>0"}
                                          << QStringList() << QStringList{"b", "a"} << QStringList{"c"};
    QTest::newRow("moved into a workspace") << abc << QStringList{"a:r", "b:r", "c:d@w1"} << QStringList()
                                            << QStringList{"~0"} << QStringList{"a", "b"} << QStringList{"c@One"};
    QTest::newRow("a finished session is cleared") << abc << QStringList{"a:r", "b:r"} << QStringList()
                                                   << QStringList{"-0..0"} << QStringList{"a", "b"} << QStringList();
    QTest::newRow("all go") << abc << QStringList() << QStringList{"-0..1"} << QStringList{"-0..0"} << QStringList()
                            << QStringList();
}

// A new list of the machine's sessions becomes row changes in each group, so that the rows
// that stay keep their delegates.
void TestConsoleModels::sessionListUpdates()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    ManualClock clock(0);
    SessionListModel list(QStringLiteral("m1"), std::make_shared<AskStore>(clock, nullptr), nullptr);
    SessionSpecs specs;
    specs.doc.workspaces = {{"w1", "One", "#e5675f", 0}};
    const QList<SessionViewPtr> first = specs.of(before);
    list.setSessions(QStringLiteral("buildbox"), first, specs.doc, std::nullopt);
    GroupLog running(list.running());
    GroupLog finished(list.finished());
    QSignalSpy changed(&list, &SessionListModel::changed);
    const QList<SessionViewPtr> second = specs.of(after);
    list.setSessions(QStringLiteral("buildbox"), second, specs.doc, std::nullopt);
    QTEST(running.log, "runningLog");
    QTEST(finished.log, "finishedLog");
    QTEST(shownRows(list.running()), "running");
    QTEST(shownRows(list.finished()), "finished");
    QCOMPARE(changed.count(), 1);
}

void TestConsoleModels::startShell_data()
{
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<bool>("startFails");
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("toasts");
    QTest::newRow("all: only the start") << "__all__" << false << QStringList() << "s-new1" << QStringList()
                                         << QStringList();
    QTest::newRow("into a workspace") << "w1" << false << QStringList() << "s-new1"
                                      << QStringList{"moveSession m1/s-new1 w1"} << QStringList();
    QTest::newRow("move fails quietly") << "w1" << false << QStringList{"moveSession"} << "s-new1"
                                        << QStringList{"moveSession m1/s-new1 w1"} << QStringList();
    QTest::newRow("start fails") << "w1" << true << QStringList() << "" << QStringList()
                                 << QStringList{SessionOperations::startFailed()};
}

void TestConsoleModels::startShell()
{
    QFETCH(QString, workspace);
    QFETCH(bool, startFails);
    QFETCH(QStringList, failing);
    OpsRig rig;
    rig.startFails = startFails;
    rig.backend->failing = failing;
    QSignalSpy toasts(rig.ops.get(), &SessionOperations::toast);
    const auto id = awaitTask(rig.ops->startShell("m1", workspace, "claude", "/src"));
    QTEST(id.value_or(QString()), "result");
    QCOMPARE(rig.starts, QStringList{"start m1/s-new1 [claude] [/src]"});
    QTEST(rig.backend->log, "log");
    QStringList shown;
    for (const auto &t : toasts)
        shown.append(t.first().toString());
    QTEST(shown, "toasts");
}

void TestConsoleModels::closeSession_data()
{
    QTest::addColumn<SessionStatus>("status");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("toasts");
    using S = SessionStatus;
    QTest::newRow("crashed: no question")
        << S::crashed << false << QStringList() << true << QStringList{"dismiss m1/s1", "forgetPin m1/s1"} << 0;
    QTest::newRow("done") << S::done << false << QStringList() << true
                          << QStringList{"dismiss m1/s1", "forgetPin m1/s1"} << 0;
    QTest::newRow("running, not confirmed") << S::running << false << QStringList() << false << QStringList() << 0;
    QTest::newRow("waiting, not confirmed") << S::waiting << false << QStringList() << false << QStringList() << 0;
    QTest::newRow("running, confirmed") << S::running << true << QStringList() << true
                                        << QStringList{"stop m1/s1", "forgetPin m1/s1"} << 0;
    QTest::newRow("stop fails, pin kept")
        << S::running << true << QStringList{"stop"} << false << QStringList{"stop m1/s1"} << 1;
    QTest::newRow("dismiss fails") << S::done << false << QStringList{"dismiss"} << false
                                   << QStringList{"dismiss m1/s1"} << 1;
}

void TestConsoleModels::closeSession()
{
    QFETCH(SessionStatus, status);
    QFETCH(bool, confirmed);
    QFETCH(QStringList, failing);
    OpsRig rig;
    rig.backend->failing = failing;
    rig.views.insert("s1", view("s1", status));
    QCOMPARE(rig.ops->closeNeedsConfirm("m1", "s1"),
             status == SessionStatus::running || status == SessionStatus::waiting);
    QCOMPARE(rig.ops->closeTitle("m1", "s1"), QStringLiteral("Close claude?"));
    QSignalSpy toasts(rig.ops.get(), &SessionOperations::toast);
    QTEST(awaitTask(rig.ops->closeSession("m1", rig.views.value("s1"), confirmed)), "result");
    QTEST(rig.backend->log, "log");
    QTEST(int(toasts.size()), "toasts");
    if (!toasts.isEmpty())
        QCOMPARE(toasts.first().first().toString(), refusedSentence());
}

void TestConsoleModels::startAgain_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("named, in w1, pinned") << "build"
                                          << "w1" << true << QStringList()
                                          << QStringList{"moveSession m1/s-new1 w1", "rename m1/s-new1 build",
                                                         "dismiss m1/old", "togglePin m1/s-new1", "forgetPin m1/old"};
    QTest::newRow("no name: no rename") << ""
                                        << "" << false << QStringList() << QStringList{"dismiss m1/old"};
    QTest::newRow("rename fails: old stays listed")
        << "build"
        << "" << false << QStringList{"rename"} << QStringList{"rename m1/s-new1 build"};
    QTest::newRow("pin move fails quietly")
        << ""
        << "" << true << QStringList{"togglePin"} << QStringList{"dismiss m1/old", "togglePin m1/s-new1"};
}

void TestConsoleModels::startAgain()
{
    QFETCH(QString, name);
    QFETCH(QString, workspace);
    QFETCH(bool, pinned);
    QFETCH(QStringList, failing);
    OpsRig rig;
    rig.backend->failing = failing;
    rig.backend->pinsNow = {true, true, false};
    if (pinned)
        rig.backend->pinnedSessions = {"old"};
    const auto old = std::make_shared<const SessionView>(QStringLiteral("old"), QStringLiteral("make test"), name, 4,
                                                         SessionStatus::done);
    const auto id = awaitTask(
        rig.ops->startAgain("m1", old, workspace.isEmpty() ? std::nullopt : std::optional<QString>(workspace)));
    QCOMPARE(id.value_or(QString()), QStringLiteral("s-new1"));
    QCOMPARE(rig.starts, QStringList{"start m1/s-new1 [make test] []"});
    QTEST(rig.backend->log, "log");
}

void TestConsoleModels::newSessionSheet()
{
    OpsRig rig;
    QSignalSpy toasts(rig.ops.get(), &SessionOperations::toast);
    QVERIFY(!rig.ops->newSessionSheet("m1"));
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.first().first().toString(), SessionOperations::noMachine());

    Machine m;
    m.id = QStringLiteral("m1");
    m.label = QStringLiteral("buildbox");
    rig.machines = {m};
    std::unique_ptr<NewSessionSheetModel> sheet(rig.ops->newSessionSheet("m1"));
    QVERIFY(sheet);
    QCOMPARE(sheet->machineId(), QStringLiteral("m1"));
    QSignalSpy closing(rig.ops.get(), &SessionOperations::newSessionStarting);
    QSignalSpy opened(rig.ops.get(), &SessionOperations::openSession);
    sheet->setCommand(QStringLiteral("codex"));
    sheet->start();
    QCOMPARE(closing.size(), 1);
    QTRY_COMPARE(opened.size(), 1);
    QCOMPARE(opened.first().at(1).toString(), QStringLiteral("s-new1"));
    QCOMPARE(rig.starts, QStringList{"start m1/s-new1 [codex] []"});
    QVERIFY(rig.backend->log.isEmpty()); // into no workspace
}

QUENMAR_TEST_MAIN(TestConsoleModels)
#include "tst_console_models.moc"
