#include "common/test_main.h"
#include "host/app_delegate.h"
#include "host/app_loader.h"
#include "host/main_window.h"
#include "host/menu_model.h"
#include "host/platform/dock_badge.h"
#include "host/platform/pasteboard.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmar::host;

namespace {

class SilentBadge final : public DockBadge
{
public:
    void setLabel(const QString &) override {}
    void clear() override {}
};

std::unique_ptr<MainWindow> makeWindow(AppDelegate *delegate)
{
    auto window =
        std::make_unique<MainWindow>(delegate, std::make_unique<SilentBadge>(), std::make_unique<SystemPasteboard>());
    window->awakeFromNib();
    return window;
}

} // namespace

class TestMainWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void grownToMinimum_data();
    void grownToMinimum();
    void lookAndMinimum();
    void frameSurvivesRestart();
    void smallSavedFrameGrows();
    void loadsApplicationLibrary();
    void updateCheckEndsInDialog();

private:
    std::unique_ptr<QTemporaryDir> m_settingsDir;
    AppDelegate m_delegate{nullptr, std::nullopt};
};

void TestMainWindow::init()
{
    m_settingsDir = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir->path());
}

void TestMainWindow::grownToMinimum_data()
{
    QTest::addColumn<QRect>("in");
    QTest::addColumn<QRect>("out");
    QTest::newRow("800x500 grows to 960x600") << QRect(10, 20, 800, 500) << QRect(10, 20, 960, 600);
    QTest::newRow("1200x500 keeps its width") << QRect(0, 0, 1200, 500) << QRect(0, 0, 1200, 600);
    QTest::newRow("900x700 keeps its height") << QRect(0, 0, 900, 700) << QRect(0, 0, 960, 700);
    QTest::newRow("large stays") << QRect(5, 5, 1500, 900) << QRect(5, 5, 1500, 900);
}

void TestMainWindow::grownToMinimum()
{
    QFETCH(QRect, in);
    QFETCH(QRect, out);
    QCOMPARE(MainWindow::grownToMinimum(in), out);
}

void TestMainWindow::lookAndMinimum()
{
    auto window = makeWindow(&m_delegate);
    QCOMPARE(window->title(), QStringLiteral("quenmar"));
    QCOMPARE(window->minimumSize(), QSize(960, 600));
    QVERIFY(window->applicationMenu());
}

void TestMainWindow::frameSurvivesRestart()
{
    const QRect frame(140, 90, 1234, 777);
    {
        auto window = makeWindow(&m_delegate);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->setGeometry(frame);
        QTRY_COMPARE(window->geometry().size(), frame.size());
    }
    QCOMPARE(MainWindow::savedFrame().size(), frame.size());
    auto again = makeWindow(&m_delegate);
    again->show();
    QVERIFY(QTest::qWaitForWindowExposed(again.get()));
    QCOMPARE(again->geometry().size(), frame.size());
    QCOMPARE(again->geometry().topLeft(), MainWindow::savedFrame().topLeft());
}

void TestMainWindow::smallSavedFrameGrows()
{
    QSettings().setValue(QStringLiteral("frames/quenmar.main"), QRect(50, 60, 800, 500));
    auto window = makeWindow(&m_delegate);
    QCOMPARE(window->geometry().size(), QSize(960, 600));
    QCOMPARE(window->geometry().topLeft(), QPoint(50, 60));
}

void TestMainWindow::loadsApplicationLibrary()
{
    auto window = makeWindow(&m_delegate);
    AppLoader loader;
    QQuickItem *root =
        loader.load(QStringLiteral(QUENMAR_BINARY_DIR "/bin/libApp.so"), window->engine(), window->messenger());
    QVERIFY2(root, qPrintable(loader.errorString()));
    window->setAppRoot(root);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(root->findChild<QQuickItem *>(QStringLiteral("appLoaded")));
    QTRY_VERIFY(root->width() > 0 && root->height() > 0);
    QVERIFY(root->height() <= window->height());

    // A library without the entry point is refused with a message, not a crash.
    AppLoader wrong;
    QVERIFY(!wrong.load(QStringLiteral("/nonexistent/libApp.so"), window->engine(), window->messenger()));
    QVERIFY(!wrong.errorString().isEmpty());

    const QImage shot = window->grabWindow();
    QVERIFY(!shot.isNull());
    shot.save(QStringLiteral(QUENMAR_BINARY_DIR "/host-window.png"));
}

// A check started over the updater channel (as the settings screen's "Check now" does) ends in
// the host's dialog with the outcome.
void TestMainWindow::updateCheckEndsInDialog()
{
    auto window = makeWindow(&m_delegate);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QQuickItem *host = nullptr;
    for (QQuickItem *item : window->contentItem()->childItems())
        if (item->property("noticeShown").isValid())
            host = item;
    QVERIFY(host);
    QVERIFY(!host->property("noticeShown").toBool());
    quenmar::channels::MethodCall call{QStringLiteral("check"), quenmar::channels::Value()};
    quenmar::channels::MethodResult answer([](const QByteArray &) {});
    m_delegate.handleUpdaterCall(call, answer);
    QVERIFY(answer.answered());
    QTRY_VERIFY(host->property("noticeShown").toBool());
    QCOMPARE(host->property("noticeText").toString(), QStringLiteral("No update is available for this build."));
    QTest::qWait(300);
    window->grabWindow().save(QStringLiteral(QUENMAR_BINARY_DIR "/host-update-check.png"));
}

namespace {

int runTest(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("quenmar-test"));
    QCoreApplication::setApplicationName(QStringLiteral("main-window"));
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace

QUENMAR_TEST_CUSTOM_MAIN(runTest)

#include "tst_main_window.moc"
