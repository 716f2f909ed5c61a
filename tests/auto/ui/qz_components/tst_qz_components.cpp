#include "common/test_main.h"
#include "ui/kit/qz_appearance.h"
#include "ui/kit/qz_kit.h"
#include "ui/kit/qz_tips.h"
#include "ui/kit/qz_tokens.h"
#include "ui/kit/qz_top_layer.h"
#include "ui/terminal/keyboard_owner.h"
#include "ui/ui_module.h"

#include "support/accessible_names.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

using namespace quenmar::ui;

Q_DECLARE_METATYPE(quenmar::ThemeMode)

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

// How many items under `root` (itself included) carry that name.
int countIn(QQuickItem *root, const char *name)
{
    int n = root->objectName() == QLatin1String(name) ? 1 : 0;
    for (QQuickItem *child : root->childItems())
        n += countIn(child, name);
    return n;
}

QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

QColor colorOf(QQuickItem *item, const char *property = "color")
{
    return item->property(property).value<QColor>();
}

double widthOf(QQuickView &view, const char *name)
{
    return findIn(view, name)->implicitWidth();
}

// Collects what is logged while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { s_lines->append(text); });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList matching(const QString &part) const { return m_lines.filter(part); }
    const QStringList &lines() const { return m_lines; }

private:
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class TestQzComponents : public QObject
{
    Q_OBJECT

    void load(QQuickView &view, const char *file)
    {
        registerQmlModules(view.engine());
        view.setSource(QUrl::fromLocalFile(QStringLiteral(QUENMAR_TEST_SOURCE_DIR "/") + QLatin1String(file)));
        QVERIFY2(view.status() == QQuickView::Ready,
                 qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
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
        QzAppearance::instance()->setTextScale(1.0);
    }

    void moduleLoadsWithoutCycles()
    {
        // Each view of the module, and its singleton, loaded by a fresh engine.
        QStringList types;
        for (const QString &file : QDir(QStringLiteral(":/Quenmar/Kit")).entryList({QStringLiteral("*.qml")}))
            types.append(file.chopped(4));
        QVERIFY(types.size() > 30);
        QVERIFY(types.contains(QStringLiteral("QzSheets")));
        LogCapture log;
        QQmlEngine engine;
        registerQmlModules(&engine);
        for (const QString &type : std::as_const(types)) {
            // A view that requires its view model gets none here: only loading is tested.
            QFile source(QStringLiteral(":/Quenmar/Kit/") + type + QStringLiteral(".qml"));
            QVERIFY(source.open(QIODevice::ReadOnly));
            static const QRegularExpression requiredModel(QStringLiteral("required property [\\w.]+ viewModel\\b"));
            const bool needsModel = requiredModel.match(QString::fromUtf8(source.readAll())).hasMatch();
            const QString body = type == QLatin1String("QzSheets")
                ? QStringLiteral("Item { property var sheets: QzSheets }")
                : QStringLiteral("Item { %1 { %2 } }")
                      .arg(type, needsModel ? QStringLiteral("viewModel: null") : QString());
            QQmlComponent component(&engine);
            component.setData("import QtQuick\nimport Quenmar.Kit\n" + body.toUtf8(), QUrl());
            std::unique_ptr<QObject> object(component.create());
            QVERIFY2(object, qPrintable(type + QLatin1String(": ") + component.errorString()));
        }
        QVERIFY2(log.matching(QStringLiteral("Cyclic dependency")).isEmpty(),
                 qPrintable(log.lines().join(QLatin1Char('\n'))));
    }

    void textSizesArePixelsWithTheirFractions()
    {
        // This process runs on a screen of 72 logical dots per inch (see main), where a size
        // converted to points as if the screen had 96 draws a quarter too small.
        QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 72.0);
        QQuickView view;
        load(view, "Looks.qml");
        QCOMPARE(widthOf(view, "text13"), widthOf(view, "ref13"));
        // 14.5 lies between 14 and 15 rather than on either.
        QVERIFY2(widthOf(view, "text145") > widthOf(view, "ref14") && widthOf(view, "text145") < widthOf(view, "ref15"),
                 qPrintable(QStringLiteral("%1 not between %2 and %3")
                                .arg(widthOf(view, "text145"))
                                .arg(widthOf(view, "ref14"))
                                .arg(widthOf(view, "ref15"))));
        // Lines stay size × factor high, wrapped at the width the text is given.
        QQuickItem *wrapped = findIn(view, "wrapped145");
        QVERIFY(wrapped->property("lineCount").toInt() >= 2);
        QCOMPARE(wrapped->implicitHeight(), wrapped->property("lineCount").toInt() * std::round(14.5 * 1.5));
        QVERIFY(wrapped->property("contentWidth").toDouble() <= 120.0);
        // Fields too: 16 pixels, not 16 points.
        QQuickItem *input = findIn(view, "login-email");
        QCOMPARE(QFontInfo(input->property("font").value<QFont>()).pixelSize(), 16);
    }

    void popoverKeepsTheLookOfItsAnchor_data()
    {
        QTest::addColumn<QString>("popover");
        QTest::addColumn<QRgb>("surface");
        QTest::addColumn<QRgb>("border");
        QTest::newRow("dark edition") << "darkPop" << QzTokens::dark()->surface().rgba()
                                      << QzTokens::dark()->fg().rgba();
        QTest::newRow("red ground") << "redPop" << QzTokens::red()->surface().rgba() << QzTokens::red()->fg().rgba();
    }

    void popoverKeepsTheLookOfItsAnchor()
    {
        QFETCH(QString, popover);
        QFETCH(QRgb, surface);
        QFETCH(QRgb, border);
        QQuickView view;
        load(view, "Looks.qml");
        QQuickItem *pop = findIn(view, qPrintable(popover));
        QVERIFY(QMetaObject::invokeMethod(pop, "toggle"));
        auto *panel = qvariant_cast<QQuickItem *>(pop->property("panel"));
        QTRY_VERIFY(panel->isVisible());
        // The panel lives in the window's overlay, the application is in its light edition.
        QCOMPARE(panel->parentItem(), view.contentItem());
        QCOMPARE(colorOf(panel).rgba(), surface);
        QCOMPARE(panel->property("border").value<QObject *>()->property("color").value<QColor>().rgba(), border);
        if (popover == QLatin1String("darkPop")) {
            QQuickItem *item = nullptr;
            QTRY_VERIFY((item = findIn(view, "darkItem")) != nullptr);
            bool checked = false;
            for (QQuickItem *child : item->childItems()) {
                if (child->property("shownSize").isValid()) {
                    QCOMPARE(colorOf(child).rgba(), QzTokens::dark()->fg().rgba());
                    checked = true;
                }
            }
            QVERIFY(checked);
        }
    }

    void looksInBothEditions_data()
    {
        QTest::addColumn<quenmar::ThemeMode>("mode");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QRgb>("page");
        QTest::newRow("light") << quenmar::ThemeMode::Light << "qz-looks-light.png" << QzTokens::light()->bg().rgba();
        QTest::newRow("dark") << quenmar::ThemeMode::Dark << "qz-looks-dark.png" << QzTokens::dark()->bg().rgba();
    }

    void looksInBothEditions()
    {
        QFETCH(quenmar::ThemeMode, mode);
        QFETCH(QString, picture);
        QFETCH(QRgb, page);
        auto *appearance = QzAppearance::instance();
        appearance->setMode(mode);
        QTRY_VERIFY(!appearance->animating());
        QQuickView view;
        load(view, "Looks.qml");
        QList<QQuickItem *> panels;
        for (const char *name : {"darkPop", "redPop"}) {
            QQuickItem *pop = findIn(view, name);
            QVERIFY(QMetaObject::invokeMethod(pop, "toggle"));
            panels.append(qvariant_cast<QQuickItem *>(pop->property("panel")));
            QTRY_VERIFY(panels.last()->isVisible() && panels.last()->height() > 20);
        }
        QTest::qWait(50);
        const QImage image = view.grabWindow();
        QVERIFY(image.save(QStringLiteral(QUENMAR_BINARY_DIR "/") + picture));
        QCOMPARE(QColor(image.pixel(2, 690)).rgba(), page);
        // Drawn, not only set: each panel in the look of its anchor, whatever the edition.
        const QList<QRgb> surfaces = {QzTokens::dark()->surface().rgba(), QzTokens::red()->surface().rgba()};
        for (int i = 0; i < panels.size(); ++i) {
            const QPointF inside =
                panels.at(i)->mapToScene(QPointF(panels.at(i)->width() - 8, panels.at(i)->height() / 2));
            QCOMPARE(QColor(image.pixel(inside.toPoint())).rgba(), surfaces.at(i));
        }
        appearance->setMode(quenmar::ThemeMode::Light);
        QTRY_VERIFY(!appearance->animating());
        QCOMPARE(appearance->edition(), QzEdition::Light);
    }

    void tooltipKeepsTheLookOfItsControl()
    {
        QStyleHints *hints = QGuiApplication::styleHints();
        const int wait = hints->mousePressAndHoldInterval();
        hints->setMousePressAndHoldInterval(40);
        const auto restore = qScopeGuard([&] { hints->setMousePressAndHoldInterval(wait); });
        QQuickView view;
        load(view, "Looks.qml");
        QQuickItem *button = findIn(view, "darkTipButton");
        auto *tip = button->findChild<QQuickItem *>(QStringLiteral("qz-tip"));
        QVERIFY(tip);
        QTest::mouseMove(&view, centreOf(button));
        QTRY_VERIFY(tip->isVisible());
        // Shown over everything in the window, drawn in the dark edition of the button.
        QCOMPARE(tip->parentItem(), view.contentItem());
        QCOMPARE(colorOf(tip).rgba(), QzTokens::dark()->fg().rgba());
        QTest::mouseMove(&view, QPoint(1, 1));
    }

    // One tip at a time, the innermost control's, beside its control and never in the way of
    // the pointer: moving on, pressing, hiding or moving the control puts it away.
    void tooltipsOneAtATime()
    {
        QStyleHints *hints = QGuiApplication::styleHints();
        const int wait = hints->mousePressAndHoldInterval();
        hints->setMousePressAndHoldInterval(60);
        const auto restore = qScopeGuard([&] { hints->setMousePressAndHoldInterval(wait); });
        QQuickView view;
        load(view, "Tips.qml");
        QQuickItem *root = view.contentItem();
        // The texts of the tips the window shows.
        const auto shownTips = [&] {
            QStringList texts;
            std::function<void(QQuickItem *)> look = [&](QQuickItem *item) {
                if (item->objectName() == QLatin1String("qz-tip") && item->isVisible())
                    texts << item->property("text").toString();
                for (QQuickItem *child : item->childItems())
                    look(child);
            };
            look(root);
            return texts;
        };
        const auto shownTip = [&]() -> QQuickItem * {
            QQuickItem *found = nullptr;
            std::function<void(QQuickItem *)> look = [&](QQuickItem *item) {
                if (item->objectName() == QLatin1String("qz-tip") && item->isVisible())
                    found = item;
                for (QQuickItem *child : item->childItems())
                    look(child);
            };
            look(root);
            return found;
        };
        const auto sceneRect = [](QQuickItem *item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        QzTips *tips = QzTips::instance();
        const auto quiet = [&] { return !tips->shown() && !tips->rule().waiting(); };

        QQuickItem *first = findIn(view, "first");
        QQuickItem *second = findIn(view, "second");
        QTest::mouseMove(&view, centreOf(first));
        QTRY_COMPARE(shownTips(), QStringList{QStringLiteral("First")});
        // Below its control, in the window's top level over everything, taking no pointer input.
        QQuickItem *bubble = shownTip();
        QCOMPARE(bubble->parentItem(), root);
        QVERIFY(!sceneRect(bubble).intersects(sceneRect(first)));
        QVERIFY(sceneRect(bubble).top() >= sceneRect(first).bottom());
        std::function<void(QQuickItem *)> inert = [&](QQuickItem *item) {
            QVERIFY2(item->acceptedMouseButtons() == Qt::NoButton && !item->acceptHoverEvents()
                         && !item->acceptTouchEvents(),
                     item->metaObject()->className());
            for (QQuickItem *child : item->childItems())
                inert(child);
        };
        inert(bubble);
        // A press where the tip lies reaches the control under it.
        QQuickItem *under = findIn(view, "underTip");
        const QPointF onBoth = sceneRect(bubble).intersected(sceneRect(under)).center();
        QVERIFY(sceneRect(bubble).contains(onBoth) && sceneRect(under).contains(onBoth));
        QTest::mouseClick(&view, Qt::LeftButton, {}, onBoth.toPoint());
        QCOMPARE(under->property("presses").toInt(), 1);
        QVERIFY(shownTips().isEmpty());

        // The neighbour: the first one's tip goes at once, the neighbour's follows.
        QTest::mouseMove(&view, centreOf(first));
        QTRY_COMPARE(shownTips(), QStringList{QStringLiteral("First")});
        QTest::mouseMove(&view, centreOf(second));
        QVERIFY(!shownTips().contains(QStringLiteral("First")));
        QTRY_COMPARE(shownTips(), QStringList{QStringLiteral("Second")});

        // A segment with its own tip inside a picker with one: the segment's alone; a segment
        // without: the picker's.
        QQuickItem *picker = findIn(view, "picker");
        QTest::mouseMove(&view, centreOf(find(picker, "segment0")));
        QTRY_COMPARE(shownTips(), QStringList{QStringLiteral("Just one")});
        QTest::mouseMove(&view, centreOf(find(picker, "segment1")));
        QTRY_COMPARE(shownTips(), QStringList{QStringLiteral("Whole")});
        // A press puts it away, and none comes while the pointer stays.
        QTest::mouseClick(&view, Qt::LeftButton, {}, centreOf(find(picker, "segment1")));
        QVERIFY(shownTips().isEmpty());
        QVERIFY(quiet());
        // So does a key.
        QTest::mouseMove(&view, centreOf(first));
        QTRY_COMPARE(shownTips(), QStringList{QStringLiteral("First")});
        QTest::keyClick(&view, Qt::Key_Shift);
        QVERIFY(shownTips().isEmpty());
        QVERIFY(quiet());

        // A control that hides takes its tip along.
        QQuickItem *hideable = findIn(view, "hideable");
        QTest::mouseMove(&view, centreOf(hideable));
        QTRY_COMPARE(shownTips(), QStringList{QStringLiteral("Goes")});
        hideable->setVisible(false);
        QTRY_VERIFY(shownTips().isEmpty());
        QTRY_VERIFY(quiet());

        // A control that moves under the pointer too, and its tip stays away while it stays.
        QQuickItem *mover = findIn(view, "mover");
        QTest::mouseMove(&view, centreOf(mover));
        QTRY_COMPARE(shownTips(), QStringList{QStringLiteral("Moves")});
        mover->setX(mover->x() + 20);
        QTRY_VERIFY(shownTips().isEmpty());
        QVERIFY(quiet());

        // Away from every control: none.
        QTest::mouseMove(&view, centreOf(findIn(view, "floor")));
        QVERIFY(shownTips().isEmpty());
        QVERIFY(quiet());
    }

    void fieldActionsAndHints()
    {
        QQuickView view;
        load(view, "Looks.qml");
        QQuickItem *email = findIn(view, "login-email");
        QQuickItem *password = findIn(view, "login-password");
        const auto hints = [](QQuickItem *input) {
            return Qt::InputMethodHints::fromInt(input->inputMethodQuery(Qt::ImHints).toInt());
        };
        QVERIFY(hints(email).testFlags(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText));
        QVERIFY(hints(password).testFlags(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText));
        QCOMPARE(email->inputMethodQuery(Qt::ImEnterKeyType).toInt(), int(Qt::EnterKeyNext));
        QCOMPARE(password->inputMethodQuery(Qt::ImEnterKeyType).toInt(), int(Qt::EnterKeyDone));

        // Enter in the next-field field submits it and moves on; in the last one it submits.
        email->forceActiveFocus();
        QTRY_VERIFY(email->hasActiveFocus());
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(view.rootObject()->property("submits").toInt(), 1);
        QTRY_VERIFY(password->hasActiveFocus());
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(view.rootObject()->property("submits").toInt(), 2);
        QVERIFY(password->hasActiveFocus());
    }

    // A focused field scrolls the form around it until its caret stands 20 inside the view,
    // whichever way it has to go; the desktop input does the same.
    void fieldsKeepTheirCaretClearOfTheEdges_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("startAt");
        QTest::newRow("last field, form at its top") << QStringLiteral("lastField") << 0.0;
        QTest::newRow("last input, form at its top") << QStringLiteral("lastInput") << 0.0;
        QTest::newRow("first field, form at its bottom") << QStringLiteral("firstField") << -1.0;
    }
    void fieldsKeepTheirCaretClearOfTheEdges()
    {
        QFETCH(QString, field);
        QFETCH(double, startAt);
        QQuickView view;
        load(view, "ScrolledFields.qml");
        QQuickItem *form = findIn(view, "form");
        QQuickItem *input = find(view.contentItem(), field.toLatin1().constData());
        QVERIFY(form && input);
        const double bottom = form->property("contentHeight").toDouble() - form->height();
        QVERIFY(bottom > 500);
        form->setProperty("contentY", startAt < 0 ? bottom : startAt);
        view.requestActivate();
        QTRY_VERIFY(view.isActive());
        input->forceActiveFocus();
        QTRY_VERIFY(input->hasActiveFocus());
        const auto caretInForm = [&] {
            return input->mapRectToItem(form, input->property("cursorRectangle").toRectF());
        };
        QTRY_VERIFY2(caretInForm().top() >= 20 - 0.5 && caretInForm().bottom() <= form->height() - 20 + 0.5,
                     qPrintable(QStringLiteral("caret at %1..%2 in a view of %3")
                                    .arg(caretInForm().top())
                                    .arg(caretInForm().bottom())
                                    .arg(form->height())));
        // The least movement: one edge is exactly 20 away.
        const QRectF caret = caretInForm();
        QVERIFY(std::abs(caret.top() - 20) < 0.5 || std::abs(caret.bottom() - (form->height() - 20)) < 0.5);
        // Typing moves the caret along the line, not the form.
        const double standing = form->property("contentY").toDouble();
        for (const char c : {'a', 'b', 'c'})
            QTest::keyClick(&view, c);
        QCOMPARE(input->property("text").toString(), QStringLiteral("abc"));
        QCOMPARE(form->property("contentY").toDouble(), standing);
    }

    void desktopInputTakesAutofillHints()
    {
        QQuickView view;
        load(view, "ScrolledFields.qml");
        const auto hints = [](QQuickItem *input) {
            return Qt::InputMethodHints::fromInt(input->inputMethodQuery(Qt::ImHints).toInt());
        };
        QQuickItem *email = findIn(view, "emailInput");
        QQuickItem *secret = findIn(view, "secretInput");
        QQuickItem *plain = findIn(view, "lastInput");
        QVERIFY(email && secret && plain);
        QVERIFY(hints(email).testFlags(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText));
        QVERIFY(!hints(email).testFlag(Qt::ImhSensitiveData));
        QVERIFY(hints(secret).testFlags(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase));
        QCOMPARE(hints(plain), Qt::InputMethodHints(Qt::ImhNone));
        email->setProperty("autofillHints", QStringList{QStringLiteral("password")});
        QVERIFY(hints(email).testFlag(Qt::ImhSensitiveData));
        QVERIFY(!hints(email).testFlag(Qt::ImhEmailCharactersOnly));
    }

    // The accessibility walk lists exactly the controls without a name and the pressable
    // areas outside any named control; hidden ones are left alone.
    void accessibilityWalkListsUnnamedControls()
    {
        QQuickView view;
        load(view, "Announced.qml");
        const QStringList found = quenmar::testing::unnamedControls(view.contentItem());
        for (const char *bad : {"bad-icon", "bad-toggle", "bad-input", "bad-area", "bad-press"}) {
            const QString name = QString::fromLatin1(bad);
            QVERIFY2(!found.filter(QLatin1Char(':') + name).isEmpty(),
                     qPrintable(name + QStringLiteral(" not listed in: ") + found.join(QStringLiteral("; "))));
        }
        for (const QString &entry : found)
            QVERIFY2(entry.contains(QLatin1String("bad-")), qPrintable(entry));
        QVERIFY(found.filter(QLatin1String("hidden")).isEmpty());
        // Naming the bad ones leaves nothing to list.
        find(view.contentItem(), "bad-icon")->setProperty("tooltip", QStringLiteral("Menu"));
        find(view.contentItem(), "bad-toggle")->setProperty("label", QStringLiteral("Sound"));
        find(view.contentItem(), "bad-input")->setProperty("accessibleName", QStringLiteral("Name"));
        find(view.contentItem(), "bad-area-owner")->setVisible(false);
        find(view.contentItem(), "bad-press-owner")->setVisible(false);
        const QStringList after = quenmar::testing::unnamedControls(view.contentItem());
        QVERIFY2(after.isEmpty(), qPrintable(after.join(QStringLiteral("; "))));
    }

    void headerTitleViewAndTextScaleCap()
    {
        QQuickView view;
        load(view, "Looks.qml");
        QQuickItem *header = findIn(view, "viewHeader");
        QQuickItem *identity = findIn(view, "identity");
        QVERIFY(identity);
        QCOMPARE(identity->parentItem(), find(header, "headerTitleSlot"));
        QCOMPARE(identity->mapToItem(header, QPointF(0, 0)).x(), 20.0);
        QCOMPARE(identity->width(), find(header, "headerTitleSlot")->width());
        QVERIFY(!find(header, "headerTitle")->isVisible());

        const double title = widthOf(view, "headerTitle");
        const double name = widthOf(view, "identityName");
        const double body = widthOf(view, "pageText");
        auto *appearance = QzAppearance::instance();
        appearance->setTextScale(1.5);
        // Header text grows 1.15 times at most; other text follows the desktop's 1.5.
        QTRY_COMPARE(widthOf(view, "pageText") / body > 1.45, true);
        QVERIFY(widthOf(view, "pageText") / body < 1.55);
        QVERIFY(std::abs(widthOf(view, "headerTitle") / title - 1.15) < 0.04);
        QVERIFY(std::abs(widthOf(view, "identityName") / name - 1.15) < 0.04);
        appearance->setTextScale(0.8);
        QTRY_COMPARE(std::abs(widthOf(view, "headerTitle") / title - 0.8) < 0.04, true);
        appearance->setTextScale(1.0);
        QTRY_COMPARE(widthOf(view, "headerTitle"), title);
    }

    void galleryInBothEditionsOnEveryGround()
    {
        QQuickView view;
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

        // The open menu has the keyboard: Escape closes it, and the keyboard goes back to what
        // had it before.
        QQuickItem *before = findIn(view, "beforeSheet");
        before->forceActiveFocus();
        QVERIFY(QMetaObject::invokeMethod(right, "toggle"));
        QTRY_VERIFY(right->property("open").toBool());
        QVERIFY(!before->hasActiveFocus());
        QTest::keyClick(&view, Qt::Key_Escape);
        QTRY_VERIFY(!right->property("open").toBool());
        QVERIFY(before->hasActiveFocus());
    }

    void confirmations()
    {
        QQuickView view;
        view.resize(900, 700);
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
        QTRY_VERIFY(findIn(view, "qz-sheet-host") == nullptr);

        // Escape dismisses the sheet on top, then the one under it, as a press outside does; the
        // keyboard then goes back to what had it before.
        QQuickItem *before = findIn(view, "beforeSheet");
        before->forceActiveFocus();
        QVERIFY(QMetaObject::invokeMethod(page, "confirmSheet"));
        QTRY_VERIFY(findIn(view, "confirmOk") != nullptr);
        QVERIFY(QMetaObject::invokeMethod(page, "confirm", Q_ARG(QVariant, QStringLiteral("Delete")),
                                          Q_ARG(QVariant, QStringLiteral("Delete machine"))));
        QTRY_COMPARE(countIn(view.contentItem(), "qz-sheet-host"), 2);
        QVERIFY(!before->hasActiveFocus());
        QTest::keyClick(&view, Qt::Key_Escape);
        QTRY_COMPARE(results().size(), 5);
        QCOMPARE(results().last().toBool(), false);
        QTRY_COMPARE(countIn(view.contentItem(), "qz-sheet-host"), 1);
        QTest::keyClick(&view, Qt::Key_Escape);
        QTRY_COMPARE(results().size(), 6);
        QTRY_VERIFY(findIn(view, "qz-sheet-host") == nullptr);
        QVERIFY(before->hasActiveFocus());
    }

    // An open sheet says so to C++: it counts as open from the moment it opens, owns the keyboard
    // once it shows, and does neither from the moment it closes, while it fades out.
    void sheetReportsWhetherItIsOpen()
    {
        QQuickView view;
        view.resize(900, 700);
        load(view, "Controls.qml");
        QObject *page = view.rootObject();
        QQuickItem *before = findIn(view, "beforeSheet");
        QVERIFY(before);
        QVERIFY(!QzSheetHostBase::openIn(view.contentItem()));
        QVERIFY(!overlayOwnsKeyboard(view.contentItem(), before));

        QVERIFY(QMetaObject::invokeMethod(page, "confirm", Q_ARG(QVariant, QStringLiteral("Delete")),
                                          Q_ARG(QVariant, QStringLiteral("Delete machine"))));
        QQuickItem *cancel = nullptr;
        QTRY_VERIFY((cancel = findIn(view, "confirmCancel")) != nullptr);
        auto *host = qobject_cast<QzSheetHostBase *>(findIn(view, "qz-sheet-host"));
        QVERIFY(host);
        QVERIFY(!host->isDone());
        QVERIFY(QzSheetHostBase::openIn(view.contentItem()));
        const KeyboardOverlay *overlay = KeyboardOverlay::of(host);
        QVERIFY(overlay);
        QVERIFY(overlay->isOpen());
        // Once it shows (it fades in from nothing).
        QTRY_VERIFY(overlayOwnsKeyboard(view.contentItem(), before));
        // A field of the sheet itself keeps the keyboard.
        QVERIFY(!overlayOwnsKeyboard(view.contentItem(), cancel));

        const QPointer<QzSheetHostBase> closing(host);
        QTest::mouseClick(&view, Qt::LeftButton, {}, centreOf(cancel));
        // Closed at once, whether or not its fade has ended.
        QVERIFY(!QzSheetHostBase::openIn(view.contentItem()));
        QVERIFY(!overlayOwnsKeyboard(view.contentItem(), before));
        if (closing) {
            QVERIFY(closing->isDone());
            QVERIFY(!KeyboardOverlay::of(closing)->isOpen());
        }
        QTRY_VERIFY(findIn(view, "qz-sheet-host") == nullptr);
    }

    void toastsReplaceEachOther()
    {
        QQuickView view;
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

namespace {

int runTest(int argc, char **argv)
{
    // A screen of 72 logical dots per inch, where points and pixels agree (as on a Mac).
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUENMAR_TEST_SOURCE_DIR "/screen-72dpi.json");
    QGuiApplication app(argc, argv);
    TestQzComponents test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

} // namespace

QUENMAR_TEST_CUSTOM_MAIN(runTest)
#include "tst_qz_components.moc"
