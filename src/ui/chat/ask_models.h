#pragma once

// The state behind the ask blocks and the ask field. A block's answer state (idle, sending, sent,
// failed), its answered words and its wipe progress live in an AskBlockModel kept by the
// AskStore under the block's identity key ("ask-<machine>-<session>", "pane-ask-<key>"), not in
// the delegate: a block drawn again (a list rebuilt, rows coming and going) keeps its state.
// Answers go out through the application's SessionInputQueue. GUI thread only; the clock and
// the queue must outlive the store.

#include "core/agent/ask_reply.h"
#include "core/agent/session_input_queue.h"
#include "core/async/clock.h"
#include "core/sync/fleet.h"
#include "ui/view_model/keyed_list_model.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace quenmar::ui {

// How long the wipe from the asking to the answered face runs.
inline constexpr int kAskWipeMs = 420;
// The line shown when an answer could not be delivered.
inline constexpr char16_t kAskFailedLine[] = u"Could not reach the machine \u2014 try again, or open the session.";

// The eased wipe (ease-out cubic) after `elapsedMs`.
double askWipeAt(int64_t elapsedMs);
// The radius of the answered face's circle at eased progress t from `tap` in a w × h block:
// the largest distance to a corner × t + 0.5.
double askWipeRadius(QPointF tap, double width, double height, double t);

// What a key does in the reply sheet's field: Return or Enter alone sends the reply; with Shift
// it breaks the line; every other key types as usual.
enum class ReplyFieldKey { Type, Send, Newline };
ReplyFieldKey replyFieldKey(int key, Qt::KeyboardModifiers modifiers);

// One answer button of an ask block as the block draws it: its label, the key press() takes
// ("ask-reply" opens the reply sheet instead), and whether it is the primary one.
class AskChoice
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    Q_PROPERTY(bool primary MEMBER primary CONSTANT)

public:
    QString text;
    QString key;
    bool primary = false;

    friend bool operator==(const AskChoice &, const AskChoice &) = default;
};

class AskBlockModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Kept by the ask store.")
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(QString machineId READ machineId NOTIFY askChanged)
    Q_PROPERTY(QString sessionId READ sessionId NOTIFY askChanged)
    Q_PROPERTY(QString title READ title NOTIFY askChanged)
    Q_PROPERTY(bool permission READ permission NOTIFY askChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY askChanged)
    Q_PROPERTY(QString text READ text NOTIFY askChanged)
    Q_PROPERTY(int state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool answering READ answering NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(QString answeredLine READ answeredLine NOTIFY stateChanged)
    Q_PROPERTY(QString failedLine READ failedLine CONSTANT)
    Q_PROPERTY(double wipe READ wipe NOTIFY wipeChanged)
    Q_PROPERTY(QPointF tapPoint READ tapPoint NOTIFY tapPointChanged)
    // askAge of the question's own time (the daemon's "at"), as of the last refresh.
    Q_PROPERTY(QString age READ age NOTIFY ageChanged)
    // The buttons of the current question, with and without "Reply" (see buttons()).
    Q_PROPERTY(QList<quenmar::ui::AskChoice> replyButtons READ replyButtons NOTIFY askChanged)
    Q_PROPERTY(QList<quenmar::ui::AskChoice> answerButtons READ answerButtons NOTIFY askChanged)

public:
    enum State { Idle, Sending, Sent, Failed };
    Q_ENUM(State)

    AskBlockModel(QString key, Clock &clock, std::shared_ptr<SessionInputQueue> queue, QObject *parent = nullptr);

    // The question the host shows. Another question (by value) or another session starts the
    // block afresh; the same question again keeps its state.
    void setAsk(const QString &machineId, const QString &sessionId, const QString &title, const Ask &ask);
    void setReducedMotion(bool reduced) { m_reducedMotion = reduced; }

    QString key() const { return m_key; }
    QString machineId() const { return m_machineId; }
    QString sessionId() const { return m_sessionId; }
    QString title() const { return m_title; }
    const Ask &ask() const { return m_ask; }
    bool permission() const { return m_ask.kind == AskKind::permission; }
    // askHeading, except for a finished agent's question, which has none.
    QString heading() const;
    QString text() const { return m_ask.text.trimmed(); }
    int state() const { return m_state; }
    bool answering() const { return m_state == Sending || m_state == Sent; }
    bool failed() const { return m_state == Failed; }
    QString answeredLine() const;
    QString failedLine() const { return QString::fromUtf16(kAskFailedLine); }
    double wipe() const { return m_wipe; }
    QPointF tapPoint() const { return m_tap; }

    // The age of the question ("3m") as of the last refresh, empty when its time is unknown.
    // Every view of the question reads it from the question's time, never from when this
    // client first saw it.
    QString age() const { return m_age; }
    // Works the age out again from the clock; ageChanged when the text differs.
    void refreshAge();
    // The buttons for the host, in order (askButtons).
    Q_INVOKABLE QList<quenmar::ui::AskChoice> buttons(bool canReply) const;
    QList<AskChoice> replyButtons() const { return buttons(true); }
    QList<AskChoice> answerButtons() const { return buttons(false); }
    // Answers with the button of that key (not "ask-reply"); false when nothing was sent.
    Q_INVOKABLE bool press(const QString &key);
    // Answers with a typed reply (blank: nothing); labelled "Sent".
    Q_INVOKABLE bool reply(const QString &text);
    Q_INVOKABLE void setTapPoint(double x, double y);
    // Whether this key in the reply sheet's field sends the reply (replyFieldKey).
    Q_INVOKABLE bool replySends(int key, int modifiers) const
    {
        return replyFieldKey(key, Qt::KeyboardModifiers(modifiers)) == ReplyFieldKey::Send;
    }
    Q_INVOKABLE double radius(double width, double height) const { return askWipeRadius(m_tap, width, height, m_wipe); }

Q_SIGNALS:
    void askChanged();
    void stateChanged();
    void wipeChanged();
    void tapPointChanged();
    void ageChanged();

private:
    bool answer(const AskReply &reply, const QString &label);
    void setState(State s);
    void setWipe(double w);
    void reset();

    QString m_key;
    Clock &m_clock;
    std::shared_ptr<SessionInputQueue> m_queue;
    QString m_machineId;
    QString m_sessionId;
    QString m_title;
    Ask m_ask;
    bool m_hasAsk = false;
    State m_state = Idle;
    QString m_sentLabel;
    double m_wipe = 0;
    QPointF m_tap;
    bool m_reducedMotion = false;
    int64_t m_wipeStart = 0;
    TimerHandle m_wipeTimer;
    QString m_age;
};

