// The gate of the whole-program tests over QML faults: which printed lines count as a fault of
// the project's own QML, and the watch over the test process's own messages.

#include "common/test_main.h"
#include "support/qml_errors/qml_errors.h"

#include <QTest>

using quenmar::testing::isOwnQmlError;
using quenmar::testing::ownQmlErrors;
using quenmar::testing::QmlErrorWatch;

class TestQmlErrors final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ours");
        QTest::newRow("type error in a module file")
            << "qrc:/Quenmar/Shell/DesktopShell.qml:96: TypeError: Property 'openMore' of object "
               "DesktopShellController(0x55) is not a function"
            << true;
        QTest::newRow("cannot read property")
            << "qrc:/Quenmar/Console/PinnedWall.qml:40: TypeError: Cannot read property 'count' of null" << true;
        QTest::newRow("under the qt/qml prefix")
            << "qrc:/qt/qml/Quenmar/Kit/QzHover.qml:12:5: TypeError: Cannot read property 'x' of undefined" << true;
        QTest::newRow("file of the build's module folder")
            << "file:///work/q/build/qml/Quenmar/Chat/AskBlock.qml:88: TypeError: Cannot read property 'text' of null"
            << true;
        QTest::newRow("is not a function alone")
            << "qrc:/Quenmar/Machine/MachineBar.qml:7: Error: foo is not a function" << true;
        QTest::newRow("binding loop")
            << "qrc:/Quenmar/Kit/QzText.qml:5:1: QML QzText: Binding loop detected for property \"width\"" << true;
        QTest::newRow("object outside the scene")
            << "QQmlComponent: Created graphical object was not placed in the graphics scene." << true;
        QTest::newRow("Qt's own control") << "qrc:/qt-project.org/imports/QtQuick/Controls/Basic/ToolTip.qml:12: "
                                             "TypeError: Cannot read property 'x' of null"
                                          << false;
        QTest::newRow("Qt's installed module") << "file:///usr/lib/x86_64-linux-gnu/qt6/qml/QtQuick/Controls/Basic/"
                                                  "Popup.qml:3:1: QML Popup: Binding loop detected for property \"y\""
                                               << false;
        QTest::newRow("another warning of ours")
            << "qrc:/Quenmar/Kit/QzImage.qml:20:5: QML Image: Cannot open: file:///nope.png" << false;
        QTest::newRow("not QML at all") << "quenmar-standin-daemon: connected to ws://127.0.0.1:1/daemon (machine m-1)"
                                        << false;
        QTest::newRow("a terminal's text") << "$ echo TypeError is not a function" << false;
    }

    void lines()
    {
        QFETCH(QString, line);
        QFETCH(bool, ours);
        QCOMPARE(isOwnQmlError(line), ours);
    }

    void outputInOrder()
    {
        const QByteArray output =
            "starting\n"
            "qrc:/Quenmar/Shell/Nav.qml:3: TypeError: Cannot read property 'a' of null\n"
            "qrc:/qt-project.org/imports/QtQuick/Controls/Basic/Menu.qml:1: TypeError: x is not a function\n"
            "QQmlComponent: Created graphical object was not placed in the graphics scene.\r\n";
        QCOMPARE(ownQmlErrors(output),
                 (QStringList{
                     QStringLiteral("qrc:/Quenmar/Shell/Nav.qml:3: TypeError: Cannot read property 'a' of null"),
                     QStringLiteral("QQmlComponent: Created graphical object was not placed in the graphics scene.")}));
        QVERIFY(ownQmlErrors("").isEmpty());
    }

    void watchCollectsAndForgets()
    {
        QmlErrorWatch watch;
        qWarning("qrc:/Quenmar/Root/Root.qml:9: TypeError: Cannot read property 'b' of undefined");
        qWarning("an ordinary warning");
        QCOMPARE(watch.take(),
                 QStringList{
                     QStringLiteral("qrc:/Quenmar/Root/Root.qml:9: TypeError: Cannot read property 'b' of undefined")});
        QVERIFY(watch.take().isEmpty());
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestQmlErrors)

#include "tst_qml_errors.moc"
