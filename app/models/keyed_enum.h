// Enumerations stored as text keys with a label to show: one table per enumeration, in the order
// of its values, and the lookup of a stored key with a fallback for anything else.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace app {

struct KeyedEnumInfo {
  std::string_view key;
  std::string_view label;
};

template <typename E, std::size_t N>
const KeyedEnumInfo& keyedEnumInfo(const KeyedEnumInfo (&info)[N], E value) {
  return info[static_cast<std::size_t>(value)];
}

// Compares exactly (case-sensitive).
template <typename E, std::size_t N>
E keyedEnumFromKey(const KeyedEnumInfo (&info)[N], const std::optional<std::string>& key,
                   E fallback) {
  if (!key) return fallback;
  for (std::size_t i = 0; i < N; ++i)
    if (info[i].key == *key) return static_cast<E>(i);
  return fallback;
}

}  // namespace app
