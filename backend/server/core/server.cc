#include "backend/server/core/server.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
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
#include "backend/server/core/http_conn.h"
#include "backend/server/core/http_response.h"

namespace backend {
namespace {

// One byte with room for one descriptor (SCM_RIGHTS): how accepted sockets reach a worker.
struct FdMessage {
  char byte = 0;
  iovec io{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr m{};
  FdMessage() {
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
  }
  FdMessage(const FdMessage&) = delete;
  FdMessage& operator=(const FdMessage&) = delete;
};

}  // namespace

// The main process accepts connections and hands each, in turn, to one of `workers` worker
// processes. A worker runs its own HTTP loop (http_conn.h) and its own database connection and
// answers every request of its connections itself, one at a time; no GLib main loop runs there.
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
  std::vector<std::pair<std::string, ServerSetup::UpgradeFn>> upgradeHooks;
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
  std::unique_ptr<Db> db;
  unsigned long long loadedGeneration = 0;
  size_t index = 0;  // among the workers

  // Throws when a hook fails: the caller reports it, and a worker tries again.
  void reload(Db& db) {
    for (auto& hook : reloadHooks) hook(db);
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
      return http::internalError(request, e);
    }
  }

  Response serve(Request& request) {
    std::string subpath;
    const Router::Route* route = router.match(request.path, subpath);
    if (!route) return Response::json(404, {{"message", "no Route matched with those values"}});
    reloadIfStale();
    request.subpath = std::move(subpath);
    std::atomic<bool>* busy = index < Shared::kTracked ? &shared->busy[index] : nullptr;
    if (busy) busy->store(true, std::memory_order_relaxed);
    Response response = handle(*route, request, db);
    if (busy) busy->store(false, std::memory_order_relaxed);
    return response;
  }

  // Takes the sockets the main process sends; false once the main process is gone.
  static bool receiveSockets(int channel, http::ConnectionLoop& connections) {
    for (;;) {
      FdMessage message;
      msghdr& m = message.m;
      ssize_t n = recvmsg(channel, &m, MSG_CMSG_CLOEXEC);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
      if (n <= 0) return false;
      for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        int fd;
        std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
        connections.adopt(fd);
      }
    }
  }

  int runWorker(int channel, pid_t parent) {
    // Signals are read from a descriptor of the worker's loop.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return 0;  // the main process ended before the line above
    int signals = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    fcntl(channel, F_SETFL, O_NONBLOCK);
    http::LoopOptions options;
    options.limits.maxBodyBytes = settings.maxBodyBytes;
    {
      http::ConnectionLoop connections(options, [this](Request& r) { return serve(r); });
      if (!upgradeHooks.empty()) {
        connections.setUpgradeHandler(
            [this, &connections](int fd, const Request& r, std::string leftover) {
              for (auto& [prefix, fn] : upgradeHooks) {
                if (r.path.compare(0, prefix.size(), prefix) != 0) continue;
                ServerSetup::Upgrade u{fd, r, std::move(leftover), connections};
                return fn(u);
              }
              return false;
            });
      }
      connections.watch(channel, [&] {
        if (!receiveSockets(channel, connections)) connections.stop();
      });
      if (signals >= 0) connections.watch(signals, [&] { connections.stop(); });
      connections.run();
    }
    close(channel);
    if (signals >= 0) close(signals);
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
    FdMessage message;
    cmsghdr* c = CMSG_FIRSTHDR(&message.m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    for (size_t tries = 0; tries < workers.size(); ++tries) {
      Worker& w = workers[nextWorker++ % workers.size()];
      if (!w.alive) continue;
      // A worker whose queue is full (stuck on a long request) is passed over.
      if (sendmsg(w.channel, &message.m, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) return;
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
  s.upgradeHooks = std::move(setup.upgradeHooks);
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
