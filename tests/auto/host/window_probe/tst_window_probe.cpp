// The read-only probe of the window: which items it reports (named or accessible, shown, inside
// clipping parents and the window), where, with which texts; the location; the terminals'
// lines; and its answers over the local socket, several requests to a connection.
#include "common/test_main.h"
#include "host/window_probe.h"

#include "support/probe_driver.h"

#include <QJsonDocument>
#include <QLocalSocket>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace quenmar::host;

namespace {

// The buffer of a terminal model, as the probe reads it.
class FakeTerminalModel final : public QObject
{
    Q_OBJECT
public:
    explicit FakeTerminalModel(QStringList lines) : m_lines(std::move(lines)) {}
    Q_INVOKABLE QStringList lines() const { return m_lines; }

private:
    QStringList m_lines;
};

// An object that a "model" property can hold without being a terminal model.
class OtherModel final : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE int lines() const { return 3; }
};

const char *const kScene = R"(
import QtQuick
Item {
    width: 400; height: 300
    Rectangle { objectName: "plain"; x: 10; y: 20; width: 100; height: 40 }
    Text { objectName: "hidden"; visible: false; text: "not shown"; width: 10; height: 10 }
    Item { visible: false; Item { objectName: "hidden-parent"; width: 10; height: 10 } }
    Item { opacity: 0; Item { objectName: "faded-parent"; width: 10; height: 10 } }
    Item { objectName: "zero"; width: 0; height: 10 }
    Item {
        x: 50; y: 50; width: 20; height: 30
        Accessible.name: "Only accessible"
        Accessible.description: "online  ·  1 session"
    }
    Item {
        clip: true; x: 200; y: 0; width: 50; height: 50
        Rectangle { objectName: "clipped-half"; x: 25; y: 10; width: 50; height: 20 }
        Rectangle { objectName: "clipped-out"; x: 60; y: 0; width: 10; height: 10 }
    }
    Rectangle { objectName: "off-window"; x: 410; y: 0; width: 10; height: 10 }
    Rectangle { objectName: "edge"; x: 390; y: 290; width: 20; height: 20 }
    TextInput { objectName: "field"; x: 10; y: 100; width: 80; height: 20; text: "typed"; focus: true }
    Item { objectName: "button"; x: 10; y: 130; width: 80; height: 20; enabled: false; property string label: "Create pairing code"; property bool actionable: true }
    Item {
        objectName: "routeHost"
        property QtObject source: QtObject { property QtObject router: QtObject { property string location: "/machines?place=pinned" } }
    }
    Item {
        objectName: "pane-a"
        x: 100; y: 200; width: 100; height: 50
        Item { objectName: "term"; anchors.fill: parent; property QtObject model: null }
    }
    Item { objectName: "not-a-term"; x: 0; y: 0; width: 5; height: 5; property QtObject model: null }
    Item { visible: false; Item { objectName: "hidden-term"; width: 5; height: 5; property QtObject model: null } }
}
)";

} // namespace

class TestWindowProbe final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void items_data();
    void items();
    void itemTexts();
    void location();
    void terminals();
    void answers_data();
    void answers();
    void overTheSocket();
    void popupsOverControls();

private:
    QJsonObject item(const QString &name) const;
    QPoint origin() const { return m_window->mapToGlobal(QPoint(0, 0)); }

    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<WindowProbe> m_probe;
    FakeTerminalModel m_terminal{{QStringLiteral("$ echo hello"), QStringLiteral("hello"), QStringLiteral("$ ")}};
    OtherModel m_other;
    FakeTerminalModel m_hiddenTerminal{{QStringLiteral("hidden")}};
    std::unique_ptr<QQuickItem> m_root; // the scene; it goes first, before what it shows
};

void TestWindowProbe::initTestCase()
{
    m_window = std::make_unique<QQuickWindow>();
    m_window->setGeometry(30, 40, 400, 300);
    m_engine = std::make_unique<QQmlEngine>();
    QQmlComponent component(m_engine.get());
    component.setData(kScene, QUrl(QStringLiteral("qrc:/probe-scene.qml")));
    m_root.reset(qobject_cast<QQuickItem *>(component.create()));
    QQuickItem *root = m_root.get();
    QVERIFY2(root, qPrintable(component.errorString()));
    root->setParentItem(m_window->contentItem());
    root->findChild<QQuickItem *>(QStringLiteral("term"))
        ->setProperty("model", QVariant::fromValue<QObject *>(&m_terminal));
    root->findChild<QQuickItem *>(QStringLiteral("not-a-term"))
        ->setProperty("model", QVariant::fromValue<QObject *>(&m_other));
    root->findChild<QQuickItem *>(QStringLiteral("hidden-term"))
        ->setProperty("model", QVariant::fromValue<QObject *>(&m_hiddenTerminal));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_probe = std::make_unique<WindowProbe>(m_window.get());
}

