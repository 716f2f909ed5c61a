#pragma once

// The chat view's model: one agent session as a conversation. It derives what the view shows
// from the session's view, the daemon's chat log and this client's local echo, and carries the
// user's actions (send, retry, stop, attach, copy). Every keystroke sequence goes through the
// application's SessionInputQueue, so messages, Stop and answers never mix; every delivery state
// is written to the application-wide echo store, so it lands even after the view is gone.
//
// The inputs come from the state container (makeChatViewModel) or, in tests, straight through
// setSession/setChat/setLocal. GUI thread only.

#include "core/agent/chat_state.h"
#include "core/agent/session_input_queue.h"
#include "core/appstate/session_providers.h"
#include "core/async/clock.h"
#include "core/media/image_sources.h"
#include "core/state/container.h"
#include "ui/chat/ask_models.h"
#include "ui/chat/chat_timeline_model.h"
#include "ui/view_model/view_model.h"

#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace quenmar::ui {

// What the chat view reaches beyond its inputs.
struct ChatViewDeps
{
    Clock *clock = &Clock::system();
    std::shared_ptr<SessionInputQueue> queue;
    // The application-wide echo store; held for as long as a delivery runs.
    std::shared_ptr<ChatLocal> local;
    appstate::SessionUploader upload;
    std::shared_ptr<media::ImageSources> sources;
    // Prepares a picked image for upload (JPEG); nullopt when it cannot be read.
    std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray)> prepareImage;
    // Puts text on the clipboard.
    std::function<void(const QString &)> copyText;
};

class ChatViewModel final : public ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ for one session.")
    Q_PROPERTY(quenmar::ui::ChatTimelineModel *timeline READ timeline CONSTANT)
    Q_PROPERTY(bool noHistory READ noHistory NOTIFY changed)
    Q_PROPERTY(QString emptyNotice READ emptyNotice NOTIFY changed)
    Q_PROPERTY(quenmar::ui::AskBlockModel *askBlock READ askBlock NOTIFY changed)
    Q_PROPERTY(bool permission READ permission NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(bool stopped READ stoppedShown NOTIFY changed)
    Q_PROPERTY(QString endNotice READ endNotice NOTIFY changed)
    Q_PROPERTY(bool quickAnswers READ quickAnswers NOTIFY changed)
    Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QStringList chips READ chips NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(bool allowEmpty READ allowEmpty NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)

public:
    ChatViewModel(QString machineId, QString sessionId, ChatViewDeps deps, QObject *parent = nullptr);
    ~ChatViewModel() override;

    // The inputs: the session's view (null while the machine's list lacks it), the chat state
    // (not supported and without messages while loading), the local echo of this chat.
    void setSession(SessionViewPtr view);
    void setChat(const ChatState &state);
    void setLocal(const QList<ChatMsg> &local);

    ChatTimelineModel *timeline() { return &m_timeline; }
    const QList<ChatMsg> &messages() const { return m_messages; }
    bool noHistory() const { return m_view && !m_chat.supported; }
    QString emptyNotice() const;
    AskBlockModel *askBlock() const;
    bool permission() const;
    bool working() const;
    bool stoppedShown() const;
    QString endNotice() const;
    bool quickAnswers() const;
    bool uploading() const { return m_uploading; }
    double progress() const { return m_progress.value_or(-1); }
    QStringList chips() const;
    QStringList pendingPaths() const { return m_pending; }
    QString hint() const;
    bool allowEmpty() const { return !m_pending.isEmpty(); }
    QString title() const { return m_view ? m_view->displayName() : m_sessionId; }

    // Sends a message: the text (trimmed here) with the pending attachments.
    Q_INVOKABLE void send(const QString &text);
    // Sends a message with its own attachments (the pending chips stay).
    void sendWith(const QString &text, const QStringList &attachments);
    // Sends the failed local message of that row again, as a new message.
    Q_INVOKABLE void retry(int row);
    // Sends Escape; "Stopped." once it was delivered.
    Q_INVOKABLE void stop();
    // Attaches from a source of the attach sheet (AttachSource's order).
    Q_INVOKABLE void attach(int source);
    Q_INVOKABLE void removeChip(int index);
    // Copies a row's text.
    Q_INVOKABLE void copy(int row);
    // The quick answers send their word as a message.
    Q_INVOKABLE void quickAnswer(bool yes) { send(yes ? QStringLiteral("yes") : QStringLiteral("no")); }

Q_SIGNALS:
    void changed();
    void toast(const QString &message);

private:
    void rebuild();
    void setUploading(bool on);
    QCoro::Task<> runAttach(media::AttachSource source);
    std::optional<Ask> pendingAsk() const;

    QString m_machineId;
    QString m_sessionId;
    QString m_chatKey;
    ChatViewDeps m_deps;
    AskStore m_asks;
    SessionViewPtr m_view;
    ChatState m_chat;
    QList<ChatMsg> m_local;
    QList<ChatMsg> m_messages;
    ChatTimelineModel m_timeline;
    std::optional<SessionStatus> m_lastStatus;
    std::optional<Ask> m_lastAsk;
    bool m_stopped = false;
    bool m_uploading = false;
    std::optional<double> m_progress;
    QStringList m_pending;
};

// The chat view's model over the application's state: the session from sessionsProvider, the
// chat log from chatLogProvider, the echo from chatLocalProvider, the queue, the uploader and
// the image sources from their providers.
std::unique_ptr<ChatViewModel> makeChatViewModel(state::Container &container, const QString &machineId,
                                                 const QString &sessionId);

} // namespace quenmar::ui
