#include "common/test_main.h"
#include "host/app_delegate.h"
#include "host/host_channels.h"
#include "host/menu_model.h"
#include "host/platform/dock_badge.h"
#include "host/platform/pasteboard.h"

#include "channels/method_channel.h"

#include <QBuffer>
#include <QClipboard>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmar::channels;
using namespace quenmar::host;

namespace {

CallOutcome call(BinaryMessenger *messenger, const QString &channel, const QString &method, const Value &args = Value())
{
    CallOutcome out;
    bool answered = false;
    MethodChannel(messenger, channel).invokeMethod(method, args, [&](const CallOutcome &o) {
        out = o;
        answered = true;
    });
    // Every handler answers before it returns.
    if (!answered)
        qFatal("no answer on %s %s", qPrintable(channel), qPrintable(method));
    return out;
}

QByteArray encodeImage(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        qFatal("cannot encode %s", format);
    return bytes;
}

QImage sampleImage()
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    image.setPixelColor(1, 2, QColor(250, 0, 0));
    return image;
}

// Receives the launcher-entry signal from the bus.
class LauncherListener final : public QObject
{
    Q_OBJECT
public:
    QList<QPair<QString, QVariantMap>> updates;
public Q_SLOTS:
    void onUpdate(const QString &app, const QVariantMap &props) { updates.append({app, props}); }
};

class FakeUpdater final : public Updater
{
    Q_OBJECT
public:
    bool automatic = true;
    int checks = 0;
    bool started = false;
    void start() override { started = true; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool on) override { automatic = on; }
    void checkForUpdates() override { ++checks; }
    bool updatesSupported() const override { return true; }
};

} // namespace

class TestHostChannels final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void badgeSetAndClear_data();
    void badgeSetAndClear();
    void clipboardImage_data();
    void clipboardImage();
    void clipboardFiles();
    void updaterChannel();
    void updaterWithoutDelegateIsNotImplemented();
    void unknownMethodsAreNotImplemented_data();
    void unknownMethodsAreNotImplemented();
    void checkForUpdatesMenuItem();
    void updaterFlagSurvivesRestart();

private:
    LocalMessenger m_messenger;
    SystemPasteboard m_pasteboard;
    LauncherEntryBadge m_badge{QStringLiteral("quenmar-test.desktop")};
    FakeUpdater *m_updater = nullptr;
    std::unique_ptr<AppDelegate> m_delegate;
};

void TestHostChannels::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test needs a session bus");
    auto updater = std::make_unique<FakeUpdater>();
    m_updater = updater.get();
    m_delegate = std::make_unique<AppDelegate>(std::move(updater), BundleInfo{QStringLiteral("1.2.3"), std::nullopt});
    installBadgeChannel(&m_messenger, &m_badge);
    installClipboardImageChannel(&m_messenger, &m_pasteboard);
    installUpdaterChannel(&m_messenger, [this] { return m_delegate.get(); });
    QVERIFY(m_updater->started);
}

void TestHostChannels::badgeSetAndClear_data()
{
    QTest::addColumn<Value>("argument");
    QTest::addColumn<qlonglong>("count");
    QTest::addColumn<bool>("visible");
    QTest::newRow("text 3 shows 3") << Value("3") << 3LL << true;
    QTest::newRow("text 12") << Value("12") << 12LL << true;
    QTest::newRow("null clears") << Value() << 0LL << false;
    QTest::newRow("number clears") << Value(int32_t(4)) << 0LL << false;
    QTest::newRow("non-count text clears") << Value("many") << 0LL << false;
}

void TestHostChannels::badgeSetAndClear()
{
    QFETCH(Value, argument);
    QFETCH(qlonglong, count);
    QFETCH(bool, visible);
    LauncherListener listener;
    QVERIFY(QDBusConnection::sessionBus().connect(
        QString(), LauncherEntryBadge::objectPath(QStringLiteral("quenmar-test.desktop")),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"), &listener,
        SLOT(onUpdate(QString, QVariantMap))));
    const CallOutcome out = call(&m_messenger, kBadgeChannel, QStringLiteral("set"), argument);
    QVERIFY(out.ok());
    QVERIFY(out.result.isNull());
    QTRY_COMPARE(listener.updates.size(), 1);
    QCOMPARE(listener.updates[0].first, QStringLiteral("application://quenmar-test.desktop"));
    QCOMPARE(listener.updates[0].second.value(QStringLiteral("count")).toLongLong(), count);
    QCOMPARE(listener.updates[0].second.value(QStringLiteral("count-visible")).toBool(), visible);
    QDBusConnection::sessionBus().disconnect(QString(),
                                             LauncherEntryBadge::objectPath(QStringLiteral("quenmar-test.desktop")),
                                             QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                             QStringLiteral("Update"), &listener, SLOT(onUpdate(QString, QVariantMap)));
}

