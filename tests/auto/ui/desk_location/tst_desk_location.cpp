#include "common/test_main.h"
#include "ui/logic/desk_location.h"

#include <QTest>

using quenmar::DeskOpen;
using quenmar::DeskQuery;
using quenmar::DeskTarget;

using Opt = std::optional<QString>;
Q_DECLARE_METATYPE(Opt)

class TestDeskLocation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builds_data()
    {
        QTest::addColumn<Opt>("machine");
        QTest::addColumn<Opt>("session");
        QTest::addColumn<Opt>("place");
        QTest::addColumn<Opt>("dock");
        QTest::addColumn<QString>("expected");
        const Opt none;
        QTest::newRow("agents place is the default") << none << none << Opt("agents") << none << "/machines";
        QTest::newRow("no place") << none << none << none << none << "/machines";
        QTest::newRow("settings") << none << none << Opt("settings") << none << "/machines?place=settings";
        QTest::newRow("session joined with %7C")
            << Opt("m1") << Opt("s-abc123") << none << none << "/machines?open=m1%7Cs-abc123";
        QTest::newRow("machine with files dock")
            << Opt("m1") << none << none << Opt("files") << "/machines?open=m1&dock=files";
        QTest::newRow("dock without machine ignored")
            << none << none << Opt("pinned") << Opt("files") << "/machines?place=pinned";
        QTest::newRow("session without machine ignored")
            << none << Opt("s1") << Opt("machines") << none << "/machines?place=machines";
        QTest::newRow("place dropped with a machine")
            << Opt("m1") << none << Opt("pinned") << none << "/machines?open=m1";
        QTest::newRow("space is plus, reserved bytes escaped")
            << Opt("my box") << Opt("a&b=c/d") << none << Opt("files")
            << "/machines?open=my+box%7Ca%26b%3Dc%2Fd&dock=files";
        QTest::newRow("session ending in a bar reads back")
            << Opt("m1") << Opt("s1|") << none << none << "/machines?open=m1%7Cs1%7C";
        QTest::newRow("unreserved kept, utf-8 escaped upper-case")
            << Opt("A-z.0_9~") << Opt(QStringLiteral("\u00e9+%")) << none << none
            << "/machines?open=A-z.0_9~%7C%C3%A9%2B%25";
    }
    void builds()
    {
        QFETCH(Opt, machine);
        QFETCH(Opt, session);
        QFETCH(Opt, place);
        QFETCH(Opt, dock);
        QFETCH(QString, expected);
        const QString location = quenmar::deskLocation(DeskTarget{machine, session, place, dock});
        QCOMPARE(location, expected);

        // Reading the location back gives what the console needs to show.
        const auto query = quenmar::parseDeskLocation(location);
        QVERIFY(query.has_value());
        if (machine) {
            const auto open = quenmar::splitOpen(query->open);
            QVERIFY(open.has_value());
            QCOMPARE(open->machine, *machine);
            QCOMPARE(open->session, session);
            QCOMPARE(query->dock, dock);
            QVERIFY(!query->place.has_value());
        } else {
            QVERIFY(!query->open.has_value());
            QVERIFY(!query->dock.has_value());
            QCOMPARE(query->place, place == Opt("agents") ? Opt() : place);
        }
    }

    void parses_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("isDesk");
        QTest::addColumn<Opt>("open");
        QTest::addColumn<Opt>("place");
        QTest::addColumn<Opt>("dock");
        const Opt none;
        QTest::newRow("bare") << "/machines" << true << none << none << none;
        QTest::newRow("other path") << "/login?open=m1" << false << none << none << none;
        QTest::newRow("lower-case escapes") << "/machines?open=m1%7cs" << true << Opt("m1|s") << none << none;
        QTest::newRow("first value wins, unknown ignored")
            << "/machines?x=1&place=pinned&place=settings" << true << none << Opt("pinned") << none;
        QTest::newRow("broken escapes kept")
            << "/machines?open=a%2&dock=%zz" << true << Opt("a%2") << none << Opt("%zz");
        QTest::newRow("key without value") << "/machines?dock&open=m" << true << Opt("m") << none << Opt("");
        QTest::newRow("fragment dropped") << "/machines?open=m#top" << true << Opt("m") << none << none;
    }
    void parses()
    {
        QFETCH(QString, location);
        QFETCH(bool, isDesk);
        QFETCH(Opt, open);
        QFETCH(Opt, place);
        QFETCH(Opt, dock);
        const auto query = quenmar::parseDeskLocation(location);
        QCOMPARE(query.has_value(), isDesk);
        if (isDesk)
            QCOMPARE(*query, (DeskQuery{open, place, dock}));
    }

    void splitsOpen_data()
    {
        QTest::addColumn<Opt>("open");
        QTest::addColumn<bool>("selects");
        QTest::addColumn<QString>("machine");
        QTest::addColumn<Opt>("session");
        QTest::newRow("absent") << Opt() << false << "" << Opt();
        QTest::newRow("empty") << Opt("") << false << "" << Opt();
        QTest::newRow("leading bar") << Opt("|s1") << false << "" << Opt();
        QTest::newRow("trailing bar") << Opt("m1|") << false << "" << Opt();
        QTest::newRow("machine") << Opt("m1") << true << "m1" << Opt();
        QTest::newRow("split at first bar") << Opt("m1|s|2") << true << "m1" << Opt("s|2");
        QTest::newRow("session ending in a bar") << Opt("m1|s1|") << true << "m1" << Opt("s1|");
        QTest::newRow("session of one bar") << Opt("m1||") << true << "m1" << Opt("|");
        QTest::newRow("bar alone") << Opt("|") << false << "" << Opt();
    }
    void splitsOpen()
    {
        QFETCH(Opt, open);
        QFETCH(bool, selects);
        QFETCH(QString, machine);
        QFETCH(Opt, session);
        const auto result = quenmar::splitOpen(open);
        QCOMPARE(result.has_value(), selects);
        if (selects)
            QCOMPARE(*result, (DeskOpen{machine, session}));
    }

    void decodesMalformedUtf8WithoutFailing()
    {
        const QString decoded = quenmar::decodeQueryComponent(QStringLiteral("%FF%C3"));
        QVERIFY(!decoded.isEmpty());
        QCOMPARE(quenmar::decodeQueryComponent(quenmar::encodeQueryComponent(QStringLiteral("\U0001F600 x|y"))),
                 QStringLiteral("\U0001F600 x|y"));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestDeskLocation)
#include "tst_desk_location.moc"
