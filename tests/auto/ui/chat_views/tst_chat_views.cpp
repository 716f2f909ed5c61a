// The chat views drawn under a virtual X server in both editions: two conversations (bubbles,
// steps, a failed message, "Working…", chips, the permission question), the ask field with an
// asking, an answered and a waiting row, the compose bar, the launch bar, the command bar, the
// attach sheet and the reply sheet. Remote text that looks like markup is shown as it stands and
// fetches nothing.

#include "auto/ui/chat_models/chat_rig.h"
#include "common/test_main.h"
#include "core/agent/chat_model.h"
#include "core/agent/chat_state.h"
#include "ui/chat/ask_models.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_view_model.h"
#include "ui/kit/qz_appearance.h"
#include "ui/ui_module.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTcpServer>
#include <QTest>

using namespace quenmar;
using namespace quenmar::chat_rig;
using namespace quenmar::ui;
using namespace std::chrono_literals;

namespace {

QQuickItem *find(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *hit = find(child, name))
            return hit;
    }
    return nullptr;
}

// Every item below `root` whose "text" property holds `text`.
QList<QQuickItem *> withText(QQuickItem *root, const QString &text)
{
    QList<QQuickItem *> out;
    const QVariant v = root->property("text");
    if (v.isValid() && v.toString() == text)
        out << root;
    for (QQuickItem *child : root->childItems())
        out << withText(child, text);
    return out;
}

// The pixels of `image` inside `item` that differ clearly from the colour at its top-left.
int inked(const QImage &image, QQuickItem *item)
{
    const QRect r =
        item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect().intersected(image.rect());
    if (r.isEmpty())
        return 0;
    const QColor ground = image.pixelColor(r.topLeft());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                    + std::abs(c.blue() - ground.blue())
                > 60;
        }
    return n;
}

// One picture's view models and their wire.
struct Scene
{
    explicit Scene(const QString &markup)
    {
        ChatViewDeps deps;
        deps.clock = &wire.clock;
        deps.queue = wire.queue;
        deps.local = local;
        deps.sources = sources;
        deps.prepareImage = [](QByteArray) -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray("jpeg"); };
        deps.upload = [](QString, QString, QByteArray, appstate::UploadOptions o) -> QCoro::Task<QString> {
            co_return QStringLiteral("/home/u/.q/up-1-aaaaaa.") + o.ext;
        };
        sources->image = QByteArray("png");
        running = std::make_unique<ChatViewModel>(kM, QStringLiteral("run"), deps);
        asking = std::make_unique<ChatViewModel>(kM, QStringLiteral("ask"), deps);
        local->setOnChange([this] {
            running->setLocal(local->of(chatKey(kM, QStringLiteral("run"))));
            asking->setLocal(local->of(chatKey(kM, QStringLiteral("ask"))));
        });

        const int64_t t0 = wire.clock.nowMs() - 3600'000;
        QList<ChatMsg> log{
            logged(1, ChatRole::user, QStringLiteral("/home/u/.q/up-9-abcdef.png Why does the build fail?")),
            logged(2, ChatRole::agent,
                   QStringLiteral("The **linker** cannot find `libvterm`.\n\nI added it to the setup script."), 12,
                   {QStringLiteral("Read scripts/setup.sh"), QStringLiteral("Edit scripts/setup.sh"),
                    QStringLiteral("Run cmake --build build"), QStringLiteral("Run ctest"),
                    QStringLiteral("Read CMakeLists.txt")}),
            logged(3, ChatRole::user, markup), logged(4, ChatRole::agent, QString())};
        for (ChatMsg &m : log)
            m.at = t0 + m.n * 60'000;
        running->setSession(std::make_shared<const SessionView>(QStringLiteral("run"), QStringLiteral("claude"), markup,
                                                                1, SessionStatus::running, QStringLiteral("claude")));
        running->setChat(ChatState{true, log});
        wire.failCalls = {1};
        running->send(QStringLiteral("This one could not be sent"));
        wire.clock.advance(10ms);
        running->timeline()->toggleSteps(1);
        running->send(QStringLiteral("And this one is on its way"));
        running->attach(int(media::AttachSource::camera));

