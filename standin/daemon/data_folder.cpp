#include "daemon/data_folder.h"

#include "daemon/daemon_crypto.h"
#include "daemon/json_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quenmar::standin::daemon {

DataFolder::DataFolder(const QString &path) : m_path(QFileInfo(path).absoluteFilePath())
{
    if (!QDir().mkpath(m_path))
        throw DataError(QStringLiteral("cannot create the data folder ") + m_path);
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString DataFolder::filePath(const QString &name) const
{
    return m_path + QLatin1Char('/') + name;
}

void DataFolder::writePrivate(const QString &name, const QByteArray &bytes) const
{
    QSaveFile f(filePath(name));
    if (!f.open(QIODevice::WriteOnly))
        throw DataError(QStringLiteral("cannot write ") + filePath(name));
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(bytes);
    if (!f.commit())
        throw DataError(QStringLiteral("cannot write ") + filePath(name));
}

std::optional<MachineRecord> DataFolder::machine() const
{
    QFile f(filePath(QStringLiteral("machine.json")));
    if (!f.exists())
        return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        throw DataError(QStringLiteral("cannot read ") + f.fileName());
    const auto doc = parseObject(f.readAll());
    const auto id = doc ? stringAt(*doc, "machine_id") : std::nullopt;
    const auto secret = doc ? stringAt(*doc, "secret") : std::nullopt;
    if (!id || !secret || id->isEmpty() || secret->isEmpty())
        throw DataError(f.fileName() + QStringLiteral(" is damaged: pair the daemon again"));
    return MachineRecord{*id, *secret, stringAt(*doc, "server").value_or(QString()),
                         stringAt(*doc, "label").value_or(QString())};
}

void DataFolder::saveMachine(const MachineRecord &record) const
{
    OrderedJson doc;
    doc["machine_id"] = record.machineId.toStdString();
    doc["secret"] = record.secret.toStdString();
    doc["server"] = record.server.toStdString();
    doc["label"] = record.label.toStdString();
    writePrivate(QStringLiteral("machine.json"), dumpJson(doc) + '\n');
}

QByteArray DataFolder::identity(bool replace) const
{
    const QString name = QStringLiteral("identity.key");
    if (!replace) {
        QFile f(filePath(name));
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray key = QByteArray::fromHex(f.readAll().trimmed());
            if (key.size() != 32)
                throw DataError(f.fileName() + QStringLiteral(" is damaged"));
            return key;
        }
    }
    const QByteArray key = x25519Generate().priv;
    writePrivate(name, key.toHex() + '\n');
    return key;
}

QStringList DataFolder::devices() const
{
    QFile f(filePath(QStringLiteral("devices")));
    QStringList out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QString key = QString::fromLatin1(line.trimmed());
        const auto raw = unb64(key);
        if (raw && raw->size() == 32)
            out << key;
    }
    return out;
}

bool DataFolder::enrol(const QString &deviceB64) const
{
    const QString key = deviceB64.trimmed();
    const auto raw = unb64(key);
    if (!raw || raw->size() != 32)
        throw DataError(QStringLiteral("a device key is 32 bytes in standard base64 (44 characters)"));
    QStringList keys = devices();
    if (keys.contains(key))
        return false;
    keys << key;
    writePrivate(QStringLiteral("devices"), keys.join(QLatin1Char('\n')).toLatin1() + '\n');
    return true;
}

} // namespace quenmar::standin::daemon
