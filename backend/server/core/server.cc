#include "backend/server/core/server.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "backend/server/core/caller.h"

namespace backend {

// The main process accepts connections and hands each, in turn, to one of `workers` worker
// processes. A worker runs its own libsoup server and its own database connection and answers
// every request of its connections itself. Processes rather than threads: GLib's signal and
// property machinery, which libsoup uses for every message, takes process-wide locks, and
// request threads spend more time waiting on each other there than working.
struct Server::Impl {
  struct Worker {
    pid_t pid = -1;
    int channel = -1;  // the main process's end: accepted sockets go through it
    bool alive = true;
    guint watch = 0;
  };
  // Shared by all processes: bumped by the main process for every schema reload; a worker
  // reloads before its next request.
  struct Shared {
    std::atomic<unsigned long long> schemaGeneration{0};
    // Whether each worker is in the middle of a request (the first kTracked of them).
    static constexpr size_t kTracked = 256;
    std::atomic<bool> busy[kTracked] = {};
  };

  Settings settings;
  Router router;
  std::vector<std::function<void(Db&)>> reloadHooks;
  Shared* shared = nullptr;
  GMainLoop* loop = nullptr;
  GSocket* listener = nullptr;

  // The main process.
  std::vector<Worker> workers;
  size_t nextWorker = 0;
  guint acceptSource = 0;
  std::unique_ptr<Db> listenDb;  // LISTEN pgrst for schema reloads
  guint listenSource = 0;

  // A worker process.
  SoupServer* soup = nullptr;
  std::unique_ptr<Db> db;
  unsigned long long loadedGeneration = 0;
  size_t index = 0;  // among the workers
  guint handoverSource = 0;

  void reload(Db& db) {
    try {
      for (auto& hook : reloadHooks) hook(db);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "oskendel_backend: schema reload failed: %s\n", e.what());
    }
  }

