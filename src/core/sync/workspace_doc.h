#pragma once

// A machine's workspace document: its workspaces (named, coloured groups of sessions) in tab
// order and the workspace of each session. Documents are values; every edit is a pure
// function that returns a new document and leaves its input as it was.
//
// On the service a document is one blob per machine: standard base64 of the sealed UTF-8 JSON
// under the account's data key, with associated data kWorkspaceDocLabel followed by the
// machine id, so a blob opens only for its machine.

#include "core/sync/drag_order.h"
#include "core/wire/json_fwd.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace quenmar {

// The largest position a workspace is read with (2^53 - 1, which every JSON reader holds
// exactly); a stored position beyond it, either way, reads as this bound.
inline constexpr int64_t kMaxWorkspacePosition = (int64_t(1) << 53) - 1;

struct Workspace
{
    QString id;    // "ws-" and 12 lower-case hex digits
    QString name;  // empty when the JSON has none
    QString color; // as the screens chose it ("#rrggbb"); empty when the JSON has none
    int64_t position = 0;

    friend bool operator==(const Workspace &, const Workspace &) = default;
};

struct WorkspaceDoc
{
    QList<Workspace> workspaces;    // ascending position; equal positions keep their order
    QMap<QString, QString> members; // session id -> workspace id

    // Reads the JSON form. Absent "workspaces" or "members" read as empty; each workspace must
    // be an object with an "id" text ("name" and "color" default to empty, "position" to 0);
    // member entries whose value is not text are skipped. Anything else raises SyncFormatError.
    static WorkspaceDoc fromJson(const wire::Json &json);
    // {"v":1,"workspaces":[{"id","name","color","position"}...],"members":{...}}
    wire::OrderedJson toJson() const;

    // The workspace of a session: the last workspace with the id its membership names.
    std::optional<Workspace> workspaceOf(const QString &sessionId) const;

    friend bool operator==(const WorkspaceDoc &, const WorkspaceDoc &) = default;
};

// A new workspace id from the secure random source.
QString newWorkspaceId();

// The workspace appended at the end of the tab order: one past the highest position, 0 for
// the first.
WorkspaceDoc addWorkspaceDoc(const WorkspaceDoc &doc, const QString &name, const QString &color, const QString &id);
// Every workspace with that id takes the new name or colour.
WorkspaceDoc renameWorkspaceDoc(const WorkspaceDoc &doc, const QString &id, const QString &name);
WorkspaceDoc recolorWorkspaceDoc(const WorkspaceDoc &doc, const QString &id, const QString &color);
// Drops the workspaces with that id and every membership naming it; other positions stay.
WorkspaceDoc removeWorkspaceDoc(const WorkspaceDoc &doc, const QString &id);
// Moves a workspace next to another in tab order and numbers the positions 0, 1, 2, ...
WorkspaceDoc moveWorkspaceDoc(const WorkspaceDoc &doc, const QString &id, const QString &targetId, Side side);
// Puts the session in a workspace, or in none.
WorkspaceDoc setWorkspaceMember(const WorkspaceDoc &doc, const QString &sessionId,
                                const std::optional<QString> &workspaceId);

// The associated data of a machine's blob.
QByteArray workspaceAad(const QString &machineId);
QString encryptWorkspaceBlob(const QByteArray &dataKey, const QString &machineId, const WorkspaceDoc &doc);
// nullopt when the blob does not open with this key for this machine; SyncFormatError when it
// is not base64 or opens to something that is not a document.
std::optional<WorkspaceDoc> decryptWorkspaceBlob(const QByteArray &dataKey, const QString &machineId,
                                                 const QString &blob);

} // namespace quenmar
