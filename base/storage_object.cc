/*
 * Reduces a stored value to its bucket and key, or to nothing.
 */
#include "base/storage_object.h"

#include <regex>

namespace base {

std::optional<std::string> storageObjectName(std::string_view stored) {
  static const std::regex kAddress(
      R"(https?://([A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?/storage/v1/object/authenticated/(.*))");
  // The repeated group needs at least one slash: "bucket" fails, "bucket/key" passes.
  static const std::regex kName(R"([A-Za-z0-9_-][A-Za-z0-9._-]*(/[A-Za-z0-9_-][A-Za-z0-9._-]*)+)");
  std::string name(stored);
  std::smatch address;
  if (std::regex_match(name, address, kAddress)) name = address[3].str();
  // Also checks what was cut from an address, so a query after the key is refused.
  if (!std::regex_match(name, kName)) return std::nullopt;
  return name;
}

}  // namespace base
