/*
 * Serves pages that stay live: a page request creates a session, is held while the page loads its
 * data, and is answered with HTML that names a websocket path. The browser connects there, its
 * messages go to the page, and the page's updates come back through send, queued until the socket
 * exists. Sessions live in sessions_ under random ids, and callbacks look them up by id since a
 * session can end between two events. Every ending goes through end, which unlinks the session at
 * once and deletes it later. Everything is written for a single main loop, without locks.
 */
#include "web/web_server.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstring>
#include <stdexcept>

#include "base/debug_log.h"
#include "base/run_loop.h"
#include "base/secure_random.h"
#include "platform/http/http_client.h"

namespace web {

namespace {

using Clock = std::chrono::steady_clock;

// What a signal handler needs to find its session again (which may have ended meanwhile).
struct Tag {
  // Borrowed, not owned: the handlers carrying a Tag are disconnected by end, which the server's
  // destructor calls for each remaining session.
  WebServer* server;
  std::string id;
};
// GLib calls this when the handler's closure is destroyed, so each Tag given to a signal
// connection is freed with that connection.
void freeTag(gpointer data, GClosure*) { delete static_cast<Tag*>(data); }

// The websocket handler is registered with the first five characters, "/_/ws", while onSocket
// checks the whole prefix; a connection to the bare "/_/ws" is therefore turned away.
constexpr std::string_view kSocketPrefix = "/_/ws/";
constexpr std::string_view kFontPrefix = "/_/fonts/";
// Scripts, styles and fonts only from here; pictures also from the backend's storage and data
// addresses; the socket to this origin only. The page's address holds the link's token, so it
// is never sent on as a referrer.
constexpr const char* kPagePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
    "img-src * data: blob:; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'self'";

void setSecurityHeaders(SoupServerMessage* msg) {
  SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(h, "X-Content-Type-Options", "nosniff");
  soup_message_headers_replace(h, "Referrer-Policy", "no-referrer");
  soup_message_headers_replace(h, "X-Frame-Options", "DENY");
}

// The body is copied into the message, so callers may pass a temporary such as plainPage's result.
// The default of no-store suits pages, whose HTML names a session that belongs to one load; static
// files pass their own caching rule.
void respond(SoupServerMessage* msg, int status, const char* contentType, const std::string& body,
             const char* cacheControl = "no-store") {
  setSecurityHeaders(msg);
  SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(h, "Cache-Control", cacheControl);
  soup_server_message_set_status(msg, status, nullptr);
  // HEAD gets the headers of GET; libsoup leaves the body out itself.
  soup_server_message_set_response(msg, contentType, SOUP_MEMORY_COPY, body.data(), body.size());
}

// An absent header and an empty one look the same to the caller.
std::string header(SoupServerMessage* msg, const char* name) {
  const char* v = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name);
  return v ? v : "";
}

// Counts the headers as sent: the 4 stands for the colon, the space and the line end, so "Host: a"
// counts 4 + 1 + 4 = 9 bytes.
std::size_t headerBytes(SoupServerMessage* msg) {
  std::size_t total = 0;
  SoupMessageHeadersIter it;
  soup_message_headers_iter_init(&it, soup_server_message_get_request_headers(msg));
  const char* name;
  const char* value;
  while (soup_message_headers_iter_next(&it, &name, &value))
    total += std::char_traits<char>::length(name) + std::char_traits<char>::length(value) + 4;
  return total;
}

std::map<std::string, std::string> queryOf(SoupServerMessage* msg) {
  const char* q = g_uri_get_query(soup_server_message_get_uri(msg));
  return q ? http::decodeQuery(q) : std::map<std::string, std::string>{};
}

// An empty result means "not a font", and serveFonts skips the file. The comparison is
// case-sensitive, so ".TTF" is not taken.
std::string fontType(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".woff") return "font/woff";
  if (ext == ".ttf") return "font/ttf";
  if (ext == ".otf") return "font/otf";
  return "";
}

}  // namespace

