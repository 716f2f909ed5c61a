#pragma once

// The view models of the sheets about one machine: the actions sheet (MachineSheetModel) with
// the caller's handle that runs its rename, delete and retry (MachineActionsModel), the enrol
// panel, the add-machine sheet and the ports-and-previews sheet.
//
// Each takes what it calls as functions (tests pass fakes; the make* functions wire them to the
// application's container). A request that outlives its sheet or its caller's view touches
// nothing of it afterwards: no toast, no state, no navigation. Every form ignores a submit while
// its action runs. UI thread only.

#include "core/api/records.h"
#include "core/crypto/device.h"
#include "core/session/session_model.h"
#include "core/state/async_value.h"
#include "core/sync/fleet.h"
#include "ui/machine/machine_logic.h"
#include "ui/view_model/keyed_list_model.h"
#include "ui/view_model/view_model.h"
#include "ui/workspace/workspace_models.h"

#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quenmar::state {
class Container;
}

namespace quenmar::ui {

class PortsSheetModel;
class EnrollPanelModel;

// The machine states as the views name them, in the order of MachineConn.
class QzConn : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("QzConn only carries the state names")

public:
    enum Conn { Connecting, Connected, EnrollNeeded, Error, Offline };
    Q_ENUM(Conn)
};

// One opening of the actions sheet: the state, machine and session count it was opened with.
class MachineSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by MachineActionsModel.")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString machineId READ machineId CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(int conn READ conn CONSTANT)
    Q_PROPERTY(QString statusLine READ statusLine CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)

public:
    MachineSheetModel(MachineConn conn, Machine machine, int sessions, bool offersNewSession, int64_t nowMs,
                      QObject *parent = nullptr);

    QString title() const;
    QString machineId() const { return m_machine.id; }
    QString label() const { return m_machine.label; }
    int conn() const { return int(m_conn); }
    QString statusLine() const;
    // QzMenuRow values with the ids "newSession", "files", "ports", "workspaces", "rename", "delete".
    QVariantList rows() const;

private:
    MachineConn m_conn;
    Machine m_machine;
    int m_sessions;
    bool m_offersNewSession;
    int64_t m_nowMs;
};

// What the actions of a machine call.
struct MachineOps
{
    std::function<QCoro::Task<>(QString id, QString label)> renameMachine;
    std::function<QCoro::Task<>(QString id)> deleteMachine;
    std::function<QCoro::Task<>()> refreshMachines; // never fails
    std::function<void(QString id)> retry;          // ask the machine for its sessions afresh
    std::function<std::unique_ptr<PortsSheetModel>(QString id)> portsSheet;
    std::function<std::unique_ptr<WorkspacesListModel>(QString id)> workspacesSheet;
    std::function<std::unique_ptr<EnrollPanelModel>()> enrollPanel;
    std::function<int64_t()> nowMs;
};

// The caller's handle on a machine's actions: it opens the sheets' models and runs rename and
// delete to their end after the sheet has closed; their toasts come while this model lives.
class MachineActionsModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ with the application's services.")

public:
    explicit MachineActionsModel(MachineOps ops, QObject *parent = nullptr);

    // A sheet's model for one opening (the caller owns it). `conn` is a QzConn value.
    Q_INVOKABLE quenmar::ui::MachineSheetModel *sheet(int conn, const QString &machineId, const QString &label,
                                                      double lastSeenMs, int sessions, bool offersNewSession) const;
    MachineSheetModel *sheetFor(MachineConn conn, const Machine &machine, int sessions, bool offersNewSession) const;
    // The rename sheet's result (a text, or undefined when dismissed).
    Q_INVOKABLE void rename(const QString &machineId, const QString &current, const QVariant &result);
    Q_INVOKABLE QString deleteMessage(const QString &label) const;
    // After the confirmation.
    Q_INVOKABLE void remove(const QString &machineId);
    Q_INVOKABLE void retry(const QString &machineId);
    // New models for one opening of those sheets (the caller owns them; null when not offered).
    Q_INVOKABLE quenmar::ui::PortsSheetModel *portsSheet(const QString &machineId) const;
    Q_INVOKABLE quenmar::ui::WorkspacesListModel *workspacesSheet(const QString &machineId) const;
    Q_INVOKABLE quenmar::ui::EnrollPanelModel *enrollPanel() const;

Q_SIGNALS:
    void toast(const QString &text);

private:
    static QCoro::Task<> run(QPointer<MachineActionsModel> self, std::function<QCoro::Task<>()> call,
                             std::function<QCoro::Task<>()> refresh, QString failure);
    MachineOps m_ops;
};

// The one command that enrols this device on a machine: loading, then the command; when the
// device key cannot be loaded, the panel says where else to find the command. The key is loaded
// once, when the panel is made; it is neither retried nor watched.
class EnrollPanelModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ with the device key's loader.")
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString command READ command NOTIFY changed)

