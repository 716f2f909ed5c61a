#include "ui/sessions/session_rows.h"

#include "core/async/spawn.h"
#include "ui/kit/qz_kit.h"
#include "ui/kit/qz_models.h"
#include "ui/logic/workspace_color.h"

#include <QQuickItem>

#include <algorithm>

namespace quenmar::ui {

namespace {

// Started and not awaited. Rename, stop, dismissal and forgetting a pin report nothing (their
// effect shows when the machine's session list changes); the steps below catch their own
// failures.
void unawaited(QCoro::Task<> task)
{
    async::spawn(std::move(task), async::ignoreError);
}

const QString kCouldNotPin = QStringLiteral("Could not save the pin.");
const QString kCouldNotMove = QStringLiteral("Could not move the session.");

QString keyOf(SessionAction action)
{
    switch (action) {
    case SessionAction::find:
        return QStringLiteral("find");
    case SessionAction::pin:
        return QStringLiteral("pin");
    case SessionAction::mute:
        return QStringLiteral("mute");
    case SessionAction::move:
        return QStringLiteral("move");
    case SessionAction::rename:
        return QStringLiteral("rename");
    case SessionAction::stop:
        return QStringLiteral("stop");
    case SessionAction::dismiss:
        return QStringLiteral("dismiss");
    }
    return QString();
}

// The toast of a failed action, only while the view that opened the sheet exists.
void toastIfAlive(const QPointer<QObject> &caller, const Toaster &toaster, const QString &message)
{
    if (caller && toaster)
        toaster(caller.data(), message);
}

QCoro::Task<> muteSteps(std::shared_ptr<SessionBackend> backend, QString m, QString s, bool muted)
{
    try {
        co_await backend->setMuted(m, s, muted);
    } catch (...) {
        co_return; // the store kept the old list: nothing changed
    }
    backend->refreshMutes();
    try {
        co_await backend->pushMute(m, s, muted);
    } catch (...) {
        // The local mute stands without the service.
    }
}

QCoro::Task<> pinSteps(std::shared_ptr<SessionBackend> backend, QString m, QString s, QPointer<QObject> caller,
                       Toaster toaster)
{
    try {
        co_await backend->togglePin(m, s);
    } catch (...) {
        toastIfAlive(caller, toaster, kCouldNotPin);
    }
}

QCoro::Task<> moveSteps(std::shared_ptr<SessionBackend> backend, QString m, QString s, std::optional<QString> ws,
                        QPointer<QObject> caller, Toaster toaster)
{
    try {
        co_await backend->moveSession(m, s, ws);
    } catch (...) {
        toastIfAlive(caller, toaster, kCouldNotMove);
    }
}

} // namespace

SessionRowData SessionRowData::of(QString machineId, SessionViewPtr view, QString machineLabel,
                                  std::optional<Workspace> workspace, QList<Workspace> workspaces)
{
    SessionRowData row;
    row.machineId = std::move(machineId);
    row.view = std::move(view);
    row.machineLabel = std::move(machineLabel);
    row.workspace = std::move(workspace);
    row.workspaces = std::move(workspaces);
    return row;
}

QString SessionRowData::sessionId() const
{
    return view ? view->id() : QString();
}

QString SessionRowData::title() const
{
    return view ? view->displayName() : QString();
}

int SessionRowData::status() const
{
    return view ? int(view->status()) : 0;
}

bool SessionRowData::shell() const
{
    return view && view->unmonitored();
}

QString SessionRowData::crash() const
{
    return view ? crashLine(*view) : QString();
}

QString SessionRowData::preview() const
{
    return view ? lastLinePreview(*view) : QString();
}

bool SessionRowData::previewIsUser() const
{
    return view && view->last() && view->last()->user;
}

bool SessionRowData::finished() const
{
    return view && (view->status() == SessionStatus::done || view->status() == SessionStatus::crashed);
}

PressGesture::PressGesture(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

void PressGesture::press()
{
    m_pressed = true;
    m_held = false;
    m_timer = m_clock.singleShot(kHold, [this] {
        m_held = true;
        Q_EMIT held();
    });
}

bool PressGesture::release()
{
    const bool tap = m_pressed && !m_held;
    m_pressed = false;
    m_held = false;
    m_timer.reset();
    return tap;
}

void PressGesture::cancel()
{
    m_pressed = false;
    m_held = false;
    m_timer.reset();
}

SessionActionsSheetModel::SessionActionsSheetModel(SessionActionsParams params, QObject *parent)
    : QObject(parent), m_params(std::move(params))
{
    const SessionActionsOffer offer{.canFind = bool(m_params.onFind),
                                    .canDismiss = bool(m_params.onDismiss),
                                    .canPin = bool(m_params.onPin),
                                    .pinned = m_params.pinned,
                                    .canMute = bool(m_params.onMute),
                                    .muted = m_params.muted,
                                    .canMove = bool(m_params.onMove) && !m_params.workspaces.isEmpty()};
    m_rows = sessionActionRows(offer);
}

QVariantList SessionActionsSheetModel::rows() const
{
    QVariantList out;
    for (const SessionActionRow &row : m_rows)
        out.append(QVariant::fromValue(QzMenuRow{keyOf(row.action), row.label, row.icon, row.danger}));
    return out;
}

QList<SessionMoveRow> SessionActionsSheetModel::moveRows() const
{
    QList<SessionMoveRow> out;
    out.reserve(m_params.workspaces.size());
    for (const Workspace &w : m_params.workspaces)
        out.append({w.id, w.name, m_params.workspaceId == w.id});
    return out;
}

QString SessionActionsSheetModel::choose(const QString &key)
{
    const auto it =
        std::find_if(m_rows.cbegin(), m_rows.cend(), [&](const SessionActionRow &r) { return keyOf(r.action) == key; });
    if (it == m_rows.cend())
        return QString();
    switch (it->action) {
    case SessionAction::find:
        m_params.onFind();
        return QString();
    case SessionAction::pin:
        m_params.onPin();
        return QString();
    case SessionAction::mute:
        m_params.onMute(!m_params.muted);
        return QString();
    case SessionAction::dismiss:
        m_params.onDismiss();
        return QString();
    case SessionAction::move:
    case SessionAction::rename:
    case SessionAction::stop:
        return key;
    }
    return QString();
}

void SessionActionsSheetModel::rename(const QString &typed)
{
    if (const auto name = renamedTo(typed); name && m_params.onRename)
        m_params.onRename(*name);
}

void SessionActionsSheetModel::stop()
{
    if (m_params.onStop)
        m_params.onStop();
}

void SessionActionsSheetModel::move(const QString &workspaceId)
{
    if (!m_params.onMove)
        return;
    m_params.onMove(workspaceId.isEmpty() ? std::nullopt : std::optional<QString>(workspaceId));
}

void kitToast(QObject *caller, const QString &message)
{
    QzKit::instance()->showToast(qobject_cast<QQuickItem *>(caller), message);
}

SessionsViewModel::SessionsViewModel(std::shared_ptr<SessionBackend> backend, Clock &clock, Toaster toaster,
                                     QObject *parent)
    : ViewModel(parent), m_backend(std::move(backend)), m_clock(clock), m_toaster(std::move(toaster))
{
    keep(m_backend->watchMarks([this] {
        ++m_marks;
        Q_EMIT marksChanged();
    }));
}

bool SessionsViewModel::muted(const SessionRowData &row) const
{
    return m_backend->muted(row.machineId, row.sessionId()).value_or(false);
}

bool SessionsViewModel::pinned(const SessionRowData &row) const
{
    const auto pins = m_backend->pins(row.machineId, row.sessionId());
    return pins.loaded && pins.pinned;
}

QString SessionsViewModel::age(const SessionRowData &row) const
{
    return row.view ? lastLineAge(*row.view, m_clock.nowMs()) : QString();
}

QColor SessionsViewModel::workspaceColor(const QString &text, const QColor &fallback) const
{
    return QColor::fromRgba(quenmar::workspaceColor(text, fallback.rgba()));
}

PressGesture *SessionsViewModel::press(QObject *owner) const
{
    return new PressGesture(m_clock, owner);
}

SessionActionsParams SessionsViewModel::actionParams(const SessionRowData &row, QObject *caller) const
{
    SessionActionsParams p;
    if (!row.view)
        return p;
    const QString m = row.machineId;
    const QString s = row.view->id();
    const auto backend = m_backend;
    const Toaster toaster = m_toaster;
    const QPointer<QObject> alive(caller);
    const std::optional<bool> muted = backend->muted(m, s);
    const SessionBackend::Pins pins = backend->pins(m, s);

    p.title = row.view->displayName();
    p.muted = muted.value_or(false);
    p.pinned = pins.loaded && pins.pinned;
    if (row.finished()) {
        p.onDismiss = [backend, m, s] {
            unawaited(backend->dismiss(m, s));
            unawaited(backend->forgetPin(m, s));
        };
    } else if (pins.loaded && pins.usable) {
        p.onPin = [backend, m, s, alive, toaster] { unawaited(pinSteps(backend, m, s, alive, toaster)); };
    }
    if (muted)
        p.onMute = [backend, m, s](bool flag) { unawaited(muteSteps(backend, m, s, flag)); };
    p.onRename = [backend, m, s](QString name) { unawaited(backend->rename(m, s, std::move(name))); };
    p.onStop = [backend, m, s] {
        unawaited(backend->forgetPin(m, s));
        unawaited(backend->stop(m, s));
    };
    if (!row.workspaces.isEmpty()) {
        p.onMove = [backend, m, s, alive, toaster](std::optional<QString> ws) {
            unawaited(moveSteps(backend, m, s, std::move(ws), alive, toaster));
        };
        p.workspaces = row.workspaces;
    }
    if (row.workspace)
        p.workspaceId = row.workspace->id;
    return p;
}

SessionActionsSheetModel *SessionsViewModel::actions(const SessionRowData &row, QObject *caller) const
{
    return new SessionActionsSheetModel(actionParams(row, caller));
}

} // namespace quenmar::ui
