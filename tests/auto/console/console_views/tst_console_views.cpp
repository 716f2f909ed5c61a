// The console controls in a window, driven by the events the window gets: a workspace chip
// dropped on another chip, foreign text dropped on a chip, files dropped on the dock, and the
// confirmation before a running session is closed, which an Enter must not answer.

#include "common/test_main.h"
#include "core/appstate/files_controller.h"
#include "core/async/clock.h"
#include "ui/files/files_models.h"
#include "ui/kit/qz_appearance.h"
#include "ui/ui_module.h"

#include "auto/console/support/console_rigs.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmar;
using namespace quenmar::ui;
using namespace quenmar::testing;

namespace {

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Drags `mime` over the window to `at` (window coordinates) and drops it there.
void dragAndDrop(QQuickWindow *window, QMimeData *mime, QPointF at)
{
    const QPoint p = at.toPoint();
    QDragEnterEvent enter(p, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(p, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
}

struct Harness
{
    QQuickView view;
    QQuickItem *root = nullptr;

    bool load()
    {
        registerQmlModules(view.engine());
        view.setSource(
            QUrl::fromLocalFile(QStringLiteral(QUENMAR_SOURCE_DIR "/tests/auto/console/support/ConsoleHarness.qml")));
        if (view.status() != QQuickView::Ready) {
            qWarning() << view.errors();
            return false;
        }
        view.show();
        root = view.rootObject();
        return QTest::qWaitForWindowExposed(&view);
    }
    QQuickItem *call(const char *method, QObject *arg)
    {
        QVariant out;
        QMetaObject::invokeMethod(root, method, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, QVariant::fromValue(arg)));
        return qobject_cast<QQuickItem *>(out.value<QObject *>());
    }
};

} // namespace

class TestConsoleViews final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QzAppearance::instance()->setReducedMotion(true); }
    void chipDrops_data();
    void chipDrops();
    void dockDrops();
    void closeConfirmationIgnoresEnter();
};

void TestConsoleViews::chipDrops_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("target");
    QTest::addColumn<double>("where"); // fraction of the chip's width
    QTest::addColumn<QStringList>("log");
    const QString own = QStringLiteral("application/x-quenmar-workspace");
    QTest::newRow("right half: after") << own << "a"
                                       << "c" << 0.75 << QStringList{"move a c after"};
    QTest::newRow("left half: before") << own << "c"
                                       << "a" << 0.25 << QStringList{"move c a before"};
    QTest::newRow("onto itself") << own << "b"
                                 << "b" << 0.75 << QStringList();
    QTest::newRow("text from another program") << "text/plain"
                                               << "a"
                                               << "c" << 0.75 << QStringList();
    QTest::newRow("a pane dragged onto a chip") << "application/x-quenmar-pane"
                                                << "m1/s1"
                                                << "c" << 0.75 << QStringList();
}

void TestConsoleViews::chipDrops()
{
    QFETCH(QString, format);
    QFETCH(QString, payload);
    QFETCH(QString, target);
    QFETCH(double, where);
    TabsRig rig;
    Harness h;
    QVERIFY(h.load());
    QVERIFY(h.call("tabs", rig.model.get()));
    QQuickItem *chipItem = nullptr;
    QTRY_VERIFY((chipItem = findItem(h.view.contentItem(), "chip-" + target)) != nullptr);
    QTRY_VERIFY(chipItem->width() > 0);
    auto *mime = new QMimeData;
    mime->setData(format, payload.toUtf8());
    dragAndDrop(&h.view, mime, chipItem->mapToScene(QPointF(chipItem->width() * where, chipItem->height() / 2)));
    QTEST(rig.log, "log");
    delete mime;
}

void TestConsoleViews::dockDrops()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *name : {"a.txt", "b.txt"}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    QVERIFY(QDir(dir.path()).mkdir("folder"));

    ManualClock clock(0);
    auto controller = std::make_shared<appstate::FilesController>(clock);
    FilesScreenServices services;
    services.clock = &clock;
    QStringList uploads;
    FilesDockOps ops;
    ops.currentFolder = [] { return QStringLiteral("inbox"); };
    ops.upload = [&uploads](QString folder, QString name, QByteArray bytes) -> QCoro::Task<> {
        uploads.append(folder + u'/' + name + u'=' + QString::fromUtf8(bytes));
        co_return;
    };
    ops.facts = fileFacts;
    ops.read = [](QString path) { return readOffUi(std::move(path)); };
    FilesDockModel model(std::move(ops), new FilesScreenModel(controller, services));
    QSignalSpy toasts(&model, &FilesDockModel::toast);

    Harness h;
    QVERIFY(h.load());
    QQuickItem *dock = h.call("dock", &model);
    QVERIFY(dock);
    QTRY_VERIFY(dock->width() > 0);
    const QPoint inside = dock->mapToScene(QPointF(dock->width() / 2, dock->height() / 2)).toPoint();

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dir.filePath("a.txt")), QUrl(QStringLiteral("https://example.com/x")),
                  QUrl::fromLocalFile(dir.filePath("folder")), QUrl::fromLocalFile(dir.filePath("b.txt"))});
    // Dragging over the dock shows the overlay; leaving hides it.
    QDragEnterEvent enter(inside, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&h.view, &enter);
    QTRY_VERIFY(findItem(h.view.contentItem(), "files-dock-overlay"));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&h.view, &leave);
    QTRY_VERIFY(!findItem(h.view.contentItem(), "files-dock-overlay"));

    dragAndDrop(&h.view, &mime, inside);
    QTRY_COMPARE(uploads, (QStringList{"inbox/a.txt=a.txt", "inbox/b.txt=b.txt"}));
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.first().first().toString(), QStringLiteral("folder is a folder"));
    QVERIFY(!model.dragging());
}

void TestConsoleViews::closeConfirmationIgnoresEnter()
{
    OpsRig rig;
    rig.views.insert("s1", view("s1", SessionStatus::running));
    Harness h;
    QVERIFY(h.load());
    QQuickItem *ops = h.call("ops", rig.ops.get());
    QVERIFY(ops);
    QMetaObject::invokeMethod(h.root, "closeSession", Q_ARG(QVariant, QVariant::fromValue<QObject *>(ops)),
                              Q_ARG(QVariant, QStringLiteral("m1")), Q_ARG(QVariant, QStringLiteral("s1")));
    QQuickItem *ok = nullptr;
    QTRY_VERIFY((ok = findItem(h.view.contentItem(), "confirmOk")) != nullptr);
    QTest::qWait(100); // the body decides the focus after the frame
    QVERIFY(!ok->hasActiveFocus());
    QTest::keyClick(&h.view, Qt::Key_Return);
    QTest::keyClick(&h.view, Qt::Key_Enter);
    QTest::qWait(100);
    QVERIFY(rig.backend->log.isEmpty()); // nothing was stopped
    QVERIFY(findItem(h.view.contentItem(), "confirmOk"));

    // A click on the button ends it.
    QTest::mouseClick(&h.view, Qt::LeftButton, {},
                      ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)).toPoint());
    QTRY_COMPARE(rig.backend->log, (QStringList{"stop m1/s1", "forgetPin m1/s1"}));
}

QUENMAR_TEST_MAIN(TestConsoleViews)
#include "tst_console_views.moc"
