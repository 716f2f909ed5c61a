#pragma once

// Protocol labels shared with every daemon. They bind derived keys and signatures to this
// product, protocol version 1 and one purpose; a daemon must spell exactly the same bytes.

namespace quenmar::crypto {

// HKDF info when deriving the key that wraps a session key.
inline constexpr char kKeyWrapLabel[] = "quenmar/v1/key-wrap";

// First field of the signed message of every command.
inline constexpr char kCommandLabel[] = "quenmar/v1/cmd";

} // namespace quenmar::crypto
