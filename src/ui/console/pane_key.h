#pragma once

// The key of a session's pane: the machine's id and the session's id, written "<machine>/<session>".
// The pane registry, the pane lists and the drag-and-drop of panes carry the written form; QML
// hands that text to ConsoleRules.paneKey() and reads the parts from the PaneKey it gets back,
// so no view takes a key's text apart.

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quenmar::ui {

class PaneKey
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QString machineId READ machineId CONSTANT)
    Q_PROPERTY(QString sessionId READ sessionId CONSTANT)
    // Both parts present: a key that names a pane.
    Q_PROPERTY(bool valid READ valid CONSTANT)
    // The written form; empty for an invalid key.
    Q_PROPERTY(QString text READ toString CONSTANT)

public:
    PaneKey() = default;
    // Invalid when either part is empty or holds a "/" (the written form could not be read
    // back the same).
    PaneKey(QString machineId, QString sessionId);

    // The machine's id before the "/", the session's id after it. Without exactly one "/", or
    // with an empty part, the key is invalid.
    static PaneKey parse(const QString &text);

    QString machineId() const { return m_machineId; }
    QString sessionId() const { return m_sessionId; }
    bool valid() const { return !m_machineId.isEmpty(); }
    QString toString() const;

    friend bool operator==(const PaneKey &, const PaneKey &) = default;

private:
    QString m_machineId; // empty for an invalid key, and then so is the session's id
    QString m_sessionId;
};

} // namespace quenmar::ui
