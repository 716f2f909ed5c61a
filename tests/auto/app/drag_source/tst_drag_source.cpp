// The drag source of the acceptance run, moved by the real pointer (xdotool) on a virtual X
// server: its files land on a drop area of another program's window as file URLs, names with
// spaces and non-ASCII letters included; released over no drop area the drag is cancelled.
#include "common/test_main.h"
#include "support/x_input.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

const char *const kTarget = R"(
import QtQuick
Rectangle {
    property string dropped: ""
    width: 300; height: 200
    color: area.containsDrag ? "#d0e0ff" : "#f0f0f0"
    DropArea {
        id: area
        anchors.fill: parent
        onDropped: (drop) => { parent.dropped = drop.urls.map(u => String(u)).join("\n"); drop.accept(Qt.CopyAction) }
    }
}
)";

} // namespace

class TestDragSource final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
                 "xdotool is not installed (scripts/setup.sh)");
        m_view.setGeometry(500, 300, 300, 200);
        m_view.setFlags(Qt::FramelessWindowHint);
        QQmlComponent component(m_view.engine());
        component.setData(kTarget, QUrl(QStringLiteral("qrc:/drop-target.qml")));
        m_target = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(m_target, qPrintable(component.errorString()));
        m_target->setParentItem(m_view.contentItem());
        m_view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_view));
    }
    // The target was made without an owner: it goes before the view.
    void cleanupTestCase()
    {
        delete m_target;
        m_target = nullptr;
    }

    void drops_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("onTarget");

        QTest::newRow("one file") << QStringList{QStringLiteral("notes.txt")} << true;
        QTest::newRow("two files") << QStringList{QStringLiteral("a.log"), QStringLiteral("b.png")} << true;
        QTest::newRow("spaces and accents") << QStringList{QStringLiteral("my report \u00e9t\u00e9.pdf")} << true;
        QTest::newRow("released over nothing") << QStringList{QStringLiteral("lost.txt")} << false;
    }
    void drops()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, onTarget);
        QTemporaryDir dir;
        QStringList expected;
        QStringList args;
        for (const QString &name : names) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
            args << file.fileName();
            expected << QUrl::fromLocalFile(file.fileName()).toString();
        }
        m_target->setProperty("dropped", QString());

        QProcess source;
        source.start(QStringLiteral(QUENMAR_BINARY_DIR "/bin/quenmar-drag-source"),
                     args + QStringList{QStringLiteral("--at"), QStringLiteral("60,60")});
        QVERIFY(source.waitForStarted());
        QByteArray out;
        QVERIFY(QTest::qWaitFor(
            [&] {
                out += source.readAllStandardOutput();
                return out.contains('\n');
            },
            10000));
        const QList<QByteArray> ready = out.trimmed().split(' ');
        QCOMPARE(ready.value(0), QByteArray("ready"));
        const QRect frame(ready.value(1).toInt(), ready.value(2).toInt(), ready.value(3).toInt(),
                          ready.value(4).toInt());
        QVERIFY(!frame.isEmpty());

        const QPoint to = onTarget ? m_view.geometry().center() : QPoint(1200, 900);
        QVERIFY(quenmar::testing::dragWithPointer(frame.center(), to));
        QVERIFY(QTest::qWaitFor(
            [&] {
                out += source.readAllStandardOutput();
                return out.contains("dropped") || out.contains("cancelled");
            },
            10000));
        QCOMPARE(out.contains("dropped"), onTarget);
        if (onTarget)
            QTRY_COMPARE(m_target->property("dropped").toString(), expected.join(QLatin1Char('\n')));
        else
            QCOMPARE(m_target->property("dropped").toString(), QString());
        source.kill();
        source.waitForFinished();
    }

private:
    QQuickView m_view;
    QQuickItem *m_target = nullptr;
};

QUENMAR_TEST_MAIN(TestDragSource)

#include "tst_drag_source.moc"
