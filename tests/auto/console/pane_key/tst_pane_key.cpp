#include "common/test_main.h"
#include "ui/console/pane_key.h"

#include <QMetaProperty>
#include <QTest>

using quenmar::ui::PaneKey;

class TestPaneKey : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void fromParts_data();
    void fromParts();
    void propertiesForQml();
};

void TestPaneKey::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("session");

    QTest::newRow("plain") << "m1/s1" << true << "m1"
                           << "s1";
    QTest::newRow("uuids") << "6f1c2a9e-0b7d-4e55-9b0a-3c1f/9e2d-77" << true << "6f1c2a9e-0b7d-4e55-9b0a-3c1f"
                           << "9e2d-77";
    QTest::newRow("two slashes") << "m/s/x" << false << ""
                                 << "";
    QTest::newRow("spaces kept") << " m / s " << true << " m "
                                 << " s ";
    QTest::newRow("non-ASCII") << QString::fromUtf8("машина/сеанс") << true << QString::fromUtf8("машина")
                               << QString::fromUtf8("сеанс");
    QTest::newRow("empty") << "" << false << ""
                           << "";
    QTest::newRow("no slash") << "m1s1" << false << ""
                              << "";
    QTest::newRow("slash only") << "/" << false << ""
                                << "";
    QTest::newRow("no machine") << "/s1" << false << ""
                                << "";
    QTest::newRow("no session") << "m1/" << false << ""
                                << "";
    QTest::newRow("two slashes, no session") << "m1//" << false << ""
                                             << "";
    QTest::newRow("leading slashes") << "//s1" << false << ""
                                     << "";
}

void TestPaneKey::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, machine);
    QFETCH(QString, session);

    const PaneKey key = PaneKey::parse(text);
    QCOMPARE(key.valid(), valid);
    QCOMPARE(key.machineId(), machine);
    QCOMPARE(key.sessionId(), session);
    // A valid key writes back exactly what was read; an invalid one writes nothing.
    QCOMPARE(key.toString(), valid ? text : QString());
    QCOMPARE(PaneKey::parse(key.toString()), key);
}

void TestPaneKey::fromParts_data()
{
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("text"); // empty: invalid

    QTest::newRow("plain") << "m1"
                           << "s1"
                           << "m1/s1";
    QTest::newRow("session with a slash") << "m"
                                          << "a/b"
                                          << "";
    QTest::newRow("machine with a slash") << "m/x"
                                          << "s"
                                          << "";
    QTest::newRow("no machine") << ""
                                << "s"
                                << "";
    QTest::newRow("no session") << "m"
                                << ""
                                << "";
    QTest::newRow("nothing") << ""
                             << ""
                             << "";
}

void TestPaneKey::fromParts()
{
    QFETCH(QString, machine);
    QFETCH(QString, session);
    QFETCH(QString, text);

    const PaneKey key(machine, session);
    QCOMPARE(key.valid(), !text.isEmpty());
    QCOMPARE(key.toString(), text);
    if (key.valid()) {
        QCOMPARE(key.machineId(), machine);
        QCOMPARE(key.sessionId(), session);
        QCOMPARE(PaneKey::parse(text), key);
    } else {
        QCOMPARE(key, PaneKey());
    }
}

// QML reads the parts through the gadget's properties.
void TestPaneKey::propertiesForQml()
{
    const PaneKey key = PaneKey::parse(QStringLiteral("m1/s1"));
    const QMetaObject &meta = PaneKey::staticMetaObject;
    const auto read = [&](const char *name) {
        const int i = meta.indexOfProperty(name);
        return i < 0 ? QVariant() : meta.property(i).readOnGadget(&key);
    };
    QCOMPARE(read("machineId").toString(), QStringLiteral("m1"));
    QCOMPARE(read("sessionId").toString(), QStringLiteral("s1"));
    QCOMPARE(read("valid").toBool(), true);
    QCOMPARE(read("text").toString(), QStringLiteral("m1/s1"));
}

QUENMAR_TEST_GUILESS_MAIN(TestPaneKey)
#include "tst_pane_key.moc"