        asking->setSession(std::make_shared<const SessionView>(
            QStringLiteral("ask"), QStringLiteral("claude"), QStringLiteral("deploy"), 1, SessionStatus::waiting,
            QStringLiteral("claude"),
            Ask{AskKind::permission, QStringLiteral("rm -rf build && ./deploy.sh --prod"), QStringLiteral("Bash"),
                t0}));
        asking->setChat(ChatState{false, std::nullopt});

        store = std::make_shared<AskStore>(wire.clock, wire.queue);
        store->setReducedMotion(true);
        field = std::make_unique<AskFieldModel>(store, true);
        const auto row = [&](const QString &s, const QString &name, std::optional<Ask> ask) {
            return FleetRow{kM, QStringLiteral("studio"),
                            std::make_shared<const SessionView>(s, QStringLiteral("claude"), name, 1,
                                                                SessionStatus::waiting, QStringLiteral("claude"), ask),
                            std::nullopt};
        };
        field->setRows(
            {row(QStringLiteral("a"), markup,
                 Ask{AskKind::permission, QStringLiteral("git push --force"), QStringLiteral("Bash"), t0}),
             row(QStringLiteral("b"), QStringLiteral("tests"),
                 Ask{AskKind::done, QStringLiteral("All green. Shall I open a pull request?"), std::nullopt, t0}),
             row(QStringLiteral("c"), QStringLiteral("docs"), std::nullopt)});
        store->block(AskStore::fieldKey(kM, QStringLiteral("b")))->press(QStringLiteral("ask-yes"));
        wire.failCalls.clear();
        wire.clock.advance(1000ms);
        launches.setLaunches(agentLaunches({QStringLiteral("claude"), QStringLiteral("codex")}));
    }

    Wire wire;
    std::shared_ptr<ChatLocal> local = std::make_shared<ChatLocal>();
    std::shared_ptr<testing::FakeImageSources> sources = std::make_shared<testing::FakeImageSources>();
    std::unique_ptr<ChatViewModel> running;
    std::unique_ptr<ChatViewModel> asking;
    std::shared_ptr<AskStore> store;
    std::unique_ptr<AskFieldModel> field;
    LaunchBarModel launches;
};

} // namespace

class TestChatViews final : public QObject
{
    Q_OBJECT

    void load(QQuickView &view, const char *file, const QVariantMap &properties)
    {
        registerQmlModules(view.engine());
        view.setInitialProperties(properties);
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
        QzAppearance::instance()->setReducedMotion(true);
        QzAppearance::instance()->setTextScale(1.0);
    }

