/*
 * Keeps the process's client in one slot and swaps it in a fixed order: dispose the old one, store
 * the new one, notify the listeners. `initialize()` builds and signs in a client from the stored
 * settings before `adopt()` puts it in the slot, while `reinitialize()` swaps at once, without
 * restoring a session.
 */
#include "app/backend/supabase/supa_loom.h"

#include <stdexcept>

#include "app/backend/supabase/session_storage.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "base/debug_log.h"

namespace app {
namespace {

// Returned by reference, so callers assign to and move from the slot itself.
std::shared_ptr<supabase::SupabaseClient>& current() {
  static std::shared_ptr<supabase::SupabaseClient> client;
  return client;
}

void replaceClient(const std::string& url, const std::string& anonKey) {
  SupaLoom::dispose();
  current() = supabase::SupabaseClient::create(url, anonKey, clientOptionsFor(url));
  SupaLoom::clientReplaced().notifyListeners();
}

}  // namespace

supabase::SupabaseClientOptions SupaLoom::clientOptions() {
  supabase::SupabaseClientOptions options;
  options.headers = {{"X-Client-Info", "baltrune"}};
  options.auth.autoRefreshToken = true;
  options.auth.detectSessionInUrl = true;
  return options;
}

base::Future<void> SupaLoom::initialize() {
  auto& config = SupabaseConfigService::instance();
  co_await config.loadConfig();
  const std::string url = config.url().value_or(SupabaseConfigService::defaultUrl());
  auto client = supabase::SupabaseClient::create(
      url, config.anonKey().value_or(SupabaseConfigService::defaultAnonKey()),
      clientOptionsFor(url));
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
  // Adopting the client already in force would otherwise dispose it and put it back unusable.
  if (client == current()) return;
  dispose();
  current() = std::move(client);
  clientReplaced().notifyListeners();
}

base::ChangeNotifier& SupaLoom::clientReplaced() {
  // Allocated once and not freed, so the reference stays valid through static destruction.
  static auto* notifier = new base::ChangeNotifier();
  return *notifier;
}

void SupaLoom::dispose() {
  // The move empties the slot before the client's `dispose()` runs, so code reached from there
  // sees `isInitialized()` false.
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
