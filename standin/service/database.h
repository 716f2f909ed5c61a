#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <optional>

// The stand-in service's persistent state in one SQLite file. Every statement binds
// its values; nothing from a request is ever spliced into SQL text.
namespace quenmar::standin {

struct DbError
{
    QString message;
};

class Database
{
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens (and creates when missing) the database file and its tables.
    bool open(const QString &path, QString *error);

    // Runs one statement with positional bindings. Throws DbError on failure.
    // Bind QVariant() for SQL NULL.
    QSqlQuery exec(const QString &sql, const QVariantList &binds = {});
    // The first row's first column, or an invalid variant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &binds = {});
    // Number of rows the last statement changed.
    int execChanged(const QString &sql, const QVariantList &binds = {});

    bool transaction();
    bool commit();
    void rollback();

private:
    QString m_connection;
};

// A transaction that rolls back unless committed.
class Transaction
{
public:
    explicit Transaction(Database &db) : m_db(db) { m_open = m_db.transaction(); }
    ~Transaction()
    {
        if (m_open)
            m_db.rollback();
    }
    void commit()
    {
        if (m_open && !m_db.commit())
            throw DbError{QStringLiteral("commit failed")};
        m_open = false;
    }

private:
    Database &m_db;
    bool m_open = false;
};

} // namespace quenmar::standin
