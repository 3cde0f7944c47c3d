#include "app/backend/supabase/supa_loom.h"

#include <map>
#include <stdexcept>

#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "base/debug_log.h"

namespace app {
namespace {

// The client's session and sign-in verifier are secrets: they live in the same protected store
// as the endpoint settings, never in a plain file. A keyring that refuses a write (locked, none
// at all) must not fail the sign-in itself: the value is then kept for this process only, and
// the next start asks to sign in again.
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

std::shared_ptr<supabase::SupabaseClient>& current() {
  static std::shared_ptr<supabase::SupabaseClient> client;
  return client;
}

void replaceClient(const std::string& url, const std::string& anonKey) {
  SupaLoom::dispose();
  current() = supabase::SupabaseClient::create(url, anonKey, SupaLoom::clientOptions(url));
  SupaLoom::clientReplaced().notifyListeners();
}

}  // namespace

std::string SupaLoom::sessionKey(const std::string& url) {
  return "supabase.auth.token@" + url;
}

supabase::SupabaseClientOptions SupaLoom::clientOptions(const std::string& url) {
  supabase::SupabaseClientOptions options;
  options.headers = {{"X-Client-Info", "baltrune"}};
  options.auth.autoRefreshToken = true;
  options.auth.detectSessionInUrl = true;
  // One entry per endpoint: a session of one backend is never offered to another.
  options.auth.storageKey = sessionKey(url);
  if (const auto& store = SupabaseConfigService::instance().secureStorage())
    options.auth.storage = std::make_shared<SecureAuthStorage>(store);
  return options;
}

base::Future<void> SupaLoom::initialize() {
  auto& config = SupabaseConfigService::instance();
  co_await config.loadConfig();
  const std::string url = config.url().value_or(SupabaseConfigService::defaultUrl());
  auto client = supabase::SupabaseClient::create(
      url, config.anonKey().value_or(SupabaseConfigService::defaultAnonKey()), clientOptions(url));
  // Restored before the client takes over, so that those who follow the replacement find it
  // signed in; the old client keeps serving meanwhile.
  try {
    co_await client->auth().initialize();
  } catch (const std::exception& e) {
    // An unreadable keyring or a garbled entry: start signed out, the entry left as it is.
    base::debugConsole(std::string("SupaLoom.initialize: session not restored: ") + e.what());
  }
  adopt(std::move(client));
}

void SupaLoom::reinitialize(const std::string& anonKey, const std::string& url) {
  replaceClient(url, anonKey);
}

void SupaLoom::adopt(std::shared_ptr<supabase::SupabaseClient> client) {
  if (client == current()) return;
  dispose();
  current() = std::move(client);
  clientReplaced().notifyListeners();
}

base::ChangeNotifier& SupaLoom::clientReplaced() {
  static auto* notifier = new base::ChangeNotifier();
  return *notifier;
}

void SupaLoom::dispose() {
  if (auto client = std::move(current())) client->dispose();
  current().reset();
}

bool SupaLoom::isInitialized() {
  return current() != nullptr;
}

std::shared_ptr<supabase::SupabaseClient> SupaLoom::client() {
  if (!current()) throw std::logic_error("SupaLoom: the backend client is not initialised");
  return current();
}

}  // namespace app