// Passes through up to three states: pending set while the page loads; neither pending nor socket
// once the HTML is out; socket set once the browser has connected. pending and socket each hold a
// reference that must be released when the field is cleared.
struct WebServer::Session {
  std::string id;
  std::unique_ptr<PageSession> page;
  SoupServerMessage* pending = nullptr;  // the page load not answered yet (held)
  SoupWebsocketConnection* socket = nullptr;
  std::vector<std::string> queued;  // sent after the first answer, before the socket opened
  // The sum of the sizes in queued, kept so that send can enforce the limit without adding them up
  // again.
  std::size_t queuedBytes = 0;
  Clock::time_point opened;
  // Set when the page opens, when it is answered, when the socket attaches and on each text
  // message; sweep measures both timeouts from it.
  Clock::time_point lastActive;
  base::Timer settleTimer;
  // Set by end. The object outlives its entry in sessions_ for a while, and this makes late calls
  // to send and received do nothing.
  bool ending = false;
  // Kept so that a handler can be disconnected before its object is released or closed.
  gulong messageHandler = 0;
  gulong closedHandler = 0;
  gulong disconnectHandler = 0;
};

WebServer::WebServer(ServerOptions options, SessionFactory factory)
    : options_(std::move(options)), factory_(std::move(factory)) {
  // The destructor doesn't run when a constructor throws, so each failure below has to release
  // server_ itself.
  server_ = soup_server_new("server-header", "oskendel_web", nullptr);
  // A null path makes this the default handler for paths without a more specific one; handle does
  // the routing.
  soup_server_add_handler(server_, nullptr, &WebServer::onRequest, this, nullptr);
  GError* error = nullptr;
  GSocketAddress* address =
      g_inet_socket_address_new_from_string(options_.host.c_str(), guint(options_.port));
  // Only numeric addresses parse here; a host name such as "localhost" ends in this exception.
  if (!address) {
    g_object_unref(server_);
    throw std::runtime_error("oskendel_web: not an address: " + options_.host);
  }
  const bool listening = soup_server_listen(server_, address, SoupServerListenOptions(0), &error);
  g_object_unref(address);
  if (!listening) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    g_object_unref(server_);
    throw std::runtime_error("oskendel_web: cannot listen on " + options_.host + ":" +
                             std::to_string(options_.port) + ": " + text);
  }
  // Asks the server for its real port, which differs from the option when that is 0 and the system
  // picks one.
  GSList* uris = soup_server_get_uris(server_);
  port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  // Needs port_, so it comes after listening. Browsers send Origin without a trailing slash, so
  // slashes are cut from a configured one; otherwise the handshake comparison below would fail.
  origin_ = options_.origin.empty()
                ? "http://" + options_.host + ":" + std::to_string(port_)
                : options_.origin;
  while (!origin_.empty() && origin_.back() == '/') origin_.pop_back();
  // libsoup refuses the handshake itself (403) when the Origin header is not ours.
  soup_server_add_websocket_handler(server_, std::string(kSocketPrefix.substr(0, 5)).c_str(),
                                    origin_.c_str(), nullptr, &WebServer::onSocket, this, nullptr);
  // Sweeps four times within the shorter timeout, between every 10 ms and every second. With an
  // idle timeout of 60 s and a connect timeout of 2 s the period is 500 ms.
  const auto period = std::clamp(std::min(options_.idleTimeout, options_.connectTimeout) / 4,
                                 std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
  sweeper_ = base::Timer::periodic(period, [this] { sweep(); });
}

// The sweeper stops first. The ids are copied because end erases from sessions_ while it works.
// Sessions are ended while server_ still exists, so held page loads are answered and sockets get a
// close code before the server disconnects.
WebServer::~WebServer() {
  *alive_ = false;
  sweeper_.cancel();
  std::vector<std::string> ids;
  for (const auto& [id, s] : sessions_) ids.push_back(id);
  for (const auto& id : ids) end(id, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, "server stopping");
  sessions_.clear();
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

// Counts sessions still in the map; those that have ended but are not yet deleted are left out.
std::size_t WebServer::sessionBytes() const {
  std::size_t total = 0;
  for (const auto& [id, s] : sessions_) total += s->page->approximateBytes();
  return total;
}

// Registering a path again replaces its content. Files are looked up before pages, so a file hides
// a page at the same path.
void WebServer::serveFile(std::string path, std::string contentType, std::string bytes,
                          bool immutable) {
  files_[std::move(path)] = StaticFile{std::move(contentType), std::move(bytes), immutable};
}

// Looks only at the folder's top level. A folder that cannot be opened sets ec and ends its loop,
// without an error.
void WebServer::serveFonts(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  for (const std::string& folder : folders) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path file = it->path();
      const std::string type = fontType(file);
      const std::string path = std::string(kFontPrefix) + file.filename().string();
      // The first file with a given name wins, so earlier folders take precedence over later ones.
      if (type.empty() || !it->is_regular_file(ec) || files_.count(path)) continue;
      std::ifstream in(file, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      // A file that could not be opened leaves the stream failed and is skipped. The final true
      // marks fonts as immutable, so browsers keep them for a year without asking again.
      if (in) serveFile(path, type, bytes.str(), true);
    }
  }
}