    void pictures_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("light") << int(ThemeMode::Light) << "light";
        QTest::newRow("dark") << int(ThemeMode::Dark) << "dark";
    }
    void pictures()
    {
        QFETCH(int, edition);
        QFETCH(QString, suffix);
        QzAppearance::instance()->setMode(ThemeMode(edition));
        QzAppearance::instance()->setProgress(1.0);
        const int qzEdition = edition == int(ThemeMode::Dark) ? 1 : 0;

        // Nothing may reach this port: an <img> in remote text must stay text.
        QTcpServer trap;
        QVERIFY(trap.listen(QHostAddress::LocalHost));
        const QString markup = QStringLiteral("<img src=http://127.0.0.1:%1/x>").arg(trap.serverPort());
        Scene scene(markup);
        QTRY_VERIFY(!scene.running->uploading());

        QQuickView chat;
        load(chat, "ChatGallery.qml",
             {{QStringLiteral("running"), QVariant::fromValue(scene.running.get())},
              {QStringLiteral("asking"), QVariant::fromValue(scene.asking.get())},
              {QStringLiteral("edition"), qzEdition}});
        QTest::qWait(300);
        const QImage chatImage = chat.grabWindow();
        QVERIFY(chatImage.save(QStringLiteral(QUENMAR_BINARY_DIR "/chat-view-%1.png").arg(suffix)));

        QQuickItem *root = chat.contentItem();
        QVERIFY(find(root, QStringLiteral("chat-working"))->isVisible());
        QVERIFY(find(root, QStringLiteral("ask-block")));
        QVERIFY(inked(chatImage, find(root, QStringLiteral("ask-block"))) > 200);
        // The bubble and the names show the markup as plain characters.
        const QList<QQuickItem *> literal = withText(root, markup);
        QVERIFY(!literal.isEmpty());
        for (QQuickItem *item : literal)
            QCOMPARE(item->property("textFormat").toInt(), int(Qt::PlainText));

        QQuickView controls;
        load(controls, "Controls.qml",
             {{QStringLiteral("field"), QVariant::fromValue(scene.field.get())},
              {QStringLiteral("launches"), QVariant::fromValue(&scene.launches)},
              {QStringLiteral("edition"), qzEdition}});
        QTest::qWait(200);
        QImage controlsImage = controls.grabWindow();
        QVERIFY(controlsImage.save(QStringLiteral(QUENMAR_BINARY_DIR "/chat-controls-%1.png").arg(suffix)));
        QQuickItem *croot = controls.contentItem();
        QVERIFY(find(croot, QStringLiteral("ask-m-a")));
        QVERIFY(!withText(croot, QStringLiteral("You said yes.")).isEmpty());
        QVERIFY(!withText(croot, QStringLiteral("Is waiting for you. Open it to see what it asks.")).isEmpty());
        QVERIFY(!withText(croot, markup).isEmpty());
        for (QQuickItem *item : withText(croot, markup))
            QCOMPARE(item->property("textFormat").toInt(), int(Qt::PlainText));
        QVERIFY(find(croot, QStringLiteral("launch-claude")));

        // The attach sheet over the controls; choosing a row answers its source.
        QVERIFY(QMetaObject::invokeMethod(controls.rootObject(), "openAttach"));
        QTest::qWait(300);
        QVERIFY(controls.grabWindow().save(QStringLiteral(QUENMAR_BINARY_DIR "/attach-sheet-%1.png").arg(suffix)));
        QStringList rows;
        for (int i = 0; i < 4; ++i) {
            QQuickItem *row = find(croot, QStringLiteral("attach-%1").arg(i));
            QVERIFY(row);
            rows << row->property("label").toString();
        }
        QCOMPARE(rows, (QStringList{"Paste image", "Photo library", "Camera", "Browse files\u2026"}));
        QQuickItem *camera = find(croot, QStringLiteral("attach-2"));
        QTest::mouseClick(&controls, Qt::LeftButton, {},
                          camera->mapToScene(QPointF(camera->width() / 2, camera->height() / 2)).toPoint());
        QTRY_COMPARE(controls.rootObject()->property("chosen").toInt(), 2);

        // "Reply" on a row of the field opens the reply sheet with its field and send button.
        QTRY_VERIFY(!find(croot, QStringLiteral("attach-0")));
        QQuickItem *reply = find(find(croot, QStringLiteral("ask-m-a")), QStringLiteral("ask-reply"));
        QVERIFY(reply);
        QTest::mouseClick(&controls, Qt::LeftButton, {},
                          reply->mapToScene(QPointF(reply->width() / 2, reply->height() / 2)).toPoint());
        QTRY_VERIFY(find(croot, QStringLiteral("ask-reply-field"))
                    && find(croot, QStringLiteral("ask-reply-field"))->isVisible());
        QCOMPARE(find(croot, QStringLiteral("ask-reply-send"))->property("label").toString(),
                 QStringLiteral("Deny and send"));

        // The next question of the same session brings its own answers: the permission's
        // Allow and Deny go, Reply stays.
        QQuickItem *rowA = find(croot, QStringLiteral("ask-m-a"));
        QVERIFY(find(rowA, QStringLiteral("ask-allow")));
        scene.store->block(AskStore::fieldKey(kM, QStringLiteral("a")))
            ->setAsk(kM, QStringLiteral("a"), markup,
                     Ask{AskKind::done, QStringLiteral("Done: the tests pass."), std::nullopt, 0});
        QTRY_VERIFY(!find(rowA, QStringLiteral("ask-allow")));
        QVERIFY(!find(rowA, QStringLiteral("ask-deny")));
        QVERIFY(find(rowA, QStringLiteral("ask-reply")));

        // The reply sheet of the closing words: the question selectable and scrolling within
        // 190 px, a field that grows from one line to four, and Enter sends.
        // The first sheet goes with a click beside it.
        QTest::mouseClick(&controls, Qt::LeftButton, {}, QPoint(4, controls.height() - 4));
        QTRY_VERIFY(!find(croot, QStringLiteral("ask-reply-field")));
        QQuickItem *again = find(rowA, QStringLiteral("ask-reply"));
        QTest::mouseClick(&controls, Qt::LeftButton, {},
                          again->mapToScene(QPointF(again->width() / 2, again->height() / 2)).toPoint());
        QTRY_VERIFY(find(croot, QStringLiteral("ask-reply-field"))
                    && find(croot, QStringLiteral("ask-reply-field"))->hasActiveFocus());
        QQuickItem *question = find(croot, QStringLiteral("ask-reply-question"));
        QVERIFY(question && question->isVisible());
        QVERIFY(question->height() <= 190);
        QQuickItem *questionText = find(croot, QStringLiteral("ask-reply-question-text"));
        QVERIFY(questionText && questionText->property("selectByMouse").toBool());
        QCOMPARE(questionText->property("text").toString(), QStringLiteral("Done: the tests pass."));
        QQuickItem *field = find(croot, QStringLiteral("ask-reply-field"));
        QQuickItem *box = find(croot, QStringLiteral("ask-reply-field-box"));
        QVERIFY(box);
        const double oneLine = box->height();
        const auto type = [&controls](const QString &text) {
            for (const QChar c : text)
                QTest::keyClick(&controls, c.toLatin1());
        };
        type(QStringLiteral("open a pull request"));
        QCOMPARE(box->height(), oneLine);
        // A few lines make it taller.
        type(QStringLiteral(" and describe what changed in it, file by file, then tell me"));
        type(QStringLiteral(" which checks ran and which of them failed before"));
        QTRY_VERIFY2(box->height() > oneLine, qPrintable(QStringLiteral("%1 for one line").arg(oneLine)));
        for (int i = 0; i < 8; ++i)
            type(QStringLiteral(" then wait for the checks to pass and say so"));
        // Four lines at most: the rest scrolls inside the field.
        QTRY_VERIFY(field->implicitHeight() > box->height());
        const double fourLines = box->height();
        QVERIFY2(fourLines < oneLine * 4.2 && fourLines > oneLine * 2.5,
                 qPrintable(QStringLiteral("%1 for one line, %2 for four").arg(oneLine).arg(fourLines)));
        AskBlockModel *closing = scene.store->block(AskStore::fieldKey(kM, QStringLiteral("a")));
        QCOMPARE(closing->state(), int(AskBlockModel::Idle));
        QTest::keyClick(&controls, Qt::Key_Return);
        QTRY_VERIFY(!find(croot, QStringLiteral("ask-reply-field")));
        QTRY_VERIFY(closing->state() != int(AskBlockModel::Idle));

        QTest::qWait(200);
        QVERIFY2(!trap.hasPendingConnections() && !trap.waitForNewConnection(200), "remote text fetched an address");
    }
};

QUENMAR_TEST_MAIN(TestChatViews)
#include "tst_chat_views.moc"
