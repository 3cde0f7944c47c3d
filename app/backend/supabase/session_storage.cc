#include "app/backend/supabase/session_storage.h"

#include <map>
#include <memory>

#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "base/debug_log.h"

namespace app {
namespace {

// A keyring that refuses a write (locked, none at all) must not fail the sign-in itself: the
// value is then kept for this process only, and the next start asks to sign in again.
class SecureAuthStorage : public supabase::AuthStorage {
 public:
  explicit SecureAuthStorage(std::shared_ptr<SecureStorage> store) : store_(std::move(store)) {}

  base::Future<std::optional<std::string>> read(const std::string& key) override {
    return readFrom(store_, memory_, key);
  }
  base::Future<void> write(const std::string& key, const std::string& value) override {
    (*memory_)[key] = value;
    return writeTo(store_, key, value);
  }
  base::Future<void> remove(const std::string& key) override {
    memory_->erase(key);
    return removeFrom(store_, key);
  }

 private:
  using Memory = std::map<std::string, std::string>;

  // A read the keyring fails goes to the caller unless this process holds the value.
  static base::Future<std::optional<std::string>> readFrom(std::shared_ptr<SecureStorage> store,
                                                           std::shared_ptr<Memory> memory,
                                                           std::string key) {
    std::exception_ptr failure;
    try {
      if (auto value = co_await store->read(key)) co_return value;
    } catch (...) {
      failure = std::current_exception();
    }
    if (auto it = memory->find(key); it != memory->end()) co_return it->second;
    if (failure) std::rethrow_exception(failure);
    co_return std::nullopt;
  }
  static base::Future<void> writeTo(std::shared_ptr<SecureStorage> store, std::string key,
                                    std::string value) {
    try {
      co_await store->write(key, value);
    } catch (const std::exception& e) {
      base::debugConsole("SupaLoom: " + key + " kept for this run only: " + e.what());
    }
  }
  static base::Future<void> removeFrom(std::shared_ptr<SecureStorage> store, std::string key) {
    try {
      co_await store->remove(key);
    } catch (const std::exception& e) {
      base::debugConsole("SupaLoom: " + key + " not removed from secure storage: " + e.what());
    }
  }

  std::shared_ptr<SecureStorage> store_;
  std::shared_ptr<Memory> memory_ = std::make_shared<Memory>();
};

}  // namespace

std::string sessionStorageKey(const std::string& url) {
  return "supabase.auth.token@" + url;
}

supabase::SupabaseClientOptions clientOptionsFor(const std::string& url) {
  supabase::SupabaseClientOptions options = SupaLoom::clientOptions();
  // One entry per endpoint: a session of one backend is never offered to another.
  options.auth.storageKey = sessionStorageKey(url);
  if (const auto& store = SupabaseConfigService::instance().secureStorage())
    options.auth.storage = std::make_shared<SecureAuthStorage>(store);
  return options;
}

}  // namespace app