void TestHostChannels::clipboardImage_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<QByteArray>("tiff");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expect"); // "png as is", "converted", "null"
    const QByteArray png = encodeImage(sampleImage(), "PNG");
    const QByteArray tiff = encodeImage(sampleImage(), "TIFF");
    QTest::newRow("png and tiff: png as it is") << png << tiff << QString() << "png as is";
    QTest::newRow("tiff only: converted") << QByteArray() << tiff << QString() << "converted";
    QTest::newRow("text only: null") << QByteArray() << QByteArray() << "hello"
                                     << "null";
    QTest::newRow("undecodable tiff: null") << QByteArray() << QByteArray("II*\0garbage", 11) << QString() << "null";
}

void TestHostChannels::clipboardImage()
{
    QFETCH(QByteArray, png);
    QFETCH(QByteArray, tiff);
    QFETCH(QString, text);
    QFETCH(QString, expect);
    auto *mime = new QMimeData;
    if (!png.isEmpty())
        mime->setData(QStringLiteral("image/png"), png);
    if (!tiff.isEmpty())
        mime->setData(QStringLiteral("image/tiff"), tiff);
    if (!text.isEmpty())
        mime->setText(text);
    QGuiApplication::clipboard()->setMimeData(mime);

    const CallOutcome out = call(&m_messenger, kClipboardImageChannel, QStringLiteral("getImage"));
    QVERIFY(out.ok());
    if (expect == QLatin1String("null")) {
        QVERIFY(out.result.isNull());
    } else if (expect == QLatin1String("png as is")) {
        QVERIFY(out.result.isBytes());
        QCOMPARE(out.result.toBytes(), png);
    } else {
        QVERIFY(out.result.isBytes());
        const QByteArray bytes = out.result.toBytes();
        QVERIFY(bytes.startsWith("\x89PNG"));
        QImage decoded;
        QVERIFY(decoded.loadFromData(bytes, "PNG"));
        QCOMPARE(decoded.size(), sampleImage().size());
        QCOMPARE(decoded.pixelColor(1, 2), QColor(250, 0, 0));
    }
}

void TestHostChannels::clipboardFiles()
{
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b file.txt")),
                   QUrl(QStringLiteral("https://example.com/x")), QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))});
    QGuiApplication::clipboard()->setMimeData(mime);
    CallOutcome out = call(&m_messenger, kClipboardImageChannel, QStringLiteral("getFiles"));
    QVERIFY(out.ok());
    const ValueList paths = out.result.toList();
    QCOMPARE(paths.size(), size_t(2));
    QCOMPARE(paths[0].toString(), QStringLiteral("/tmp/b file.txt"));
    QCOMPARE(paths[1].toString(), QStringLiteral("/tmp/a.png"));

    // No file URLs: an empty list, never null.
    auto *textOnly = new QMimeData;
    textOnly->setText(QStringLiteral("just text"));
    QGuiApplication::clipboard()->setMimeData(textOnly);
    out = call(&m_messenger, kClipboardImageChannel, QStringLiteral("getFiles"));
    QVERIFY(out.ok());
    QVERIFY(out.result.isList());
    QCOMPARE(out.result.toList().size(), size_t(0));
}

void TestHostChannels::updaterChannel()
{
    CallOutcome out = call(&m_messenger, kUpdaterChannel, QStringLiteral("info"));
    QVERIFY(out.ok());
    const ValueMap info = out.result.toMap();
    QCOMPARE(info.size(), size_t(4));
    QCOMPARE(out.result[QStringLiteral("supported")].toBool(), true);
    QCOMPARE(out.result[QStringLiteral("automatic")].toBool(), true);
    QCOMPARE(out.result[QStringLiteral("version")].toString(), QStringLiteral("1.2.3"));
    // A bundle without a build version answers the empty text.
    QVERIFY(out.result[QStringLiteral("build")].isString());
    QCOMPARE(out.result[QStringLiteral("build")].toString(), QString());

    out = call(&m_messenger, kUpdaterChannel, QStringLiteral("setAutomatic"), Value(false));
    QVERIFY(out.ok());
    QVERIFY(out.result.isNull());
    QCOMPARE(m_updater->automatic, false);
    QCOMPARE(call(&m_messenger, kUpdaterChannel, QStringLiteral("info")).result[QStringLiteral("automatic")].toBool(),
             false);

    // A missing argument, or one that is not a bool, turns automatic checks on.
    call(&m_messenger, kUpdaterChannel, QStringLiteral("setAutomatic"), Value());
    QCOMPARE(m_updater->automatic, true);
    m_updater->automatic = false;
    call(&m_messenger, kUpdaterChannel, QStringLiteral("setAutomatic"), Value("false"));
    QCOMPARE(m_updater->automatic, true);

    const int before = m_updater->checks;
    out = call(&m_messenger, kUpdaterChannel, QStringLiteral("check"));
    QVERIFY(out.ok());
    QCOMPARE(out.result.toBool(), true);
    QCOMPARE(m_updater->checks, before + 1);
}

