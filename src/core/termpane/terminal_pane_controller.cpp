#include "core/termpane/terminal_pane_controller.h"

#include "core/agent/ask_reply.h"
#include "core/agent/paced_input.h"
#include "core/prefs/look_prefs.h"

namespace quenmar::termpane {

using terminal::TerminalModel;

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 24;
constexpr int kScrollback = 1000;

QCoro::Task<void> runToEnd(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qWarning("terminal pane: %s", e.what());
    } catch (...) {
        qWarning("terminal pane: an operation failed");
    }
}

} // namespace

TerminalPaneController::TerminalPaneController(QString machineId, QString sessionId, PaneConfig config, Clock &clock,
                                               PaneServices services, QObject *parent)
    : QObject(parent), m_machineId(std::move(machineId)), m_sessionId(std::move(sessionId)), m_config(config),
      m_clock(clock), m_services(std::move(services)), m_model(new TerminalModel(kColumns, kRows, kScrollback, this)),
      m_controller(new terminal::TerminalController(m_model, this)), m_latch(new CtrlLatch(this)),
      m_wheel(new PaneWheel(m_model, clock, this)),
      m_sizing(new PaneSizing(m_model, m_sessionId, m_config.noticeDelay, clock, this)), m_transfers(nullptr),
      m_touch(
          clock, [this] { return m_touchLine; },
          [this](bool up) {
              if (m_blocked)
                  return;
              if (!m_model->mouseInput(up ? TerminalModel::MouseButton::WheelUp : TerminalModel::MouseButton::WheelDown,
                                       TerminalModel::ButtonState::Down, 0, m_touchRow)
                  && m_model->altScreen())
                  m_model->sendKey(up ? TerminalModel::Key::Up : TerminalModel::Key::Down);
          }),
      m_glide(clock, [this](double dy) { Q_EMIT scrollGlided(dy); })
{
    m_budget = m_services.outputBudget ? m_services.outputBudget : std::make_shared<OutputBudget>(clock);
    PaneTransfers::Sources sources{m_services.clipboardFiles,   m_services.clipboardImage, m_services.clipboardText,
                                   m_services.setClipboardText, m_services.prepareImage,   m_services.prepareUpload,
                                   m_services.pickImage,        m_services.pickFiles};
    PaneTransfers::Pane pane{[this] { return m_link; }, [this] { return m_blocked; },
                             [this](const QString &text) { pasteText(text); },
                             [this](const QString &message) { toast(message); }};
    m_transfers = new PaneTransfers(m_sessionId, m_config.kind == PaneConfig::Kind::Pane, m_controller,
                                    std::move(sources), std::move(pane), this);
    connect(m_latch, &CtrlLatch::changed, this, [this] {
        if (m_config.kind == PaneConfig::Kind::Screen && m_latch->armed() && !m_focused && !m_blocked)
            Q_EMIT keyboardRequested();
    });
    connect(m_model, &TerminalModel::output, this, &TerminalPaneController::onModelOutput);
    connect(m_model, &TerminalModel::altScreenChanged, this, &TerminalPaneController::altScreenChanged);
    // Output is parsed at the pace of the frames that show it.
    connect(m_model, &TerminalModel::drawn, this, [this] { m_budget->frameTaken(); });
}

TerminalPaneController::~TerminalPaneController()
{
    delete m_search;
    m_search = nullptr;
    // The parts go before the model they watch; an upload still running types nothing.
    delete m_transfers;
    m_transfers = nullptr;
    delete m_sizing;
    m_sizing = nullptr;
    m_enterTimers.clear();
    m_caps.clear();
    const bool detach = m_config.kind == PaneConfig::Kind::Pane ? m_link != nullptr : m_attached;
    if (detach && m_link)
        m_link->detach(m_sessionId);
    m_outputSub.cancel();
    m_securitySub.cancel();
}

void TerminalPaneController::start(QCoro::Task<void> task)
{
    runToEnd(std::move(task));
}

// --- wiring -------------------------------------------------------------------------------

void TerminalPaneController::wire(PaneLinkPtr link)
{
    if (!link || (m_link && m_link->engine() == link->engine()))
        return;
    m_outputSub.cancel();
    m_securitySub.cancel();
    m_link = std::move(link);
    m_outputSub = m_link->watchOutput(this, [this](const OutputEvent &e) { onOutput(e); });
    m_securitySub = m_link->watchSecurity(this, [this] { setBlocked(); });
    m_sizing->setLink(m_link);
    Q_EMIT wiredChanged();
    if (m_config.kind == PaneConfig::Kind::Pane) {
        startAttach();
    } else {
        if (m_attached) {
            m_attached = false;
            Q_EMIT attachedChanged();
        }
        setAttachWanted(m_attachWanted);
    }
}

void TerminalPaneController::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void TerminalPaneController::setAttachWanted(bool wanted)
{
    m_attachWanted = wanted;
    if (m_config.kind != PaneConfig::Kind::Screen || !m_link || wanted == m_attached)
        return;
    m_attached = wanted;
    Q_EMIT attachedChanged();
    if (wanted) {
        startAttach();
    } else {
        m_sizing->cancelResize();
        m_link->detach(m_sessionId);
    }
}

