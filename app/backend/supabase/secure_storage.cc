/*
 * Turns storage calls into method-channel messages and their JSON answers into typed futures, and
 * offers a map-backed store with the same interface whose calls can be made to fail.
 */
#include "app/backend/supabase/secure_storage.h"

#include <stdexcept>

namespace app {

namespace {

// The call is taken by value so that the coroutine keeps the future alive while it waits. A null
// answer means no entry, which differs from an empty string.
base::Future<std::optional<std::string>> readAnswer(base::Future<base::Json> call) {
  base::Json answer = co_await call;
  if (answer.is_null()) co_return std::nullopt;
  if (!answer.is_string())
    throw ui::PlatformException("failed", "secure storage: unexpected answer to read");
  co_return answer.get<std::string>();
}

// The answer is dropped, but awaiting it still passes on a failure.
base::Future<void> ignoreAnswer(base::Future<base::Json> call) {
  co_await call;
}

}  // namespace

ChannelSecureStorage::ChannelSecureStorage(ui::MessageEndpoint* endpoint)
    : channel_(kChannel, endpoint) {}

base::Future<std::optional<std::string>> ChannelSecureStorage::read(const std::string& key) {
  return readAnswer(channel_.invokeMethod("read", {{"key", key}}));
}

base::Future<void> ChannelSecureStorage::write(const std::string& key, const std::string& value) {
  return ignoreAnswer(channel_.invokeMethod("write", {{"key", key}, {"value", value}}));
}

base::Future<void> ChannelSecureStorage::remove(const std::string& key) {
  return ignoreAnswer(channel_.invokeMethod("delete", {{"key", key}}));
}

base::Future<std::optional<std::string>> InMemorySecureStorage::read(const std::string& key) {
  // The co_return below makes this a coroutine, so the throw ends up in the returned future.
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
  // Erasing an absent key does nothing and still succeeds.
  entries_.erase(key);
  co_return;
}

}  // namespace app