  void reloadIfStale() {
    unsigned long long generation = shared->schemaGeneration.load();
    if (generation == loadedGeneration) return;
    try {
      if (!db) db = std::make_unique<Db>(settings.databaseUrl);
      db->ensureConnected();
      reload(*db);
      loadedGeneration = generation;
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

  static void send(SoupServerMessage* msg, Response r) {
    soup_server_message_set_status(msg, static_cast<guint>(r.status), nullptr);
    auto* headers = soup_server_message_get_response_headers(msg);
    for (const auto& [k, v] : r.headers) soup_message_headers_append(headers, k.c_str(), v.c_str());
    if (r.body.empty() && r.contentType.empty()) return;
    soup_server_message_set_response(msg, r.contentType.empty() ? nullptr : r.contentType.c_str(),
                                     SOUP_MEMORY_STATIC, nullptr, 0);
    if (r.body.empty()) return;
    // The body is handed over, not copied.
    auto* owned = new std::string(std::move(r.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
        owned);
    soup_message_body_append_bytes(soup_server_message_get_response_body(msg), bytes);
    g_bytes_unref(bytes);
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
    auto* self = static_cast<Impl*>(data);
    goffset length =
        soup_message_headers_get_content_length(soup_server_message_get_request_headers(msg));
    if (length > self->settings.maxBodyBytes) send(msg, tooLarge());
  }

  static Response tooLarge() {
    return Response::json(413, {{"code", "PGRST413"},
                                {"message", "Request body is too large"},
                                {"details", nullptr},
                                {"hint", nullptr}});
  }

  static void onRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                        gpointer data) {
    auto* self = static_cast<Impl*>(data);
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
    self->reloadIfStale();
    Request request = readRequest(msg, path);
    request.subpath = std::move(subpath);
    std::atomic<bool>* busy =
        self->index < Shared::kTracked ? &self->shared->busy[self->index] : nullptr;
    if (busy) busy->store(true, std::memory_order_relaxed);
    Response response = self->handle(*route, request, self->db);
    if (busy) busy->store(false, std::memory_order_relaxed);
    send(msg, std::move(response));
  }

  // libsoup keeps a connection open after an answer only while the server has a listener of its
  // own; a worker gets its connections from the main process, so it has an idle one on a
  // loopback port.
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

  // Runs on a worker: its libsoup server takes over a socket accepted by the main process.
  void adopt(int fd) {
    GError* error = nullptr;
    GSocket* socket = g_socket_new_from_fd(fd, &error);
    if (!socket) {
      std::fprintf(stderr, "oskendel_backend: bad socket: %s\n", error->message);
      g_error_free(error);
      close(fd);
      return;
    }
    GSocketConnection* connection = g_socket_connection_factory_create_connection(socket);
    GSocketAddress* local = g_socket_get_local_address(socket, nullptr);
    GSocketAddress* remote = g_socket_get_remote_address(socket, nullptr);
    if (!soup_server_accept_iostream(soup, G_IO_STREAM(connection), local, remote, &error)) {
      std::fprintf(stderr, "oskendel_backend: connection refused: %s\n", error->message);
      g_error_free(error);
    }
    if (local) g_object_unref(local);
    if (remote) g_object_unref(remote);
    g_object_unref(connection);
    g_object_unref(socket);
  }

  static gboolean onHandover(int channel, GIOCondition, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    for (;;) {
      char byte;
      iovec io{&byte, 1};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
      msghdr m{};
      m.msg_iov = &io;
      m.msg_iovlen = 1;
      m.msg_control = control;
      m.msg_controllen = sizeof control;
      ssize_t n = recvmsg(channel, &m, MSG_CMSG_CLOEXEC);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
      if (n <= 0) {
        // The main process is gone.
        g_main_loop_quit(self->loop);
        self->handoverSource = 0;
        return G_SOURCE_REMOVE;
      }
      for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        int fd;
        std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
        self->adopt(fd);
      }
    }
  }

  int runWorker(int channel, pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return 0;  // the main process ended before the line above
    fcntl(channel, F_SETFL, O_NONBLOCK);
    loop = g_main_loop_new(nullptr, FALSE);
    soup = soup_server_new("server-header", "oskendel_backend", nullptr);
    soup_server_add_early_handler(soup, nullptr, &Impl::onEarly, this, nullptr);
    soup_server_add_handler(soup, nullptr, &Impl::onRequest, this, nullptr);
    keepAliveListener(soup);
    handoverSource = g_unix_fd_add(channel, G_IO_IN, &Impl::onHandover, this);
    auto quit = [](gpointer data) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(data));
      return G_SOURCE_CONTINUE;
    };
    guint term = g_unix_signal_add(SIGTERM, quit, loop);
    guint intr = g_unix_signal_add(SIGINT, quit, loop);
    g_main_loop_run(loop);
    g_source_remove(term);
    g_source_remove(intr);
    if (handoverSource) g_source_remove(handoverSource);
    close(channel);
    soup_server_disconnect(soup);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_object_unref(soup);
    soup = nullptr;
    db.reset();
    return 0;
  }

  // New connections go to the workers in turn: a client opening several at once gets one
  // worker for each.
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
      self->handOver(g_socket_get_fd(socket));
      g_object_unref(socket);
    }
  }

  bool busy(size_t i) const {
    return i < Shared::kTracked && shared->busy[i].load(std::memory_order_relaxed);
  }

  void handOver(int fd) {
    // In turn, but past a worker that is busy with a request when another is free: a slow
    // request holds up the connections of its worker.
    size_t first = nextWorker % workers.size();
    for (size_t k = 0; k < workers.size(); ++k) {
      size_t i = (first + k) % workers.size();
      if (workers[i].alive && !busy(i)) {
        first = i;
        break;
      }
    }
    nextWorker = first;
    for (size_t tries = 0; tries < workers.size(); ++tries) {
      Worker& w = workers[nextWorker++ % workers.size()];
      if (!w.alive) continue;
      char byte = 0;
      iovec io{&byte, 1};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
      msghdr m{};
      m.msg_iov = &io;
      m.msg_iovlen = 1;
      m.msg_control = control;
      m.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&m);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
      // A worker whose queue is full (stuck on a long request) is passed over.
      if (sendmsg(w.channel, &m, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) return;
    }
    std::fprintf(stderr, "oskendel_backend: no worker takes connections\n");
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
    return port;
  }

  // Returns false in a worker once it has run (the caller returns its exit code then).
  bool startWorkers(int& workerExit) {
    for (int i = 0; i < settings.workers; ++i) {
      int pair[2];
      if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        std::perror("oskendel_backend: socketpair");
        continue;
      }
      std::fflush(nullptr);
      pid_t parent = getpid();
      pid_t pid = fork();
      if (pid == 0) {
        close(pair[0]);
        for (auto& w : workers) close(w.channel);
        workers.clear();
        g_socket_close(listener, nullptr);
        index = static_cast<size_t>(i);
        workerExit = runWorker(pair[1], parent);
        return false;
      }
      close(pair[1]);
      if (pid < 0) {
        std::perror("oskendel_backend: fork");
        close(pair[0]);
        continue;
      }
      workers.push_back({pid, pair[0], true});
    }
    return true;
  }

  void stopWorkers() {
    for (auto& w : workers) {
      close(w.channel);
      if (w.alive) kill(w.pid, SIGTERM);
    }
    for (auto& w : workers)
      if (w.alive) waitpid(w.pid, nullptr, 0);
    workers.clear();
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
            if (reload) ++self->shared->schemaGeneration;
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
  if (impl_->shared) munmap(impl_->shared, sizeof(Impl::Shared));
}

