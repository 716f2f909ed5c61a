// The console controls' pure rules: the theme toggle, the background picker's tiles, levels and
// dialog filter, the terminals' colours, the workspace chip row, and what the files dock does
// with a dropped item.

#include "common/test_main.h"
#include "ui/logic/console_looks.h"
#include "ui/logic/dock_drop.h"
#include "ui/logic/term_theme.h"
#include "ui/logic/workspace_chips.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace quenmar;

Q_DECLARE_METATYPE(quenmar::ThemeMode)
Q_DECLARE_METATYPE(quenmar::Side)
Q_DECLARE_METATYPE(quenmar::DockDropVerdict)

namespace {

Workspace ws(const char *id, int64_t position)
{
    return Workspace{QString::fromLatin1(id), QString::fromLatin1(id).toUpper(), QStringLiteral("#e5675f"), position};
}

QStringList ids(const QList<Workspace> &list)
{
    QStringList out;
    for (const Workspace &w : list)
        out.append(w.id);
    return out;
}

} // namespace

class TestConsoleRules final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void themeToggle_data();
    void themeToggle();
    void wallpaperTiles();
    void wallpaperCreditLine_data();
    void wallpaperCreditLine();
    void sliderLevels_data();
    void sliderLevels();
    void pictureFilter_data();
    void pictureFilter();
    void terminalColours();

    void chipRow_data();
    void chipRow();
    void orderAndCounts();
    void paletteTurns();
    void dropSide_data();
    void dropSide();
    void moves_data();
    void moves();
    void newWorkspace_data();
    void newWorkspace();

    void dockDrop_data();
    void dockDrop();
    void droppedNames_data();
    void droppedNames();
};

void TestConsoleRules::themeToggle_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<bool>("platformDark");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<ThemeMode>("next");
    QTest::newRow("light") << ThemeMode::Light << true << "moon"
                           << "Switch to dark" << ThemeMode::Dark;
    QTest::newRow("dark") << ThemeMode::Dark << false << "sun"
                          << "Switch to light" << ThemeMode::Light;
    QTest::newRow("system, light platform") << ThemeMode::System << false << "moon"
                                            << "Switch to dark" << ThemeMode::Dark;
    QTest::newRow("system, dark platform") << ThemeMode::System << true << "sun"
                                           << "Switch to light" << ThemeMode::Light;
}

void TestConsoleRules::themeToggle()
{
    QFETCH(ThemeMode, mode);
    QFETCH(bool, platformDark);
    const ThemeToggleLook look = themeToggleLook(mode, platformDark);
    QTEST(look.icon, "icon");
    QTEST(look.tooltip, "tooltip");
    QTEST(look.next, "next");
}

void TestConsoleRules::wallpaperTiles()
{
    // Without an own picture: None, the eight presets, choose.
    WallpaperPref pref;
    QList<WallpaperTile> tiles = quenmar::wallpaperTiles(pref, std::nullopt);
    QCOMPARE(tiles.size(), 10);
    QCOMPARE(tiles.first().kind, WallpaperTileKind::None);
    QVERIFY(tiles.first().selected);
    QCOMPARE(tiles.last().kind, WallpaperTileKind::Choose);
    QCOMPARE(tiles.last().tooltip, QStringLiteral("choose a picture"));
    QCOMPARE(tiles.at(1).presetId, QStringLiteral("nightridge"));
    // No photographer to name: the title alone.
    QCOMPARE(tiles.at(1).tooltip, QStringLiteral("Night ridge"));
    QCOMPARE(tiles.at(1).image, QStringLiteral("assets/wallpapers/wp-nightridge-thumb.webp"));

    // A preset: exactly that tile is selected.
    pref.kind = WallpaperKind::Preset;
    pref.presetId = QStringLiteral("dunes");
    tiles = quenmar::wallpaperTiles(pref, QStringLiteral("/support/wallpaper-custom"));
    QCOMPARE(tiles.size(), 11);
    int selected = 0;
    for (const WallpaperTile &t : tiles)
        selected += t.selected ? 1 : 0;
    QCOMPARE(selected, 1);
    QCOMPARE(tiles.at(6).presetId, QStringLiteral("dunes"));
    QVERIFY(tiles.at(6).selected);
    // The own picture sits before "choose", unselected while a preset is chosen.
    QCOMPARE(tiles.at(9).kind, WallpaperTileKind::Custom);
    QCOMPARE(tiles.at(9).tooltip, QStringLiteral("your picture"));
    QCOMPARE(tiles.at(9).image, QStringLiteral("/support/wallpaper-custom"));
    QVERIFY(!tiles.at(9).selected);

    pref.kind = WallpaperKind::Custom;
    pref.presetId.clear();
    tiles = quenmar::wallpaperTiles(pref, QStringLiteral("/support/wallpaper-custom"));
    QVERIFY(tiles.at(9).selected);
    QVERIFY(!tiles.first().selected);
    QVERIFY(!tiles.last().selected);
}

