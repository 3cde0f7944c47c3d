// A libsoup server on 127.0.0.1 for client tests, run on the same main loop as the client.
#pragma once

#include <libsoup/soup.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace http::testing {

class AuthorityTrust;

class LocalServer {
 public:
  // Called for every request; it sets the status and body (see respond) or pauses the message.
  using Handler = std::function<void(SoupServerMessage* msg, const std::string& path)>;

  // https: the server speaks TLS with a certificate of the test authority, and while any such
  // server lives, clients made trust that authority (and only it).
  enum class Scheme { http, https };
  explicit LocalServer(Handler handler, Scheme scheme = Scheme::http);
  ~LocalServer();  // answers paused messages with 503 first
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  std::string url(const std::string& path = "") const;
  int port() const { return port_; }

  // Leaves the message unanswered until the server goes away.
  void hold(SoupServerMessage* msg);

  static void respond(SoupServerMessage* msg, int status, const char* contentType,
                      const std::string& body);
  static std::string header(SoupServerMessage* msg, const char* name);
  static std::string body(SoupServerMessage* msg);
  // The raw query of the request address ("" when none), and one value of it decoded.
  static std::string query(SoupServerMessage* msg);
  static std::optional<std::string> queryValue(SoupServerMessage* msg, const char* name);
  // A percent-encoded path segment or form value decoded ("+" kept).
  static std::string decode(const std::string& text);
  // The fields of a form-encoded body.
  static std::map<std::string, std::string> form(SoupServerMessage* msg);
  static void respondJson(SoupServerMessage* msg, int status, const std::string& json);

 private:
  static void dispatch(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                       gpointer self);
  Handler handler_;
  Scheme scheme_;
  SoupServer* server_ = nullptr;
  int port_ = 0;
  std::vector<SoupServerMessage*> held_;
  std::unique_ptr<AuthorityTrust> trust_;
};

}  // namespace http::testing