int Server::run() {
  Impl& s = *impl_;
  ServerSetup setup(s.router, s.settings);
  for (const auto& m : registeredModules()) m.init(setup);
  s.reloadHooks = std::move(setup.reloadHooks);
  void* memory = mmap(nullptr, sizeof(Impl::Shared), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    std::perror("oskendel_backend: mmap");
    return 2;
  }
  s.shared = new (memory) Impl::Shared;
  // Loaded before the workers start, so that they begin with it.
  try {
    Db db(s.settings.databaseUrl);
    s.reload(db);
    std::fprintf(stderr, "oskendel_backend: schema loaded\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oskendel_backend: schema reload failed: %s\n", e.what());
  }

  int port = s.listen();
  if (port < 0) return 2;
  int workerExit = 0;
  if (!s.startWorkers(workerExit)) return workerExit;
  if (s.workers.empty()) return 2;

  s.loop = g_main_loop_new(nullptr, FALSE);
  GSource* source = g_socket_create_source(s.listener, G_IO_IN, nullptr);
  g_source_set_callback(source, G_SOURCE_FUNC(+&Impl::onAcceptable), &s, nullptr);
  s.acceptSource = g_source_attach(source, nullptr);
  g_source_unref(source);
  for (auto& w : s.workers) {
    w.watch = g_child_watch_add(
        w.pid,
        [](GPid pid, gint status, gpointer data) {
          auto* self = static_cast<Impl*>(data);
          for (auto& w : self->workers) {
            if (w.pid != pid) continue;
            // Its connections are lost; new ones go to the others.
            w.alive = false;
            w.watch = 0;
            std::fprintf(stderr, "oskendel_backend: worker %d stopped (status %d)\n", pid, status);
          }
          g_spawn_close_pid(pid);
        },
        &s);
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
        ++static_cast<Impl*>(data)->shared->schemaGeneration;
        return G_SOURCE_CONTINUE;
      },
      &s);

  g_main_loop_run(s.loop);

  g_source_remove(s.acceptSource);
  s.acceptSource = 0;
  g_socket_close(s.listener, nullptr);
  for (auto& w : s.workers)
    if (w.watch) g_source_remove(w.watch);
  s.stopWorkers();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_source_remove(term);
  g_source_remove(intr);
  g_source_remove(hup);
  return 0;
}

}  // namespace backend
