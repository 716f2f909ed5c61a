#pragma once

// Labels that bind derived keys, signatures and sealed data to this product, version 1 and one
// purpose. The session labels are shared with every daemon, the sync labels with every device
// of the account; each side must spell exactly the same bytes.

namespace quenmar::crypto {

// HKDF info when deriving the key that wraps a session key.
inline constexpr char kKeyWrapLabel[] = "quenmar/v1/key-wrap";

// First field of the signed message of every command.
inline constexpr char kCommandLabel[] = "quenmar/v1/cmd";

// Associated data of what is sealed under the account's keys. Every device of an account must
// spell the same bytes: a changed label makes every device's synchronised data unreadable.
//
// The data key sealed under the key derived from the account password.
inline constexpr char kSyncDkLabel[] = "quenmar/v1/sync-dk";
// A machine's workspace document; the machine id follows directly, so a document opens only
// for the machine it was sealed for.
inline constexpr char kWorkspaceDocLabel[] = "quenmar/v1/ws-doc:";
// The account's pinned-sessions document.
inline constexpr char kPinnedLabel[] = "quenmar/v1/pinned";

} // namespace quenmar::crypto