public:
    using LoadDevice = std::function<QCoro::Task<crypto::Device>()>;

    explicit EnrollPanelModel(LoadDevice load, QObject *parent = nullptr);

    // "loading", "ready" or "failed" (error() holds why; the view points to Settings).
    QString phase() const;
    QString command() const { return m_command; }

Q_SIGNALS:
    void changed();

private:
    void load();

    LoadDevice m_load;
    QString m_command;
};

// The add-machine sheet: the label form, then the two commands and "I've paired — refresh".
class AddMachineModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ with the service's pairing request.")
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(bool paired READ paired NOTIFY pairedChanged)
    Q_PROPERTY(QString command READ command NOTIFY pairedChanged)
    Q_PROPERTY(QString installLine READ installLine CONSTANT)

public:
    using CreatePairing = std::function<QCoro::Task<PairingInfo>(QString label)>;
    using Refresh = std::function<QCoro::Task<>()>;

    AddMachineModel(CreatePairing create, Refresh refresh, QString installScriptUrl, QObject *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    bool paired() const { return !m_command.isEmpty(); }
    QString command() const { return m_command; }
    QString installLine() const { return installOneLiner(m_installUrl); }

    // "Create pairing code" and return in the field; nothing while busy or once paired.
    Q_INVOKABLE void create();
    // "I've paired — refresh": refreshes the machine list, then asks the sheet to close.
    Q_INVOKABLE void done();

Q_SIGNALS:
    void labelChanged();
    void pairedChanged();
    void closeRequested();

private:
    CreatePairing m_create;
    Refresh m_refresh;
    QString m_installUrl;
    QString m_label;
    QString m_command;
};

// What the ports sheet calls.
struct PortsOps
{
    std::function<QCoro::Task<Preview>(int64_t port, QString label)> createPreview;
    std::function<QCoro::Task<>(QString token)> deletePreview;
    // Await the machine's engine, then its expose / unexpose of the port.
    std::function<QCoro::Task<>(int64_t port)> expose;
    std::function<QCoro::Task<>(int64_t port)> unexpose;
    std::function<void()> reloadPreviews;
    std::function<void(QString)> copyText;
};

// The ports-and-previews sheet. Exposing creates the preview on the service and then opens the
// port on the daemon; revoking deletes the preview and closes the port on the daemon. A step
// that fails shows its error and leaves what was done (the service keeps a preview whose
// daemon step failed); only a step that went through reloads the previews.
class PortsSheetModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ with the machine's ports and previews.")
    // One row per port, keyed by portRowKey: port, label, listening, busy, canExpose,
    // hasPreview and the preview's previewToken, previewUrl and previewLinkable (empty texts
    // and false without one).
    Q_PROPERTY(quenmar::ui::KeyedListModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool nothingListens READ nothingListens NOTIFY changed)
    Q_PROPERTY(bool anyBusy READ anyBusy NOTIFY changed)

public:
    explicit PortsSheetModel(PortsOps ops, QObject *parent = nullptr);

    void setPorts(const QList<PortInfo> &ports);
    void setPreviews(const state::AsyncValue<QList<Preview>> &previews);

    KeyedListModel *rows() const { return m_rows; }
    QList<PortRow> portRowsNow() const;
    // The previews load for the first time.
    bool loading() const { return m_previews.isLoading() && !m_previews.hasValue(); }
    bool nothingListens() const;
    bool anyBusy() const { return m_busyPort.has_value(); }

    Q_INVOKABLE void expose(double port, const QString &label);
    Q_INVOKABLE void revoke(const QString &token, double port);
    // Answers whether the field is to be cleared; a bad entry shows "Ports run 1–65535.".
    Q_INVOKABLE bool submitManual(const QString &typed);
    Q_INVOKABLE void copyLink(const QString &url);

Q_SIGNALS:
    void changed();
    void toast(const QString &text);

private:
    QList<Preview> previewsNow() const;
    static QCoro::Task<> exposeStep(PortsOps ops, int64_t port, QString label);
    static QCoro::Task<> revokeStep(PortsOps ops, QString token, int64_t port);
    // Reloads the previews when the step went through, then ends the sheet's busy state with
    // the step's failure while the sheet lives.
    static QCoro::Task<> settle(QPointer<PortsSheetModel> self, std::function<void()> reloadPreviews,
                                QCoro::Task<> step);
    void begin(int64_t port);
    void end(const std::exception_ptr &failure);
    // The rows' list from the state now.
    void updateRows();

    PortsOps m_ops;
    KeyedListModel *m_rows;
    QList<PortInfo> m_ports;
    state::AsyncValue<QList<Preview>> m_previews;
    std::optional<int64_t> m_busyPort;
};

// ---- in the application -----------------------------------------------------------------------

std::unique_ptr<MachineActionsModel> makeMachineActionsModel(state::Container &container);
std::unique_ptr<EnrollPanelModel> makeEnrollPanelModel(state::Container &container);
std::unique_ptr<AddMachineModel> makeAddMachineModel(state::Container &container);
std::unique_ptr<PortsSheetModel> makePortsSheetModel(state::Container &container, const QString &machineId);

} // namespace quenmar::ui