// Goes over the input once, so the ampersands it inserts are not escaped again. Covering both
// kinds of quotes makes the result usable in attributes as well as text. UTF-8 passes through,
// since the replaced characters are all ASCII.
std::string WebServer::escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// head and body go in as HTML exactly as given, so the page must escape its own text; only the
// language, title and socket path are escaped here. The deferred script runs after the body is
// parsed, when data-ws is there to read.
std::string WebServer::document(const ServerOptions& options, std::string_view head,
                                std::string_view body, std::string_view socketPath) {
  std::string out;
  out.reserve(head.size() + body.size() + 512);
  out += "<!DOCTYPE html>\n<html lang=\"";
  out += escape(options.language);
  // The session's head brings the viewport and colour-scheme lines with its styles.
  out += "\"><head><meta charset=\"utf-8\"><title>";
  out += escape(options.title);
  out += "</title>";
  out += head;
  out += "<script src=\"/_/client.js\" defer></script></head><body data-ws=\"";
  out += escape(socketPath);
  out += "\">";
  out += body;
  out += "</body></html>";
  return out;
}

// Self-contained, with inline styles and no script or session, so it can be shown when no session
// could be opened.
std::string WebServer::plainPage(const ServerOptions& options, std::string_view title,
                                 std::string_view text) {
  const std::string head =
      "<style>body{font-family:system-ui,sans-serif;margin:0;padding:48px 24px;"
      "text-align:center;color:#1f2933;background:#fff}"
      "@media (prefers-color-scheme:dark){body{color:#e4e7eb;background:#121417}}"
      "h1{font-size:22px;margin:0 0 12px}p{font-size:16px;margin:0;line-height:1.5}</style>";
  std::string out = "<!DOCTYPE html>\n<html lang=\"" + escape(options.language) +
                    "\"><head><meta charset=\"utf-8\">"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                    "<title>" + escape(title) + "</title>" + head + "</head><body><h1>" +
                    escape(title) + "</h1><p>" + escape(text) + "</p></body></html>";
  return out;
}

