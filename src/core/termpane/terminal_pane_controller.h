#pragma once

// One live terminal of one session: the terminal model (80 x 24, 1000 lines of scrollback)
// and its controller, the wiring to the machine's session engine (attach, output, input,
// launches, find) and the blocked state. It owns the pane's PTY size (PaneSizing: the size
// settled with other screens and the foreign-size notice) and its transfers (PaneTransfers:
// clipboard, images, file uploads). Views (the desktop pane and the full terminal screen) bind
// to it and keep their own view state; a view can be dropped and another bound to the same
// controller without losing the screen or the scrollback.
//
// Two configurations differ where the two screens do: the desktop pane (the foreign-size strip
// at once, every wired engine attached at once, the size claimed when the terminal gains
// keyboard focus, files and images on the clipboard uploaded by a paste) and the terminal
// screen (the notice after 700 ms of mismatch, attached only while its view wants the
// terminal, the Ctrl latch on typed characters).
//
// Output: events of this session are queued in order and written into the model as the
// output budget allows: at most kOutputSlice bytes per event-loop turn, shared by the panes
// that share the budget, so a key pressed during a flood waits one turn at most however many
// panes receive output. Replayed bytes (the daemon's replay after an attach) never make the model answer a
// query again; the first replay of every attach after the first rebuilds the screen from
// scratch. Before an engine is wired nothing typed is sent and no reply is answered.
//
// Blocked (the machine's key changed): one-way. Output is dropped, input, resizes, claims,
// launches and uploads stop, the model is read-only. A new engine does not lift it.
//
// Threading: the UI thread. Timers come from the injected clock. Lifetime: owned by the
// PaneRegistry (or a test); its engine link is shared with the machine's connection. At
// destruction a wired engine is told to detach without waiting.

#include "core/async/clock.h"
#include "core/media/image_sources.h"
#include "core/media/upload_items.h"
#include "core/terminal/terminal_controller.h"
#include "core/terminal/terminal_model.h"
#include "core/termpane/input_rules.h"
#include "core/termpane/output_budget.h"
#include "core/termpane/pane_link.h"
#include "core/termpane/pane_sizing.h"
#include "core/termpane/pane_transfers.h"
#include "core/termpane/pane_wheel.h"
#include "core/termpane/terminal_search.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quenmar::termpane {

struct PaneConfig
{
    enum class Kind { Pane, Screen };
    Kind kind = Kind::Pane;
    // How long a foreign size lasts before its notice shows (zero: at once).
    std::chrono::milliseconds noticeDelay{0};

    static PaneConfig pane() { return {Kind::Pane, std::chrono::milliseconds(0)}; }
    static PaneConfig screen() { return {Kind::Screen, std::chrono::milliseconds(700)}; }
};

// What the controller reaches outside itself besides the engine. Every member may be empty:
// an empty source yields nothing.
struct PaneServices
{
    std::function<QCoro::Task<QStringList>()> clipboardFiles;
    std::function<QCoro::Task<std::optional<QByteArray>>()> clipboardImage;
    std::function<QString()> clipboardText;
    std::function<void(const QString &)> setClipboardText;
    // An image as JPEG bytes, or nothing when it does not decode.
    std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray)> prepareImage;
    media::PrepareFn prepareUpload;
    std::function<QCoro::Task<std::optional<QByteArray>>(media::AttachSource)> pickImage;
    std::function<QCoro::Task<QList<media::UploadItem>>()> pickFiles;
    std::function<void(const QString &)> toast;
    // Opens an address; false when the opener failed.
    std::function<bool(const QUrl &)> openUrl;
    // The output budget the panes of a window share; none: the pane has one of its own.
    std::shared_ptr<OutputBudget> outputBudget;
};

