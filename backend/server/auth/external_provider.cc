/*
 * Exchanges an authorization code for an e-mail address in two blocking HTTP calls: a form POST to
 * the token address, whose access token then serves as the bearer of a GET to the user-info
 * address. Both go through one helper that turns transport errors, statuses outside 2xx and
 * answers that are not JSON objects into ProviderError, so what remains for the caller is to check
 * the fields. No session or token is kept between calls.
 */
#include "backend/server/auth/external_provider.h"

#include <libsoup/soup.h>

#include "backend/server/auth/secrets.h"
#include "base/json.h"

namespace backend::auth {

namespace {

using base::Json;

constexpr unsigned kProviderTimeoutSeconds = 10;

// One request to the provider; the JSON object it answers with. A worker has no main loop to
// wait on, so this blocks, bounded by the session's time-out.
Json providerCall(const char* method, const std::string& url, const std::string& form,
                  const std::string& bearer) {
  // A URL that does not parse gives null here, before the session exists, so this throw has
  // nothing to release.
  SoupMessage* msg = soup_message_new(method, url.c_str());
  if (!msg) throw ProviderError("not a URL: " + url);
  SoupSession* session = soup_session_new_with_options("timeout", kProviderTimeoutSeconds,
                                                       "user-agent", "oskendel_backend", nullptr);
  // With redirects off a 302 comes back as the status and is refused below, so the client secret
  // or bearer token is not carried on to another address.
  soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(msg);
  soup_message_headers_replace(headers, "Accept", "application/json");
  if (!bearer.empty())
    soup_message_headers_replace(headers, "Authorization", ("Bearer " + bearer).c_str());
  if (!form.empty()) {
    GBytes* bytes = g_bytes_new(form.data(), form.size());
    soup_message_set_request_body_from_bytes(msg, "application/x-www-form-urlencoded", bytes);
    g_bytes_unref(bytes);
  }
  GError* error = nullptr;
  GBytes* answer = soup_session_send_and_read(session, msg, nullptr, &error);
  std::string body;
  if (answer) {
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
    body.assign(data ? data : "", size);
    g_bytes_unref(answer);
  }
  // The status is read while the message still exists, and both objects are released before the
  // first throw below.
  guint status = soup_message_get_status(msg);
  g_object_unref(msg);
  g_object_unref(session);
  if (error) {
    std::string what = error->message;
    g_error_free(error);
    throw ProviderError(url + ": " + what);
  }
  if (status < 200 || status >= 300)
    throw ProviderError(url + ": status " + std::to_string(status));
  // With exceptions off, malformed text yields a discarded value, which is no object and so fails
  // the next check.
  Json json = Json::parse(body, nullptr, false);
  if (!json.is_object()) throw ProviderError(url + ": the answer is not a JSON object");
  return json;
}

}  // namespace

std::string providerEmail(const ExternalProvider& provider, const std::string& code,
                          const std::string& redirectUri) {
  if (code.empty()) throw ProviderError("the provider sent no code");
  std::string form = "grant_type=authorization_code&code=" + percentEncode(code) +
                     "&redirect_uri=" + percentEncode(redirectUri) +
                     "&client_id=" + percentEncode(provider.clientId);
  // A client without a secret leaves the parameter out rather than sending it empty.
  if (!provider.clientSecret.empty())
    form += "&client_secret=" + percentEncode(provider.clientSecret);
  Json token = providerCall("POST", provider.tokenUrl, form, "");
  if (!token.contains("access_token") || !token["access_token"].is_string())
    throw ProviderError("the token answer holds no access token");
  Json info = providerCall("GET", provider.userinfoUrl, "", token["access_token"]);
  if (!info.contains("email") || !info["email"].is_string() ||
      info["email"].get<std::string>().find('@') == std::string::npos)
    throw ProviderError("the provider names no e-mail address");
  // An address the provider has not checked would take over the account that has it here.
  if (info.contains("email_verified") && info["email_verified"] == false)
    throw ProviderError("the provider has not verified the e-mail address");
  return info["email"];
}

}  // namespace backend::auth
