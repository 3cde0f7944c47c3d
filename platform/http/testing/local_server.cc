/*
 * Runs a libsoup server on a loopback port and passes each request to the handler given at
 * construction, with static helpers that read the request and fill in the reply. The constructor
 * must listen before it can read back the port that url() puts in addresses. Requests are served
 * only while the main loop runs. Messages given to hold() stay paused, with one reference each,
 * until the destructor answers them.
 */
#include "platform/http/testing/local_server.h"

#include <stdexcept>

#include "platform/http/http_client.h"
#include "platform/http/testing/test_authority.h"

namespace http::testing {
namespace {

// Takes over the error: the message is copied before the error is freed, so callers must not use
// it afterwards.
[[noreturn]] void failed(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  throw std::runtime_error("test server: " + text);
}

}  // namespace

LocalServer::LocalServer(Handler handler, Scheme scheme)
    : handler_(std::move(handler)), scheme_(scheme) {
  GError* error = nullptr;
  if (scheme_ == Scheme::https) {
    const std::string& pem = TestAuthority::instance().serverPem();
    // The PEM text carries the private key after the certificate, and both are read from it; -1
    // means it ends at its NUL.
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(pem.c_str(), -1, &error);
    if (!certificate) failed(error);
    server_ = soup_server_new("tls-certificate", certificate, nullptr);
    g_object_unref(certificate);
  } else {
    server_ = soup_server_new(nullptr, nullptr);
  }
  // A null path registers the handler for every path. The raw `this` is kept by libsoup, so the
  // object must stay at one address.
  soup_server_add_handler(server_, nullptr, &LocalServer::dispatch, this, nullptr);
  const auto options = static_cast<SoupServerListenOptions>(
      SOUP_SERVER_LISTEN_IPV4_ONLY | (scheme_ == Scheme::https ? SOUP_SERVER_LISTEN_HTTPS : 0));
  // Port 0 lets the system pick a free one, so servers can run side by side. The destructor does
  // not run when a constructor throws, so the server is released here.
  if (!soup_server_listen_local(server_, 0, options, &error)) {
    g_object_unref(server_);
    failed(error);
  }
  if (scheme_ == Scheme::https) trust_ = std::make_unique<AuthorityTrust>();
  GSList* uris = soup_server_get_uris(server_);
  port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

LocalServer::~LocalServer() {
  for (auto* msg : held_) {
    soup_server_message_set_status(msg, 503, nullptr);
    soup_server_message_unpause(msg);
  }
  // Unpausing only schedules the 503 replies; these turns of the main loop write them. The
  // references are dropped afterwards, so the messages stay valid meanwhile.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  for (auto* msg : held_) g_object_unref(msg);
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

std::string LocalServer::url(const std::string& path) const {
  return (scheme_ == Scheme::https ? "https://127.0.0.1:" : "http://127.0.0.1:") +
         std::to_string(port_) + path;
}

void LocalServer::hold(SoupServerMessage* msg) {
  g_object_ref(msg);
  soup_server_message_pause(msg);
  held_.push_back(msg);
}

void LocalServer::respond(SoupServerMessage* msg, int status, const char* contentType,
                          const std::string& body) {
  soup_server_message_set_status(msg, status, nullptr);
  // The body is copied, so a caller may pass a temporary.
  soup_server_message_set_response(msg, contentType, SOUP_MEMORY_COPY, body.data(), body.size());
}

std::string LocalServer::header(SoupServerMessage* msg, const char* name) {
  const char* v = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name);
  return v ? v : "";
}

std::string LocalServer::body(SoupServerMessage* msg) {
  SoupMessageBody* b = soup_server_message_get_request_body(msg);
  return b->data ? std::string(b->data, b->length) : std::string();
}

std::string LocalServer::query(SoupServerMessage* msg) {
  const char* q = g_uri_get_query(soup_server_message_get_uri(msg));
  return q ? q : "";
}

namespace {
// Decodes "a=1&b=x+y" to a: "1" and b: "x y"; a repeated name keeps one value. The strings belong
// to the table, so they are copied before it is destroyed.
std::map<std::string, std::string> decodeForm(const std::string& text) {
  std::map<std::string, std::string> out;
  if (text.empty()) return out;
  GHashTable* table = soup_form_decode(text.c_str());
  GHashTableIter it;
  gpointer k, v;
  g_hash_table_iter_init(&it, table);
  while (g_hash_table_iter_next(&it, &k, &v))
    out[static_cast<const char*>(k)] = static_cast<const char*>(v);
  g_hash_table_destroy(table);
  return out;
}
}  // namespace

// Tells a missing field (nullopt) from an empty one: "a=" gives "".
std::optional<std::string> LocalServer::queryValue(SoupServerMessage* msg, const char* name) {
  auto fields = decodeForm(query(msg));
  auto it = fields.find(name);
  if (it == fields.end()) return std::nullopt;
  return it->second;
}

std::string LocalServer::decode(const std::string& text) {
  char* out = g_uri_unescape_string(text.c_str(), nullptr);
  // A malformed escape makes the decoder return null, so "%zz" comes back unchanged, while "a%20b"
  // becomes "a b".
  if (!out) return text;
  std::string s = out;
  g_free(out);
  return s;
}

std::map<std::string, std::string> LocalServer::form(SoupServerMessage* msg) {
  return decodeForm(body(msg));
}

void LocalServer::respondJson(SoupServerMessage* msg, int status, const std::string& json) {
  respond(msg, status, "application/json", json);
}

void LocalServer::dispatch(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                           gpointer self) {
  static_cast<LocalServer*>(self)->handler_(msg, path);
}

}  // namespace http::testing
