// Tables that give each value of an enumeration the id it is stored under and the label it is
// shown with.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace app {

template <typename T>
struct IdLabel {
  T value;
  std::string_view id;
  std::string_view label;
};

// The value's entry; the table's first for a value it lacks.
template <typename T, std::size_t N>
const IdLabel<T>& idLabelOf(const IdLabel<T> (&table)[N], T value) {
  for (const auto& e : table)
    if (e.value == value) return e;
  return table[0];
}

// The first value whose id is exactly `id`; `fallback` for none or an unknown id.
template <typename T, std::size_t N>
T valueOfId(const IdLabel<T> (&table)[N], std::optional<std::string_view> id, T fallback) {
  if (id)
    for (const auto& e : table)
      if (e.id == *id) return e.value;
  return fallback;
}

template <typename T, std::size_t N>
std::vector<T> valuesIn(const IdLabel<T> (&table)[N]) {
  std::vector<T> out;
  for (const auto& e : table) out.push_back(e.value);
  return out;
}

}  // namespace app