QJsonObject TestWindowProbe::item(const QString &name) const
{
    for (const QJsonValue &v : m_probe->items()) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("name")).toString() == name
            || o.value(QStringLiteral("accessible")).toString() == name)
            return o;
    }
    return {};
}

void TestWindowProbe::items_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("shown"); // in window coordinates; empty: not reported

    QTest::newRow("plain") << "plain" << QRect(10, 20, 100, 40);
    QTest::newRow("accessible name only") << "Only accessible" << QRect(50, 50, 20, 30);
    QTest::newRow("half inside a clipping parent") << "clipped-half" << QRect(225, 10, 25, 20);
    QTest::newRow("past the window's edge") << "edge" << QRect(390, 290, 10, 10);
    QTest::newRow("invisible") << "hidden" << QRect();
    QTest::newRow("invisible parent") << "hidden-parent" << QRect();
    QTest::newRow("transparent parent") << "faded-parent" << QRect();
    QTest::newRow("no width") << "zero" << QRect();
    QTest::newRow("clipped away") << "clipped-out" << QRect();
    QTest::newRow("outside the window") << "off-window" << QRect();
}

void TestWindowProbe::items()
{
    QFETCH(QString, name);
    QFETCH(QRect, shown);
    const QJsonObject o = item(name);
    if (shown.isEmpty()) {
        QVERIFY2(o.isEmpty(), qPrintable(QJsonDocument(o).toJson()));
        return;
    }
    QVERIFY2(!o.isEmpty(), qPrintable(name));
    const QRect expected = shown.translated(origin());
    QCOMPARE(QRect(o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
                   o.value(QStringLiteral("w")).toInt(), o.value(QStringLiteral("h")).toInt()),
             expected);
    const QPointF centre = QRectF(expected).center();
    QCOMPARE(QPoint(o.value(QStringLiteral("cx")).toInt(), o.value(QStringLiteral("cy")).toInt()),
             QPoint(qRound(centre.x()), qRound(centre.y())));
}

void TestWindowProbe::itemTexts()
{
    QCOMPARE(item(QStringLiteral("field")).value(QStringLiteral("text")).toString(), QStringLiteral("typed"));
    QCOMPARE(item(QStringLiteral("field")).value(QStringLiteral("enabled")).toBool(), true);
    QCOMPARE(item(QStringLiteral("field")).value(QStringLiteral("focused")).toBool(), true);
    QCOMPARE(item(QStringLiteral("plain")).value(QStringLiteral("focused")).toBool(), false);
    const QJsonObject button = item(QStringLiteral("button"));
    QCOMPARE(button.value(QStringLiteral("label")).toString(), QStringLiteral("Create pairing code"));
    QCOMPARE(button.value(QStringLiteral("enabled")).toBool(), false);
    QCOMPARE(button.value(QStringLiteral("actionable")).toBool(), true);
    QVERIFY(!button.contains(QStringLiteral("text")));
    QVERIFY(!item(QStringLiteral("plain")).contains(QStringLiteral("actionable")));
    QCOMPARE(item(QStringLiteral("Only accessible")).value(QStringLiteral("description")).toString(),
             QStringLiteral("online  ·  1 session"));
}

void TestWindowProbe::location()
{
    QCOMPARE(m_probe->location(), QStringLiteral("/machines?place=pinned"));
}

void TestWindowProbe::terminals()
{
    const QJsonArray terminals = m_probe->terminals();
    QCOMPARE(terminals.size(), 1);
    const QJsonObject t = terminals.first().toObject();
    QCOMPARE(t.value(QStringLiteral("name")).toString(), QStringLiteral("term"));
    QCOMPARE(t.value(QStringLiteral("within")).toArray().first().toString(), QStringLiteral("pane-a"));
    QCOMPARE(t.value(QStringLiteral("lines")).toArray().toVariantList(),
             QVariantList({QStringLiteral("$ echo hello"), QStringLiteral("hello"), QStringLiteral("$ ")}));
    QCOMPARE(QPoint(t.value(QStringLiteral("x")).toInt(), t.value(QStringLiteral("y")).toInt()),
             QPoint(100, 200) + origin());
}

void TestWindowProbe::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("items") << QByteArray(R"({"q":"items"})")
                           << QStringList{QStringLiteral("focus"), QStringLiteral("items"), QStringLiteral("location"),
                                          QStringLiteral("window")};
    QTest::newRow("location") << QByteArray(R"({"q":"location"})") << QStringList{QStringLiteral("location")};
    QTest::newRow("terminals") << QByteArray(R"({"q":"terminals"})") << QStringList{QStringLiteral("terminals")};
    QTest::newRow("unknown") << QByteArray(R"({"q":"click"})") << QStringList{QStringLiteral("error")};
    QTest::newRow("no question") << QByteArray(R"({})") << QStringList{QStringLiteral("error")};
}

