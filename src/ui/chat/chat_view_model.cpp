#include "ui/chat/chat_view_model.h"

#include "core/agent/ask_reply.h"
#include "core/agent/chat_model.h"
#include "core/appstate/app_providers.h"
#include "core/appstate/chat_providers.h"
#include "core/async/spawn.h"
#include "core/media/upload_items.h"
#include "core/session/session_errors.h"
#include "ui/media/upload_prep.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>

namespace quenmar::ui {

ChatViewModel::ChatViewModel(QString machineId, QString sessionId, ChatViewDeps deps, QObject *parent)
    : ViewModel(parent), m_machineId(std::move(machineId)), m_sessionId(std::move(sessionId)),
      m_chatKey(chatKey(m_machineId, m_sessionId)), m_deps(std::move(deps)), m_asks(*m_deps.clock, m_deps.queue)
{
    rebuild();
}

ChatViewModel::~ChatViewModel()
{
    endWatches();
}

void ChatViewModel::setSession(SessionViewPtr view)
{
    if (view && m_lastStatus && view->status() != *m_lastStatus)
        m_stopped = false; // any change of status clears "Stopped."
    m_lastStatus = view ? std::optional(view->status()) : std::nullopt;
    m_view = std::move(view);
    const std::optional<Ask> ask = m_view ? m_view->ask() : std::nullopt;
    if (ask && ask != m_lastAsk && m_deps.local)
        m_deps.local->noteAsk(m_chatKey, *ask); // its change publishes the new echo list
    m_lastAsk = ask;
    rebuild();
}

void ChatViewModel::setChat(const ChatState &state)
{
    m_chat = state;
    rebuild();
}

void ChatViewModel::setLocal(const QList<ChatMsg> &local)
{
    m_local = local;
    rebuild();
}

std::optional<Ask> ChatViewModel::pendingAsk() const
{
    if (m_view && m_view->status() == SessionStatus::waiting)
        return m_view->ask();
    return std::nullopt;
}

bool ChatViewModel::permission() const
{
    const auto ask = pendingAsk();
    return ask && ask->kind == AskKind::permission;
}

AskBlockModel *ChatViewModel::askBlock() const
{
    if (!permission())
        return nullptr;
    return const_cast<AskStore &>(m_asks).block(AskStore::fieldKey(m_machineId, m_sessionId));
}

bool ChatViewModel::working() const
{
    return m_view && m_view->status() == SessionStatus::running && !m_view->unmonitored() && !m_stopped;
}

bool ChatViewModel::stoppedShown() const
{
    return m_view && m_view->status() == SessionStatus::running && !m_view->unmonitored() && m_stopped;
}

QString ChatViewModel::endNotice() const
{
    if (!m_view)
        return {};
    if (m_view->status() == SessionStatus::done)
        return QStringLiteral("This session has ended.");
    if (m_view->status() == SessionStatus::crashed)
        return QStringLiteral("This session exited with an error.");
    return {};
}

QString ChatViewModel::emptyNotice() const
{
    if (!m_messages.isEmpty() || permission())
        return {};
    if (working())
        return QStringLiteral("The agent is working. Its answer lands here.");
    return QStringLiteral("Write to the agent the way you would to a person. The terminal is one tap away, top right.");
}

bool ChatViewModel::quickAnswers() const
{
    if (permission() || !m_view || m_view->status() != SessionStatus::waiting || m_messages.isEmpty())
        return false;
    const ChatMsg &last = m_messages.last();
    return last.role == ChatRole::agent && readsAsYesNo(last.text);
}

QStringList ChatViewModel::chips() const
{
    QStringList out;
    for (const QString &p : m_pending)
        out << attachmentLabel(extensionOf(p));
    return out;
}

QString ChatViewModel::hint() const
{
    return permission() ? QStringLiteral("Or say what to do instead\u2026") : QStringLiteral("Message");
}

void ChatViewModel::rebuild()
{
    m_messages = chatTimeline(m_chat, m_local);
    m_timeline.setMessages(m_messages, QDateTime::fromMSecsSinceEpoch(m_deps.clock->nowMs()));
    if (const auto ask = pendingAsk(); ask && ask->kind == AskKind::permission)
        m_asks.block(AskStore::fieldKey(m_machineId, m_sessionId))->setAsk(m_machineId, m_sessionId, title(), *ask);
    else
        m_asks.retain(QStringLiteral("ask-"), {});
    Q_EMIT changed();
}

void ChatViewModel::send(const QString &text)
{
    const QStringList attachments = m_pending;
    const QString t = text.trimmed();
    if (chatChunks(t, attachments, permission()).isEmpty())
        return;
    m_pending.clear();
    sendWith(t, attachments);
}

void ChatViewModel::sendWith(const QString &text, const QStringList &attachments)
{
    const QString t = text.trimmed();
    QList<QByteArray> chunks = chatChunks(t, attachments, permission());
    if (chunks.isEmpty() || !m_deps.local || !m_deps.queue)
        return;
    m_stopped = false;
    const int64_t afterN = m_chat.messages && !m_chat.messages->isEmpty() ? m_chat.messages->last().n : 0;
    const int64_t id = m_deps.local->addMine(m_chatKey, t, afterN, m_deps.clock->nowMs(), attachments);
    // The echo store outlives the view: the delivery state lands even when the view has gone.
    m_deps.queue->push(m_machineId, m_sessionId, std::move(chunks),
                       [local = m_deps.local, key = m_chatKey, id](std::exception_ptr failure) {
                           local->setDelivery(key, id, failure ? ChatDelivery::failed : ChatDelivery::sent);
                       });
    rebuild();
}

void ChatViewModel::retry(int row)
{
    if (row < 0 || row >= m_messages.size())
        return;
    const ChatMsg msg = m_messages.at(row);
    if (msg.delivery != ChatDelivery::failed || !m_deps.local)
        return;
    m_deps.local->remove(m_chatKey, msg.localId);
    sendWith(msg.text, msg.attachments);
}

void ChatViewModel::stop()
{
    if (!m_deps.queue)
        return;
    QPointer<ChatViewModel> self(this);
    m_deps.queue->push(m_machineId, m_sessionId, {QByteArray(1, '\x1b')}, [self](std::exception_ptr failure) {
        if (!self)
            return;
        if (failure) {
            Q_EMIT self->toast(QStringLiteral("Could not reach the machine."));
            return;
        }
        self->m_stopped = true;
        Q_EMIT self->changed();
    });
}

void ChatViewModel::removeChip(int index)
{
    if (index < 0 || index >= m_pending.size())
        return;
    m_pending.removeAt(index);
    Q_EMIT changed();
}

void ChatViewModel::copy(int row)
{
    if (row < 0 || row >= m_messages.size())
        return;
    if (m_deps.copyText)
        m_deps.copyText(m_messages.at(row).text);
    Q_EMIT toast(QStringLiteral("Copied"));
}

void ChatViewModel::setUploading(bool on)
{
    m_uploading = on;
    m_progress.reset();
    Q_EMIT changed();
}

void ChatViewModel::attach(int source)
{
    if (m_uploading || source < int(media::AttachSource::clipboard) || source > int(media::AttachSource::file))
        return;
    // runAttach reports its own failures as toasts.
    async::spawn(runAttach(media::AttachSource(source)), async::ignoreError);
}

QCoro::Task<> ChatViewModel::runAttach(media::AttachSource source)
{
    QPointer<ChatViewModel> self(this);
    if (!m_deps.sources || !m_deps.upload)
        co_return;
    setUploading(true);
    // What outlives the view: copies of the services and the session.
    const auto sources = m_deps.sources;
    const auto upload = m_deps.upload;
    const auto prepare = m_deps.prepareImage;
    const QString machineId = m_machineId;
    const QString sessionId = m_sessionId;
    const auto say = [self](const QString &message) {
        if (self)
            Q_EMIT self->toast(message);
    };
    const auto progress = [self](std::optional<double> p) {
        if (!self)
            return;
        self->m_progress = p;
        Q_EMIT self->changed();
    };
    const auto landed = [self](const QString &path) {
        if (!self)
            return;
        self->m_pending.append(path.trimmed());
        Q_EMIT self->changed();
    };
    try {
        if (source == media::AttachSource::file) {
            auto choosing = sources->pickFiles();
            QList<media::UploadItem> items = co_await std::move(choosing);
            if (items.isEmpty()) {
                say(QStringLiteral("No file selected"));
            } else {
                media::UploadFn send = [upload, machineId, sessionId](QByteArray bytes, QString ext,
                                                                      std::function<void(double)> onProgress) {
                    return upload(machineId, sessionId, std::move(bytes),
                                  appstate::UploadOptions{ext, std::move(onProgress)});
                };
                auto batch = media::uploadItems(std::move(items), say, progress, landed, send, media::PathTyping::chat);
                co_await std::move(batch);
            }
        } else {
            auto picking = sources->pick(source);
            const std::optional<QByteArray> picked = co_await std::move(picking);
            if (!picked) {
                say(source == media::AttachSource::clipboard ? QStringLiteral("No image in the clipboard")
                                                             : QStringLiteral("No image selected"));
            } else {
                // Named values only around the waits: temporaries in a co_await expression are not
                // safe with every compiler.
                std::optional<QByteArray> jpeg;
                if (prepare) {
                    auto prepared = prepare(*picked);
                    jpeg = co_await std::move(prepared);
                }
                if (!jpeg) {
                    say(QStringLiteral("Could not read that image"));
                } else {
                    appstate::UploadOptions options;
                    options.ext = QStringLiteral("jpg");
                    options.onProgress = [progress](double p) { progress(p); };
                    auto sending = upload(machineId, sessionId, *jpeg, std::move(options));
                    const QString path = co_await std::move(sending);
                    landed(path);
                }
            }
        }
    } catch (const UploadError &e) {
        say(e.message());
    } catch (...) {
        say(QStringLiteral("Could not send that to the machine."));
    }
    if (self)
        self->setUploading(false);
}

std::unique_ptr<ChatViewModel> makeChatViewModel(state::Container &container, const QString &machineId,
                                                 const QString &sessionId)
{
    using namespace appstate;
    ChatViewDeps deps;
    deps.clock = container.read(clockProvider);
    deps.queue = container.read(sessionInputQueueProvider);
    auto notifier = container.read(chatLocalProvider.notifier());
    deps.local = std::shared_ptr<ChatLocal>(notifier, &notifier->local());
    deps.upload = container.read(sessionUploaderProvider);
    deps.sources = container.read(imageSourcesProvider);
    deps.prepareImage = [](QByteArray bytes) { return media::prepareImage(std::move(bytes)); };
    deps.copyText = [](const QString &text) {
        if (auto *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    auto vm = std::make_unique<ChatViewModel>(machineId, sessionId, std::move(deps));
    ChatViewModel *raw = vm.get();
    const QString key = chatKey(machineId, sessionId);
    vm->watch(container, sessionsProvider(machineId), [raw, sessionId](const state::AsyncValue<SessionMap> &map) {
        if (map.isData())
            raw->setSession(map.value()->value(sessionId));
    });
    vm->watch(
        container, chatLogProvider(state::KeyPair{machineId, sessionId}),
        [raw](const state::AsyncValue<ChatState> &chat) { raw->setChat(chat.isData() ? *chat.value() : ChatState{}); });
    vm->watch(container, chatLocalProvider, [raw, key](const ChatLocal::Map &map) { raw->setLocal(map.value(key)); });
    return vm;
}

} // namespace quenmar::ui
