#pragma once

// A machine's file exchange as the file browser and the console's files dock see it.
//
// FilesController owns at most one FilesClient, bound to the machine's current session
// engine through a link; every new engine (each reconnection) gets a new link and so a new
// client, which goes back to the folder the user was in. It publishes the client's FilesState
// and hands failure texts meant for toasts to whoever listens to errors().
//
// Binding: each bind() has a generation. A bind overtaken by a later one while it waited for
// the old client to close returns without making anything; a client that is no longer the
// current one publishes nothing (its states and errors are dropped) and is closed by whoever
// replaced it, so every client made is closed once. Transfer rows that finished or failed
// (including those failed with "connection lost" when their client went) stay in the state
// across clients until dismissed.
//
// Threading: UI thread only. Lifetime: the state container's filesProvider makes one per
// machine and disposes it on release; after dispose() nothing is published and errors() is
// closed. Uses the clock only to stamp upload names.

#include "core/appstate/broadcast.h"
#include "core/async/clock.h"
#include "core/files/files_client.h"
#include "core/state/container.h"

#include <memory>

namespace quenmar::appstate {

class FilesController final : public state::StateNotifier<files::FilesState>
{
public:
    explicit FilesController(Clock &clock, files::FilesClient::Timings timings = {});
    ~FilesController() override;

    // Failure texts (listings, mkdir, delete, rename), each emitted once, to listeners that
    // subscribed before it.
    Broadcast<QString> &errors() { return m_errors; }

    // Closes the current client, if any; then, with a link, binds a new client to it, opens it,
    // and returns to the folder shown before (when that was not the root).
    QCoro::Task<void> bind(std::shared_ptr<files::FilesLink> link);

    // Forwarded to the bound client; nothing happens while unbound.
    void cd(const QString &path);
    void mkdir(const QString &name);
    void remove(const QString &path);
    void rename(const QString &path, const QString &newName);
    void refresh();
    // A name that isValidFileName refuses is replaced by "file-<ms since the epoch>.bin".
    QCoro::Task<void> upload(QString folder, QString name, QByteArray bytes);
    // Removes every row that is not active, the carried ones too.
    void dismiss();
    // The bound client's download; FilesException ("not connected") while unbound.
    QCoro::Task<QByteArray> read(QString path, bool track = true);

    // Closes the client without waiting, closes errors(); nothing is published afterwards.
    void dispose();
    bool isDisposed() const { return m_disposed; }
    // Whether a client is bound now (tests and diagnostics).
    bool isBound() const { return bool(m_client); }

private:
    using ClientPtr = std::shared_ptr<files::FilesClient>;

    void publish(const files::FilesState &clientState);
    void carryFrom(const files::FilesClient &client);

    Clock &m_clock;
    files::FilesClient::Timings m_timings;
    Broadcast<QString> m_errors;
    ClientPtr m_client;
    QList<files::Transfer> m_carried; // finished rows of earlier clients, oldest first
    uint64_t m_bindGeneration = 0;
    bool m_disposed = false;
};

} // namespace quenmar::appstate