void TestHostChannels::updaterWithoutDelegateIsNotImplemented()
{
    LocalMessenger messenger;
    installUpdaterChannel(&messenger, [] { return static_cast<AppDelegate *>(nullptr); });
    const CallOutcome out = call(&messenger, kUpdaterChannel, QStringLiteral("info"));
    QCOMPARE(int(out.kind), int(CallOutcome::Kind::NotImplemented));
}

void TestHostChannels::unknownMethodsAreNotImplemented_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("method");
    QTest::newRow("badge") << kBadgeChannel << "clear";
    QTest::newRow("badge case-sensitive") << kBadgeChannel << "Set";
    QTest::newRow("clipboard") << kClipboardImageChannel << "getText";
    QTest::newRow("updater") << kUpdaterChannel << "install";
    QTest::newRow("push has no handler") << QStringLiteral("quenmar/push") << "register";
}

void TestHostChannels::unknownMethodsAreNotImplemented()
{
    QFETCH(QString, channel);
    QFETCH(QString, method);
    const CallOutcome out = call(&m_messenger, channel, method);
    QCOMPARE(int(out.kind), int(CallOutcome::Kind::NotImplemented));
    QVERIFY(out.valueOrEmpty().isNull());
}

void TestHostChannels::checkForUpdatesMenuItem()
{
    auto updater = std::make_unique<FakeUpdater>();
    FakeUpdater *raw = updater.get();
    AppDelegate delegate(std::move(updater), std::nullopt);

    // With no application menu the item goes second into the main menu's first submenu.
    MenuModel first(QStringLiteral("quenmar"));
    first.appendItem(QStringLiteral("About quenmar"), [] {});
    first.appendItem(QStringLiteral("Quit quenmar"), [] {});
    delegate.applicationDidFinishLaunching(nullptr, &first);
    QCOMPARE(first.rowCount(), 3);
    QCOMPARE(first.itemTitle(1), QStringLiteral("Check for Updates\u2026"));
    first.trigger(1);
    QCOMPARE(raw->checks, 1);

    // Installed once per launch.
    delegate.applicationDidFinishLaunching(nullptr, &first);
    QCOMPARE(first.rowCount(), 3);

    // An application menu that holds Quit alone: the item comes before Quit.
    AppDelegate second(std::make_unique<FakeUpdater>(), std::nullopt);
    MenuModel quitOnly(QStringLiteral("quenmar"));
    quitOnly.appendItem(QStringLiteral("Quit quenmar"), [] {});
    second.applicationDidFinishLaunching(&quitOnly);
    QCOMPARE(quitOnly.rowCount(), 2);
    QCOMPARE(quitOnly.itemTitle(0), QStringLiteral("Check for Updates\u2026"));
    QCOMPARE(quitOnly.itemTitle(1), QStringLiteral("Quit quenmar"));

    // No menu at all: nothing is inserted, nothing fails.
    AppDelegate other(std::make_unique<FakeUpdater>(), std::nullopt);
    other.applicationDidFinishLaunching(nullptr, nullptr);

    // Without a bundle dictionary "info" still answers, with empty texts.
    LocalMessenger messenger;
    installUpdaterChannel(&messenger, [&delegate] { return &delegate; });
    const CallOutcome out = call(&messenger, kUpdaterChannel, QStringLiteral("info"));
    QCOMPARE(out.result[QStringLiteral("supported")].toBool(), true);
    QCOMPARE(out.result[QStringLiteral("version")].toString(), QString());
}

void TestHostChannels::updaterFlagSurvivesRestart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    {
        LocalUpdater updater;
        QCOMPARE(updater.automaticallyChecksForUpdates(), true);
        updater.setAutomaticallyChecksForUpdates(false);
    }
    LocalUpdater again;
    QCOMPARE(again.automaticallyChecksForUpdates(), false);
    QSignalSpy finished(&again, &Updater::checkFinished);
    again.checkForUpdates();
    QVERIFY(finished.wait(2000));

    // This build installs nothing: "info" says updates are not supported.
    AppDelegate delegate(std::make_unique<LocalUpdater>(), std::nullopt);
    LocalMessenger messenger;
    installUpdaterChannel(&messenger, [&delegate] { return &delegate; });
    const CallOutcome out = call(&messenger, kUpdaterChannel, QStringLiteral("info"));
    QVERIFY(out.ok());
    QCOMPARE(out.result[QStringLiteral("supported")].toBool(), false);
}

namespace {

int runTest(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("quenmar-test"));
    QCoreApplication::setApplicationName(QStringLiteral("host-channels"));
    TestHostChannels test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace

QUENMAR_TEST_CUSTOM_MAIN(runTest)

#include "tst_host_channels.moc"
