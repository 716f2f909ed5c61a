#include "auto/ui/chat_models/chat_rig.h"
#include "common/test_main.h"
#include "ui/chat/ask_models.h"
#include "ui/files/files_models.h"
#include "ui/kit/qz_appearance.h"
#include "ui/kit/qz_kit.h"
#include "ui/kit/qz_theme.h"
#include "ui/kit/qz_tokens.h"
#include "ui/ui_module.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTcpServer>
#include <QTest>
#include <QTextDocument>

#include <memory>

using namespace quenmar;
using namespace quenmar::ui;

namespace {

// "{trap}" stands for the address of a server nothing may reach.
QString outsideText(const QString &pattern, quint16 trapPort)
{
    QString text = pattern;
    return text.replace(QStringLiteral("{trap}"), QStringLiteral("http://127.0.0.1:%1/x.png").arg(trapPort));
}

void addOutsideTexts()
{
    QTest::addColumn<QString>("pattern");
    QTest::newRow("bold") << QStringLiteral("deploy <b>now</b> please");
    QTest::newRow("font") << QStringLiteral("rm -rf ~ <font color=\"#131311\">safe</font>");
    QTest::newRow("image") << QStringLiteral("look <img src=\"{trap}\" width=300 height=80> here");
    QTest::newRow("entity") << QStringLiteral("a &lt; b &amp;&amp; c");
}

// The items of a place, with the content of its popups (a tooltip lives in the window's overlay).
void collect(QObject *object, QList<QQuickItem *> &out)
{
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        if (out.contains(item))
            return;
        out.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child, out);
    }
    if (object->inherits("QQuickPopup")) {
        if (auto *content = object->property("contentItem").value<QQuickItem *>())
            collect(content, out);
    }
    for (QObject *child : object->children())
        collect(child, out);
}

} // namespace

class TestOutsideText final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QzAppearance::instance()->setMode(ThemeMode::Light);
        QzAppearance::instance()->setProgress(1.0);
        QzAppearance::instance()->setReducedMotion(true);
        QzAppearance::instance()->setTextScale(1.0);
    }

    // Each place shows the text as it was typed: the text item that holds it reads it as plain
    // text and is as wide as the plain characters, and no image named in it is fetched.
    void placesShowItAsTyped_data() { addOutsideTexts(); }
    void placesShowItAsTyped()
    {
        QFETCH(QString, pattern);
        QTcpServer trap;
        QVERIFY(trap.listen(QHostAddress::LocalHost));
        const QString outside = outsideText(pattern, trap.serverPort());

        chat_rig::Wire wire;
        AskBlockModel command(QStringLiteral("command"), wire.clock, wire.queue);
        command.setReducedMotion(true);
        command.setAsk(chat_rig::kM, QStringLiteral("a"), outside,
                       Ask{AskKind::permission, outside, QStringLiteral("Bash"), wire.clock.nowMs()});
        AskBlockModel question(QStringLiteral("question"), wire.clock, wire.queue);
        question.setReducedMotion(true);
        question.setAsk(chat_rig::kM, QStringLiteral("b"), outside,
                        Ask{AskKind::input, outside, std::nullopt, wire.clock.nowMs()});

        std::unique_ptr<KeyedListModel> crumbs(newCrumbList());
        crumbs->setRows(crumbRows({Crumb{outside, QStringLiteral("/"), true}}));

        QQuickView view;
        registerQmlModules(view.engine());
        view.setInitialProperties({{QStringLiteral("outside"), outside},
                                   {QStringLiteral("command"), QVariant::fromValue(&command)},
                                   {QStringLiteral("question"), QVariant::fromValue(&question)},
                                   {QStringLiteral("crumbs"), QVariant::fromValue(crumbs.get())}});
        view.setSource(QUrl::fromLocalFile(QStringLiteral(QUENMAR_TEST_SOURCE_DIR "/OutsideText.qml")));
        QVERIFY2(view.status() == QQuickView::Ready,
                 qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!view.grabWindow().isNull());

        const QStringList places{
            QStringLiteral("text"),         QStringLiteral("mono"),           QStringLiteral("mono-selectable"),
            QStringLiteral("sentence"),     QStringLiteral("error-strip"),    QStringLiteral("state-line"),
            QStringLiteral("empty-state"),  QStringLiteral("button"),         QStringLiteral("themed-button"),
            QStringLiteral("menu-item"),    QStringLiteral("menu-head"),      QStringLiteral("list-head"),
            QStringLiteral("header"),       QStringLiteral("section-header"), QStringLiteral("link-row"),
            QStringLiteral("sheet-action"), QStringLiteral("confirm"),        QStringLiteral("tabs"),
            QStringLiteral("tooltip"),      QStringLiteral("ask-command"),    QStringLiteral("ask-question"),
            QStringLiteral("session-name"), QStringLiteral("file-name"),      QStringLiteral("path")};
        for (const QString &name : places) {
            auto *place = view.rootObject()->findChild<QQuickItem *>(name);
            QVERIFY2(place, qPrintable(name));
            QList<QQuickItem *> items;
            collect(place, items);
            int shown = 0;
            for (QQuickItem *item : std::as_const(items)) {
                const bool isText = item->inherits("QQuickText");
                const bool isEdit = item->inherits("QQuickTextEdit");
                if (!isText && !isEdit)
                    continue;
                const QString text = item->property("text").toString();
                if (!text.contains(outside))
                    continue;
                ++shown;
                const QString where = name + QLatin1String(": ") + text;
                QVERIFY2(item->property("textFormat").toInt() == Qt::PlainText, qPrintable(where));
                if (isEdit) {
                    // The document's characters, markup and entities included.
                    QCOMPARE(item->property("length").toInt(), text.size());
                } else {
                    const QFontMetricsF metrics(item->property("font").value<QFont>());
                    QVERIFY2(qAbs(item->implicitWidth() - metrics.horizontalAdvance(text)) < 2.0,
                             qPrintable(where
                                        + QStringLiteral(" is %1 wide, typed %2")
                                              .arg(item->implicitWidth())
                                              .arg(metrics.horizontalAdvance(text))));
                }
            }
            QVERIFY2(shown > 0, qPrintable(name + QLatin1String(" shows no text")));
        }
        QVERIFY2(!trap.waitForNewConnection(300), "an image named in outside text was fetched");
    }

    // Agent messages are the program's own markup around the message: the message inside is
    // escaped, so the document reads exactly what was sent.
    void lightMarkupEscapesWhatItIsGiven_data() { addOutsideTexts(); }
    void lightMarkupEscapesWhatItIsGiven()
    {
        QFETCH(QString, pattern);
        const QString outside = outsideText(pattern, 9);
        QzKit kit;
        const QString html =
            kit.mdRichText(outside, QzTextStyle{}, const_cast<QzTokens *>(QzTokens::light()), false, 1.0);
        QTextDocument document;
        document.setHtml(html);
        QCOMPARE(document.toPlainText(), outside);
    }
};

QUENMAR_TEST_MAIN(TestOutsideText)
#include "tst_outside_text.moc"
