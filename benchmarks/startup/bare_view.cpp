// The baseline of bench_startup: a bare QQuickView showing one Text, which prints "first-frame"
// after its first frame when QUENMAR_BENCH_MARKS is 1, as the program does.

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nText { text: \"quenmar\"; font.pixelSize: 28 }\n", QUrl());
    view.setContent(QUrl(), &component, component.create());
    view.resize(960, 600);
    if (qEnvironmentVariable("QUENMAR_BENCH_MARKS") == QLatin1String("1")) {
        QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&view] {
            static bool once = false;
            if (once)
                return;
            once = true;
            std::printf("first-frame\n");
            std::fflush(stdout);
        });
    }
    view.show();
    return app.exec();
}
