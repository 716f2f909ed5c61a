#pragma once

#include "channels/messenger.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace quenmar {

// What the host's update framework reports.
struct UpdaterInfo
{
    bool supported = false;
    bool automatic = false; // whether the host checks for updates by itself
    QString version;
    QString build;

    // "<version> (<build>)" with surrounding white space removed when the build is not empty,
    // else the version.
    QString label() const;
    bool operator==(const UpdaterInfo &) const = default;
};

// The host's updater over "quenmar/updater". A host without the channel or a platform error
// gives the empty result (the constant UpdaterInfo{}, false, nothing); a malformed answer or a
// value of the wrong type raises NativeChannelError. No state of its own.
class AppUpdater final
{
public:
    static const QString kChannel; // "quenmar/updater"

    // `messenger` may be null (no host); it must outlive the updater.
    explicit AppUpdater(channels::BinaryMessenger *messenger) : m_messenger(messenger) {}

    // "info": a map of "supported" and "automatic" (booleans or null) and "version" and
    // "build" (texts or null), each null read as its default; a null answer is the empty info.
    QCoro::Task<UpdaterInfo> info();
    // "setAutomatic" with the flag.
    QCoro::Task<> setAutomatic(bool on);
    // "check": a check the user started; the host's boolean, false for null.
    QCoro::Task<bool> check();

private:
    channels::BinaryMessenger *m_messenger;
};

} // namespace quenmar