void TerminalPaneController::startAttach()
{
    ++m_attaches;
    // The replay that follows a second attach rebuilds what the screen already shows.
    m_resetOnReplay = m_attaches > 1;
    start(attachTask(m_link));
}

QCoro::Task<void> TerminalPaneController::attachTask(PaneLinkPtr link)
{
    QPointer<TerminalPaneController> self = this;
    const QString sessionId = m_sessionId;
    try {
        co_await link->attach(sessionId);
    } catch (...) {
        co_return; // a failed attach sends no focus
    }
    if (!self || self->m_link != link || self->m_blocked)
        co_return;
    const bool pane = self->m_config.kind == PaneConfig::Kind::Pane;
    const bool send = pane ? self->m_focused : self->m_attached;
    if (send) {
        link->focus(sessionId, self->m_model->columns(), self->m_model->rows());
        co_return;
    }
    // A pane laid out before its engine came (or made again for a session it sized before) tells
    // the daemon its size once attached, unless a resize is on its way: a size nobody holds
    // becomes this screen's, and one another screen holds stays that screen's.
    const std::optional<QSize> local = self->m_sizing->localSize();
    if (pane && local && !self->m_sizing->resizePending())
        link->resize(sessionId, local->width(), local->height());
}

void TerminalPaneController::setBlocked()
{
    if (m_blocked)
        return;
    m_blocked = true;
    m_model->setReadOnly(true);
    m_queue.clear();
    m_queuedBytes = 0;
    m_enterTimers.clear();
    m_sizing->block();
    Q_EMIT blockedChanged();
}

// --- output -------------------------------------------------------------------------------

void TerminalPaneController::onOutput(const OutputEvent &event)
{
    if (event.sessionId != m_sessionId || m_blocked)
        return;
    Pending p{event.bytes, event.size, event.replay, false};
    if (!event.size) {
        if (event.replay && m_resetOnReplay)
            p.reset = true;
        // The first output after an attach settles it: a replay, or none at all.
        m_resetOnReplay = false;
    }
    m_queuedBytes += p.bytes.size();
    m_queue.push_back(std::move(p));
    drain();
}

qsizetype TerminalPaneController::queuedOutput() const
{
    return m_queuedBytes;
}

void TerminalPaneController::drain()
{
    // The chunks written in one pass go into the model as one write: the views, the search and
    // the selection hear of the change once, not once for every chunk the relay delivered.
    // Replayed output and live output are written apart, since the model's replies to queries
    // in replayed output are not sent; it sends its replies when a write ends, so that is when
    // m_writingReplay tells onModelOutput() which kind of output they answer.
    bool writing = false; // a write is in progress, of replayed output when writingReplay
    bool writingReplay = false;
    auto endWriting = [&] {
        if (!writing)
            return;
        m_writingReplay = writingReplay;
        writing = false;
        m_model->endWrites();
        m_writingReplay = false;
    };
    while (!m_queue.empty() && !m_blocked) {
        Pending &p = m_queue.front();
        if (p.size) {
            endWriting();
            const PtySize size = *p.size;
            m_queuedBytes -= p.bytes.size();
            m_queue.pop_front();
            m_sizing->ptyReported(size);
            continue;
        }
        if (p.reset) {
            endWriting();
            p.reset = false;
            resetScreen();
        }
        if (p.bytes.isEmpty()) {
            m_queue.pop_front();
            continue;
        }
        const qsizetype n = m_budget->take(this, p.bytes.size());
        if (n <= 0)
            break;
        if (!writing || writingReplay != p.replay) {
            endWriting();
            writing = true;
            writingReplay = p.replay;
            m_model->beginWrites();
        }
        if (n == p.bytes.size()) {
            const QByteArray bytes = std::move(p.bytes);
            m_queuedBytes -= n;
            m_queue.pop_front();
            m_model->writeBytes(bytes);
        } else {
            const QByteArray head = p.bytes.first(n);
            p.bytes.remove(0, n);
            m_queuedBytes -= n;
            m_model->writeBytes(head);
        }
    }
    endWriting();
    if (!m_queue.empty() && !m_blocked)
        m_budget->waitTurn(
            this, [this] { drain(); }, queuedOutput());
}

void TerminalPaneController::resetScreen()
{
    // A full reset (RIS) clears the screen and the modes; the scrollback is ours to drop.
    m_model->write(QStringLiteral("\x1b"
                                  "c"));
    m_model->clearScrollback();
    m_controller->clearSelection();
    if (m_search)
        m_search->close();
}

// --- input --------------------------------------------------------------------------------

