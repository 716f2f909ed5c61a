#include "common/test_main.h"
#include "ui/kit/qz_appearance.h"
#include "ui/kit/qz_desktop_settings.h"
#include "ui/kit/qz_scope.h"
#include "ui/ui_module.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QQuickItem>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace quenmar::ui;

Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

constexpr auto kInterfaceName = "org.gnome.desktop.interface";

// A settings portal of our own: answers Read and, unless it plays an old portal, ReadOne, from a
// table of values, and announces changes with SettingChanged.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    QVariantMap values; // key → value, all in org.gnome.desktop.interface
    bool hasReadOne = true;
    int reads = 0;

    void change(const QString &key, const QVariant &value)
    {
        values.insert(key, value);
        Q_EMIT SettingChanged(QString::fromLatin1(kInterfaceName), key, QDBusVariant(value));
    }

public Q_SLOTS:
    QDBusVariant ReadOne(const QString &group, const QString &key)
    {
        if (!hasReadOne) {
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method ReadOne"));
            return {};
        }
        ++reads;
        return lookUp(group, key);
    }
    // The old form wraps the value in a second variant.
    QDBusVariant Read(const QString &group, const QString &key)
    {
        ++reads;
        const QDBusVariant inner = lookUp(group, key);
        return QDBusVariant(QVariant::fromValue(inner));
    }

Q_SIGNALS:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    QDBusVariant lookUp(const QString &group, const QString &key)
    {
        if (group != QLatin1String(kInterfaceName) || !values.contains(key)) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("not found"));
            return {};
        }
        return QDBusVariant(values.value(key));
    }
};

// Puts a portal on the private bus through a connection of its own, so the reader's calls go
// over the bus.
class PortalOnBus
{
public:
    explicit PortalOnBus(const QString &connectionName) : m_name(connectionName)
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name);
        m_ok = bus.isConnected()
            && bus.registerObject(QString::fromLatin1(QzDesktopSettings::kPath), &portal,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
            && bus.registerService(QString::fromLatin1(QzDesktopSettings::kService));
    }
    ~PortalOnBus()
    {
        QDBusConnection bus(m_name);
        bus.unregisterService(QString::fromLatin1(QzDesktopSettings::kService));
        bus.unregisterObject(QString::fromLatin1(QzDesktopSettings::kPath));
        QDBusConnection::disconnectFromBus(m_name);
    }
    bool ok() const { return m_ok; }
    FakePortal portal;

private:
    QString m_name;
    bool m_ok = false;
};

bool serviceOnBus()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(QzDesktopSettings::kService));
}

} // namespace

class TestQzDesktopSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Only the private bus of the test: a real portal must not answer.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test needs a private session bus");
        QVERIFY(!serviceOnBus());
        registerQmlModules(nullptr);
    }

    void firstRead_data()
    {
        QTest::addColumn<bool>("hasReadOne");
        QTest::addColumn<QVariant>("animations");
        QTest::addColumn<QVariant>("scale");
        QTest::addColumn<std::optional<bool>>("expectAnimations");
        QTest::addColumn<std::optional<double>>("expectScale");
        QTest::newRow("animations off, larger text")
            << true << QVariant(false) << QVariant(1.25) << std::optional<bool>(false) << std::optional<double>(1.25);
        QTest::newRow("animations on") << true << QVariant(true) << QVariant(1.0) << std::optional<bool>(true)
                                       << std::optional<double>(1.0);
        QTest::newRow("portal without ReadOne")
            << false << QVariant(false) << QVariant(1.5) << std::optional<bool>(false) << std::optional<double>(1.5);
        QTest::newRow("keys not set") << true << QVariant() << QVariant() << std::optional<bool>()
                                      << std::optional<double>();
        QTest::newRow("values of the wrong type") << true << QVariant(QStringLiteral("false")) << QVariant(2)
                                                  << std::optional<bool>() << std::optional<double>();
        QTest::newRow("text scale out of range")
            << true << QVariant(false) << QVariant(40.0) << std::optional<bool>(false) << std::optional<double>();
    }

    void firstRead()
    {
        QFETCH(bool, hasReadOne);
        QFETCH(QVariant, animations);
        QFETCH(QVariant, scale);
        QFETCH(std::optional<bool>, expectAnimations);
        QFETCH(std::optional<double>, expectScale);

        PortalOnBus bus(QStringLiteral("portal-first-read"));
        QVERIFY(bus.ok());
        bus.portal.hasReadOne = hasReadOne;
        if (animations.isValid())
            bus.portal.values.insert(QString::fromLatin1(QzDesktopSettings::kAnimationsKey), animations);
        if (scale.isValid())
            bus.portal.values.insert(QString::fromLatin1(QzDesktopSettings::kTextScaleKey), scale);

        QzDesktopSettings settings(QDBusConnection::sessionBus());
        QVERIFY(!settings.settled());
        QTRY_VERIFY(settings.settled());
        QVERIFY(bus.portal.reads >= 2);
        QCOMPARE(settings.animationsEnabled(), expectAnimations);
        QCOMPARE(settings.textScale(), expectScale);
    }

    void followsChanges()
    {
        PortalOnBus bus(QStringLiteral("portal-changes"));
        QVERIFY(bus.ok());
        bus.portal.values.insert(QString::fromLatin1(QzDesktopSettings::kAnimationsKey), true);
        QzDesktopSettings settings(QDBusConnection::sessionBus());
        QTRY_VERIFY(settings.settled());
        QCOMPARE(settings.animationsEnabled(), std::optional<bool>(true));

        auto *appearance = QzAppearance::instance();
        appearance->clearReducedMotion();
        appearance->clearTextScale();
        appearance->useDesktopSettings(&settings);
        QVERIFY(!appearance->reducedMotion());
        QCOMPARE(appearance->textScale(), 1.0);

        bus.portal.change(QString::fromLatin1(QzDesktopSettings::kAnimationsKey), false);
        QTRY_VERIFY(appearance->reducedMotion());
        bus.portal.change(QString::fromLatin1(QzDesktopSettings::kTextScaleKey), 1.3);
        QTRY_COMPARE(appearance->textScale(), 1.3);
        // Other namespaces and keys change nothing.
        Q_EMIT bus.portal.SettingChanged(QStringLiteral("org.gnome.desktop.a11y"),
                                         QString::fromLatin1(QzDesktopSettings::kAnimationsKey), QDBusVariant(true));
        bus.portal.change(QStringLiteral("cursor-size"), 48);
        bus.portal.change(QString::fromLatin1(QzDesktopSettings::kAnimationsKey), true);
        QTRY_VERIFY(!appearance->reducedMotion());
        QCOMPARE(appearance->textScale(), 1.3);

        // A setting made by the program wins over the desktop's.
        appearance->setReducedMotion(true);
        appearance->setTextScale(1.0);
        QVERIFY(appearance->reducedMotion());
        QCOMPARE(appearance->textScale(), 1.0);
        appearance->clearReducedMotion();
        appearance->clearTextScale();
        QVERIFY(!appearance->reducedMotion());
        QCOMPARE(appearance->textScale(), 1.3);
        appearance->useDesktopSettings(nullptr);
        QCOMPARE(appearance->textScale(), 1.0);
    }

    void missingPortalIsNoError()
    {
        QVERIFY(!serviceOnBus());
        QStringList logged;
        static QStringList *sink = nullptr;
        sink = &logged;
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { sink->append(text); });
        {
            QzDesktopSettings settings(QDBusConnection::sessionBus());
            QTRY_VERIFY(settings.settled());
            QCOMPARE(settings.animationsEnabled(), std::optional<bool>());
            QCOMPARE(settings.textScale(), std::optional<double>());
        }
        qInstallMessageHandler(previous);
        QVERIFY2(logged.isEmpty(), qPrintable(logged.join(QLatin1Char('\n'))));
    }

    void reducedMotionPrecedence_data()
    {
        QTest::addColumn<std::optional<bool>>("own");
        QTest::addColumn<std::optional<bool>>("environment");
        QTest::addColumn<std::optional<bool>>("desktopAnimates");
        QTest::addColumn<bool>("reduced");
        const std::optional<bool> none;
        QTest::newRow("nothing known") << none << none << none << false;
        QTest::newRow("desktop without animations") << none << none << std::optional<bool>(false) << true;
        QTest::newRow("desktop with animations") << none << none << std::optional<bool>(true) << false;
        QTest::newRow("environment over desktop")
            << none << std::optional<bool>(false) << std::optional<bool>(false) << false;
        QTest::newRow("environment reduces") << none << std::optional<bool>(true) << std::optional<bool>(true) << true;
        QTest::newRow("own setting over all")
            << std::optional<bool>(false) << std::optional<bool>(true) << std::optional<bool>(false) << false;
    }

    void reducedMotionPrecedence()
    {
        QFETCH(std::optional<bool>, own);
        QFETCH(std::optional<bool>, environment);
        QFETCH(std::optional<bool>, desktopAnimates);
        QFETCH(bool, reduced);
        QCOMPARE(resolveReducedMotion(own, environment, desktopAnimates), reduced);
    }

    void textScaleReachesTheItemsAndHeldByACap()
    {
        PortalOnBus bus(QStringLiteral("portal-scale"));
        QVERIFY(bus.ok());
        bus.portal.values.insert(QString::fromLatin1(QzDesktopSettings::kTextScaleKey), 1.4);
        QzDesktopSettings settings(QDBusConnection::sessionBus());
        QTRY_VERIFY(settings.settled());
        auto *appearance = QzAppearance::instance();
        appearance->clearTextScale();
        appearance->useDesktopSettings(&settings);

        QQuickItem page;
        QQuickItem capped(&page);
        QQuickItem inner(&capped);
        QzScope::of(&capped)->setMaxTextScale(1.15);
        QCOMPARE(QzScope::of(&page)->textScale(), 1.4);
        QCOMPARE(QzScope::of(&inner)->textScale(), 1.15);
        // A cap only holds text down; a smaller desktop scale passes through it.
        bus.portal.change(QString::fromLatin1(QzDesktopSettings::kTextScaleKey), 0.9);
        QTRY_COMPARE(QzScope::of(&inner)->textScale(), 0.9);
        QCOMPARE(QzScope::of(&page)->textScale(), 0.9);
        appearance->useDesktopSettings(nullptr);
        QCOMPARE(QzScope::of(&inner)->textScale(), 1.0);
    }
};

QUENMAR_TEST_MAIN(TestQzDesktopSettings)
#include "tst_qz_desktop_settings.moc"