class TerminalPaneController final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quenmar::terminal::TerminalModel *model READ model CONSTANT)
    Q_PROPERTY(quenmar::terminal::TerminalController *controller READ controller CONSTANT)
    Q_PROPERTY(quenmar::termpane::CtrlLatch *latch READ latch CONSTANT)
    Q_PROPERTY(QString machineId READ machineId CONSTANT)
    Q_PROPERTY(QString sessionId READ sessionId CONSTANT)
    Q_PROPERTY(quenmar::termpane::PaneSizing *sizing READ sizing CONSTANT)
    Q_PROPERTY(quenmar::termpane::PaneTransfers *transfers READ transfers CONSTANT)
    Q_PROPERTY(bool wired READ wired NOTIFY wiredChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool blocked READ blocked NOTIFY blockedChanged)
    Q_PROPERTY(bool attached READ attached NOTIFY attachedChanged)
    Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY searchOpenChanged)
    Q_PROPERTY(quenmar::termpane::TerminalSearch *search READ search CONSTANT)
    Q_PROPERTY(bool altScreen READ altScreen NOTIFY altScreenChanged)
    Q_PROPERTY(quenmar::termpane::PaneWheel *wheel READ wheel CONSTANT)

public:
    // Most bytes of output written into the model per event-loop turn (by all the panes that
    // share a budget).
    static constexpr qsizetype kOutputSlice = OutputBudget::kPerTurn;

    TerminalPaneController(QString machineId, QString sessionId, PaneConfig config, Clock &clock,
                           PaneServices services = {}, QObject *parent = nullptr);
    ~TerminalPaneController() override;

    terminal::TerminalModel *model() const { return m_model; }
    terminal::TerminalController *controller() const { return m_controller; }
    CtrlLatch *latch() const { return m_latch; }
    PaneWheel *wheel() const { return m_wheel; }
    PaneSizing *sizing() const { return m_sizing; }
    PaneTransfers *transfers() const { return m_transfers; }
    const PaneConfig &config() const { return m_config; }
    QString machineId() const { return m_machineId; }
    QString sessionId() const { return m_sessionId; }

    // --- wiring (the machine's connection) -----------------------------------------------
    // The connection holds an engine: wire it (nothing when it is the wired one already). The
    // previous engine is not detached: its connection has been replaced.
    void wire(PaneLinkPtr link);
    bool wired() const { return m_link != nullptr; }
    // The connection is being made (first time or again).
    void setLoading(bool loading);
    bool loading() const { return m_loading; }
    // The terminal screen attaches only while its view shows the terminal.
    Q_INVOKABLE void setAttachWanted(bool wanted);
    bool attached() const { return m_attached; }

    // --- state ---------------------------------------------------------------------------
    bool blocked() const { return m_blocked; }
    bool searchOpen() const { return m_searchOpen; }
    // Made on first use.
    TerminalSearch *search();
    bool altScreen() const { return m_model->altScreen(); }

    // --- operations (all do nothing visible when their preconditions fail) ---------------
    // The view's keyboard focus changed. The pane claims the size when it gains focus.
    Q_INVOKABLE void setFocused(bool focused);
    // The application came back to the foreground: the attached screen sends its size.
    Q_INVOKABLE void resumed();
    Q_INVOKABLE void toggleSearch();
    // Asks for keyboard focus for the terminal view (focusRequested).
    Q_INVOKABLE void focusTerminal();
    Q_INVOKABLE void launch(const QString &command);
    // Text into the model's paste (filtered, bracketed when the program asked for it).
    Q_INVOKABLE void pasteText(const QString &text);
    // The terminal screen's special-keys bar: a key by id, through the latch.
    Q_INVOKABLE void specialKey(const QString &id);
    // A special-keys cap held down, let go, or slid off (repeating caps fire while held).
    Q_INVOKABLE void capPressed(const QString &id);
    Q_INVOKABLE void capReleased(const QString &id);
    Q_INVOKABLE void capCancelled(const QString &id);
    // A touch drag over the terminal screen where there is no scrollback to move: the finger's
    // movement (positive: down) becomes wheel steps at column 0 of `row` (already mapped
    // through the view and clamped to the screen), or arrow keys on an alternate screen whose
    // program takes no mouse; a fast release flings. `line` is the cell height.
    Q_INVOKABLE void touchDragBegin(double line);
    Q_INVOKABLE void touchDragBy(double dy, int row);
    Q_INVOKABLE void touchDragEnd(double velocity);
    // A touch drag that moved the scrollback ended at `velocity` px/s (positive: downwards):
    // the scrollback glides on, through scrollGlided, slowing to a stop.
    Q_INVOKABLE void touchScrollEnd(double velocity);
    Q_INVOKABLE void touchStop();
    bool touchFlinging() const { return m_touch.flinging(); }
    bool touchGliding() const { return m_glide.running(); }
    // The font size a reader uses: 10..22, 13 for what is not a number.
    static double fontSizeFor(double stored);
    // The terminal screen's compose line: typed, then CR 120 ms later.
    Q_INVOKABLE void sendComposed(const QString &line);
    // "Open Link" of the selection menu: only a strict http(s) address opens.
    Q_INVOKABLE void openLink(const QString &text);

    // Composed lines whose CR has not gone out yet.
    int pendingEnters() const { return int(m_enterTimers.size()); }
    qsizetype queuedOutput() const;

