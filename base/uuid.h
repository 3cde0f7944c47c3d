// Name-based UUIDs: the same namespace and name give the same id on every device and every run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

// The URL namespace, for names that are URLs or keys of our own.
inline constexpr std::string_view kUuidNamespaceUrl = "6ba7b811-9dad-11d1-80b4-00c04fd430c8";
inline constexpr std::string_view kUuidNamespaceDns = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

// A version 5 UUID (SHA-1) of the name's bytes in the namespace, lower-case 8-4-4-4-12 text.
// Throws std::invalid_argument when the namespace is not a UUID text.
std::string uuidV5(std::string_view nameSpace, std::string_view name);

}  // namespace base
