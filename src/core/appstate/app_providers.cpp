#include "core/appstate/app_providers.h"

#include "core/appstate/sync_providers.h"

#include "core/account/software_passkey.h"
#include "core/api/api_base_url.h"
#include "core/storage/secure_store.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QUrl>

namespace quenmar::appstate {

namespace {

class NoOpSink final : public NotificationSink
{
public:
    QCoro::Task<> show(NeedsYou) override { co_return; }
};

} // namespace

QString defaultApiBaseUrl()
{
    return resolveApiBaseUrl(QCoreApplication::arguments());
}

QString defaultAppSupportDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

std::shared_ptr<NotificationSink> noOpNotificationSink()
{
    return std::make_shared<NoOpSink>();
}

std::shared_ptr<KeyValueStore> makeSecureStore()
{
    return std::make_shared<SecureStore>();
}

std::shared_ptr<MachinesMirror> makeMachines(state::Ref &ref)
{
    auto api = ref.read(apiClientProvider);
    auto store = ref.read(secureStoreProvider);
    // Read when a poll is due, not now: the lifecycle is built on the machine list.
    auto foreground = [ref] {
        try {
            return ref.isLive() ? bool(ref.read(appForegroundProvider)) : true;
        } catch (const std::exception &) {
            return true;
        }
    };
    auto machines = holding(new MachinesNotifier(*api, *store, foreground, *ref.read(clockProvider)), api, store);
    return std::make_shared<MachinesMirror>(std::move(machines), &MachinesNotifier::changed, [](const MachinesNotifier &m) {
        switch (m.status()) {
        case MachinesNotifier::Status::Data:
            return state::AsyncValue<MachinesState>::data(*m.state());
        case MachinesNotifier::Status::Error:
            return state::AsyncValue<MachinesState>::error(m.error());
        case MachinesNotifier::Status::Loading:
            break;
        }
        return state::AsyncValue<MachinesState>::loading();
    });
}

std::shared_ptr<PasskeyPlatform> makePasskeyPlatform(state::Ref &ref)
{
    auto store = ref.read(secureStoreProvider);
    const QString host = QUrl(ref.read(apiClientProvider)->baseUrl()).host();
    return holding<PasskeyPlatform>(new SoftwarePasskeyAuthenticator(*store, host, *ref.read(clockProvider)), store);
}

std::shared_ptr<AuthController> makeAuthController(state::Ref &ref)
{
    auto api = ref.read(apiClientProvider);
    auto passkeys = ref.read(passkeyProvider);
    auto store = ref.read(secureStoreProvider);
    auto machines = ref.read(machinesProvider.notifier());
    return holding(new AuthController(*api, *passkeys, *store, &machines->object()), api, passkeys, store, machines);
}

std::shared_ptr<AppLifecycle> makeAppLifecycle(state::Ref &ref)
{
    auto machines = ref.read(machinesProvider.notifier());
    auto push = ref.read(pushRegistrarProvider);
    return holding(new AppLifecycle(&machines->object(), push.get()), machines, push);
}

void connectAccountScope(state::Container &container)
{
    const auto auth = container.read(authControllerProvider);
    const auto guard = container.read(dataKeyGuardProvider);
    // The key's copy is owed a deletion before the reset, so no member rebuilt by it reads the
    // previous account's key.
    auto reset = [&container, guard] {
        guard->accountChanged();
        if (!container.isDisposed())
            container.resetAccountScope();
    };
    QObject::connect(auth.get(), &AuthController::sessionEnded, auth.get(), reset);
    QObject::connect(auth.get(), &AuthController::sessionStarted, auth.get(), reset);
}

} // namespace quenmar::appstate