void TestConsoleRules::wallpaperCreditLine_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("levels");
    QTest::newRow("none") << int(WallpaperKind::None) << QString() << false << false;
    // The bundled pictures were drawn for the application: no photographer to credit.
    QTest::newRow("bundled preset") << int(WallpaperKind::Preset) << "goldwater" << false << true;
    QTest::newRow("unknown preset") << int(WallpaperKind::Preset) << "gone" << false << true;
    QTest::newRow("custom") << int(WallpaperKind::Custom) << QString() << false << true;
}

void TestConsoleRules::wallpaperCreditLine()
{
    QFETCH(int, kind);
    QFETCH(QString, id);
    QFETCH(bool, shown);
    WallpaperPref pref;
    pref.kind = WallpaperKind(kind);
    pref.presetId = id;
    const auto credit = wallpaperCredit(pref);
    QCOMPARE(credit.has_value(), shown);
    QTEST(wallpaperLevelsEnabled(pref), "levels");
    // A picture with a photographer names them; one without names nobody.
    WallpaperPreset taken{QStringLiteral("t"), QStringLiteral("Taken"), QStringLiteral("Ada Lens")};
    QCOMPARE(presetCreditLine(taken).value_or(QString()), QStringLiteral("Photograph by Ada Lens — Unsplash."));
    taken.credit.clear();
    QVERIFY(!presetCreditLine(taken));
    for (const WallpaperPreset &p : wallpaperPresets())
        QVERIFY2(p.credit.isEmpty(), qPrintable(p.id));
}

void TestConsoleRules::sliderLevels_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<int>("level");
    QTest::newRow("whole") << 45.0 << 45;
    QTest::newRow("rounds down") << 12.49 << 12;
    QTest::newRow("rounds half up") << 12.5 << 13;
    QTest::newRow("nan keeps") << std::numeric_limits<double>::quiet_NaN() << 7;
    QTest::newRow("infinity keeps") << std::numeric_limits<double>::infinity() << 7;
    QTest::newRow("huge stays an int") << 1e300 << 1'000'000'000;
    QTest::newRow("huge negative") << -1e300 << -1'000'000'000;
}

void TestConsoleRules::sliderLevels()
{
    QFETCH(double, position);
    QTEST(sliderLevel(position, 7), "level");
}

void TestConsoleRules::pictureFilter_data()
{
    QTest::addColumn<QStringList>("decodable");
    QTest::addColumn<QString>("filter");
    QTest::newRow("no heif") << QStringList{"bmp", "jpeg", "jpg", "png", "webp"}
                             << "images (*.jpg *.jpeg *.png *.webp)";
    QTest::newRow("with heic") << QStringList{"heic", "jpg", "png", "webp"}
                               << "images (*.jpg *.jpeg *.png *.webp *.heic)";
    QTest::newRow("jpeg alone counts for jpg") << QStringList{"jpeg"} << "images (*.jpg *.jpeg)";
    QTest::newRow("png only") << QStringList{"png", "gif"} << "images (*.png)";
    QTest::newRow("nothing") << QStringList{"gif", "bmp"} << QString();
}

void TestConsoleRules::pictureFilter()
{
    QFETCH(QStringList, decodable);
    QFETCH(QString, filter);
    QCOMPARE(wallpaperNameFilter(decodable).value_or(QString()), filter);
}

void TestConsoleRules::terminalColours()
{
    QCOMPARE(termTheme.background, 0xFF131311u);
    QCOMPARE(termTheme.selection, 0x40F0F0EEu);
    QCOMPARE(termTheme.brightMagenta, 0xFFD6A9F0u);
    QCOMPARE(termTheme.searchHitForeground, 0xFF131311u);
}

