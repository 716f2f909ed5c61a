// The two ordering functions behind drag-to-reorder and every stored order.

#include "common/test_main.h"
#include "core/sync/drag_order.h"

#include <QTest>

using namespace quenmar;

Q_DECLARE_METATYPE(quenmar::Side)

class TestDragOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reorderIds_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("target");
        QTest::addColumn<Side>("side");
        QTest::addColumn<QStringList>("expected");
        const QStringList abc{"a", "b", "c"};
        QTest::newRow("a after c") << abc << "a"
                                   << "c" << Side::after << QStringList{"b", "c", "a"};
        QTest::newRow("a before c") << abc << "a"
                                    << "c" << Side::before << QStringList{"b", "a", "c"};
        QTest::newRow("c before a") << abc << "c"
                                    << "a" << Side::before << QStringList{"c", "a", "b"};
        QTest::newRow("c after a") << abc << "c"
                                   << "a" << Side::after << QStringList{"a", "c", "b"};
        QTest::newRow("onto itself") << abc << "a"
                                     << "a" << Side::before << abc;
        QTest::newRow("missing target") << abc << "a"
                                        << "z" << Side::after << abc;
        QTest::newRow("missing id") << abc << "z"
                                    << "a" << Side::after << abc;
        QTest::newRow("id listed twice goes once") << QStringList{"a", "b", "a", "c"} << "a"
                                                   << "c" << Side::after << QStringList{"b", "c", "a"};
        QTest::newRow("target listed twice: the first") << QStringList{"a", "b", "c", "b"} << "a"
                                                        << "b" << Side::after << QStringList{"b", "a", "c", "b"};
    }

    void reorderIds()
    {
        QFETCH(QStringList, ids);
        QFETCH(QString, id);
        QFETCH(QString, target);
        QFETCH(Side, side);
        QFETCH(QStringList, expected);
        const QStringList before = ids;
        QCOMPARE(reorder(ids, id, target, side), expected);
        QCOMPARE(ids, before);
    }

    void applyOrder_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("expected");
        const QStringList abc{"a", "b", "c"};
        QTest::newRow("c, a first, b after") << abc << QStringList{"c", "a"} << QStringList{"c", "a", "b"};
        QTest::newRow("empty order") << abc << QStringList{} << abc;
        QTest::newRow("unknown keys ignored") << abc << QStringList{"x", "b"} << QStringList{"b", "a", "c"};
        QTest::newRow("a key listed twice takes its later place")
            << abc << QStringList{"a", "c", "a"} << QStringList{"c", "a", "b"};
        QTest::newRow("unranked keep their order")
            << QStringList{"d", "b", "c", "a"} << QStringList{"c"} << QStringList{"c", "d", "b", "a"};
    }

    void applyOrder()
    {
        QFETCH(QStringList, items);
        QFETCH(QStringList, order);
        QFETCH(QStringList, expected);
        // Items are pairs keyed by their first part, so the key function is what is ranked.
        QList<std::pair<QString, int>> pairs;
        for (qsizetype i = 0; i < items.size(); ++i)
            pairs.append({items.at(i), int(i)});
        const auto sorted = quenmar::applyOrder(pairs, order, [](const std::pair<QString, int> &p) { return p.first; });
        QStringList keys;
        for (const auto &p : sorted)
            keys.append(p.first);
        QCOMPARE(keys, expected);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestDragOrder)
#include "tst_drag_order.moc"