std::string WebServer::newSessionId() const {
  // 128 random bits: a session cannot be found by trying.
  unsigned char bytes[16];
  base::secureRandomBytes(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  // Each byte gives two digits, high half first: 0xa7 becomes "a7". Sixteen bytes make an id of 32
  // characters.
  for (unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

void WebServer::onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                          gpointer self) {
  static_cast<WebServer*>(self)->handle(msg, path ? path : "/");
}

// When this returns false the reply has already been set, and the caller must only return. The
// size covers path, query and headers together, and is checked before the method.
bool WebServer::withinLimits(SoupServerMessage* msg, const std::string& path) {
  const char* query = g_uri_get_query(soup_server_message_get_uri(msg));
  const std::size_t lineBytes = path.size() + (query ? std::strlen(query) : 0);
  if (lineBytes + headerBytes(msg) > options_.maxRequestBytes) {
    respond(msg, 431, "text/plain; charset=utf-8", "Request too large\n");
    return false;
  }
  const char* method = soup_server_message_get_method(msg);
  if (method != std::string_view("GET") && method != std::string_view("HEAD")) {
    // HTTP requires a 405 reply to list the allowed methods.
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow",
                                 "GET, HEAD");
    respond(msg, 405, "text/plain; charset=utf-8", "Method not allowed\n");
    return false;
  }
  return true;
}

// The order matters: registered files come first, then everything else under "/_/" is a 404, so a
// missing asset never reaches the factory or costs a session.
void WebServer::handle(SoupServerMessage* msg, const std::string& path) {
  if (!withinLimits(msg, path)) return;
  if (auto file = files_.find(path); file != files_.end()) {
    respond(msg, 200, file->second.contentType.c_str(), file->second.bytes,
            file->second.immutable ? "public, max-age=31536000, immutable" : "no-cache");
    return;
  }
  if (path.starts_with("/_/")) {
    respond(msg, 404, "text/html; charset=utf-8",
            plainPage(options_, kNotFoundTitle, kNotFoundText));
    return;
  }
  openPage(msg, path);
}

void WebServer::openPage(SoupServerMessage* msg, const std::string& path) {
  // Checked before the factory runs, so a full server does no page work. Sessions still loading
  // count too.
  if (sessions_.size() >= options_.maxSessions) {
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Retry-After",
                                 "60");
    respond(msg, 503, "text/html; charset=utf-8", plainPage(options_, kBusyTitle, kBusyText));
    return;
  }
  PageRequest request{.path = path, .query = queryOf(msg)};
  // Searches rather than compares, since browsers send this hint as a quoted string. The hints are
  // asked for by answerPage's Accept-CH header, so a first visit usually comes without them.
  request.prefersDark = header(msg, "Sec-CH-Prefers-Color-Scheme").find("dark") != std::string::npos;
  if (std::string width = header(msg, "Sec-CH-Viewport-Width"); !width.empty())
    request.viewportWidth = std::strtod(width.c_str(), nullptr);
  std::unique_ptr<PageSession> page;
  // The factory has three outcomes: an exception is logged and gives 500, null means no such page
  // and gives 404, and a page opens a session.
  try {
    page = factory_(request);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("oskendel_web: page ") + path + ": " + e.what());
    respond(msg, 500, "text/html; charset=utf-8",
            plainPage(options_, kBusyTitle, kBusyText));
    return;
  }
  if (!page) {
    respond(msg, 404, "text/html; charset=utf-8",
            plainPage(options_, kNotFoundTitle, kNotFoundText));
    return;
  }
  auto session = std::make_unique<Session>();
  // The session lives on the heap, so this reference stays valid when the unique_ptr moves into
  // sessions_ below.
  Session& s = *session;
  s.id = newSessionId();
  s.page = std::move(page);
  s.opened = s.lastActive = Clock::now();
  s.pending = msg;
  // Without the pause libsoup would send the reply as soon as this handler returns. The reference
  // keeps the message alive until answerPage, dropPending or end releases it.
  g_object_ref(msg);
  soup_server_message_pause(msg);
  // A browser that goes away before the answer takes its session with it.
  s.disconnectHandler = g_signal_connect_data(
      msg, "disconnected",
      G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
        auto* p = static_cast<Tag*>(data);
        p->server->dropPending(p->id);
      }),
      new Tag{this, s.id}, freeTag, GConnectFlags(0));
  const std::string id = s.id;
  // The callback holds the id and a weak pointer instead of the session and server, so it does
  // nothing once either is gone. If it fires before the emplace below, settle finds no session;
  // the call at the end of this method covers that case.
  s.page->setOnLoaded([this, id, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.expired()) settle(id);
  });
  sessions_.emplace(id, std::move(session));
  // Answers with whatever the page has when the limit passes, even if it is still loading.
  s.settleTimer = base::Timer::oneShot(options_.settleLimit, [this, id, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.expired()) return;
    if (auto it = sessions_.find(id); it != sessions_.end() && it->second->pending) answerPage(*it->second);
  });
  // A page with nothing to load is answered right here, without waiting for a callback.
  settle(id);
}

// Answers the page load once its loads are in (at the latest when the settle timer fires).
void WebServer::settle(const std::string& id) {
  auto it = sessions_.find(id);
  // Repeated calls are harmless: once the load is answered pending is null, and later reports of
  // finished loading stop here.
  if (it == sessions_.end() || !it->second->pending) return;
  if (!it->second->page->loading()) answerPage(*it->second);
}

