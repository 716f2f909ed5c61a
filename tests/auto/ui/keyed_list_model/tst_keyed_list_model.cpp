#include "common/test_main.h"
#include "ui/view_model/keyed_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using quenmar::ui::KeyedListModel;

namespace {

// "a=1" is the row of key a with the value 1; "a" alone has the value a.
QList<KeyedListModel::Row> rowsOf(const QStringList &spec)
{
    QList<KeyedListModel::Row> rows;
    for (const QString &s : spec) {
        const QStringList parts = s.split(QLatin1Char('='));
        rows.append({parts.at(0), {parts.value(1, parts.at(0))}});
    }
    return rows;
}

QStringList shown(const KeyedListModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex at = model.index(i);
        out << at.data(KeyedListModel::KeyRole).toString() + QLatin1Char('=') + at.data(model.role("value")).toString();
    }
    return out;
}

// The signals of one update, as text: "-1..2" removed, "+0..1" inserted, "m3>0" moved,
// "~2" changed.
struct Recorder
{
    explicit Recorder(KeyedListModel &model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex &, int a, int b) { log << QStringLiteral("-%1..%2").arg(a).arg(b); });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex &, int a, int b) { log << QStringLiteral("+%1..%2").arg(a).arg(b); });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex &, int a, int b, const QModelIndex &, int to) {
                             QVERIFY(a == b);
                             log << QStringLiteral("m%1>%2").arg(a).arg(to);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &a, const QModelIndex &b, const QList<int> &roles) {
                             QCOMPARE(a.row(), b.row());
                             QVERIFY(!roles.isEmpty());
                             log << QStringLiteral("~%1").arg(a.row());
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { log << QStringLiteral("reset"); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { log << QStringLiteral("layout"); });
    }
    QStringList log;
};

} // namespace

class TestKeyedListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void update_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("announced");
        QTest::addColumn<QStringList>("expected"); // what the model then shows
        const QStringList abc{"a", "b", "c"};
        QTest::newRow("first fill") << QStringList() << abc << QStringList{"+0..2"} << QStringList{"a=a", "b=b", "c=c"};
        QTest::newRow("same again: nothing") << abc << abc << QStringList() << QStringList{"a=a", "b=b", "c=c"};
        QTest::newRow("one value changes")
            << abc << QStringList{"a", "b=B", "c"} << QStringList{"~1"} << QStringList{"a=a", "b=B", "c=c"};
        QTest::newRow("one row appears in the middle") << abc << QStringList{"a", "x", "b", "c"} << QStringList{"+1..1"}
                                                       << QStringList{"a=a", "x=x", "b=b", "c=c"};
        QTest::newRow("a run appears at the end") << abc << QStringList{"a", "b", "c", "x", "y"} << QStringList{"+3..4"}
                                                  << QStringList{"a=a", "b=b", "c=c", "x=x", "y=y"};
        QTest::newRow("one row leaves") << abc << QStringList{"a", "c"} << QStringList{"-1..1"}
                                        << QStringList{"a=a", "c=c"};
        QTest::newRow("runs leave, from the end") << QStringList{"a", "b", "c", "d", "e"} << QStringList{"c"}
                                                  << QStringList{"-3..4", "-0..1"} << QStringList{"c=c"};
        QTest::newRow("all leave") << abc << QStringList() << QStringList{"-0..2"} << QStringList();
        QTest::newRow("the last moves to the top")
            << abc << QStringList{"c", "a", "b"} << QStringList{"m2>0"} << QStringList{"c=c", "a=a", "b=b"};
        QTest::newRow("moved and changed")
            << abc << QStringList{"c=C", "a", "b"} << QStringList{"m2>0", "~0"} << QStringList{"c=C", "a=a", "b=b"};
        QTest::newRow("reversed") << abc << QStringList{"c", "b", "a"} << QStringList{"m2>0", "m2>1"}
                                  << QStringList{"c=c", "b=b", "a=a"};
        QTest::newRow("leave, move, insert and change at once")
            << QStringList{"a", "b", "c", "d"} << QStringList{"d=D", "x", "b", "y", "z"}
            << QStringList{"-2..2", "-0..0", "m1>0", "~0", "+1..1", "+3..4"}
            << QStringList{"d=D", "x=x", "b=b", "y=y", "z=z"};
        QTest::newRow("a repeated key shows every row") << QStringList() << QStringList{"a=1", "a=2", "b"}
                                                        << QStringList{"+0..2"} << QStringList{"a=1", "a#2=2", "b=b"};
        QTest::newRow("a repeated key that goes keeps the first")
            << QStringList{"a=1", "a=2"} << QStringList{"a=1"} << QStringList{"-1..1"} << QStringList{"a=1"};
    }

    void update()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, announced);
        QFETCH(QStringList, expected);
        KeyedListModel model({QByteArrayLiteral("value")});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rowsOf(before));
        Recorder recorder(model);
        QSignalSpy count(&model, &KeyedListModel::countChanged);
        model.setRows(rowsOf(after));
        QCOMPARE(recorder.log, announced);
        QCOMPARE(shown(model), expected);
        QCOMPARE(count.count(), before.size() == after.size() ? 0 : 1);
        QCOMPARE(model.count(), int(expected.size()));
    }

    // A data change names the roles whose value differs, and only those.
    void changedRolesOnly()
    {
        KeyedListModel model({QByteArrayLiteral("title"), QByteArrayLiteral("count")});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows({{QStringLiteral("a"), {QStringLiteral("one"), 1}}});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setRows({{QStringLiteral("a"), {QStringLiteral("one"), 2}}});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{model.role("count")});
        QCOMPARE(model.index(0).data(model.role("count")).toInt(), 2);
        QCOMPARE(model.index(0).data(model.role("title")).toString(), QStringLiteral("one"));
        // A row given too few values reads null for the rest; too many are dropped.
        model.setRows({{QStringLiteral("a"), {QStringLiteral("one")}}, {QStringLiteral("b"), {1, 2, 3}}});
        QVERIFY(!model.index(0).data(model.role("count")).isValid());
        QCOMPARE(model.index(1).data(model.role("count")).toInt(), 2);
        QCOMPARE(model.role("nothing"), -1);
        QCOMPARE(model.roleNames().value(model.role("title")), QByteArrayLiteral("title"));
    }

    // A long shuffle of random updates leaves the model showing exactly the last list, with
    // every change announced in a form the item-model tester accepts.
    void randomUpdates()
    {
        KeyedListModel model({QByteArrayLiteral("value")});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A mirror kept by the signals alone, as a view keeps its delegates.
        QStringList mirror;
        connect(&model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int a, int b) {
            for (int i = a; i <= b; ++i)
                mirror.insert(i, model.index(i).data(KeyedListModel::KeyRole).toString());
        });
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [&](const QModelIndex &, int a, int b) { mirror.remove(a, b - a + 1); });
        connect(&model, &QAbstractItemModel::rowsMoved, this,
                [&](const QModelIndex &, int a, int, const QModelIndex &, int to) { mirror.move(a, to); });
        quint32 seed = 12345;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 16) % quint32(n));
        };
        for (int round = 0; round < 200; ++round) {
            QStringList keys;
            for (int k = 0; k < 12; ++k) {
                if (next(3) > 0)
                    keys << QStringLiteral("k%1=%2").arg(k).arg(next(2));
            }
            for (int s = 0; s < keys.size(); ++s)
                keys.swapItemsAt(s, next(int(keys.size())));
            model.setRows(rowsOf(keys));
            QCOMPARE(shown(model), keys);
            QStringList keysOnly;
            for (const QString &k : std::as_const(keys))
                keysOnly << k.section(QLatin1Char('='), 0, 0);
            QCOMPARE(mirror, keysOnly);
        }
    }

    // With a pace, an update inserts at most that many new rows; each next turn of the event
    // loop inserts as many again. Rows already shown move, change and leave at once.
    void paced_data()
    {
        QTest::addColumn<int>("pace");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("turns"); // what each turn shows, in order
        QTest::newRow("no more new rows than the pace: at once")
            << 2 << QStringList{"a"} << QStringList{"x", "a", "y"} << QStringList{"x=x a=a y=y"};
        QTest::newRow("a first fill, two rows a turn")
            << 2 << QStringList() << QStringList{"a", "b", "c", "d", "e"}
            << QStringList{"a=a b=b", "a=a b=b c=c d=d", "a=a b=b c=c d=d e=e"};
        QTest::newRow("the first new rows in list order come first")
            << 1 << QStringList{"m"} << QStringList{"x", "m", "y", "z"}
            << QStringList{"x=x m=m", "x=x m=m y=y", "x=x m=m y=y z=z"};
        QTest::newRow("shown rows move, change and leave in the first turn")
            << 1 << QStringList{"a", "b", "c"} << QStringList{"c=C", "x", "y", "a"}
            << QStringList{"c=C x=x a=a", "c=C x=x y=y a=a"};
        QTest::newRow("without a pace: all at once")
            << 0 << QStringList() << QStringList{"a", "b", "c", "d"} << QStringList{"a=a b=b c=c d=d"};
    }

    void paced()
    {
        QFETCH(int, pace);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, turns);
        KeyedListModel model({QByteArrayLiteral("value")});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rowsOf(before));
        model.setPace(pace);
        model.setRows(rowsOf(after));
        QStringList seen{shown(model).join(QLatin1Char(' '))};
        for (int turn = 0; model.pending() && turn < 100; ++turn) {
            QCoreApplication::processEvents();
            seen << shown(model).join(QLatin1Char(' '));
        }
        QCOMPARE(seen, turns);
        QVERIFY(!model.pending());
    }

    // A new list while rows are still to come: the model goes on towards the newest list, and
    // a list that needs no pacing ends the wait at once.
    void pacedNewListWhileFilling()
    {
        KeyedListModel model({QByteArrayLiteral("value")});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setPace(2);
        model.setRows(rowsOf({"a", "b", "c", "d", "e", "f"}));
        QCOMPARE(shown(model), (QStringList{"a=a", "b=b"}));
        model.setRows(rowsOf({"f", "b", "g", "h"}));
        QCOMPARE(shown(model), (QStringList{"f=f", "b=b", "g=g"}));
        QVERIFY(model.pending());
        QCoreApplication::processEvents();
        QCOMPARE(shown(model), (QStringList{"f=f", "b=b", "g=g", "h=h"}));
        QVERIFY(!model.pending());

        model.setRows(rowsOf({"p", "q", "r", "s"}));
        QVERIFY(model.pending());
        model.setRows(rowsOf({"p"}));
        QVERIFY(!model.pending());
        QCoreApplication::processEvents();
        QCOMPARE(shown(model), (QStringList{"p=p"}));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestKeyedListModel)
#include "tst_keyed_list_model.moc"
