/*
 * Plays the provider's side of an authorization-code sign-in over local HTTP. A visit to
 * /authorize redirects back with a code for the address set beforehand, /token trades that code
 * for an access token, and /userinfo turns the token into the address and its verified flag. The
 * three steps are linked only by the maps in the object, so a code or token is good only at the
 * instance that issued it.
 */
#include "backend/server/auth/testing/fake_provider.h"

#include "base/json.h"

namespace backend::testing {

namespace {

using http::testing::LocalServer;

std::map<std::string, std::string> params(const char* text) {
  std::map<std::string, std::string> out;
  if (!text || !*text) return out;
  // Form rules apply, so a plus sign is read as a space. Text that cannot be parsed gives an empty
  // map, just like no text.
  GHashTable* table = g_uri_parse_params(text, -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
  if (!table) return out;
  GHashTableIter it;
  gpointer k, v;
  g_hash_table_iter_init(&it, table);
  while (g_hash_table_iter_next(&it, &k, &v))
    out[static_cast<const char*>(k)] = static_cast<const char*>(v);
  // The table owns its keys and values; they were copied into strings above, before this releases
  // them.
  g_hash_table_unref(table);
  return out;
}

std::string escaped(const std::string& text) {
  g_autofree gchar* e = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  return e;
}

void redirect(SoupServerMessage* msg, const std::string& location) {
  LocalServer::respond(msg, 302, "text/plain", "");
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Location",
                               location.c_str());
}

}  // namespace

// The handler uses the other members through this. server_ is declared last, so they exist before
// it starts and outlive it on destruction.
FakeProvider::FakeProvider()
    : server_([this](SoupServerMessage* msg, const std::string& path) { handle(msg, path); }) {}

std::map<std::string, std::string> FakeProvider::settingsFor(const std::string& provider) const {
  const std::string key = "auth-provider-" + provider + "-";
  return {{key + "authorize-url", url("/authorize")},
          {key + "token-url", url("/token")},
          {key + "userinfo-url", url("/userinfo")},
          {key + "client-id", kClientId},
          {key + "client-secret", kClientSecret}};
}

void FakeProvider::handle(SoupServerMessage* msg, const std::string& path) {
  const std::string method = soup_server_message_get_method(msg);
  if (path == "/authorize" && method == "GET") {
    lastAuthorize_ = params(g_uri_get_query(soup_server_message_get_uri(msg)));
    // Reading with [] adds a missing parameter as an empty string, so lastAuthorize() can show
    // redirect_uri, state or client_id although the request had none.
    const std::string back = lastAuthorize_["redirect_uri"];
    const std::string state = "&state=" + escaped(lastAuthorize_["state"]);
    if (lastAuthorize_["client_id"] != kClientId || back.empty()) {
      LocalServer::respond(msg, 400, "text/plain", "unknown client");
    } else if (email_.empty()) {
      redirect(msg, back + "?error=access_denied&error_description=" +
                        escaped("The user denied access") + state);
    } else {
      // Codes and tokens share one counter: a first sign-in gets code-1 and then token-2.
      std::string code = "code-" + std::to_string(++next_);
      codes_[code] = email_;
      // The flag is stored by address at the visit, so a later signInAs has no effect on it until
      // the next visit. A new visit by the same address also changes what its earlier tokens
      // report.
      verifiedOf_[email_] = verified_;
      redirect(msg, back + "?code=" + code + state);
    }
    return;
  }
  if (path == "/token" && method == "POST") {
    auto form = params(LocalServer::body(msg).c_str());
    auto code = codes_.find(form["code"]);
    if (form["grant_type"] != "authorization_code" || form["client_id"] != kClientId ||
        form["client_secret"] != kClientSecret || code == codes_.end()) {
      LocalServer::respond(msg, 400, "application/json", R"({"error":"invalid_grant"})");
      return;
    }
    std::string token = "token-" + std::to_string(++next_);
    // The address is copied before the erase, which invalidates the iterator. Trading the same
    // code again then ends in invalid_grant.
    tokens_[token] = code->second;
    codes_.erase(code);
    LocalServer::respond(msg, 200, "application/json",
                         base::Json{{"access_token", token}, {"token_type", "Bearer"}}.dump());
    return;
  }
  if (path == "/userinfo" && method == "GET") {
    std::string auth = LocalServer::header(msg, "Authorization");
    // The scheme is matched with exact case, and 7 is the length of "Bearer ". A token is not used
    // up here, so it can be presented repeatedly.
    auto token = auth.rfind("Bearer ", 0) == 0 ? tokens_.find(auth.substr(7)) : tokens_.end();
    if (token == tokens_.end()) {
      LocalServer::respond(msg, 401, "application/json", R"({"error":"invalid_token"})");
      return;
    }
    LocalServer::respond(
        msg, 200, "application/json",
        base::Json{{"email", token->second}, {"email_verified", verifiedOf_[token->second]}}
            .dump());
    return;
  }
  LocalServer::respond(msg, 404, "text/plain", "not found");
}

}  // namespace backend::testing
