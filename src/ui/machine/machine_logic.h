#pragma once

// The rules of the machine screen and of the sheets about one machine (actions, enrolment,
// pairing, ports and previews), apart from any view. Pure functions of their arguments.

#include "core/api/records.h"
#include "core/session/session_model.h"
#include "core/sync/fleet.h"
#include "core/sync/workspace_doc.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quenmar::ui {

// ---- the machine screen ---------------------------------------------------------------------

// Waiting, crashed, running, done; then the higher sequence number; then the id.
QList<SessionViewPtr> orderForMachine(QList<SessionViewPtr> views);

// The machine's word under its name and how its dot is drawn.
struct ConnLook
{
    QString word;
    QString color; // a token name: fgSoft, ok, warn, dangerText
    bool filled = true;
    bool operator==(const ConnLook &) const = default;
};
ConnLook connLook(MachineConn conn);

// ---- the machine actions sheet ---------------------------------------------------------------

enum class MachineAction { newSession, files, ports, workspaces, rename, remove };

// The rows under the status block, in order: "New session here" only while connected and
// offered by the caller; Files and Ports only while connected; then Workspaces, Rename, Delete.
QList<MachineAction> machineActionRows(MachineConn conn, bool offersNewSession);

// "online  ·  1 session", else the count with "sessions".
QString onlineLine(int sessions);
// "offline · last seen <age> ago".
QString offlineLine(const std::optional<int64_t> &lastSeenMs, int64_t nowMs);

// The label a rename sends: the sheet's trimmed result when it is not empty and differs from
// the current label; nullopt (nothing sent) otherwise, also when the sheet was dismissed.
std::optional<QString> renameDecision(const QString &current, const std::optional<QString> &result);

// "riduvazo enroll " and the device's public key in standard Base64.
QString enrollCommand(const QByteArray &publicKey);

// ---- pairing ---------------------------------------------------------------------------------

// Whether a command from the service may be shown for the user to paste into a shell: not
// empty, no line break, no other control character and no bidirectional-format character.
bool isShowableCommand(const QString &command);
QString unshowableCommandMessage();
// "curl -fsSL <url> | sudo sh".
QString installOneLiner(const QString &installScriptUrl);
// The label a pairing is made under: trimmed, "machine" when that leaves nothing.
QString pairingLabel(const QString &typed);

// ---- ports and previews ----------------------------------------------------------------------

// A port typed by hand: the trimmed text as a decimal integer from 1 to 65535.
std::optional<int> parseManualPort(const QString &typed);
QString badPortMessage();

// The preview of a port's row, on the row's second line.
struct PreviewLine
{
    QString token;
    QString url;
    bool linkable = false; // an http or https URL: shown with its copy line
    bool operator==(const PreviewLine &) const = default;
};

// One row of the ports sheet.
struct PortRow
{
    int64_t port = 0;
    QString label; // the process name, or the preview's label for a port that no longer listens
    bool listening = false;
    bool busy = false;
    bool canExpose = false; // only a listening port without a preview
    std::optional<PreviewLine> preview;
    bool operator==(const PortRow &) const = default;
};

// The listening ports in the daemon's order, each with its preview (of several previews of one
// port, the service's last); then each preview whose port does not listen, as a row of its
// own, in the service's order.
QList<PortRow> portRows(const QList<PortInfo> &ports, const QList<Preview> &previews, std::optional<int64_t> busyPort);
// A row's identity in the sheet's list: the port of a listening port ("3000"), the port and
// the preview's token for a preview whose port does not listen ("5173 tok"), as one port may
// have several of those.
QString portRowKey(const PortRow &row);

} // namespace quenmar::ui