void TerminalPaneController::onModelOutput(const QByteArray &bytes, TerminalModel::OutputKind kind)
{
    if (kind == TerminalModel::OutputKind::Reply && (m_writingReplay || !m_link))
        return;
    if (m_blocked || !m_link)
        return;
    if (kind == TerminalModel::OutputKind::Input && m_config.kind == PaneConfig::Kind::Screen) {
        const QString text = QString::fromUtf8(bytes);
        if (text.size() == 1 && m_latch->take()) {
            if (const auto chord = terminal::ctrlChord(text.at(0).unicode())) {
                send(QByteArray(1, *chord));
                return;
            }
        }
    }
    send(bytes);
}

void TerminalPaneController::send(const QByteArray &bytes)
{
    if (m_link && !m_blocked && !bytes.isEmpty())
        m_link->sendInput(m_sessionId, bytes);
}

void TerminalPaneController::pasteText(const QString &text)
{
    if (!m_blocked && !text.isEmpty())
        m_model->paste(text);
}

void TerminalPaneController::specialKey(const QString &id)
{
    const SpecialKey *key = termpane::specialKey(id);
    if (!key)
        return;
    if (id == u"ctrl") {
        m_latch->toggle();
        return;
    }
    if (key->bytes.isEmpty())
        return;
    const bool ctrl = m_latch->take();
    if (m_blocked)
        return;
    send(specialKeyBytes(*key, ctrl));
    Q_EMIT jumpToBottom();
}

void TerminalPaneController::touchDragBegin(double line)
{
    m_touch.stopFling();
    m_glide.stop();
    m_touch.resetRest();
    if (line > 0)
        m_touchLine = line;
}

void TerminalPaneController::touchDragBy(double dy, int row)
{
    m_touchRow = std::clamp(row, 0, m_model->rows() - 1);
    m_touch.by(dy);
}

void TerminalPaneController::touchDragEnd(double velocity)
{
    m_touch.startFling(velocity);
}

void TerminalPaneController::touchScrollEnd(double velocity)
{
    m_glide.start(velocity);
}

void TerminalPaneController::touchStop()
{
    m_touch.stopFling();
    m_glide.stop();
}

double TerminalPaneController::fontSizeFor(double stored)
{
    return clampFontSize(stored);
}

void TerminalPaneController::capPressed(const QString &id)
{
    const SpecialKey *key = termpane::specialKey(id);
    if (!key)
        return;
    auto &cap = m_caps[id];
    if (!cap)
        cap = std::make_unique<CapPress>(m_clock, key->repeats, [this, id] { specialKey(id); });
    cap->press();
}

void TerminalPaneController::capReleased(const QString &id)
{
    if (const auto it = m_caps.find(id); it != m_caps.end())
        it->second->release();
}

void TerminalPaneController::capCancelled(const QString &id)
{
    if (const auto it = m_caps.find(id); it != m_caps.end())
        it->second->cancel();
}

void TerminalPaneController::sendComposed(const QString &line)
{
    if (m_blocked)
        return;
    // Finished timers are dropped before a new one joins.
    std::erase_if(m_enterTimers, [](const TimerHandle &t) { return !t || !t->isActive(); });
    m_enterTimers.push_back(sendComposedLine(
        m_clock, line, {}, [this](const QString &t) { pasteText(t); },
        [this](const QByteArray &b) {
            if (!m_blocked)
                send(b);
        }));
    Q_EMIT jumpToBottom();
}

void TerminalPaneController::launch(const QString &command)
{
    if (m_blocked)
        return;
    if (m_link)
        send(launchInput(command));
    Q_EMIT jumpToBottom();
    focusTerminal();
}

void TerminalPaneController::focusTerminal()
{
    Q_EMIT focusRequested();
}

void TerminalPaneController::setFocused(bool focused)
{
    const bool gained = focused && !m_focused;
    m_focused = focused;
    if (!gained || m_config.kind != PaneConfig::Kind::Pane)
        return;
    m_sizing->claim();
    Q_EMIT focusGained();
}

void TerminalPaneController::resumed()
{
    if (m_attached && m_link && !m_blocked)
        m_link->focus(m_sessionId, m_model->columns(), m_model->rows());
}

// --- find, copy and links -----------------------------------------------------------------

TerminalSearch *TerminalPaneController::search()
{
    if (!m_search)
        m_search = new TerminalSearch(
            m_model, m_controller, [this](int line) { Q_EMIT revealLine(line); }, this);
    return m_search;
}

void TerminalPaneController::toggleSearch()
{
    m_searchOpen = !m_searchOpen;
    if (!m_searchOpen && m_search)
        m_search->close();
    Q_EMIT searchOpenChanged();
}

void TerminalPaneController::openLink(const QString &text)
{
    const auto url = selectionLink(text);
    bool opened = false;
    if (url && m_services.openUrl) {
        try {
            opened = m_services.openUrl(*url);
        } catch (...) {
            opened = false;
        }
    }
    if (!opened)
        toast(QStringLiteral("Could not open that link"));
}

void TerminalPaneController::toast(const QString &message)
{
    if (m_services.toast)
        m_services.toast(message);
    Q_EMIT toastRequested(message);
}

} // namespace quenmar::termpane
