#include "support/test_keyring/test_keyring.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>

#include <signal.h>

namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");

// The Secret Service's secret structure, needed to unlock the keyring.
struct Secret
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &arg, const Secret &s)
{
    arg.beginStructure();
    arg << s.session << s.parameters << s.value << s.contentType;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, Secret &s)
{
    arg.beginStructure();
    arg >> s.session >> s.parameters >> s.value >> s.contentType;
    arg.endStructure();
    return arg;
}

} // namespace

Q_DECLARE_METATYPE(Secret)

namespace quenmar::testing {

namespace {

QDBusMessage callBus(const QString &method, const QString &name)
{
    return QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), method)
        << name);
}

bool waitForOwner(bool owned)
{
    for (int i = 0; i < 200; ++i) {
        if (callBus(QStringLiteral("NameHasOwner"), kSecrets).arguments().value(0).toBool() == owned)
            return true;
        QTest::qWait(50);
    }
    return false;
}

} // namespace

QDBusMessage callSecrets(const QString &path, const QString &interface, const QString &method,
                         const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kSecrets, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message);
}

QString defaultCollection()
{
    const QDBusMessage reply =
        callSecrets(kSecretsPath, kServiceInterface, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    return reply.arguments().value(0).value<QDBusObjectPath>().path();
}

bool keyringLocked()
{
    const QDBusMessage reply =
        callSecrets(defaultCollection(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                    {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

bool lockKeyring()
{
    const QList<QDBusObjectPath> objects{QDBusObjectPath(defaultCollection())};
    const QDBusMessage reply =
        callSecrets(kSecretsPath, kServiceInterface, QStringLiteral("Lock"), {QVariant::fromValue(objects)});
    return reply.type() == QDBusMessage::ReplyMessage && keyringLocked();
}

bool unlockKeyring()
{
    qDBusRegisterMetaType<Secret>();
    const QDBusMessage session = callSecrets(kSecretsPath, kServiceInterface, QStringLiteral("OpenSession"),
                                             {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (session.type() != QDBusMessage::ReplyMessage)
        return false;
    const Secret secret{session.arguments().value(1).value<QDBusObjectPath>(),
                        {},
                        qgetenv("QUENMAR_TEST_KEYRING_PASSWORD"),
                        QStringLiteral("text/plain")};
    const QDBusMessage reply =
        callSecrets(kSecretsPath, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                    QStringLiteral("UnlockWithMasterPassword"),
                    {QVariant::fromValue(QDBusObjectPath(defaultCollection())), QVariant::fromValue(secret)});
    return reply.type() == QDBusMessage::ReplyMessage && !keyringLocked();
}

bool restartKeyringService()
{
    const QDBusMessage owner = callBus(QStringLiteral("GetConnectionUnixProcessID"), kSecrets);
    const uint pid = owner.arguments().value(0).toUInt();
    if (owner.type() != QDBusMessage::ReplyMessage || pid == 0 || ::kill(pid_t(pid), SIGTERM) != 0
        || !waitForOwner(false))
        return false;
    QProcess daemon;
    daemon.start(QStringLiteral("gnome-keyring-daemon"),
                 {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!daemon.waitForStarted())
        return false;
    daemon.write(qgetenv("QUENMAR_TEST_KEYRING_PASSWORD"));
    daemon.closeWriteChannel();
    // It forks its daemon and leaves.
    return daemon.waitForFinished(20000) && waitForOwner(true) && !keyringLocked();
}

} // namespace quenmar::testing
