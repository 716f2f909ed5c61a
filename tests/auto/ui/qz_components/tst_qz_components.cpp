#include "kit/qz_kit.h"
#include "theme/qz_appearance.h"
#include "theme/qz_tokens.h"
#include "ui_module.h"

#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTest>

using namespace quenmar::ui;

namespace {

QQuickItem *find(QQuickItem *root, const char *name)
{
    if (root->objectName() == QLatin1String(name))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *hit = find(child, name))
            return hit;
    }
    return nullptr;
}

QQuickItem *findIn(QQuickView &view, const char *name)
{
    return find(view.contentItem(), name);
}

QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

QColor colorOf(QQuickItem *item, const char *property = "color")
{
    return item->property(property).value<QColor>();
}

} // namespace

class TestQzComponents : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;

    void load(QQuickView &view, const char *file)
    {
        view.setSource(QUrl::fromLocalFile(QStringLiteral(QUENMAR_TEST_SOURCE_DIR "/") + QLatin1String(file)));
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QzAppearance::instance()->setMode(quenmar::ThemeMode::Light);
        QzAppearance::instance()->setProgress(1.0);
        QzAppearance::instance()->setReducedMotion(true);
    }

    void galleryInBothEditionsOnEveryGround()
    {
        QQuickView view;
        registerQmlModules(view.engine());
        load(view, "Gallery.qml");
        QVERIFY(QTest::qWaitFor([&] { return view.contentItem()->childItems().size() > 0; }));
        const QImage image = view.grabWindow();
        QVERIFY(!image.isNull());
        const QString path = QStringLiteral(QUENMAR_BINARY_DIR "/qz-gallery.png");
        QVERIFY(image.save(path));

        // Each cell is painted with the page colour of its ground in its edition.
        const QList<QRgb> expected = {0xFFFBFBF9, 0xFFD53744, 0xFF131311, 0xFF131311, 0xFFD53744, 0xFF0A0A09};
        for (int i = 0; i < 6; ++i) {
            const QPoint corner((i % 3) * 420 + 2, (i / 3) * 1220 + 1210);
            QCOMPARE(QColor(image.pixel(corner)).rgba(), expected.at(i));
        }
    }

    void buttonStates()
    {
        QQuickView view;
        registerQmlModules(view.engine());
        load(view, "Controls.qml");
        const QzTokens &t = *QzTokens::light();
        QQuickItem *primary = findIn(view, "primary");
        QQuickItem *frame = find(primary, "frame");
        QVERIFY(frame);
        QCOMPARE(frame->property("radius").toDouble(), 9.0);
        QCOMPARE(colorOf(frame).rgba(), t.fg().rgba());

        QTest::mouseMove(&view, centreOf(primary));
        QTRY_COMPARE(colorOf(frame).rgba(), QzTokens::at(t.fg(), 86).rgba());
        QTest::mousePress(&view, Qt::LeftButton, {}, centreOf(primary));
        QTRY_COMPARE(colorOf(frame).rgba(), t.alert().rgba());
        QCOMPARE(colorOf(find(primary, "label")).rgba(), 0xFFFAFAF8u);
        // Leaving while pressed keeps the pressed look; releasing ends it.
        QTest::mouseMove(&view, QPoint(5, 5));
        QCOMPARE(colorOf(frame).rgba(), t.alert().rgba());
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(colorOf(frame).rgba(), t.fg().rgba());
        QCOMPARE(view.rootObject()->property("primaryPresses").toInt(), 0);
        QTest::mouseClick(&view, Qt::LeftButton, {}, centreOf(primary));
        QCOMPARE(view.rootObject()->property("primaryPresses").toInt(), 1);

        QQuickItem *disabled = findIn(view, "disabled");
        QCOMPARE(disabled->opacity(), 0.4);
        QTest::mouseMove(&view, centreOf(disabled));
        QTest::qWait(20);
        QCOMPARE(colorOf(find(disabled, "frame")).rgba(), t.fg().rgba()); // no hover look
    }

    void pageParts()
    {
        QQuickView view;
        registerQmlModules(view.engine());
        load(view, "Controls.qml");
        const QzTokens &t = *QzTokens::light();
        QQuickItem *count = findIn(view, "count");
        QCOMPARE(count->height(), 20.0);
        QVERIFY(count->width() >= 20.0);
        QCOMPARE(count->property("radius").toDouble(), 6.0);
        QCOMPARE(colorOf(count).rgba(), t.alert().rgba());

        const auto filledCells = [&](const char *name) {
            int n = 0;
            QQuickItem *tabs = findIn(view, name);
            for (const char *cell : {"tab0", "tab1"})
                n += colorOf(find(tabs, cell)).rgba() == t.fg().rgba() ? 1 : 0;
            return n;
        };
        QCOMPARE(filledCells("tabsOut"), 0); // a selection outside the range selects nothing
        QCOMPARE(filledCells("tabsIn"), 1);
        QCOMPARE(colorOf(find(findIn(view, "tabsIn"), "tab1")).rgba(), t.fg().rgba());

        QCOMPARE(colorOf(find(findIn(view, "redHeader"), "headerRule")).alpha(), 0);
        QCOMPARE(colorOf(find(findIn(view, "paperHeader"), "headerRule")).rgba(), t.rule().rgba());
    }

    void popoverAnchorsAndTapsThrough()
    {
        QQuickView view;
        registerQmlModules(view.engine());
        load(view, "Controls.qml");
        QQuickItem *right = findIn(view, "popRight");
        QVERIFY(QMetaObject::invokeMethod(right, "toggle"));
        QTRY_VERIFY(right->property("open").toBool());
        auto *panel = qvariant_cast<QQuickItem *>(right->property("panel"));
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible());
        const QRectF anchor = right->mapRectToScene(QRectF(0, 0, right->width(), right->height()));
        QTRY_COMPARE(panel->mapToScene(QPointF(panel->width(), 0)), QPointF(anchor.right(), anchor.bottom() + 6));

        // A press outside closes the menu and still presses the button below.
        QQuickItem *other = findIn(view, "other");
        QTest::mouseClick(&view, Qt::LeftButton, {}, centreOf(other));
        QTRY_VERIFY(!right->property("open").toBool());
        QCOMPARE(view.rootObject()->property("otherPresses").toInt(), 1);

        QQuickItem *up = findIn(view, "popLeftAbove");
        QVERIFY(QMetaObject::invokeMethod(up, "toggle"));
        auto *upPanel = qvariant_cast<QQuickItem *>(up->property("panel"));
        const QRectF upAnchor = up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
        QTRY_COMPARE(upPanel->mapToScene(QPointF(0, upPanel->height())), QPointF(upAnchor.left(), upAnchor.top() - 6));
        QCOMPARE(upPanel->width(), 240.0);
        QVERIFY(QMetaObject::invokeMethod(up, "toggle"));
        QTRY_VERIFY(!up->property("open").toBool());
    }

    void confirmations()
    {
        QQuickView view;
        view.resize(900, 700);
        registerQmlModules(view.engine());
        load(view, "Controls.qml");
        QObject *page = view.rootObject();
        const auto results = [&] { return page->property("results").toList(); };

        // A destructive confirmation leaves the keyboard focus alone: Enter does not confirm.
        QVERIFY(QMetaObject::invokeMethod(page, "confirm", Q_ARG(QVariant, QStringLiteral("Delete")),
                                          Q_ARG(QVariant, QStringLiteral("Delete machine"))));
        QQuickItem *ok = nullptr;
        QTRY_VERIFY((ok = findIn(view, "confirmOk")) != nullptr);
        QVERIFY(!ok->hasActiveFocus());
        QCOMPARE(findIn(view, "sheet-close") == nullptr || !findIn(view, "sheet-close")->isVisible(), true);
        QQuickItem *sheet = findIn(view, "qz-sheet");
        QCOMPARE(sheet->y(), 70.0); // larger of 56 and a tenth of 700
        QCOMPARE(sheet->width(), 520.0);
        QTest::keyClick(&view, Qt::Key_Return);
        QTest::qWait(10);
        QCOMPARE(results().size(), 0);
        QTest::mouseClick(&view, Qt::LeftButton, {}, centreOf(findIn(view, "confirmCancel")));
        QTRY_COMPARE(results().size(), 1);
        QCOMPARE(results().last().toBool(), false);
        QTRY_VERIFY(findIn(view, "qz-sheet-host") == nullptr);

        // A benign one takes the focus, so Enter confirms.
        QVERIFY(QMetaObject::invokeMethod(page, "confirm", Q_ARG(QVariant, QStringLiteral("Save")),
                                          Q_ARG(QVariant, QStringLiteral("Save layout"))));
        QTRY_VERIFY((ok = findIn(view, "confirmOk")) != nullptr);
        QTRY_VERIFY(ok->hasActiveFocus());
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE(results().size(), 2);
        QCOMPARE(results().last().toBool(), true);
        QTRY_VERIFY(findIn(view, "qz-sheet-host") == nullptr);

        // The confirm button follows the extra input.
        QVERIFY(QMetaObject::invokeMethod(page, "confirmWithInput"));
        QTRY_VERIFY((ok = findIn(view, "confirmOk")) != nullptr);
        QTRY_COMPARE(ok->property("actionable").toBool(), false);
        QQuickItem *input = findIn(view, "extraInput");
        input->forceActiveFocus();
        QTest::keyClick(&view, Qt::Key_A);
        QTRY_COMPARE(ok->property("actionable").toBool(), true);
        input->forceActiveFocus();
        QTest::keyClick(&view, Qt::Key_End);
        QTest::keyClick(&view, Qt::Key_Backspace);
        QTRY_COMPARE(input->property("text").toString(), QString());
        QTRY_COMPARE(ok->property("actionable").toBool(), false);
        // A press outside the panel dismisses: false.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, 690));
        QTRY_COMPARE(results().size(), 3);
        QCOMPARE(results().last().toBool(), false);
        QTRY_VERIFY(findIn(view, "qz-sheet-host") == nullptr);

        // The yes/no sheet with the destructive "Stop" confirms only by its button.
        QVERIFY(QMetaObject::invokeMethod(page, "confirmSheet"));
        QTRY_VERIFY((ok = findIn(view, "confirmOk")) != nullptr);
        QTRY_VERIFY(ok->width() > 0 && findIn(view, "qz-sheet")->height() > 100);
        QTest::qWait(20);
        QVERIFY(!ok->hasActiveFocus());
        QTest::mouseClick(&view, Qt::LeftButton, {}, centreOf(ok));
        QTRY_COMPARE(results().size(), 4);
        QCOMPARE(results().last().toBool(), true);
    }

    void toastsReplaceEachOther()
    {
        QQuickView view;
        registerQmlModules(view.engine());
        load(view, "Controls.qml");
        QObject *page = view.rootObject();
        QVERIFY(QMetaObject::invokeMethod(page, "toast", Q_ARG(QVariant, QStringLiteral("first"))));
        QVERIFY(QMetaObject::invokeMethod(page, "toast", Q_ARG(QVariant, QStringLiteral("second"))));
        QQuickItem *text = nullptr;
        QTRY_VERIFY((text = findIn(view, "toastText")) != nullptr);
        QCOMPARE(text->property("text").toString(), QStringLiteral("second"));
        QTRY_COMPARE(findIn(view, "toastBox")->opacity(), 1.0);
        QCOMPARE(colorOf(findIn(view, "toastBox")).rgba(), QzTokens::light()->fg().rgba());
        // Only one toast view exists in the window.
        int views = 0;
        for (QQuickItem *child : view.contentItem()->childItems())
            views += child->objectName() == QLatin1String("qz-toast") ? 1 : 0;
        QCOMPARE(views, 1);
    }
};

QTEST_MAIN(TestQzComponents)
#include "tst_qz_components.moc"
