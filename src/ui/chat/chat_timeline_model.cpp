#include "ui/chat/chat_timeline_model.h"

#include "core/agent/chat_model.h"

namespace quenmar::ui {

QString extensionOf(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (dot < 0 || dot < slash || dot + 1 >= path.size())
        return QStringLiteral("bin");
    return path.mid(dot + 1);
}

QString chatRowKey(const ChatMsg &msg)
{
    if (msg.delivery.has_value() || msg.n <= 0)
        return QStringLiteral("l%1").arg(msg.localId);
    return QStringLiteral("n%1").arg(msg.n);
}

ChatRow chatRow(const ChatMsg &msg, const QDateTime &now)
{
    ChatRow row;
    row.key = chatRowKey(msg);
    row.mine = msg.role == ChatRole::user;
    row.localId = msg.localId;
    if (row.mine && !msg.delivery.has_value()) {
        const SplitText split = splitAttachments(msg.text);
        for (const QString &ext : split.extensions)
            row.attachments << attachmentLabel(ext);
        row.text = split.text;
    } else {
        for (const QString &path : msg.attachments)
            row.attachments << attachmentLabel(extensionOf(path));
        row.text = msg.text;
    }
    row.blank = !row.mine && row.text.trimmed().isEmpty();
    row.sending = msg.delivery == ChatDelivery::sending;
    row.failed = msg.delivery == ChatDelivery::failed;
    if (!row.failed)
        row.clock = chatClock(msg.at, now);
    if (msg.steps > 0)
        row.steps = msg.steps == 1 ? QStringLiteral("1 step") : QStringLiteral("%1 steps").arg(msg.steps);
    row.stepLines = msg.did;
    if (msg.steps > msg.did.size())
        row.earlier = QStringLiteral("\u2026 %1 earlier").arg(msg.steps - msg.did.size());
    return row;
}

int ChatTimelineModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChatTimelineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ChatRow &r = m_rows.at(index.row());
    switch (role) {
    case KeyRole:
        return r.key;
    case MineRole:
        return r.mine;
    case TextRole:
        return r.text;
    case AttachmentsRole:
        return r.attachments;
    case BlankRole:
        return r.blank;
    case SendingRole:
        return r.sending;
    case FailedRole:
        return r.failed;
    case ClockRole:
        return r.clock;
    case StepsRole:
        return r.steps;
    case StepLinesRole:
        return r.stepLines;
    case EarlierRole:
        return r.earlier;
    case OpenRole:
        return m_open.contains(r.key);
    case LocalIdRole:
        return double(r.localId);
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatTimelineModel::roleNames() const
{
    return {{KeyRole, "key"},         {MineRole, "mine"},
            {TextRole, "text"},       {AttachmentsRole, "attachments"},
            {BlankRole, "blank"},     {SendingRole, "sending"},
            {FailedRole, "failed"},   {ClockRole, "clock"},
            {StepsRole, "steps"},     {StepLinesRole, "stepLines"},
            {EarlierRole, "earlier"}, {OpenRole, "open"},
            {LocalIdRole, "localId"}};
}

void ChatTimelineModel::setMessages(const QList<ChatMsg> &messages, const QDateTime &now)
{
    // A message that stands where it stood, unchanged, keeps its row as long as the day is the
    // same (the time shown depends only on the day of `now`).
    const QDate day = now.toLocalTime().date();
    const bool sameDay = day == m_day;
    QList<ChatRow> next;
    next.reserve(messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMsg &m = messages.at(i);
        if (sameDay && i < m_messages.size() && i < m_rows.size() && m_messages.at(i) == m)
            next.append(m_rows.at(i));
        else
            next.append(chatRow(m, now));
    }
    m_messages = messages;
    m_day = day;
    applyRows(std::move(next));
}

void ChatTimelineModel::apply(QList<ChatRow> next)
{
    m_messages.clear();
    applyRows(std::move(next));
}

void ChatTimelineModel::applyRows(QList<ChatRow> next)
{
    const int before = count();
    // The rows that keep their place at the top are only compared.
    int start = 0;
    for (; start < next.size() && start < m_rows.size() && m_rows.at(start).key == next.at(start).key; ++start) {
        if (!(m_rows.at(start) == next.at(start))) {
            m_rows[start] = next.at(start);
            Q_EMIT dataChanged(index(start), index(start));
        }
    }
    QSet<QString> nextKeys;
    nextKeys.reserve(next.size() - start);
    for (int i = start; i < next.size(); ++i)
        nextKeys.insert(next.at(i).key);

    // Rows that leave, from the end, in runs.
    for (int i = int(m_rows.size()) - 1; i >= start;) {
        if (nextKeys.contains(m_rows.at(i).key)) {
            --i;
            continue;
        }
        int first = i;
        while (first > start && !nextKeys.contains(m_rows.at(first - 1).key))
            --first;
        beginRemoveRows({}, first, i);
        for (int k = i; k >= first; --k)
            m_open.remove(m_rows.at(k).key);
        m_rows.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }

    // Keys are unique, so a key of `next` still to come is never among the rows already placed:
    // being present at all means being further down.
    QSet<QString> present;
    present.reserve(m_rows.size() - start);
    for (int i = start; i < m_rows.size(); ++i)
        present.insert(m_rows.at(i).key);

    // Every place in turn: the row that belongs there stays, moves up or is inserted.
    for (int i = start; i < next.size(); ++i) {
        const ChatRow &want = next.at(i);
        if (i < m_rows.size() && m_rows.at(i).key == want.key) {
            if (!(m_rows.at(i) == want)) {
                m_rows[i] = want;
                Q_EMIT dataChanged(index(i), index(i));
            }
            continue;
        }
        int found = -1;
        for (int j = present.contains(want.key) ? i + 1 : int(m_rows.size()); j < m_rows.size(); ++j) {
            if (m_rows.at(j).key == want.key) {
                found = j;
                break;
            }
        }
        if (found >= 0) {
            beginMoveRows({}, found, found, {}, i);
            m_rows.move(found, i);
            endMoveRows();
            if (!(m_rows.at(i) == want)) {
                m_rows[i] = want;
                Q_EMIT dataChanged(index(i), index(i));
            }
            continue;
        }
        // Insert the run of new rows that starts here at once.
        int last = i;
        while (last + 1 < next.size()) {
            if (present.contains(next.at(last + 1).key))
                break;
            ++last;
        }
        beginInsertRows({}, i, last);
        for (int k = i; k <= last; ++k)
            m_rows.insert(k, next.at(k));
        endInsertRows();
        i = last;
    }
    if (count() != before)
        Q_EMIT countChanged();
}

void ChatTimelineModel::resetTo(QList<ChatRow> next)
{
    beginResetModel();
    m_rows = std::move(next);
    m_messages.clear();
    m_open.clear();
    endResetModel();
    Q_EMIT countChanged();
}

void ChatTimelineModel::toggleSteps(int row)
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).stepLines.isEmpty())
        return;
    const QString &key = m_rows.at(row).key;
    if (!m_open.remove(key))
        m_open.insert(key);
    Q_EMIT dataChanged(index(row), index(row), {OpenRole});
}

} // namespace quenmar::ui
