#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace quenmar::standin::daemon {

class DataError final : public std::runtime_error
{
public:
    explicit DataError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

struct MachineRecord
{
    QString machineId;
    QString secret;
    QString server;
    QString label;
};

// What a daemon keeps between runs, all in one folder readable by its user only:
// machine.json (id, secret, server), identity.key (the X25519 private key, hex),
// devices (enrolled Ed25519 device keys, base64, one a line), files/ (the exchange folder),
// uploads/ (uploaded files) and bin/ (helper programs put on the sessions' PATH).
class DataFolder final
{
public:
    // Makes the folder (mode 0700) when missing; the path is made absolute.
    explicit DataFolder(const QString &path);

    QString path() const { return m_path; }
    QString filePath(const QString &name) const;

    std::optional<MachineRecord> machine() const; // throws DataError on a damaged file
    void saveMachine(const MachineRecord &record) const;

    // The identity's private key, created on first use. `replace` makes a new one.
    QByteArray identity(bool replace = false) const;

    QStringList devices() const;
    // Adds a base64 Ed25519 public key; false when it was already enrolled. Throws DataError on
    // a key that is not 32 bytes of standard base64.
    bool enrol(const QString &deviceB64) const;

private:
    void writePrivate(const QString &name, const QByteArray &bytes) const;

    QString m_path;
};

} // namespace quenmar::standin::daemon
