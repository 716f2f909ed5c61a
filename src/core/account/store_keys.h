#pragma once

namespace quenmar {

// The store key of this device's copy of the account's sync data key (standard base64 of the 32
// bytes). Sync reads and writes it (core/sync/sync_key.h); it belongs to the account signed in,
// so signing out and every new sign-in delete it (AuthController).
inline constexpr char kDataKeyStoreKey[] = "quenmar:dk";

} // namespace quenmar
