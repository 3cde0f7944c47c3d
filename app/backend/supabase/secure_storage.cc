#include "app/backend/supabase/secure_storage.h"

#include <stdexcept>

namespace app {

base::Future<std::optional<std::string>> InMemorySecureStorage::read(const std::string& key) {
  if (failWith) throw std::runtime_error(*failWith);
  auto it = entries_.find(key);
  co_return it == entries_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

base::Future<void> InMemorySecureStorage::write(const std::string& key, const std::string& value) {
  if (failWith) throw std::runtime_error(*failWith);
  entries_[key] = value;
  co_return;
}

base::Future<void> InMemorySecureStorage::remove(const std::string& key) {
  if (failWith) throw std::runtime_error(*failWith);
  entries_.erase(key);
  co_return;
}

}  // namespace app
