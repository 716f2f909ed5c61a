#pragma once

// The application's state for the end-to-end screen tests: the stand-in service as the API,
// the rig's token signed in, secrets kept in a store the test holds.

#include "core/appstate/app_providers.h"
#include "core/state/container.h"
#include "core/storage/key_value_store.h"

#include "support/standin/standin_rig.h"

#include <memory>

namespace quenmar::testing {

inline std::unique_ptr<state::Container> standinContainer(const StandinRig &rig, std::shared_ptr<KeyValueStore> store)
{
    auto container = std::make_unique<state::Container>(std::vector<state::Override>{
        appstate::apiBaseUrlProvider.overrideWithValue(rig.baseUrl()),
        appstate::secureStoreProvider.overrideWithValue(std::move(store)),
        appstate::appLifecycleProvider.overrideWithValue(std::make_shared<AppLifecycle>(nullptr, nullptr)),
    });
    container->read(appstate::apiClientProvider)->setToken(rig.token());
    return container;
}

} // namespace quenmar::testing