// Takes over the reference in pending and clears the field before rendering, so that a callback
// into settle during rendering cannot answer twice, and end, called on failure, doesn't answer
// again.
void WebServer::answerPage(Session& s) {
  SoupServerMessage* msg = s.pending;
  s.pending = nullptr;
  s.settleTimer.cancel();
  // From here on a vanished browser is no longer a dropped page load; the connect timeout in sweep
  // catches it instead.
  g_signal_handler_disconnect(msg, s.disconnectHandler);
  s.disconnectHandler = 0;
  std::string html;
  try {
    html = document(options_, s.page->headHtml(), s.page->bodyHtml(),
                    std::string(kSocketPrefix) + s.id);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("oskendel_web: render: ") + e.what());
    respond(msg, 500, "text/html; charset=utf-8", plainPage(options_, kBusyTitle, kBusyText));
    soup_server_message_unpause(msg);
    g_object_unref(msg);
    end(s.id, SOUP_WEBSOCKET_CLOSE_SERVER_ERROR, "render failed");
    return;
  }
  // What the page rendered before this answer is in it; only later changes go to the socket
  // (so none is written for nobody while the page loads).
  s.page->setOnSend([this, id = s.id, alive = std::weak_ptr<bool>(alive_)](std::string json) {
    if (alive.expired()) return;
    auto it = sessions_.find(id);
    if (it != sessions_.end()) send(*it->second, std::move(json));
  });
  // Restarts the clock, so time spent loading doesn't count against the browser's time to connect.
  s.lastActive = Clock::now();
  SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(h, "Content-Security-Policy", kPagePolicy);
  soup_message_headers_replace(h, "Accept-CH", "Sec-CH-Prefers-Color-Scheme, Sec-CH-Viewport-Width");
  respond(msg, 200, "text/html; charset=utf-8", html);
  soup_server_message_unpause(msg);
  g_object_unref(msg);
  // The HTML has already been handed over, so the visitor sees the page, but a session over the
  // limit ends and its socket will be refused.
  if (s.page->approximateBytes() > options_.maxSessionBytes)
    end(s.id, SOUP_WEBSOCKET_CLOSE_TOO_BIG, "session too large");
}

// Sends at once over an open socket; otherwise the message waits in queued until attach. The queue
// is bounded by maxSessionBytes, so a page that keeps changing before its browser connects ends
// instead of growing on.
void WebServer::send(Session& s, std::string json) {
  if (s.ending) return;
  if (s.socket &&
      soup_websocket_connection_get_state(s.socket) == SOUP_WEBSOCKET_STATE_OPEN) {
    soup_websocket_connection_send_text(s.socket, json.c_str());
    return;
  }
  s.queuedBytes += json.size();
  s.queued.push_back(std::move(json));
  if (s.queuedBytes > options_.maxSessionBytes)
    end(s.id, SOUP_WEBSOCKET_CLOSE_TOO_BIG, "session too large");
}

void WebServer::onSocket(SoupServer*, SoupServerMessage*, const char* path,
                         SoupWebsocketConnection* connection, gpointer self) {
  std::string_view p = path ? path : "";
  auto* server = static_cast<WebServer*>(self);
  if (!p.starts_with(kSocketPrefix)) {
    soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION,
                                    "unknown session");
    return;
  }
  // What follows the prefix is the session id: "/_/ws/ab12" gives "ab12".
  server->attach(std::string(p.substr(kSocketPrefix.size())), connection);
}

void WebServer::attach(const std::string& id, SoupWebsocketConnection* connection) {
  auto it = sessions_.find(id);
  // A session has one socket: a second one, or one for a session that ended, is turned away.
  if (it == sessions_.end() || it->second->socket || it->second->pending || it->second->ending) {
    soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION,
                                    "unknown session");
    return;
  }
  Session& s = *it->second;
  s.socket = connection;
  // libsoup drops its own reference after the handler, so the session has to hold one; end
  // releases it.
  g_object_ref(connection);
  s.lastActive = Clock::now();
  soup_websocket_connection_set_max_incoming_payload_size(connection, options_.maxMessageBytes);
  // Pings every 30 seconds keep the connection from looking dead, but they don't touch lastActive,
  // so a silent browser still reaches the idle timeout.
  soup_websocket_connection_set_keepalive_interval(connection, 30);
  s.messageHandler = g_signal_connect_data(
      connection, "message",
      G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
        auto* p = static_cast<Tag*>(data);
        auto it = p->server->sessions_.find(p->id);
        if (it == p->server->sessions_.end()) return;
        if (type != SOUP_WEBSOCKET_DATA_TEXT) {
          p->server->end(p->id, SOUP_WEBSOCKET_CLOSE_UNSUPPORTED_DATA, "text only");
          return;
        }
        gsize size = 0;
        const char* bytes = static_cast<const char*>(g_bytes_get_data(message, &size));
        // The view points into the message's bytes and is valid only during this callback. An
        // empty message may have a null data pointer, hence the "".
        p->server->received(*it->second, std::string_view(bytes ? bytes : "", size));
      }),
      new Tag{this, id}, freeTag, GConnectFlags(0));
  // Runs when the browser closes the connection. When the server closes it, end disconnects this
  // handler first, so the session isn't ended twice.
  s.closedHandler = g_signal_connect_data(
      connection, "closed",
      G_CALLBACK(+[](SoupWebsocketConnection*, gpointer data) {
        auto* p = static_cast<Tag*>(data);
        p->server->end(p->id, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
      }),
      new Tag{this, id}, freeTag, GConnectFlags(0));
  // Delivers the changes made between the HTML and this connection, in the order they occurred,
  // before anything newer can be sent.
  std::vector<std::string> queued = std::move(s.queued);
  s.queued.clear();
  s.queuedBytes = 0;
  for (const std::string& json : queued) soup_websocket_connection_send_text(connection, json.c_str());
}

