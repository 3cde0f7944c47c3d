/*
 * Answers the logger and the usage events from whatever BackendHooks supplies, and sends their
 * rows through the Supabase client. The client is fetched from its hook anew in each call rather
 * than stored, so a replaced client is picked up by the next call. An unset hook or an absent
 * client gives an empty answer on the reading side, while the calls that query or insert rows
 * throw through requireClient. The HTTP post goes through the backend's own http_ and needs no
 * Supabase client.
 */
#include "app/services/foundation/supabase_log_backend.h"

#include <stdexcept>

namespace app {
namespace {

// An empty email becomes nullopt, so a caller sees either a real address or none, not "".
std::optional<LogBackend::User> userOf(const std::shared_ptr<supabase::SupabaseClient>& client) {
  if (!client) return std::nullopt;
  auto u = client->auth().currentUser();
  if (!u) return std::nullopt;
  std::optional<std::string> email;
  if (!u->email.empty()) email = u->email;
  return LogBackend::User{u->id, email, u->userMetadata};
}

std::shared_ptr<supabase::SupabaseClient> requireClient(
    const std::shared_ptr<supabase::SupabaseClient>& client) {
  if (!client) throw std::runtime_error("the backend client is not set up");
  return client;
}

}  // namespace

SupabaseLogBackend::SupabaseLogBackend(BackendHooks hooks) : hooks_(std::move(hooks)) {}

std::shared_ptr<supabase::SupabaseClient> SupabaseLogBackend::client() const {
  // Calling an empty std::function throws std::bad_function_call, so each hook is tested before it
  // is called.
  return hooks_.client ? hooks_.client() : nullptr;
}

std::optional<LogBackend::User> SupabaseLogBackend::authUser() {
  return hooks_.authUser ? hooks_.authUser() : std::nullopt;
}

std::optional<LogBackend::User> SupabaseLogBackend::clientUser() {
  return userOf(client());
}

std::optional<LogBackend::Organization> SupabaseLogBackend::organization() {
  return hooks_.organization ? hooks_.organization() : std::nullopt;
}

base::Future<void> SupabaseLogBackend::refreshOrganization() {
  return hooks_.refreshOrganization ? hooks_.refreshOrganization() : base::readyFuture();
}

base::Future<std::optional<std::string>> SupabaseLogBackend::membershipOrganizationId(
    const std::string& userId) {
  // The local shared_ptr keeps this client alive across the co_await, even if the hook starts to
  // return another one meanwhile.
  auto c = requireClient(client());
  supabase::PostgrestQuery query = c->from("organization_members");
  query.select("organization_id").eq("user_id", userId).limit(1);
  auto row = co_await query.maybeSingle();
  if (!row) co_return std::nullopt;
  auto id = base::json::field<base::Json>(*row, "organization_id");
  if (!id.ok()) co_return std::nullopt;
  // An id stored as a JSON number is answered as its text, for example 42 as "42"; a string is
  // returned without its JSON quotes.
  co_return id.value->is_string() ? id.value->get<std::string>() : id.value->dump();
}

base::Future<std::optional<std::string>> SupabaseLogBackend::deviceId() {
  if (!hooks_.deviceId) return base::Future<std::optional<std::string>>::ready(std::nullopt);
  return hooks_.deviceId();
}

base::Future<void> SupabaseLogBackend::insertAppLog(const base::Json& row) {
  auto c = requireClient(client());
  supabase::PostgrestQuery query = c->from("app_logs");
  query.insert(row);
  co_await query.execute();
}

std::string SupabaseLogBackend::endpointUrl() {
  auto c = client();
  return c ? c->url() : "";
}

std::string SupabaseLogBackend::anonKey() {
  auto c = client();
  return c ? c->anonKey() : "";
}

std::optional<std::string> SupabaseLogBackend::accessToken() {
  auto c = client();
  if (!c) return std::nullopt;
  const auto& session = c->auth().currentSession();
  if (!session) return std::nullopt;
  return session->accessToken;
}

base::Future<LogBackend::HttpReply> SupabaseLogBackend::post(const std::string& url,
                                                             const http::Headers& headers,
                                                             const std::string& body) {
  // The coroutine holds its own reference, so the HTTP client outlives the request even if the
  // backend is destroyed while it waits.
  auto httpClient = http_;
  http::Headers rest;
  // Content-Type is a separate argument of the client's post, so it is taken out of the list here;
  // JSON is assumed when the caller names none.
  std::string contentType = "application/json";
  for (const auto& [name, value] : headers) {
    if (name == "Content-Type") {
      contentType = value;
    } else {
      rest.emplace_back(name, value);
    }
  }
  http::Response res = co_await httpClient->post(url, body, contentType, rest);
  co_return HttpReply{res.status, res.text()};
}

base::Subscription SupabaseLogBackend::onSignedIn(std::function<void()> fn) {
  auto c = client();
  // Without a client there is nothing to listen to: the caller gets an empty Subscription and fn
  // is not called later for a client set up afterwards.
  if (!c) return {};
  return c->auth().onAuthStateChange().listen([fn](const supabase::AuthState& s) {
    if (s.event == supabase::AuthChangeEvent::kSignedIn) fn();
  });
}

std::optional<std::string> SupabaseAnalyticsBackend::organizationId() {
  if (!hooks_.organization) return std::nullopt;
  auto org = hooks_.organization();
  return org ? org->id : std::nullopt;
}

std::optional<std::string> SupabaseAnalyticsBackend::userId() {
  // The authUser hook has precedence; the client's signed-in user is asked only when the hook is
  // unset or knows nobody.
  if (hooks_.authUser) {
    if (auto u = hooks_.authUser()) return u->id;
  }
  auto u = userOf(hooks_.client ? hooks_.client() : nullptr);
  return u ? std::optional(u->id) : std::nullopt;
}

base::Future<void> SupabaseAnalyticsBackend::insertEvent(const base::Json& row) {
  auto c = requireClient(hooks_.client ? hooks_.client() : nullptr);
  supabase::PostgrestQuery query = c->from("analytics_events");
  query.insert(row);
  co_await query.execute();
}

}  // namespace app