void TestConsoleRules::chipRow_data()
{
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("unreadable");
    // Expected: workspaces, new, unlock, note, unavailable, setup.
    QTest::addColumn<QString>("expected");
    QTest::newRow("loading: only All") << true << false << 0 << false << "------";
    QTest::newRow("failed") << false << true << 0 << false << "----U-";
    QTest::newRow("fresh account") << false << false << int(SyncStatus::none) << false << "-N---S";
    QTest::newRow("locked") << false << false << int(SyncStatus::locked) << false << "--L---";
    QTest::newRow("ready") << false << false << int(SyncStatus::ready) << false << "WN----";
    QTest::newRow("ready, unreadable") << false << false << int(SyncStatus::ready) << true << "W-LT--";
}

void TestConsoleRules::chipRow()
{
    QFETCH(bool, loading);
    QFETCH(bool, failed);
    QFETCH(int, status);
    QFETCH(bool, unreadable);
    QFETCH(QString, expected);
    const ChipRowPlan p = chipRowPlan({loading, failed, SyncStatus(status), unreadable});
    QString got;
    got += p.workspaces ? u'W' : u'-';
    got += p.newChip ? u'N' : u'-';
    got += p.unlockRow ? u'L' : u'-';
    got += !p.unlockNote.isEmpty() ? u'T' : u'-';
    got += p.unavailable ? u'U' : u'-';
    got += p.setupOnCreate ? u'S' : u'-';
    QCOMPARE(got, expected);
    if (unreadable)
        QCOMPARE(p.unlockNote, QStringLiteral("this device's key doesn't open these workspaces"));
}

void TestConsoleRules::orderAndCounts()
{
    WorkspaceDoc doc;
    doc.workspaces = {ws("c", 2), ws("a", 0), ws("b", 2), ws("d", 1)};
    // Equal positions keep the document's order.
    QCOMPARE(ids(orderedWorkspaces(doc)), (QStringList{"a", "d", "c", "b"}));
    QVERIFY(orderedWorkspaces(std::nullopt).isEmpty());

    doc.members = {{"s1", "a"}, {"s2", "a"}, {"s3", "b"}, {"gone", "a"}, {"s4", "missing"}};
    const QStringList sessions{"s1", "s2", "s3", "s4", "s5"};
    const QList<SessionStatus> statuses{SessionStatus::waiting, SessionStatus::running, SessionStatus::done,
                                        SessionStatus::waiting, SessionStatus::waiting};
    const auto counts = chipCounts(doc, statuses, sessions);
    // "gone" is not a session of the machine and does not count.
    QCOMPARE(counts.value("a").sessions, 2);
    QCOMPARE(counts.value("a").waiting, 1);
    QCOMPARE(counts.value("b").sessions, 1);
    QCOMPARE(counts.value("b").waiting, 0);
    QCOMPARE(counts.value("c").sessions, 0);
    QCOMPARE(machineWaiting(statuses), 3);
}

void TestConsoleRules::paletteTurns()
{
    QCOMPARE(workspacePalette().size(), 12);
    QCOMPARE(paletteColorFor(0), QStringLiteral("#e5675f"));
    QCOMPARE(paletteColorFor(11), QStringLiteral("#d96aa0"));
    QCOMPARE(paletteColorFor(12), QStringLiteral("#e5675f"));
    QCOMPARE(paletteColorFor(13), QStringLiteral("#e08a4b"));
}

void TestConsoleRules::dropSide_data()
{
    QTest::addColumn<double>("left");
    QTest::addColumn<Side>("side");
    QTest::newRow("left half") << 49.9 << Side::before;
    QTest::newRow("middle is after") << 50.0 << Side::after;
    QTest::newRow("right half") << 80.0 << Side::after;
    QTest::newRow("image starts before the chip") << -30.0 << Side::before;
    QTest::newRow("unknown") << std::numeric_limits<double>::quiet_NaN() << Side::after;
}

void TestConsoleRules::dropSide()
{
    QFETCH(double, left);
    QTEST(chipDropSide(left, 100.0), "side");
}

