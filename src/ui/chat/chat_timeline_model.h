#pragma once

// The rows of a conversation as the chat view lists them. Every row has a stable key: "n"
// followed by the daemon's number for a message of its log, "l" followed by the local id for a
// message only this client has. A new timeline is applied by difference (rows removed, moved,
// inserted and changed one by one, never a reset), so a row that stays keeps its delegate and
// its open step list. GUI thread only.

#include "core/session/session_model.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quenmar::ui {

// One message as drawn: everything the bubble shows, worked out in C++.
struct ChatRow
{
    QString key;
    bool mine = false;       // written by the user
    QString text;            // the text shown (upload paths taken out of a logged user message)
    QStringList attachments; // one label per attachment ("Image", ".pdf file")
    bool blank = false;      // an agent message without text: it reads "Done."
    bool sending = false;
    bool failed = false;
    QString clock;         // the message's time, empty when failed or unknown
    QString steps;         // "1 step", "12 steps" or empty
    QStringList stepLines; // the step lines it carries
    QString earlier;       // "… 7 earlier" when it counts more steps than it carries, else empty
    qint64 localId = 0;    // local messages only

    friend bool operator==(const ChatRow &, const ChatRow &) = default;
};

// The extension of an attachment's path: the text after its last ".", else "bin".
QString extensionOf(const QString &path);
// The key of a message ("n12", "l3").
QString chatRowKey(const ChatMsg &msg);
// The row of a message at the time `now`.
ChatRow chatRow(const ChatMsg &msg, const QDateTime &now);

class ChatTimelineModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the chat view's model.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        MineRole,
        TextRole,
        AttachmentsRole,
        BlankRole,
        SendingRole,
        FailedRole,
        ClockRole,
        StepsRole,
        StepLinesRole,
        EarlierRole,
        OpenRole,
        LocalIdRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }
    const QList<ChatRow> &rows() const { return m_rows; }

    // Brings the rows to `messages` by difference.
    void setMessages(const QList<ChatMsg> &messages, const QDateTime &now);
    // The same with rows already made.
    void apply(QList<ChatRow> next);
    // Replaces every row at once (a model reset); only for comparison.
    void resetTo(QList<ChatRow> next);

    // Opens or closes the step list of a row; rows without step lines stay closed.
    Q_INVOKABLE void toggleSteps(int row);
    bool isOpen(const QString &key) const { return m_open.contains(key); }

Q_SIGNALS:
    void countChanged();

private:
    void applyRows(QList<ChatRow> next);

    QList<ChatRow> m_rows;
    QSet<QString> m_open;
    // What setMessages last made the rows of, and the day it was made on.
    QList<ChatMsg> m_messages;
    QDate m_day;
};

} // namespace quenmar::ui