Q_SIGNALS:
    void wiredChanged();
    void loadingChanged();
    void blockedChanged();
    void attachedChanged();
    void searchOpenChanged();
    void altScreenChanged();
    // The view brings a buffer line into view (find).
    void revealLine(int bufferLine);
    // The view goes to the newest output.
    void jumpToBottom();
    // The view asks for keyboard focus.
    void focusRequested();
    // The terminal screen asks for the terminal's keyboard (focus and the soft keyboard): Ctrl
    // was armed while the terminal did not have the focus, so the next key makes the chord.
    void keyboardRequested();
    // The scrollback glides on after a touch drag: `dy` pixels the way the finger went.
    void scrollGlided(double dy);
    // The terminal gained keyboard focus (the owner's focus action).
    void focusGained();
    void toastRequested(const QString &message);

private:
    struct Pending
    {
        QByteArray bytes;
        std::optional<PtySize> size;
        bool replay = false;
        bool reset = false;
    };

    void onOutput(const OutputEvent &event);
    void drain();
    void resetScreen();
    void onModelOutput(const QByteArray &bytes, terminal::TerminalModel::OutputKind kind);
    void send(const QByteArray &bytes);
    void startAttach();
    QCoro::Task<void> attachTask(PaneLinkPtr link);
    void setBlocked();
    void toast(const QString &message);
    static void start(QCoro::Task<void> task);

    QString m_machineId;
    QString m_sessionId;
    PaneConfig m_config;
    Clock &m_clock;
    PaneServices m_services;
    terminal::TerminalModel *m_model;
    terminal::TerminalController *m_controller;
    CtrlLatch *m_latch;
    PaneWheel *m_wheel;
    PaneSizing *m_sizing;
    PaneTransfers *m_transfers;
    std::map<QString, std::unique_ptr<CapPress>> m_caps;
    WheelDrive m_touch;
    ScrollGlide m_glide;
    double m_touchLine = 16.25;
    int m_touchRow = 0;
    TerminalSearch *m_search = nullptr;

    PaneLinkPtr m_link;
    StreamSubscription m_outputSub;
    StreamSubscription m_securitySub;
    bool m_loading = false;
    bool m_attachWanted = false;
    bool m_attached = false;
    int m_attaches = 0;
    bool m_resetOnReplay = false;
    bool m_focused = false;

    std::deque<Pending> m_queue;
    qsizetype m_queuedBytes = 0; // the output bytes in m_queue
    std::shared_ptr<OutputBudget> m_budget;
    bool m_writingReplay = false;

    bool m_blocked = false;
    bool m_searchOpen = false;
    std::vector<TimerHandle> m_enterTimers;
};

} // namespace quenmar::termpane