void TestConsoleRules::moves_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<Side>("side");
    QTest::addColumn<bool>("stored");
    QTest::newRow("after a later chip") << "a"
                                        << "c" << Side::after << true;
    QTest::newRow("before a chip") << "c"
                                   << "a" << Side::before << true;
    QTest::newRow("onto itself") << "b"
                                 << "b" << Side::after << false;
    QTest::newRow("where it already is") << "a"
                                         << "b" << Side::before << false;
    QTest::newRow("right after its left neighbour") << "b"
                                                    << "a" << Side::after << false;
    QTest::newRow("foreign text") << "hello world"
                                  << "b" << Side::after << false;
    QTest::newRow("unknown target") << "a"
                                    << "zz" << Side::after << false;
}

void TestConsoleRules::moves()
{
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(Side, side);
    QFETCH(bool, stored);
    const QList<Workspace> ordered{ws("a", 0), ws("b", 1), ws("c", 2)};
    const auto move = chipMove(ordered, dragged, target, side);
    QCOMPARE(move.has_value(), stored);
    if (move) {
        QCOMPARE(move->id, dragged);
        QCOMPARE(move->targetId, target);
        QCOMPARE(move->side, side);
    }
}

void TestConsoleRules::newWorkspace_data()
{
    QTest::addColumn<bool>("setup");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("can");
    QTest::addColumn<QString>("resultName");
    QTest::addColumn<QString>("resultPassword");
    QTest::newRow("plain") << false << "  Client work "
                           << "" << true << "Client work"
                           << "";
    QTest::newRow("empty name") << false << ""
                                << "" << true << "Personal"
                                << "";
    QTest::newRow("spaces only") << false << "   "
                                 << "" << true << "Personal"
                                 << "";
    QTest::newRow("setup without password") << true << "Ops"
                                            << "" << false << ""
                                            << "";
    QTest::newRow("setup, spaces count") << true << "Ops"
                                         << "  " << true << "Ops"
                                         << "  ";
    QTest::newRow("setup keeps the password as typed") << true << ""
                                                       << " pw " << true << "Personal"
                                                       << " pw ";
}

void TestConsoleRules::newWorkspace()
{
    QFETCH(bool, setup);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, can);
    QCOMPARE(newWorkspaceCanConfirm(setup, password), can);
    const auto result = newWorkspaceResult(setup, name, QStringLiteral("#4f97d8"), password);
    QCOMPARE(result.has_value(), can);
    if (result) {
        QTEST(result->name, "resultName");
        QTEST(result->password, "resultPassword");
        QCOMPARE(result->color, QStringLiteral("#4f97d8"));
    }
}

void TestConsoleRules::dockDrop_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("isDir");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<DockDropVerdict>("verdict");
    QTest::addColumn<QString>("message");
    QTest::newRow("small file") << true << false << qint64(12) << DockDropVerdict::upload << "";
    QTest::newRow("empty file") << true << false << qint64(0) << DockDropVerdict::upload << "";
    QTest::newRow("exactly the limit") << true << false << kDockUploadLimit << DockDropVerdict::upload << "";
    QTest::newRow("one byte over") << true << false << kDockUploadLimit + 1 << DockDropVerdict::skip
                                   << "big.iso: too large to upload (max 200 MiB)";
    QTest::newRow("folder") << true << true << qint64(4096) << DockDropVerdict::skip << "big.iso is a folder";
    QTest::newRow("cannot look at it") << false << false << qint64(0) << DockDropVerdict::stop
                                       << "Could not read big.iso.";
}

void TestConsoleRules::dockDrop()
{
    QFETCH(bool, known);
    QFETCH(bool, isDir);
    QFETCH(qint64, size);
    const auto check = dockDropCheck(QStringLiteral("big.iso"),
                                     known ? std::optional<DroppedFacts>(DroppedFacts{isDir, size}) : std::nullopt);
    QTEST(check.verdict, "verdict");
    QTEST(check.message, "message");
}

void TestConsoleRules::droppedNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("file") << "/home/ada/notes.md"
                          << "notes.md";
    QTest::newRow("folder with slash") << "/home/ada/photos/"
                                       << "photos";
    QTest::newRow("bare") << "notes.md"
                          << "notes.md";
    QTest::newRow("spaces kept") << "/tmp/a b.txt"
                                 << "a b.txt";
}

void TestConsoleRules::droppedNames()
{
    QFETCH(QString, path);
    QTEST(droppedName(path), "name");
}

QUENMAR_TEST_GUILESS_MAIN(TestConsoleRules)
#include "tst_console_rules.moc"
