#pragma once

// The terminal screen's own state besides its pane: which view a session shows in (chat or
// terminal) and whether the Chat/Terminal tabs are offered, the header's title, subtitle and
// ground, the notices, and whether the pane is to be attached. Derived from the session list,
// the remembered view, the machine's engine and the machine list on every change
// (terminalScreenFace, a pure function); the toggle remembers the other view for every
// session. UI thread only.

#include "core/agent/chat_model.h"
#include "core/session/session_model.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_view_model.h"
#include "ui/sessions/session_rows.h"
#include "ui/view_model/view_model.h"

#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quenmar::state {
class Container;
}

namespace quenmar::termpane {
class TerminalPaneController;
}

namespace quenmar::ui {

struct TerminalScreenInputs
{
    QString sessionId;
    QString machineLabel;       // the machine's label, its id when the list has none
    SessionViewPtr view;        // the session in the list, or null
    bool listed = false;        // the session list holds a value or an error
    bool blocked = false;       // the machine's key changed
    bool chatSupported = false; // the wired engine keeps chat logs
    bool loading = false;       // the machine's connection is being made
    bool altScreen = false;     // a full-screen program holds the terminal
    std::optional<SessionViewMode> remembered;
    QStringList agents; // installed on the machine (empty until known)
};

struct TerminalScreenFace
{
    SessionViewMode mode = SessionViewMode::terminal;
    bool tabs = false;         // the Chat/Terminal tabs are offered
    bool attachWanted = false; // the pane attaches (the list is known and the terminal shows)
    QString title;
    QString subtitle;
    bool red = false;     // the header's ground: the session waits
    QString endLine;      // the end notice, empty while the session lives (or blocked)
    QString reconnecting; // the reconnecting notice of the mode, empty while connected
    // The launch bar's agents: those installed, only for a session without agent hooks that is
    // not blocked and not on the alternate screen.
    QStringList launches;

    friend bool operator==(const TerminalScreenFace &, const TerminalScreenFace &) = default;
};

TerminalScreenFace terminalScreenFace(const TerminalScreenInputs &in);

class TerminalScreenModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ with its pane.")
    Q_PROPERTY(bool chat READ chat NOTIFY changed)
    Q_PROPERTY(bool tabs READ tabs NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool red READ red NOTIFY changed)
    Q_PROPERTY(QString endLine READ endLine NOTIFY changed)
    Q_PROPERTY(QString reconnecting READ reconnecting NOTIFY changed)
    Q_PROPERTY(quenmar::ui::ChatViewModel *chatView READ chatView NOTIFY changed)
    Q_PROPERTY(quenmar::ui::LaunchBarModel *launches READ launches NOTIFY changed)
    Q_PROPERTY(QStringList launchAgents READ launchAgents NOTIFY changed)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY lookChanged)
    Q_PROPERTY(QString wallpaper READ wallpaper NOTIFY lookChanged)
    Q_PROPERTY(double wallpaperDim READ wallpaperDim NOTIFY lookChanged)
    Q_PROPERTY(double backgroundOpacity READ backgroundOpacity NOTIFY lookChanged)

public:
    struct Ops
    {
        std::function<void(SessionViewMode)> choose; // remembers the view for every session
        // The chat view's model, made when the chat first shows (the screen owns it).
        std::function<ChatViewModel *()> makeChatView;
        // The session's operations on the wired engine.
        std::function<QCoro::Task<>(QString name)> rename;
        std::function<QCoro::Task<>()> stop;
        std::function<void()> dismiss;
        // Writes the terminal font size the user chose ("term:fontsize"), as fontSizeText.
        std::function<void(const QString &)> storeFontSize;
    };

    // How the terminal is drawn: the font size (10..22), the wallpaper behind it (a URL, empty
    // for none) with its dim (0..1), and the terminal's background opacity over it.
    struct Look
    {
        double fontSize = 13;
        QString wallpaper;
        double wallpaperDim = 0;
        double backgroundOpacity = 1;
        friend bool operator==(const Look &, const Look &) = default;
    };

    TerminalScreenModel(termpane::TerminalPaneController *pane, Ops ops, QObject *parent = nullptr);

    void setInputs(const TerminalScreenInputs &inputs);
    const TerminalScreenInputs &inputs() const { return m_in; }
    const TerminalScreenFace &face() const { return m_face; }
    // The launch bar's model, fed with the launches of `launchAgents` (the model takes it over).
    void setLaunches(LaunchBarModel *launches, std::function<void(const QStringList &)> feed);
    QStringList launchAgents() const { return m_face.launches; }
    // A stored font size: clamped to 10..22; what is not a number keeps the size shown.
    void setStoredFontSize(const std::optional<QString> &stored);
    void setLook(const Look &look);
    const Look &look() const { return m_look; }
    double fontSize() const { return m_look.fontSize; }
    QString wallpaper() const { return m_look.wallpaper; }
    double wallpaperDim() const { return m_look.wallpaperDim; }
    double backgroundOpacity() const { return m_look.backgroundOpacity; }
    // The end of a pinch: the size, clamped, is shown and stored.
    Q_INVOKABLE void storeFontSize(double size);
    // A font size as stored: a decimal number with exactly one digit after the point.
    static QString fontSizeText(double size);
    // On every return of the application to the foreground the attached terminal claims its
    // size again.
    void followResumes(state::Container &container);

    bool chat() const { return m_face.mode == SessionViewMode::chat; }
    bool tabs() const { return m_face.tabs; }
    QString title() const { return m_face.title; }
    QString subtitle() const { return m_face.subtitle; }
    bool red() const { return m_face.red; }
    QString endLine() const { return m_face.endLine; }
    QString reconnecting() const { return m_face.reconnecting; }
    ChatViewModel *chatView() const { return m_chatView; }
    LaunchBarModel *launches() const { return m_launches; }

    // A tab was chosen (0 chat, 1 terminal): choosing the other view closes the find bar and
    // remembers the choice; choosing the shown one does nothing.
    Q_INVOKABLE void chooseTab(int index);
    // The session's actions sheet (the caller owns it; null while no engine is wired): rename,
    // stop (then the screen closes), dismiss for a finished session (then it closes), and find
    // while attached with the find bar closed.
    Q_INVOKABLE quenmar::ui::SessionActionsSheetModel *actionsSheet();

Q_SIGNALS:
    void changed();
    void closeRequested();
    void lookChanged();

private:
    void rebuild();

    termpane::TerminalPaneController *m_pane;
    Ops m_ops;
    TerminalScreenInputs m_in;
    TerminalScreenFace m_face;
    ChatViewModel *m_chatView = nullptr;
    LaunchBarModel *m_launches = nullptr;
    std::function<void(const QStringList &)> m_feedLaunches;
    bool m_fed = false;
    Look m_look;
};

// The model of a screen over the application's state: the session from sessionsProvider, the
// remembered view from sessionViewPrefProvider, the engine's chat support and its loading flag
// from terminalSessionProvider, the label from machinesProvider; the pane's blocked state.
std::unique_ptr<TerminalScreenModel> makeTerminalScreenModel(state::Container &container,
                                                             termpane::TerminalPaneController *pane);

} // namespace quenmar::ui