// A message the page fails on is logged and the session goes on. Handling one can end the session,
// for instance when a reply exceeds the queue limit, so the id is copied first and looked up again
// before the size check.
void WebServer::received(Session& s, std::string_view text) {
  if (s.ending) return;
  s.lastActive = Clock::now();
  const std::string id = s.id;
  try {
    s.page->handleMessage(text);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("oskendel_web: message: ") + e.what());
  }
  auto it = sessions_.find(id);
  if (it != sessions_.end() && it->second->page->approximateBytes() > options_.maxSessionBytes)
    end(id, SOUP_WEBSOCKET_CLOSE_TOO_BIG, "session too large");
}

// Releases the message and clears pending before calling end, which would otherwise try to answer
// a browser that has gone.
void WebServer::dropPending(const std::string& id) {
  auto it = sessions_.find(id);
  if (it == sessions_.end() || !it->second->pending) return;
  Session& s = *it->second;
  g_signal_handler_disconnect(s.pending, s.disconnectHandler);
  g_object_unref(s.pending);
  s.pending = nullptr;
  end(id, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, "page load dropped");
}

// Takes the session out at once (its id no longer answers) and frees it on a later turn of the
// loop, since this may be called from inside the session's own callbacks.
void WebServer::end(const std::string& id, unsigned short code, const char* reason) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  // Taking the session out of the map first makes a nested call with the same id return at once.
  std::unique_ptr<Session> s = std::move(it->second);
  sessions_.erase(it);
  s->ending = true;
  s->settleTimer.cancel();
  // A page load still held must get a reply and be unpaused, or its browser would wait on; this
  // happens when the server stops during a load.
  if (s->pending) {
    g_signal_handler_disconnect(s->pending, s->disconnectHandler);
    respond(s->pending, 503, "text/html; charset=utf-8", plainPage(options_, kBusyTitle, kBusyText));
    soup_server_message_unpause(s->pending);
    g_object_unref(s->pending);
    s->pending = nullptr;
  }
  if (s->socket) {
    // Both handlers go before the close, so closing cannot call back into this session.
    g_signal_handler_disconnect(s->socket, s->messageHandler);
    g_signal_handler_disconnect(s->socket, s->closedHandler);
    if (soup_websocket_connection_get_state(s->socket) == SOUP_WEBSOCKET_STATE_OPEN)
      soup_websocket_connection_close(s->socket, code, reason);
    g_object_unref(s->socket);
    s->socket = nullptr;
  }
  // The page lives until the posted task runs and may still produce updates; they are dropped
  // here.
  s->page->setOnSend([](std::string) {});
  // Ownership passes to the task through a raw pointer, which keeps the lambda copyable. Callers
  // up the stack can still use their Session reference until the loop turns again.
  auto* raw = s.release();
  base::postTask([raw] { delete raw; });
}

// Applies connectTimeout to answered pages whose browser has not connected and idleTimeout to
// connected ones. Ids are collected first, because end erases from the map being walked.
void WebServer::sweep() {
  const auto now = Clock::now();
  std::vector<std::string> idle;
  for (const auto& [id, s] : sessions_) {
    // Page loads in progress are left to their settle timer.
    if (s->pending) continue;
    const bool unconnected = !s->socket && now - s->lastActive > options_.connectTimeout;
    const bool quiet = s->socket && now - s->lastActive > options_.idleTimeout;
    if (unconnected || quiet) idle.push_back(id);
  }
  for (const auto& id : idle) end(id, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, "idle");
}

}  // namespace web
