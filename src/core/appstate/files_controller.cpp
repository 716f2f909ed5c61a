#include "core/appstate/files_controller.h"

#include "core/async/spawn.h"

namespace quenmar::appstate {

using files::FilesClient;
using files::FilesState;
using files::Transfer;
using files::TransferState;

namespace {

const QString kConnectionLost = QStringLiteral("connection lost");

// Closes a client that is no longer bound, keeping it alive until its close has finished.
QCoro::Task<void> closeClient(std::shared_ptr<FilesClient> client)
{
    co_await client->close();
}

} // namespace

FilesController::FilesController(Clock &clock, FilesClient::Timings timings)
    : StateNotifier(FilesState{}), m_clock(clock), m_timings(timings)
{
}

FilesController::~FilesController()
{
    dispose();
}

void FilesController::publish(const FilesState &clientState)
{
    FilesState next = clientState;
    next.transfers = m_carried + clientState.transfers;
    setState(std::move(next));
}

void FilesController::carryFrom(const FilesClient &client)
{
    for (Transfer row : client.state().transfers) {
        if (row.state == TransferState::active) {
            row.state = TransferState::failed;
            row.message = kConnectionLost;
        }
        m_carried.append(std::move(row));
    }
}

QCoro::Task<void> FilesController::bind(std::shared_ptr<files::FilesLink> link)
{
    auto hold = keepAlive();
    const uint64_t generation = ++m_bindGeneration;
    const QString path = state().path;

    if (ClientPtr old = std::exchange(m_client, nullptr)) {
        co_await old->close();
        if (m_disposed)
            co_return;
        // The rows it leaves stay visible; the listing stays as it was. A newer bind may have
        // made its client meanwhile: its rows stay too.
        carryFrom(*old);
        FilesState kept = state();
        kept.transfers = m_carried + (m_client ? m_client->state().transfers : QList<Transfer>());
        setState(std::move(kept));
    }
    if (m_disposed || !link || generation != m_bindGeneration)
        co_return;

    std::weak_ptr<state::detail::NotifierLink> weak = hold;
    // Which client a callback belongs to, known once it is made.
    auto made = std::make_shared<const FilesClient *>(nullptr);
    auto isCurrent = [this, weak, made] { return weak.lock() && !m_disposed && m_client && m_client.get() == *made; };
    auto client = std::make_shared<FilesClient>(
        std::move(link),
        [this, isCurrent](const FilesState &s) {
            if (isCurrent())
                publish(s);
        },
        [this, isCurrent](const QString &text) {
            if (isCurrent())
                m_errors.add(text);
        },
        m_timings);
    *made = client.get();
    m_client = client;
    co_await client->open();
    if (m_disposed || m_client != client)
        co_return;
    if (!path.isEmpty())
        client->cd(path);
}

void FilesController::cd(const QString &path)
{
    if (m_client)
        m_client->cd(path);
}

void FilesController::mkdir(const QString &name)
{
    if (m_client)
        m_client->mkdir(name);
}

void FilesController::remove(const QString &path)
{
    if (m_client)
        m_client->remove(path);
}

void FilesController::rename(const QString &path, const QString &newName)
{
    if (m_client)
        m_client->rename(path, newName);
}

void FilesController::refresh()
{
    if (m_client)
        m_client->refresh();
}

QCoro::Task<void> FilesController::upload(QString folder, QString name, QByteArray bytes)
{
    if (!m_client)
        co_return;
    if (!files::isValidFileName(name))
        name = QStringLiteral("file-%1.bin").arg(m_clock.nowMs());
    ClientPtr client = m_client;
    co_await client->upload(std::move(folder), std::move(name), std::move(bytes));
}

void FilesController::dismiss()
{
    m_carried.clear();
    if (m_client) {
        m_client->dismiss();
        publish(m_client->state());
        return;
    }
    FilesState next = state();
    next.transfers.removeIf([](const Transfer &t) { return t.state != TransferState::active; });
    setState(std::move(next));
}

QCoro::Task<QByteArray> FilesController::read(QString path, bool track)
{
    if (!m_client)
        throw files::FilesException(QStringLiteral("not connected"));
    ClientPtr client = m_client;
    co_return co_await client->read(std::move(path), track);
}

void FilesController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (ClientPtr client = std::exchange(m_client, nullptr))
        async::spawn(closeClient(std::move(client)), async::ignoreError);
    m_errors.close();
}

} // namespace quenmar::appstate
