#pragma once

// A list of rows for a Repeater or a ListView, each row with an identity key and one value per
// role. setRows() turns a new list into the changes from the current one: rows that left are
// removed, rows that stay keep their delegate (moved when their place changed, with a data
// change for the roles whose value differs), new rows are inserted. So a list fed with a fresh
// copy on every update redraws only what changed, and what a delegate holds (its state, its
// scroll position, its animations) survives the update.
//
// The role "key" holds the row's key; the others are named at construction, in order. Values
// are compared with QVariant's ==, so a type stored in a role should have operator==. Keys
// should be unique; a repeated key is made unique by its occurrence ("key#2") so that bad
// input still shows every row. UI thread only.
//
// A view makes a delegate for every inserted row before it draws again, so a list that gains
// hundreds of rows in one update would hold the window that long. With a pace set, one update
// inserts at most that many new rows (the first ones in list order, the rows already shown
// moving and changing as usual); the rest follow, as many again, on each next turn of the
// event loop, until the model shows the last list it was given.

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quenmar::ui {

class KeyedListModel final : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ by the view models.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    struct Row
    {
        QString key;
        QVariantList values; // by role, in the order of the role names; missing ones are null
    };

    static constexpr int KeyRole = Qt::UserRole;
    // The pace of the lists of the console's pages: rows of sessions and machines.
    static constexpr int PageRowsPerTurn = 4;

    explicit KeyedListModel(QList<QByteArray> roles, QObject *parent = nullptr);

    void setRows(QList<Row> rows);
    // At most this many new rows per turn of the event loop; 0 (the default): all at once.
    void setPace(int rowsPerTurn);
    // New rows of the last list wait for a later turn.
    bool pending() const { return m_pending.has_value(); }
    int count() const { return int(m_rows.size()); }
    const QList<Row> &rows() const { return m_rows; }
    // The role number of a role name, -1 when it has none.
    int role(const QByteArray &name) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    void update(int at, const Row &want);
    void apply(const QList<Row> &next);
    void resume();

    QList<QByteArray> m_roles;
    QList<Row> m_rows;
    int m_pace = 0;
    std::optional<QList<Row>> m_pending; // the whole list, while part of it is still to come
};

} // namespace quenmar::ui
