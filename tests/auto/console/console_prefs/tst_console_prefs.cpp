// Console preferences: stored text to values and back, through an in-memory store.

#include "common/test_main.h"
#include "core/storage/key_value_store.h"
#include "ui/logic/console_prefs.h"

#include <QCoro/QCoroTask>
#include <QTest>

using namespace quenmar;

Q_DECLARE_METATYPE(quenmar::LayoutMap)
Q_DECLARE_METATYPE(quenmar::Layout)

namespace {

const Layout kDefault{PaneView::single, 2};

LayoutMap readLayoutsOf(const QString &text)
{
    InMemoryKeyValueStore kv;
    QCoro::waitFor(kv.write(layoutKey(QStringLiteral("m1")), text));
    ConsolePrefs prefs(kv);
    return QCoro::waitFor(prefs.readLayouts(QStringLiteral("m1")));
}

} // namespace

class TestConsolePrefs final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void seed_data()
    {
        QTest::addColumn<QVariant>("view"); // null: absent
        QTest::addColumn<QVariant>("cols");
        QTest::addColumn<Layout>("expected");
        QTest::newRow("nothing stored") << QVariant() << QVariant() << kDefault;
        QTest::newRow("grid 3") << QVariant("grid") << QVariant("3") << Layout{PaneView::grid, 3};
        QTest::newRow("single 4") << QVariant("single") << QVariant("4") << Layout{PaneView::single, 4};
        QTest::newRow("cols 7") << QVariant("grid") << QVariant("7") << kDefault;
        QTest::newRow("cols 0") << QVariant("grid") << QVariant("0") << kDefault;
        QTest::newRow("cols text") << QVariant("grid") << QVariant("three") << kDefault;
        QTest::newRow("cols absent") << QVariant("grid") << QVariant() << kDefault;
        QTest::newRow("view other") << QVariant("tiles") << QVariant("3") << kDefault;
        QTest::newRow("view other case") << QVariant("Grid") << QVariant("3") << kDefault;
    }
    void seed()
    {
        QFETCH(QVariant, view);
        QFETCH(QVariant, cols);
        QFETCH(Layout, expected);
        InMemoryKeyValueStore kv;
        if (!view.isNull())
            QCoro::waitFor(kv.write(QStringLiteral("quenmar:view"), view.toString()));
        if (!cols.isNull())
            QCoro::waitFor(kv.write(QStringLiteral("quenmar:cols"), cols.toString()));
        ConsolePrefs prefs(kv);
        QCOMPARE(QCoro::waitFor(prefs.readSeed()), expected);
    }

    void seedRoundTripAndWriteOrder()
    {
        InMemoryKeyValueStore kv;
        ConsolePrefs prefs(kv);
        QCoro::waitFor(prefs.writeSeed(Layout{PaneView::grid, 3}));
        QCOMPARE(kv.contents().value("quenmar:view"), QStringLiteral("grid"));
        QCOMPARE(kv.contents().value("quenmar:cols"), QStringLiteral("3"));
        QCOMPARE(kv.log(), (QStringList{"write:quenmar:view", "write:quenmar:cols"}));
        QCOMPARE(QCoro::waitFor(prefs.readSeed()), (Layout{PaneView::grid, 3}));
    }

    // A locked store reads as nothing stored.
    void failingStoreReadsDefaults()
    {
        InMemoryKeyValueStore kv;
        kv.setFailing(true);
        ConsolePrefs prefs(kv);
        QCOMPARE(QCoro::waitFor(prefs.readSeed()), kDefault);
        QVERIFY(QCoro::waitFor(prefs.readLayouts(QStringLiteral("m1"))).isEmpty());
        QVERIFY(QCoro::waitFor(prefs.readOrder(QStringLiteral("m1"))).isEmpty());
    }

    void layouts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<LayoutMap>("expected");
        const Layout g3{PaneView::grid, 3};
        QTest::newRow("one good, one bad view")
            << R"({"__all__":{"view":"grid","cols":3},"w1":{"view":"tiles","cols":2}})" << LayoutMap{{"__all__", g3}};
        QTest::newRow("cols 0 and 5 dropped")
            << R"({"a":{"view":"grid","cols":0},"b":{"view":"grid","cols":5},"c":{"view":"grid","cols":3}})"
            << LayoutMap{{"c", g3}};
        QTest::newRow("2.9 reads as 2") << R"({"a":{"view":"single","cols":2.9}})"
                                        << LayoutMap{{"a", {PaneView::single, 2}}};
        QTest::newRow("4.99 reads as 4") << R"({"a":{"view":"grid","cols":4.99}})"
                                         << LayoutMap{{"a", {PaneView::grid, 4}}};
        QTest::newRow("0.5 dropped") << R"({"a":{"view":"grid","cols":0.5},"b":{"view":"grid","cols":1}})"
                                     << LayoutMap{{"b", {PaneView::grid, 1}}};
        QTest::newRow("1e300 dropped") << R"({"a":{"view":"grid","cols":1e300},"b":{"view":"grid","cols":3}})"
                                       << LayoutMap{{"b", g3}};
        QTest::newRow("-1e300 dropped") << R"({"a":{"view":"grid","cols":-1e300}})" << LayoutMap{};
        QTest::newRow("huge integer dropped")
            << R"({"a":{"view":"grid","cols":123456789012345678901234}})" << LayoutMap{};
        QTest::newRow("text cols empties the scope")
            << R"({"__all__":{"view":"grid","cols":3},"w1":{"view":"grid","cols":"3"}})" << LayoutMap{};
        QTest::newRow("bool cols empties the scope") << R"({"a":{"view":"grid","cols":true}})" << LayoutMap{};
        QTest::newRow("missing cols dropped")
            << R"({"a":{"view":"grid"},"b":{"view":"grid","cols":3}})" << LayoutMap{{"b", g3}};
        QTest::newRow("member not an object") << R"({"a":3,"b":{"view":"grid","cols":3}})" << LayoutMap{{"b", g3}};
        QTest::newRow("array in place of object") << R"([{"view":"grid","cols":3}])" << LayoutMap{};
        QTest::newRow("malformed") << R"({"a":{"view":"grid","cols":3})" << LayoutMap{};
        QTest::newRow("stored order kept")
            << R"({"z":{"view":"grid","cols":1},"a":{"view":"single","cols":2},"m":{"view":"grid","cols":4}})"
            << LayoutMap{{"z", {PaneView::grid, 1}}, {"a", {PaneView::single, 2}}, {"m", {PaneView::grid, 4}}};
    }
    void layouts()
    {
        QFETCH(QString, stored);
        QFETCH(LayoutMap, expected);
        QCOMPARE(readLayoutsOf(stored), expected);
    }

    void layoutsWrittenInMapOrder()
    {
        InMemoryKeyValueStore kv;
        ConsolePrefs prefs(kv);
        const LayoutMap map{{"w9", {PaneView::grid, 4}}, {"__all__", {PaneView::single, 1}}};
        QCoro::waitFor(prefs.writeLayouts(QStringLiteral("m1"), map));
        QCOMPARE(kv.contents().value("quenmar:layout:m1"),
                 QStringLiteral(R"({"w9":{"view":"grid","cols":4},"__all__":{"view":"single","cols":1}})"));
        QCOMPARE(QCoro::waitFor(prefs.readLayouts(QStringLiteral("m1"))), map);
        QVERIFY(QCoro::waitFor(prefs.readLayouts(QStringLiteral("m2"))).isEmpty());
    }

    void order_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("absent") << QVariant() << QStringList{};
        QTest::newRow("strings") << QVariant(R"(["b","a","c"])") << QStringList{"b", "a", "c"};
        QTest::newRow("numbers and strings")
            << QVariant(R"([1,"b",2.5,"a",null,{"x":1},"c"])") << QStringList{"b", "a", "c"};
        QTest::newRow("object in place of array") << QVariant(R"({"0":"a"})") << QStringList{};
        QTest::newRow("a string") << QVariant(R"("a")") << QStringList{};
        QTest::newRow("malformed") << QVariant(R"(["a",)") << QStringList{};
    }
    void order()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, expected);
        InMemoryKeyValueStore kv;
        if (!stored.isNull())
            QCoro::waitFor(kv.write(orderKey(QStringLiteral("m1")), stored.toString()));
        ConsolePrefs prefs(kv);
        QCOMPARE(QCoro::waitFor(prefs.readOrder(QStringLiteral("m1"))), expected);
    }

    void orderRoundTrip()
    {
        InMemoryKeyValueStore kv;
        ConsolePrefs prefs(kv);
        QCoro::waitFor(prefs.writeOrder(QStringLiteral("m1"), {"B", "A", "C"}));
        QCOMPARE(kv.contents().value("quenmar:order:m1"), QStringLiteral(R"(["B","A","C"])"));
        QCOMPARE(QCoro::waitFor(prefs.readOrder(QStringLiteral("m1"))), (QStringList{"B", "A", "C"}));
        QVERIFY(QCoro::waitFor(prefs.readOrder(QStringLiteral("m2"))).isEmpty());
    }

    void copyWith_data()
    {
        QTest::addColumn<QVariant>("cols");
        QTest::addColumn<int>("expected");
        QTest::newRow("9 clamps to 4") << QVariant(9) << 4;
        QTest::newRow("0 clamps to 1") << QVariant(0) << 1;
        QTest::newRow("-3 clamps to 1") << QVariant(-3) << 1;
        QTest::newRow("3 stays") << QVariant(3) << 3;
        QTest::newRow("absent keeps") << QVariant() << 2;
    }
    void copyWith()
    {
        QFETCH(QVariant, cols);
        QFETCH(int, expected);
        const Layout base{PaneView::grid, 2};
        const Layout out = base.copyWith(std::nullopt, cols.isNull() ? std::nullopt : std::optional<int>(cols.toInt()));
        QCOMPARE(out, (Layout{PaneView::grid, expected}));
        QCOMPARE(base.copyWith(PaneView::single).view, PaneView::single);
    }

    void mapFunctions()
    {
        const LayoutMap map{
            {"__all__", {PaneView::grid, 3}}, {"w1", {PaneView::single, 1}}, {"w2", {PaneView::grid, 2}}};
        const Layout seed{PaneView::grid, 4};
        QCOMPARE(layoutFor(map, "w1", seed), (Layout{PaneView::single, 1}));
        QCOMPARE(layoutFor(map, "w9", seed), seed);

        // A key without an entry: the update applies to the fallback and the entry is added at
        // the end; the map passed in stays as it was.
        const LayoutMap before = map;
        const LayoutMap added = setLayout(
            map, "w9", [](const Layout &l) { return l.copyWith(PaneView::single); }, seed);
        QCOMPARE(map, before);
        QCOMPARE(added.size(), 4);
        QCOMPARE(added.last(), (std::pair<QString, Layout>{"w9", {PaneView::single, 4}}));
        // An existing key is replaced in its place.
        const LayoutMap replaced = setLayout(
            map, "w1", [](const Layout &l) { return l.copyWith(std::nullopt, 9); }, seed);
        QCOMPARE(replaced.at(1), (std::pair<QString, Layout>{"w1", {PaneView::single, 4}}));
        QCOMPARE(replaced.size(), 3);

        QCOMPARE(pruneLayouts(map, {"w2", "__all__"}),
                 (LayoutMap{{"__all__", {PaneView::grid, 3}}, {"w2", {PaneView::grid, 2}}}));
    }

    void places()
    {
        for (auto place : {DeskPlace::agents, DeskPlace::machines, DeskPlace::pinned, DeskPlace::settings})
            QCOMPARE(deskPlaceFromName(deskPlaceName(place)), place);
        QCOMPARE(deskPlaceName(DeskPlace::pinned), QStringLiteral("pinned"));
        QVERIFY(!deskPlaceFromName(QStringLiteral("Pinned")));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestConsolePrefs)
#include "tst_console_prefs.moc"