// The blocks by identity key.
class AskStore final : public QObject
{
    Q_OBJECT

public:
    AskStore(Clock &clock, std::shared_ptr<SessionInputQueue> queue, QObject *parent = nullptr);

    // The block of that key, made on first use.
    AskBlockModel *block(const QString &key);
    // Forgets the blocks whose key starts with `prefix` and is not in `keep` (the host dropped them).
    void retain(const QString &prefix, const QSet<QString> &keep);
    bool contains(const QString &key) const { return m_blocks.contains(key); }
    void setReducedMotion(bool reduced);

    static QString fieldKey(const QString &machineId, const QString &sessionId)
    {
        return QStringLiteral("ask-%1-%2").arg(machineId, sessionId);
    }

    // How often the shown ages are worked out again: well inside their one-minute steps, so
    // two places showing one question agree.
    static constexpr std::chrono::milliseconds kAgeRefresh{10000};

private:
    void followAges();

    Clock &m_clock;
    std::shared_ptr<SessionInputQueue> m_queue;
    QHash<QString, QPointer<AskBlockModel>> m_blocks;
    bool m_reducedMotion = false;
    TimerHandle m_ageTimer;
};

// The red field of the waiting sessions: one entry per row, each with its block when the
// question is known.
class AskFieldModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ with the fleet's waiting rows.")
    Q_PROPERTY(QString sentence READ sentence NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // The rows as a list model keyed by the block's key, roles machineId, sessionId, title,
    // machineLabel and block: an update changes only the rows that changed.
    Q_PROPERTY(quenmar::ui::KeyedListModel *entries READ entries CONSTANT)
    Q_PROPERTY(bool showMachine READ showMachine CONSTANT)

public:
    AskFieldModel(std::shared_ptr<AskStore> store, bool showMachine, QObject *parent = nullptr);

    void setRows(const QList<FleetRow> &rows);
    QString sentence() const { return needsYouSentence(int(m_rows.size())); }
    // Each {key, machineId, sessionId, title, machineLabel, block (null while the question has
    // not arrived)}.
    QVariantList rows() const;
    bool showMachine() const { return m_showMachine; }
    KeyedListModel *entries() const { return m_entries; }
    // The entries as last set, before any pacing of the list model.
    const QList<KeyedListModel::Row> &entryRows() const { return m_entryRows; }
    static QString placeholderLine() { return QStringLiteral("Is waiting for you. Open it to see what it asks."); }

    Q_INVOKABLE void open(const QString &machineId, const QString &sessionId)
    {
        Q_EMIT openSession(machineId, sessionId);
    }
    Q_INVOKABLE void actions(const QString &machineId, const QString &sessionId)
    {
        Q_EMIT sessionActions(machineId, sessionId);
    }

Q_SIGNALS:
    void rowsChanged();
    void openSession(const QString &machineId, const QString &sessionId);
    void sessionActions(const QString &machineId, const QString &sessionId);

private:
    std::shared_ptr<AskStore> m_store;
    bool m_showMachine;
    QList<FleetRow> m_rows;
    QList<KeyedListModel::Row> m_entryRows;
    KeyedListModel *m_entries;
};

} // namespace quenmar::ui
