#include "ui/view_model/keyed_list_model.h"

#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace quenmar::ui {

KeyedListModel::KeyedListModel(QList<QByteArray> roles, QObject *parent)
    : QAbstractListModel(parent), m_roles(std::move(roles))
{
}

int KeyedListModel::role(const QByteArray &name) const
{
    if (name == "key")
        return KeyRole;
    const qsizetype i = m_roles.indexOf(name);
    return i < 0 ? -1 : KeyRole + 1 + int(i);
}

int KeyedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant KeyedListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    if (role == KeyRole)
        return row.key;
    const int i = role - KeyRole - 1;
    if (i < 0 || i >= m_roles.size())
        return {};
    return row.values.value(i);
}

QHash<int, QByteArray> KeyedListModel::roleNames() const
{
    QHash<int, QByteArray> names{{KeyRole, QByteArrayLiteral("key")}};
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(KeyRole + 1 + i, m_roles.at(i));
    return names;
}

// Replaces the row at `at` (same key) with `want`, announcing the roles whose value changed.
void KeyedListModel::update(int at, const Row &want)
{
    Row &have = m_rows[at];
    QList<int> changed;
    for (int i = 0; i < m_roles.size(); ++i) {
        if (have.values.value(i) != want.values.value(i))
            changed.append(KeyRole + 1 + i);
    }
    have.values = want.values;
    if (!changed.isEmpty())
        Q_EMIT dataChanged(index(at), index(at), changed);
}

void KeyedListModel::setPace(int rowsPerTurn)
{
    m_pace = std::max(0, rowsPerTurn);
}

void KeyedListModel::resume()
{
    if (!m_pending)
        return;
    QList<Row> whole = std::move(*m_pending);
    m_pending.reset();
    setRows(std::move(whole));
}

void KeyedListModel::setRows(QList<Row> next)
{
    // Repeated keys are told apart by their occurrence.
    QHash<QString, int> seen;
    seen.reserve(next.size());
    for (Row &row : next) {
        const int n = ++seen[row.key];
        if (n > 1)
            row.key += QStringLiteral("#%1").arg(n);
        while (row.values.size() > m_roles.size())
            row.values.removeLast();
        while (row.values.size() < m_roles.size())
            row.values.append(QVariant());
    }
    if (m_pace > 0) {
        QSet<QString> shown;
        shown.reserve(m_rows.size());
        for (const Row &row : std::as_const(m_rows))
            shown.insert(row.key);
        QList<Row> step;
        step.reserve(next.size());
        int fresh = 0;
        for (const Row &row : std::as_const(next)) {
            if (shown.contains(row.key) || fresh++ < m_pace)
                step.append(row);
        }
        if (fresh > m_pace) {
            const bool queued = m_pending.has_value();
            m_pending = std::move(next);
            if (!queued)
                QTimer::singleShot(0, this, &KeyedListModel::resume);
            apply(step);
            return;
        }
    }
    m_pending.reset();
    apply(next);
}

void KeyedListModel::apply(const QList<Row> &next)
{
    const int before = count();
    QSet<QString> nextKeys;
    nextKeys.reserve(next.size());
    for (const Row &row : next)
        nextKeys.insert(row.key);

    // Rows that leave, from the end, in runs.
    for (int i = count() - 1; i >= 0;) {
        if (nextKeys.contains(m_rows.at(i).key)) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !nextKeys.contains(m_rows.at(first - 1).key))
            --first;
        beginRemoveRows({}, first, i);
        m_rows.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }

    // Every row left is in `next`; a key not yet placed is always further down.
    QSet<QString> present;
    present.reserve(m_rows.size());
    for (const Row &row : std::as_const(m_rows))
        present.insert(row.key);

    // Every place in turn: the row that belongs there stays, moves up or is inserted.
    for (int i = 0; i < next.size(); ++i) {
        const Row &want = next.at(i);
        if (i < m_rows.size() && m_rows.at(i).key == want.key) {
            update(i, want);
            continue;
        }
        if (present.contains(want.key)) {
            int found = -1;
            for (int j = i + 1; j < m_rows.size(); ++j) {
                if (m_rows.at(j).key == want.key) {
                    found = j;
                    break;
                }
            }
            if (found >= 0) {
                beginMoveRows({}, found, found, {}, i);
                m_rows.move(found, i);
                endMoveRows();
                update(i, want);
                continue;
            }
        }
        // The run of new rows that starts here goes in at once.
        int last = i;
        while (last + 1 < next.size() && !present.contains(next.at(last + 1).key))
            ++last;
        beginInsertRows({}, i, last);
        for (int k = i; k <= last; ++k)
            m_rows.insert(k, next.at(k));
        endInsertRows();
        i = last;
    }
    if (count() != before)
        Q_EMIT countChanged();
}

} // namespace quenmar::ui
