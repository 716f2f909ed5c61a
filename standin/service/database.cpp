#include "service/database.h"

#include <QSqlError>
#include <QUuid>

namespace quenmar::standin {

namespace {
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS accounts ("
    " id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE COLLATE NOCASE, password_hash TEXT NOT NULL,"
    " user_handle TEXT NOT NULL, created_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sessions ("
    " id TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " token_digest TEXT NOT NULL UNIQUE, created_at INTEGER NOT NULL, user_agent TEXT, ip TEXT)",
    "CREATE TABLE IF NOT EXISTS credentials ("
    " id TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " label TEXT NOT NULL, key_x BLOB NOT NULL, key_y BLOB NOT NULL, sign_count INTEGER NOT NULL,"
    " created_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS recovery_codes ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " salt BLOB NOT NULL, digest BLOB NOT NULL, used INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS challenges ("
    " handle TEXT PRIMARY KEY, kind TEXT NOT NULL, account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " challenge BLOB NOT NULL, expires_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS machines ("
    " id TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " label TEXT NOT NULL, secret_digest TEXT NOT NULL, last_seen INTEGER, build TEXT,"
    " created_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS pairing_codes ("
    " code_digest TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " label TEXT NOT NULL, expires_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS tickets ("
    " ticket_digest TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " machine_id TEXT NOT NULL REFERENCES machines(id) ON DELETE CASCADE, expires_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS previews ("
    " token TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " machine_id TEXT NOT NULL REFERENCES machines(id) ON DELETE CASCADE, port INTEGER NOT NULL,"
    " label TEXT NOT NULL, created_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS push_tokens ("
    " account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, token TEXT NOT NULL,"
    " platform TEXT NOT NULL, created_at INTEGER NOT NULL, PRIMARY KEY (account_id, token))",
    "CREATE TABLE IF NOT EXISTS push_mutes ("
    " account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, machine_id TEXT NOT NULL,"
    " session_id TEXT NOT NULL, PRIMARY KEY (account_id, machine_id, session_id))",
    "CREATE TABLE IF NOT EXISTS telegram ("
    " account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,"
    " linked INTEGER NOT NULL DEFAULT 0, link_code_digest TEXT, link_expires_at INTEGER)",
    "CREATE TABLE IF NOT EXISTS sync_keys ("
    " account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,"
    " salt TEXT NOT NULL, wrapped_dk TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS workspace_blobs ("
    " account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
    " machine_id TEXT NOT NULL, blob TEXT NOT NULL, PRIMARY KEY (account_id, machine_id))",
    ("CREATE TABLE IF NOT EXISTS pinned_blobs ("
     " account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE, blob TEXT NOT NULL)"),
};
} // namespace

Database::~Database()
{
    if (m_connection.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool Database::open(const QString &path, QString *error)
{
    m_connection = QStringLiteral("standin-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    try {
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
        for (const char *statement : kSchema)
            exec(QString::fromLatin1(statement));
    } catch (const DbError &e) {
        if (error)
            *error = e.message;
        return false;
    }
    return true;
}

QSqlQuery Database::exec(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.prepare(sql))
        throw DbError{query.lastError().text()};
    // An invalid variant binds NULL; a null QString binds an empty text, never NULL.
    for (const QVariant &v : binds) {
        if (v.metaType() == QMetaType::fromType<QString>() && v.toString().isNull())
            query.addBindValue(QStringLiteral(""));
        else
            query.addBindValue(v);
    }
    if (!query.exec())
        throw DbError{query.lastError().text()};
    return query;
}

QVariant Database::scalar(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q = exec(sql, binds);
    if (!q.next())
        return {};
    return q.value(0);
}

int Database::execChanged(const QString &sql, const QVariantList &binds)
{
    return exec(sql, binds).numRowsAffected();
}

bool Database::transaction()
{
    return QSqlDatabase::database(m_connection, false).transaction();
}

bool Database::commit()
{
    return QSqlDatabase::database(m_connection, false).commit();
}

void Database::rollback()
{
    QSqlDatabase::database(m_connection, false).rollback();
}

} // namespace quenmar::standin
