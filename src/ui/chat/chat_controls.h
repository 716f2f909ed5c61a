#pragma once

// The rules of the small session controls: the compose bar's send rule and keys, and the launch
// bar's share of the width per cap. The QML views only lay these out. GUI thread only.

#include "core/agent/ask_reply.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quenmar::ui {

// The width shares of the launch caps, in order: 5 × the label's characters + 18 each.
QList<int> launchShares(const QList<AgentLaunch> &launches);

// One agent launch as a view shows it: a cap or a menu item that runs `command`. `share` is
// the cap's share of the launch bar's width (0 where the launches are not laid out in a bar).
class LaunchCap
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString command MEMBER command CONSTANT)
    Q_PROPERTY(int share MEMBER share CONSTANT)

public:
    QString id;
    QString label;
    QString command;
    int share = 0;

    friend bool operator==(const LaunchCap &, const LaunchCap &) = default;
};

// The launches as LaunchCap values, with their shares of a bar's width.
QVariantList launchCaps(const QList<AgentLaunch> &launches);

// The compose bar's state: whether the text may be sent, and what a key does.
class ComposeBarModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY canSendChanged)
    Q_PROPERTY(bool allowEmpty READ allowEmpty WRITE setAllowEmpty NOTIFY canSendChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)

public:
    enum KeyAction { Ignore, Submit, NewLine };
    Q_ENUM(KeyAction)

    using QObject::QObject;

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool allowEmpty() const { return m_allowEmpty; }
    void setAllowEmpty(bool allow);
    // Some text besides blanks, or sending empty is allowed.
    bool canSend() const { return m_allowEmpty || m_hasText; }

    // Return and Enter submit; with Shift they add a line. Other keys are the field's.
    Q_INVOKABLE static int keyAction(int key, int modifiers);
    // The text to hand to the host as it stands (blanks included) and the field cleared; nothing
    // (and the text kept) when it may not be sent.
    Q_INVOKABLE bool submit();

Q_SIGNALS:
    void canSendChanged();
    void sent(const QString &text);

private:
    QString m_text;
    bool m_hasText = false;
    bool m_allowEmpty = false;
};

// The caps of the launch bar: a LaunchCap for each launch, and the sum of their shares.
class LaunchBarModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ with the machine's agents.")
    Q_PROPERTY(QVariantList caps READ caps NOTIFY capsChanged)
    Q_PROPERTY(int totalShare READ totalShare NOTIFY capsChanged)

public:
    using QObject::QObject;

    void setLaunches(const QList<AgentLaunch> &launches);
    QVariantList caps() const { return launchCaps(m_launches); }
    int totalShare() const;
    Q_INVOKABLE void launch(int index);

Q_SIGNALS:
    void capsChanged();
    void launched(const QString &command);

private:
    QList<AgentLaunch> m_launches;
};

} // namespace quenmar::ui
