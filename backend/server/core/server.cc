#include "backend/server/core/server.h"

#include <glib-unix.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "backend/server/core/caller.h"

namespace backend {

struct Server::Impl {
  // A request thread: its own main context with its own libsoup server for the connections it
  // was given, and its own database connection. Requests run right in the handler, so an answer
  // needs no hand-off between threads.
  struct Lane {
    Impl* owner = nullptr;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    SoupServer* soup = nullptr;
    std::unique_ptr<Db> db;
    std::thread thread;
  };

  Settings settings;
  Router router;
  std::vector<std::function<void(Db&)>> reloadHooks;
  GMainLoop* loop = nullptr;
  GSocket* listener = nullptr;
  guint acceptSource = 0;
  std::vector<std::unique_ptr<Lane>> lanes;
  size_t nextLane = 0;
  std::unique_ptr<Db> listenDb;  // LISTEN pgrst for schema reloads
  guint listenSource = 0;

  void reload() {
    try {
      Db db(settings.databaseUrl);
      for (auto& hook : reloadHooks) hook(db);
      std::fprintf(stderr, "oskendel_backend: schema loaded\n");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "oskendel_backend: schema reload failed: %s\n", e.what());
    }
  }

  Response handle(const Router::Route& route, const Request& request, std::unique_ptr<Db>& db) {
    try {
      if (route.options.requireApiKey) checkApiKey(request, settings);
      if (!db) db = std::make_unique<Db>(settings.databaseUrl);
      db->ensureConnected();
      Context ctx{request, *db, settings};
      return route.handler(ctx);
    } catch (const HttpError& e) {
      return Response::json(e.status, e.body);
    } catch (const PgError& e) {
      if (e.sqlstate.rfind("08", 0) == 0) db.reset();
      return pgErrorResponse(e, false);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "oskendel_backend: %s %s: %s\n", request.method.c_str(),
                   request.path.c_str(), e.what());
      return Response::json(500, {{"code", "PGRST000"},
                                  {"message", "internal server error"},
                                  {"details", nullptr},
                                  {"hint", nullptr}});
    }
  }

  static void send(SoupServerMessage* msg, const Response& r) {
    soup_server_message_set_status(msg, static_cast<guint>(r.status), nullptr);
    auto* headers = soup_server_message_get_response_headers(msg);
    for (const auto& [k, v] : r.headers) soup_message_headers_append(headers, k.c_str(), v.c_str());
    if (!r.body.empty() || !r.contentType.empty())
      soup_server_message_set_response(msg, r.contentType.empty() ? nullptr : r.contentType.c_str(),
                                       SOUP_MEMORY_COPY, r.body.data(), r.body.size());
  }

  static Request readRequest(SoupServerMessage* msg, const char* path) {
    Request r;
    r.method = soup_server_message_get_method(msg);
    r.path = path;
    GUri* uri = soup_server_message_get_uri(msg);
    if (const char* q = g_uri_get_query(uri)) {
      r.rawQuery = q;
      r.query = parseQueryString(r.rawQuery);
    }
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, soup_server_message_get_request_headers(msg));
    const char *name, *value;
    while (soup_message_headers_iter_next(&it, &name, &value)) {
      std::string key = name;
      for (auto& c : key) c = static_cast<char>(g_ascii_tolower(c));
      auto [pos, inserted] = r.headers.emplace(key, value);
      if (!inserted) pos->second += std::string(", ") + value;
    }
    SoupMessageBody* body = soup_server_message_get_request_body(msg);
    if (GBytes* bytes = soup_message_body_flatten(body)) {
      gsize size = 0;
      const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      if (data) r.body.assign(data, size);
      g_bytes_unref(bytes);
    }
    if (GSocketAddress* sa = soup_server_message_get_remote_address(msg);
        sa && G_IS_INET_SOCKET_ADDRESS(sa)) {
      gchar* s =
          g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(sa)));
      r.remoteAddress = s;
      g_free(s);
    }
    return r;
  }

  static void onEarly(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                      gpointer data) {
    auto* lane = static_cast<Lane*>(data);
    goffset length =
        soup_message_headers_get_content_length(soup_server_message_get_request_headers(msg));
    if (length > lane->owner->settings.maxBodyBytes) send(msg, tooLarge());
  }

  static Response tooLarge() {
    return Response::json(413, {{"code", "PGRST413"},
                                {"message", "Request body is too large"},
                                {"details", nullptr},
                                {"hint", nullptr}});
  }

  static void onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                        gpointer data) {
    auto* lane = static_cast<Lane*>(data);
    Impl* self = lane->owner;
    if (soup_server_message_get_status(msg) == 413) return;
    std::string subpath;
    const Router::Route* route = self->router.match(path, subpath);
    if (!route) {
      send(msg, Response::json(404, {{"message", "no Route matched with those values"}}));
      return;
    }
    if (soup_server_message_get_request_body(msg)->length > self->settings.maxBodyBytes) {
      send(msg, tooLarge());
      return;
    }
    Request request = readRequest(msg, path);
    request.subpath = std::move(subpath);
    send(msg, self->handle(*route, request, lane->db));
  }

  void runLane(Lane& lane, std::promise<void>& started) {
    g_main_context_push_thread_default(lane.context);
    lane.soup = soup_server_new("server-header", "oskendel_backend", nullptr);
    soup_server_add_early_handler(lane.soup, nullptr, &Impl::onEarly, &lane, nullptr);
    soup_server_add_handler(lane.soup, nullptr, &Impl::onRequest, &lane, nullptr);
    keepAliveListener(lane.soup);
    started.set_value();
    g_main_loop_run(lane.loop);
    soup_server_disconnect(lane.soup);
    // Connections handed over but not taken yet are closed by their destroy notifications.
    while (g_main_context_iteration(lane.context, FALSE)) {
    }
    g_object_unref(lane.soup);
    lane.soup = nullptr;
    lane.db.reset();
    g_main_context_pop_thread_default(lane.context);
  }

  // libsoup keeps a connection open after an answer only while the server has a listener of its
  // own; the lanes get theirs from the main loop, so each has an idle one on a loopback port.
  static void keepAliveListener(SoupServer* soup) {
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocket* socket =
        g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GError* error = nullptr;
    if (!socket || !g_socket_bind(socket, address, FALSE, &error) ||
        !g_socket_listen(socket, &error) ||
        !soup_server_listen_socket(soup, socket, static_cast<SoupServerListenOptions>(0), &error)) {
      std::fprintf(stderr, "oskendel_backend: no keep-alive listener: %s\n",
                   error ? error->message : "no socket");
      if (error) g_error_free(error);
    }
    if (socket) g_object_unref(socket);
    g_object_unref(address);
    g_object_unref(loopback);
  }

  struct Handover {
    Lane* lane;
    GSocket* socket;
  };

  // Runs on the lane's thread: its libsoup server takes over the accepted socket.
  static gboolean adopt(gpointer data) {
    auto* h = static_cast<Handover*>(data);
    GSocketConnection* connection = g_socket_connection_factory_create_connection(h->socket);
    GSocketAddress* local = g_socket_get_local_address(h->socket, nullptr);
    GSocketAddress* remote = g_socket_get_remote_address(h->socket, nullptr);
    Lane* lane = h->lane;
    GError* error = nullptr;
    if (!soup_server_accept_iostream(lane->soup, G_IO_STREAM(connection), local, remote, &error)) {
      std::fprintf(stderr, "oskendel_backend: connection refused: %s\n", error->message);
      g_error_free(error);
    }
    if (local) g_object_unref(local);
    if (remote) g_object_unref(remote);
    g_object_unref(connection);
    return G_SOURCE_REMOVE;
  }

  // New connections go to the lanes in turn: a client opening several at once gets one lane for
  // each (counts of open connections lag behind closes, so they spread worse).
  Lane& pickLane() { return *lanes[nextLane++ % lanes.size()]; }

  static gboolean onAcceptable(GSocket* listener, GIOCondition, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    for (;;) {
      GError* error = nullptr;
      GSocket* socket = g_socket_accept(listener, nullptr, &error);
      if (!socket) {
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK))
          std::fprintf(stderr, "oskendel_backend: accept: %s\n", error->message);
        g_error_free(error);
        return G_SOURCE_CONTINUE;
      }
      // The status line and the body go out in separate writes; without this, small answers on
      // a kept-alive connection can wait for the client's delayed acknowledgement.
      g_socket_set_option(socket, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
      Lane& lane = self->pickLane();
      g_main_context_invoke_full(lane.context, G_PRIORITY_DEFAULT, &Impl::adopt,
                                 new Handover{&lane, socket}, [](gpointer data) {
                                   auto* h = static_cast<Handover*>(data);
                                   g_object_unref(h->socket);
                                   delete h;
                                 });
    }
  }

  // Binds the listening socket; returns the bound port, or -1 with a message printed.
  int listen() {
    GInetAddress* address = g_inet_address_new_from_string(settings.host.c_str());
    if (!address) {
      std::fprintf(stderr, "oskendel_backend: bad listen address %s\n", settings.host.c_str());
      return -1;
    }
    GSocketAddress* socketAddress = g_inet_socket_address_new(address, settings.port);
    GError* error = nullptr;
    listener = g_socket_new(g_inet_address_get_family(address), G_SOCKET_TYPE_STREAM,
                            G_SOCKET_PROTOCOL_TCP, &error);
    g_object_unref(address);
    bool ok = listener && g_socket_bind(listener, socketAddress, TRUE, &error) &&
              g_socket_listen(listener, &error);
    g_object_unref(socketAddress);
    if (!ok) {
      std::fprintf(stderr, "oskendel_backend: cannot listen: %s\n", error->message);
      g_error_free(error);
      return -1;
    }
    g_socket_set_blocking(listener, FALSE);
    int port = settings.port;
    if (GSocketAddress* bound = g_socket_get_local_address(listener, nullptr)) {
      port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
      g_object_unref(bound);
    }
    GSource* source = g_socket_create_source(listener, G_IO_IN, nullptr);
    g_source_set_callback(source, G_SOURCE_FUNC(+&Impl::onAcceptable), this, nullptr);
    acceptSource = g_source_attach(source, nullptr);
    g_source_unref(source);
    return port;
  }

  void startListening() {
    try {
      listenDb = std::make_unique<Db>(settings.databaseUrl);
      listenDb->exec("LISTEN pgrst");
      int fd = PQsocket(listenDb->raw());
      listenSource = g_unix_fd_add(
          fd, G_IO_IN,
          [](int, GIOCondition, gpointer data) -> gboolean {
            auto* self = static_cast<Impl*>(data);
            PGconn* c = self->listenDb->raw();
            if (!PQconsumeInput(c)) {
              self->listenSource = 0;
              return G_SOURCE_REMOVE;
            }
            bool reload = false;
            while (PGnotify* n = PQnotifies(c)) {
              std::string payload = n->extra ? n->extra : "";
              if (payload.empty() || payload == "reload schema") reload = true;
              PQfreemem(n);
            }
            if (reload) self->reload();
            return G_SOURCE_CONTINUE;
          },
          this);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "oskendel_backend: no schema-reload channel: %s\n", e.what());
    }
  }
};

