// QzLifecycle: what the windows show becomes the lifecycle signals' window presence, and the
// application's foreground flag and resume counter reach QML through it.
#include "common/test_main.h"
#include "ui/kit/qz_lifecycle.h"
#include "ui/ui_module.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace quenmar;
using namespace quenmar::ui;

class TestQzLifecycle final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void presence();
    void exposesTheLifecycle();
};

void TestQzLifecycle::presence()
{
    QWindow a;
    QWindow b;
    const QList<QWindow *> both{&a, &b};
    QCOMPARE(QzLifecycle::presenceOf(nullptr, {}), WindowPresence::hidden);
    QCOMPARE(QzLifecycle::presenceOf(nullptr, both), WindowPresence::hidden);
    a.show();
    QCOMPARE(QzLifecycle::presenceOf(&a, both), WindowPresence::active);
    QCOMPARE(QzLifecycle::presenceOf(nullptr, both), WindowPresence::inactive);
    a.showMinimized();
    QCOMPARE(QzLifecycle::presenceOf(nullptr, both), WindowPresence::hidden);
    // A focus window that is not the application's is no reason to count as active.
    QWindow stranger;
    QCOMPARE(QzLifecycle::presenceOf(&stranger, both), WindowPresence::hidden);
}

void TestQzLifecycle::exposesTheLifecycle()
{
    AppLifecycle lifecycle;
    LifecycleSignals signals_{QDBusConnection(QStringLiteral("none")), QDBusConnection(QStringLiteral("none"))};
    QObject::connect(&signals_, &LifecycleSignals::stateChanged, &lifecycle, &AppLifecycle::onStateChanged);
    QzLifecycle::install(&lifecycle, &signals_);

    QQmlEngine engine;
    registerQmlModules(&engine);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Quenmar.Kit
        QzLifecycle {
            property int ticks: resumeTick
            property bool front: foreground
        })",
                      QUrl());
    std::unique_ptr<QObject> item(component.create());
    QVERIFY2(item, qPrintable(component.errorString()));
    QCOMPARE(item->property("front").toBool(), true);

    // No window is shown: the signals hear "hidden", still the foreground.
    QCOMPARE(signals_.state(), AppState::hidden);
    lifecycle.onStateChanged(AppState::paused);
    QCOMPARE(item->property("front").toBool(), false);
    lifecycle.onStateChanged(AppState::resumed);
    QCOMPARE(item->property("front").toBool(), true);
    QCOMPARE(item->property("ticks").toInt(), 1);

    // A window shown with focus makes the signals' state resumed.
    QWindow window;
    window.show();
    window.requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &window);
    QTRY_COMPARE(signals_.state(), AppState::resumed);
    QzLifecycle::install(nullptr, nullptr);
}

QUENMAR_TEST_MAIN(TestQzLifecycle)
#include "tst_qz_lifecycle.moc"
