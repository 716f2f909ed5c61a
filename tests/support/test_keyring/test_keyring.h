#pragma once

#include <QDBusMessage>
#include <QString>
#include <QVariantList>

// The Secret Service of a test's private session bus: the gnome-keyring that
// scripts/with-session.sh --keyring started, whose password is in QUENMAR_TEST_KEYRING_PASSWORD.
// Every call blocks on the session bus; for the test's main thread.
namespace quenmar::testing {

// A method call to the Secret Service, answered or failed.
QDBusMessage callSecrets(const QString &path, const QString &interface, const QString &method,
                         const QVariantList &arguments);
// The object path of the default collection (the login keyring), or an empty text.
QString defaultCollection();
bool keyringLocked();
// Locks the default collection, as the desktop does on a screen lock; true once it is locked.
bool lockKeyring();
// Unlocks it with the test password, without a prompt (gnome-keyring's own interface).
bool unlockKeyring();
// Stops the keyring daemon that owns the Secret Service and starts another one on the same
// keyring files, unlocked with the test password; true once it answers, unlocked.
bool restartKeyringService();

} // namespace quenmar::testing