void TestWindowProbe::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(QStringList, keys);
    const QJsonObject reply = m_probe->answer(QJsonDocument::fromJson(request).object());
    QCOMPARE(reply.keys(), keys);
}

void TestWindowProbe::overTheSocket()
{
    const QString name = QStringLiteral("quenmar-probe-test-") + QUuid::createUuid().toString(QUuid::Id128);
    QVERIFY2(m_probe->listen(name), qPrintable(m_probe->errorString()));
    QLocalSocket socket;
    socket.connectToServer(name);
    QVERIFY(socket.waitForConnected(5000));
    // Two requests and a broken line in one write: three answers, in order.
    socket.write("{\"q\":\"location\"}\n{\"q\":\"terminals\"}\nnot json\n");
    QList<QJsonObject> replies;
    QVERIFY(QTest::qWaitFor(
        [&] {
            while (socket.canReadLine())
                replies << QJsonDocument::fromJson(socket.readLine()).object();
            return replies.size() >= 3;
        },
        5000));
    QCOMPARE(replies.at(0).value(QStringLiteral("location")).toString(), QStringLiteral("/machines?place=pinned"));
    QCOMPARE(replies.at(1).value(QStringLiteral("terminals")).toArray().size(), 1);
    QCOMPARE(replies.at(2).value(QStringLiteral("error")).toString(), QStringLiteral("not a JSON object"));
}

// What popups put in the window's overlay is listed in the order it is drawn, named or not,
// so that a driver sees a control covered: here an unnamed popup over "under"; a control inside
// another popup is its own, not covered by it.
void TestWindowProbe::popupsOverControls()
{
    QQmlComponent component(m_engine.get());
    component.setData(R"(
import QtQuick
import QtQuick.Controls.Basic
Item {
    width: 400; height: 300
    Rectangle { objectName: "under"; x: 300; y: 200; width: 60; height: 30 }
    Rectangle { objectName: "beside"; x: 10; y: 260; width: 30; height: 30 }
    Rectangle { objectName: "under-tip"; x: 100; y: 150; width: 40; height: 20 }
    Popup { x: 290; y: 195; width: 80; height: 40; padding: 0 }
    Popup { x: 200; y: 10; width: 120; height: 60; padding: 0; Item { objectName: "in-popup"; width: 40; height: 20 } }
}
)",
                      QUrl(QStringLiteral("qrc:/probe-popups.qml")));
    std::unique_ptr<QQuickItem> scene(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(scene, qPrintable(component.errorString()));
    scene->setParentItem(m_window->contentItem());
    // A tip stacked over the window's content at its top level, as the kit draws its tooltips.
    QQuickItem tip;
    tip.setObjectName(QStringLiteral("stacked-tip"));
    tip.setProperty("text", QStringLiteral("Columns"));
    tip.setParentItem(m_window->contentItem());
    tip.setZ(2000000);
    tip.setPosition(QPointF(90, 145));
    tip.setSize(QSizeF(80, 40));
    for (QObject *child : scene->children()) {
        if (child->inherits("QQuickPopup"))
            QVERIFY(QMetaObject::invokeMethod(child, "open"));
    }
    quenmar::testing::Screen screen;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            screen.items = m_probe->items();
            int overlays = 0;
            for (const QJsonValue &v : std::as_const(screen.items))
                overlays += v.toObject().value(QStringLiteral("overlay")).toBool() ? 1 : 0;
            return overlays >= 2 && screen.find(QStringLiteral("in-popup"));
        }(),
        5000);
    const std::optional<QJsonObject> under = screen.find(QStringLiteral("under"));
    const std::optional<QJsonObject> beside = screen.find(QStringLiteral("beside"));
    const std::optional<QJsonObject> inPopup = screen.find(QStringLiteral("in-popup"));
    QVERIFY(under && beside && inPopup);
    QVERIFY(inPopup->value(QStringLiteral("overlay")).toBool() == false);
    const std::optional<QJsonObject> cover = screen.coverOf(*under);
    QVERIFY(cover);
    QCOMPARE(cover->value(QStringLiteral("name")).toString(), QStringLiteral("overlay"));
    QVERIFY(!screen.coverOf(*beside));
    QVERIFY(!screen.coverOf(*inPopup));
    const std::optional<QJsonObject> underTip = screen.find(QStringLiteral("under-tip"));
    QVERIFY(underTip);
    const std::optional<QJsonObject> tipCover = screen.coverOf(*underTip);
    QVERIFY(tipCover);
    QCOMPARE(tipCover->value(QStringLiteral("name")).toString(), QStringLiteral("stacked-tip"));
    // The scene itself, at the window's top level too, covers nothing.
    QVERIFY(!screen.find(QStringLiteral("plain"))->value(QStringLiteral("overlay")).toBool());
    scene.reset();
}

QUENMAR_TEST_MAIN(TestWindowProbe)

#include "tst_window_probe.moc"
