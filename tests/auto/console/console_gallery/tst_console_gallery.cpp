// The console's controls drawn in their main states, in the light and the dark edition, each
// saved as a picture in the build folder. Every picture is checked for what the state must show.

#include "common/test_main.h"
#include "ui/kit/qz_appearance.h"
#include "ui/ui_module.h"

#include "auto/console/support/console_rigs.h"
#include "support/accessible_names.h"

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmar;
using namespace quenmar::ui;
using namespace quenmar::testing;

namespace {

bool shows(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name && root->isVisible() && root->width() > 0)
        return true;
    for (QQuickItem *child : root->childItems()) {
        if (shows(child, name))
            return true;
    }
    return false;
}

QString pictureFile(const QTemporaryDir &dir)
{
    QImage image(640, 400, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(40 + x / 4, 60 + y / 3, 140));
    }
    const QString path = dir.filePath("own.png");
    image.save(path);
    return path;
}

} // namespace

class TestConsoleGallery final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QzAppearance::instance()->setReducedMotion(true);
        QzAppearance::instance()->setTextScale(1.0);
    }
    void scenes_data();
    void scenes();
};

void TestConsoleGallery::scenes_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<bool>("dark");
    for (const char *scene : {"wallpaper-popover", "wallpaper-popover-none", "workspace-tabs", "workspace-tabs-locked",
                              "workspace-dialog", "workspace-dialog-setup", "backdrop"}) {
        QTest::addRow("%s light", scene) << QString::fromLatin1(scene) << false;
        QTest::addRow("%s dark", scene) << QString::fromLatin1(scene) << true;
    }
}

void TestConsoleGallery::scenes()
{
    QFETCH(QString, scene);
    QFETCH(bool, dark);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    PickerRig picker;
    ThemeToggleModel toggle([](ThemeMode) -> QCoro::Task<> { co_return; });
    toggle.setMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    std::unique_ptr<TabsRig> tabs;
    ConsoleBackdropModel backdrop;

    QQuickView view;
    registerQmlModules(view.engine());
    view.setInitialProperties({{"edition", dark ? 1 : 0}});
    view.setSource(
        QUrl::fromLocalFile(QStringLiteral(QUENMAR_SOURCE_DIR "/tests/auto/console/support/ConsoleHarness.qml")));
    QVERIFY2(view.status() == QQuickView::Ready,
             qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QQuickItem *root = view.rootObject();
    auto call = [root](const char *method, QVariant a, QVariant b = {}) {
        QVariant out;
        if (b.isValid())
            QMetaObject::invokeMethod(root, method, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, a),
                                      Q_ARG(QVariant, b));
        else
            QMetaObject::invokeMethod(root, method, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, a));
        return out;
    };
    auto obj = [](QObject *o) { return QVariant::fromValue(o); };

    QStringList expected;
    if (scene.startsWith(u"wallpaper-popover")) {
        if (scene == u"wallpaper-popover") {
            WallpaperPref pref;
            pref.kind = WallpaperKind::Preset;
            pref.presetId = QStringLiteral("goldwater");
            pref.dim = 30;
            pref.glass = 40;
            picker.model->setPref(pref);
            picker.model->setCustomFile(pictureFile(dir));
            expected << "wallpaper-tile-custom"
                     << "wallpaper-remove";
        }
        const QVariant bar = call("bar", obj(picker.model.get()), obj(&toggle));
        QVERIFY(bar.value<QObject *>());
        expected << "theme-toggle"
                 << "wallpaper-trigger"
                 << "wallpaper-popover"
                 << "wallpaper-tile-none"
                 << "wallpaper-tile-preset"
                 << "wallpaper-tile-choose"
                 << "slider-Dim"
                 << "slider-Glass";
        call("openPicker", bar);
    } else if (scene.startsWith(u"workspace-tabs")) {
        tabs = std::make_unique<TabsRig>();
        if (scene == u"workspace-tabs-locked") {
            tabs->model->setUnreadable(true);
            expected << "workspace-unlock"
                     << "workspace-unlock-note";
        } else {
            tabs->model->select("b");
            tabs->model->dragStarted("a", 10);
            tabs->model->hover("c", 90, 100);
            expected << "chip-a"
                     << "chip-b"
                     << "chip-c"
                     << "chip-new"
                     << "chip-mark";
        }
        expected << "chip-all";
        QVERIFY(call("tabs", obj(tabs->model.get())).value<QObject *>());
    } else if (scene.startsWith(u"workspace-dialog")) {
        tabs = std::make_unique<TabsRig>(scene == u"workspace-dialog-setup" ? SyncStatus::none : SyncStatus::ready);
        const QVariant row = call("tabs", obj(tabs->model.get()));
        call("newWorkspace", row);
        expected << "workspace-dialog"
                 << "workspace-dialog-name"
                 << "workspace-dialog-create";
        if (scene == u"workspace-dialog-setup")
            expected << "workspace-dialog-password";
    } else if (scene == u"backdrop") {
        WallpaperPref pref;
        pref.kind = WallpaperKind::Custom;
        pref.glass = 40;
        backdrop.setPref(pref);
        backdrop.setCustomFile(pictureFile(dir));
        QVERIFY(call("backdrop", obj(&backdrop)).value<QObject *>());
        expected << "wallpaper-image"
                 << "wallpaper-dim";
    }

    QTest::qWait(300);
    for (const QString &name : expected)
        QVERIFY2(shows(view.contentItem(), name), qPrintable(name));
    const QStringList unnamed = unnamedControls(view.contentItem());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    const QImage image = view.grabWindow();
    QVERIFY(!image.isNull());
    const QString path = QStringLiteral(QUENMAR_BINARY_DIR "/console-%1-%2.png").arg(scene, dark ? "dark" : "light");
    QVERIFY(image.save(path));
}

QUENMAR_TEST_MAIN(TestConsoleGallery)
#include "tst_console_gallery.moc"
