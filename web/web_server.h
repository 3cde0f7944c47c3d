// The HTTP/1.1 and websocket server of the public pages, on the main loop. Each page load opens a
// page session; its first answer is the page's whole HTML, and the page's script then talks to
// that session over a websocket at "/_/ws/<session id>". Only what the session factory knows is
// a page; everything else is 404.
#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"

namespace web {

// One browser tab's page: what it shows and what it is told.
class PageSession {
 public:
  virtual ~PageSession() = default;
  virtual std::string headHtml() const = 0;
  virtual std::string bodyHtml() = 0;
  // One websocket text message from the page's script.
  virtual void handleMessage(std::string_view json) = 0;
  // Where the session's messages to the page go; called on the main loop.
  virtual void setOnSend(std::function<void(std::string json)> send) = 0;
  virtual std::size_t approximateBytes() const = 0;
  // The page's data still on its way (the first answer waits for it); onLoaded is called when
  // the last of it is in. A page that loads nothing answers at once.
  virtual bool loading() const { return false; }
  virtual void setOnLoaded(std::function<void()> /*onLoaded*/) {}
};

struct PageRequest {
  std::string path;                          // decoded, without the query
  std::map<std::string, std::string> query;  // decoded
  // What the browser told in client hints, when it did (the script tells it again on connect).
  bool prefersDark = false;
  double viewportWidth = 0;  // 0: not told
};

// The session of a page, or null when the address is no page (404).
using SessionFactory = std::function<std::unique_ptr<PageSession>(const PageRequest&)>;

struct ServerOptions {
  std::string host = "127.0.0.1";  // "0.0.0.0" for every address
  int port = 0;                    // 0: any free port
  // The origin pages are served under; the websocket refuses any other. Empty: "http://host:port".
  std::string origin;
  std::size_t maxSessions = 300;
  std::size_t maxSessionBytes = 16u << 20;
  std::chrono::milliseconds idleTimeout = std::chrono::minutes(5);
  // A page whose script never connects (no script, a scraper) is dropped sooner.
  std::chrono::milliseconds connectTimeout = std::chrono::seconds(30);
  std::size_t maxRequestBytes = 16u << 10;  // request line and headers; pages take no body
  // One websocket message; a file a page sends comes in chunks of 48 KiB of text
  // (ui::html::kFileChunkText), which must fit.
  std::size_t maxMessageBytes = 64u << 10;
  // The first answer waits for the page's loads, at most this long.
  std::chrono::milliseconds settleLimit = std::chrono::seconds(4);
  // The page's language and title shown in the browser's tab.
  std::string language = "en";
  std::string title = "Baltrune";
};

// The texts of the pages the server itself answers with.
inline constexpr std::string_view kNotFoundTitle = "Page not found";
inline constexpr std::string_view kNotFoundText =
    "There is no page at this address. Check the link you were sent.";
inline constexpr std::string_view kBusyTitle = "Please try again later";
inline constexpr std::string_view kBusyText =
    "Too many people are using this page right now. Please try again in a few minutes.";

class WebServer {
 public:
  // Listens at once; throws std::runtime_error when the address cannot be taken.
  WebServer(ServerOptions options, SessionFactory factory);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  int port() const { return port_; }
  const std::string& origin() const { return origin_; }
  std::size_t sessionCount() const { return sessions_.size(); }
  std::size_t sessionBytes() const;

  // A file answered as it is at this exact path (the page script, a font).
  void serveFile(std::string path, std::string contentType, std::string bytes,
                 bool immutable = false);
  // Every font file of these folders under "/_/fonts/<file name>"; the first folder that has a
  // name wins.
  void serveFonts(const std::vector<std::string>& folders);

  // The HTML document around a session's head and body; the body names the websocket address.
  static std::string document(const ServerOptions& options, std::string_view head,
                              std::string_view body, std::string_view socketPath);
  // A page of the server's own: a heading and one line, text escaped.
  static std::string plainPage(const ServerOptions& options, std::string_view title,
                               std::string_view text);
  static std::string escape(std::string_view text);

 private:
  struct Session;
  struct StaticFile {
    std::string contentType;
    std::string bytes;
    bool immutable = false;
  };

  static void onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                        gpointer self);
  static void onSocket(SoupServer*, SoupServerMessage* msg, const char* path,
                       SoupWebsocketConnection* connection, gpointer self);
  void handle(SoupServerMessage* msg, const std::string& path);
  void openPage(SoupServerMessage* msg, const std::string& path);
  void settle(const std::string& id);
  void answerPage(Session& session);
  void attach(const std::string& id, SoupWebsocketConnection* connection);
  void received(Session& session, std::string_view text);
  void send(Session& session, std::string json);
  void dropPending(const std::string& id);
  void end(const std::string& id, unsigned short code, const char* reason);
  void sweep();
  bool withinLimits(SoupServerMessage* msg, const std::string& path);
  std::string newSessionId() const;

  ServerOptions options_;
  SessionFactory factory_;
  SoupServer* server_ = nullptr;
  int port_ = 0;
  std::string origin_;
  std::map<std::string, StaticFile> files_;
  std::map<std::string, std::unique_ptr<Session>> sessions_;
  base::Timer sweeper_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace web