Server::Server(Settings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
}

Server::~Server() {
  if (impl_->listenSource) g_source_remove(impl_->listenSource);
  if (impl_->acceptSource) g_source_remove(impl_->acceptSource);
  if (impl_->listener) g_object_unref(impl_->listener);
  if (impl_->loop) g_main_loop_unref(impl_->loop);
}

int Server::run() {
  Impl& s = *impl_;
  ServerSetup setup(s.router, s.settings);
  for (const auto& m : registeredModules()) m.init(setup);
  s.reloadHooks = std::move(setup.reloadHooks);
  s.reload();

  s.loop = g_main_loop_new(nullptr, FALSE);
  for (int i = 0; i < s.settings.workers; ++i) {
    auto lane = std::make_unique<Impl::Lane>();
    lane->owner = &s;
    lane->context = g_main_context_new();
    lane->loop = g_main_loop_new(lane->context, FALSE);
    std::promise<void> started;
    auto ready = started.get_future();
    lane->thread =
        std::thread([&s, l = lane.get(), p = std::move(started)]() mutable { s.runLane(*l, p); });
    ready.wait();
    s.lanes.push_back(std::move(lane));
  }
  auto stopLanes = [&s] {
    for (auto& lane : s.lanes) g_main_loop_quit(lane->loop);
    for (auto& lane : s.lanes) {
      lane->thread.join();
      g_main_loop_unref(lane->loop);
      g_main_context_unref(lane->context);
    }
    s.lanes.clear();
  };

  int port = s.listen();
  if (port < 0) {
    stopLanes();
    return 2;
  }
  if (!s.settings.portFile.empty()) {
    std::string tmp = s.settings.portFile + ".tmp";
    std::ofstream(tmp) << port << "\n";
    std::rename(tmp.c_str(), s.settings.portFile.c_str());
  }
  std::fprintf(stderr, "oskendel_backend: listening on http://%s:%d\n", s.settings.host.c_str(),
               port);

  s.startListening();
  auto quit = [](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_CONTINUE;
  };
  guint term = g_unix_signal_add(SIGTERM, quit, s.loop);
  guint intr = g_unix_signal_add(SIGINT, quit, s.loop);
  guint hup = g_unix_signal_add(
      SIGHUP,
      [](gpointer data) -> gboolean {
        static_cast<Impl*>(data)->reload();
        return G_SOURCE_CONTINUE;
      },
      &s);

  g_main_loop_run(s.loop);

  g_source_remove(s.acceptSource);
  s.acceptSource = 0;
  g_socket_close(s.listener, nullptr);
  stopLanes();
  g_source_remove(term);
  g_source_remove(intr);
  g_source_remove(hup);
  return 0;
}

}  // namespace backend
