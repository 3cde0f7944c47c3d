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
#include <sys/timerfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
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

using Clock = std::chrono::steady_clock;

// A worker that dies is started again; one that keeps dying soon after its start waits longer
// each time, so that a fault on every start does not spin the machine.
constexpr std::chrono::milliseconds kFirstRestartDelay{100};
constexpr std::chrono::milliseconds kMaxRestartDelay{5000};
// A worker that lived this long died of something else than its start: no waiting.
constexpr std::chrono::seconds kHealthyLife{10};
// A worker whose request takes longer than this gives its waiting connections back, to be
// served by the others meanwhile.
constexpr std::chrono::milliseconds kHandBackAfter{250};

bool sendSocket(int channel, int fd) {
  FdMessage message;
  cmsghdr* c = CMSG_FIRSTHDR(&message.m);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  return sendmsg(channel, &message.m, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
}

// The sockets of one message on `channel`; false once it is empty or closed.
bool receiveSocketsOnce(int channel, std::vector<int>& fds) {
  FdMessage message;
  ssize_t n = recvmsg(channel, &message.m, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  if (n <= 0) return false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message.m); c; c = CMSG_NXTHDR(&message.m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    int fd;
    std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
    fds.push_back(fd);
  }
  return true;
}

// The kernel's cap on a listen queue; asking for more is cut to it.
int systemBacklog() {
  std::ifstream in("/proc/sys/net/core/somaxconn");
  int n = 0;
  if (in >> n && n > 0) return n;
  return 4096;
}

}  // namespace

// The main process accepts connections and hands each, in turn, to one of `workers` worker
// processes. A worker runs its own HTTP loop (http_conn.h) and its own database connection and
// answers every request of its connections itself, one at a time; no GLib main loop runs there.
struct Server::Impl {
  struct Worker {
    pid_t pid = -1;
    int channel = -1;  // the main process's end: accepted sockets go through it
    // The worker's end, kept open here too: sockets sent to a worker that died before taking
    // them stay in the channel and are taken back.
    int workerEnd = -1;
    bool alive = false;
    guint watch = 0;
    guint restart = 0;     // a pending restart
    guint handedBack = 0;  // connections the worker gives back come through `channel`
    Clock::time_point started{};
    std::chrono::milliseconds restartDelay{0};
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
  std::vector<ScheduledTask> scheduledTasks;
  Shared* shared = nullptr;
  GMainLoop* loop = nullptr;
  GSocket* listener = nullptr;

  // The main process.
  std::vector<Worker> workers;
  size_t nextWorker = 0;
  guint acceptSource = 0;
  // Accepted connections no worker could take yet; while there are any, no more are accepted
  // (they wait in the kernel's queue).
  std::deque<int> pending;
  guint pendingRetry = 0;
  std::unique_ptr<Db> listenDb;  // LISTEN pgrst for schema reloads
  guint listenSource = 0;
  guint listenRetry = 0;
  std::chrono::milliseconds listenDelay{0};
  bool stopping = false;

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
      connections.setHandBack(kHandBackAfter, [channel](int fd) {
        if (!sendSocket(channel, fd)) shutdown(fd, SHUT_RDWR);
        close(fd);
      });
      if (signals >= 0) connections.watch(signals, [&] { connections.stop(); });
      const int ticker = startScheduler(connections);
      connections.run();
      if (ticker >= 0) close(ticker);
    }
    close(channel);
    if (signals >= 0) close(signals);
    db.reset();
    return 0;
  }

  // The first worker runs the scheduled tasks on its own connection, first a second after its
  // start, then every tick; it counts as busy meanwhile, so new connections go elsewhere.
  int startScheduler(http::ConnectionLoop& connections) {
    if (index != 0 || scheduledTasks.empty() || !settings.flag("scheduler", true)) return -1;
    long long tick = 60;
    if (auto configured = settings.value("scheduler-tick-seconds")) {
      try {
        tick = std::stoll(*configured);
      } catch (const std::exception&) {
        std::fprintf(stderr, "oskendel_backend: scheduler-tick-seconds is not a number: %s\n",
                     configured->c_str());
      }
    }
    if (tick < 1) tick = 1;
    const int ticker = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (ticker < 0) return -1;
    itimerspec timing{};
    timing.it_value.tv_sec = 1;
    timing.it_interval.tv_sec = static_cast<time_t>(tick);
    timerfd_settime(ticker, 0, &timing, nullptr);
    connections.watch(ticker, [this, ticker] {
      std::uint64_t expirations = 0;
      if (read(ticker, &expirations, sizeof expirations) < 0) return;
      std::atomic<bool>* busy = index < Shared::kTracked ? &shared->busy[index] : nullptr;
      if (busy) busy->store(true, std::memory_order_relaxed);
      try {
        if (!db) db = std::make_unique<Db>(settings.databaseUrl);
        db->ensureConnected();
        runDueTasks(*db, scheduledTasks, ScheduleClock::now());
      } catch (const std::exception& e) {
        db.reset();
        std::fprintf(stderr, "oskendel_backend: scheduled tasks skipped: %s\n", e.what());
      }
      if (busy) busy->store(false, std::memory_order_relaxed);
    });
    return ticker;
  }

  // New connections go to the workers in turn: a client opening several at once gets one
  // worker for each.
  static gboolean onAcceptable(GSocket* listener, GIOCondition, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    for (;;) {
      int fd = accept4(g_socket_get_fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
          std::fprintf(stderr, "oskendel_backend: accept: %s\n", std::strerror(errno));
        return G_SOURCE_CONTINUE;
      }
      // The status line and the body go out in separate writes; without this, small answers on
      // a kept-alive connection can wait for the client's delayed acknowledgement.
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      if (!self->handOver(fd)) {
        self->pending.push_back(fd);
        self->acceptSource = 0;  // removed by returning so
        self->pauseAccepting();
        return G_SOURCE_REMOVE;
      }
    }
  }

  void resumeAccepting() {
    if (acceptSource || stopping) return;
    GSource* source = g_socket_create_source(listener, G_IO_IN, nullptr);
    g_source_set_callback(source, G_SOURCE_FUNC(+&Impl::onAcceptable), this, nullptr);
    acceptSource = g_source_attach(source, nullptr);
    g_source_unref(source);
  }

  void pauseAccepting() {
    if (acceptSource) g_source_remove(acceptSource);
    acceptSource = 0;
    if (!pendingRetry)
      pendingRetry = g_timeout_add(
          10,
          [](gpointer data) -> gboolean {
            auto* self = static_cast<Impl*>(data);
            self->pendingRetry = 0;
            self->flushPending();
            return G_SOURCE_REMOVE;
          },
          this);
  }

  // Gives the waiting connections to the workers; accepts again once all are given.
  void flushPending() {
    while (!pending.empty() && handOver(pending.front())) pending.pop_front();
    if (pending.empty()) {
      if (pendingRetry) g_source_remove(pendingRetry);
      pendingRetry = 0;
      resumeAccepting();
    } else if (!pendingRetry) {
      pauseAccepting();
    }
  }

  bool busy(size_t i) const {
    return i < Shared::kTracked && shared->busy[i].load(std::memory_order_relaxed);
  }

  // Sends the connection to a live worker and closes it here; false (the connection kept) when
  // none takes it.
  bool handOver(int fd) {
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
      if (sendmsg(w.channel, &message.m, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
        close(fd);
        return true;
      }
      // Its end is closed: it died, and its exit is not yet reported.
      if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) w.alive = false;
    }
    return false;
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
    // A burst of connections larger than the queue is dropped by the kernel.
    if (listener) g_socket_set_listen_backlog(listener, systemBacklog());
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

  // Starts worker `i`. Returns false in the worker once it has run (the caller returns its exit
  // code then).
  bool spawnWorker(size_t i, int& workerExit) {
    Worker& w = workers[i];
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
      std::perror("oskendel_backend: socketpair");
      return true;
    }
    std::fflush(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
      close(pair[0]);
      for (auto& other : workers) {
        if (other.channel >= 0) close(other.channel);
        if (other.workerEnd >= 0 && other.workerEnd != pair[1]) close(other.workerEnd);
      }
      workers.clear();
      for (int fd : pending) close(fd);
      pending.clear();
      g_socket_close(listener, nullptr);
      // The main process's session, not this one's: dropped without a word to the server.
      if (listenDb) {
        close(PQsocket(listenDb->raw()));
        (void)listenDb.release();
      }
      index = i;
      if (i < Shared::kTracked) shared->busy[i].store(false);
      workerExit = runWorker(pair[1], parent);
      return false;
    }
    if (pid < 0) {
      std::perror("oskendel_backend: fork");
      close(pair[0]);
      close(pair[1]);
      return true;
    }
    w.pid = pid;
    w.channel = pair[0];
    w.workerEnd = pair[1];
    struct Back {
      Impl* self;
      size_t i;
    };
    w.handedBack = g_unix_fd_add_full(
        G_PRIORITY_DEFAULT, w.channel, G_IO_IN,
        [](int channel, GIOCondition, gpointer data) -> gboolean {
          auto* b = static_cast<Back*>(data);
          std::vector<int> fds;
          while (receiveSocketsOnce(channel, fds)) {
          }
          for (int fd : fds)
            if (!b->self->handOver(fd)) b->self->pending.push_back(fd);
          if (!b->self->pending.empty()) b->self->pauseAccepting();
          return G_SOURCE_CONTINUE;
        },
        new Back{this, i}, [](gpointer data) { delete static_cast<Back*>(data); });
    w.alive = true;
    w.started = Clock::now();
    return true;
  }

  bool startWorkers(int& workerExit) {
    workers.resize(static_cast<size_t>(std::max(settings.workers, 1)));
    for (size_t i = 0; i < workers.size(); ++i)
      if (!spawnWorker(i, workerExit)) return false;
    return true;
  }

  void watchWorker(Worker& w) {
    w.watch = g_child_watch_add(
        w.pid,
        [](GPid pid, gint status, gpointer data) {
          auto* self = static_cast<Impl*>(data);
          for (size_t i = 0; i < self->workers.size(); ++i)
            if (self->workers[i].pid == pid) self->onWorkerExit(i, status);
          g_spawn_close_pid(pid);
        },
        this);
  }

  // Its connections are lost; new ones go to the others until it is back.
  void onWorkerExit(size_t i, int status) {
    Worker& w = workers[i];
    w.alive = false;
    w.watch = 0;
    w.pid = -1;
    if (w.handedBack) g_source_remove(w.handedBack);
    w.handedBack = 0;
    if (w.channel >= 0) close(w.channel);
    w.channel = -1;
    if (w.workerEnd >= 0) {
      std::vector<int> untaken;
      FdMessage message;
      while (recvmsg(w.workerEnd, &message.m, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) > 0) {
        for (cmsghdr* c = CMSG_FIRSTHDR(&message.m); c; c = CMSG_NXTHDR(&message.m, c)) {
          if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
          int fd;
          std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
          untaken.push_back(fd);
        }
        message.m.msg_controllen = sizeof message.control;
      }
      close(w.workerEnd);
      w.workerEnd = -1;
      pending.insert(pending.begin(), untaken.begin(), untaken.end());
    }
    if (i < Shared::kTracked) shared->busy[i].store(false);
    if (!pending.empty() && !stopping) flushPending();
    bool young = Clock::now() - w.started < kHealthyLife;
    w.restartDelay =
        !young ? std::chrono::milliseconds(0)
               : std::min(kMaxRestartDelay, std::max(kFirstRestartDelay, w.restartDelay * 2));
    std::fprintf(stderr,
                 "oskendel_backend: worker %zu stopped (status %d); restarting in %lld ms\n", i,
                 status, static_cast<long long>(w.restartDelay.count()));
    if (stopping) return;
    struct Restart {
      Impl* self;
      size_t i;
    };
    w.restart = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(w.restartDelay.count()),
        [](gpointer data) -> gboolean {
          auto* r = static_cast<Restart*>(data);
          r->self->restartWorker(r->i);
          return G_SOURCE_REMOVE;
        },
        new Restart{this, i}, [](gpointer data) { delete static_cast<Restart*>(data); });
  }

  void restartWorker(size_t i) {
    Worker& w = workers[i];
    w.restart = 0;
    int workerExit = 0;
    if (!spawnWorker(i, workerExit)) {
      // In the new worker, deep inside the main loop's dispatch: it ends here.
      std::fflush(nullptr);
      _exit(workerExit);
    }
    if (w.alive) {
      watchWorker(w);
      flushPending();
    } else {
      onWorkerExit(i, -1);  // could not start: try again later
    }
  }

  void stopWorkers() {
    stopping = true;
    for (auto& w : workers) {
      if (w.watch) g_source_remove(w.watch);
      if (w.restart) g_source_remove(w.restart);
      if (w.handedBack) g_source_remove(w.handedBack);
      w.watch = w.restart = w.handedBack = 0;
      if (w.channel >= 0) close(w.channel);
      if (w.workerEnd >= 0) close(w.workerEnd);
      if (w.alive) kill(w.pid, SIGTERM);
    }
    for (auto& w : workers)
      if (w.alive) waitpid(w.pid, nullptr, 0);
    workers.clear();
    for (int fd : pending) close(fd);
    pending.clear();
  }

  // LISTENs for schema reloads; when the session is lost (a database restart) it is opened
  // again, with waits growing up to kMaxRestartDelay, and the schema reloaded, since notices
  // sent meanwhile were missed.
  void startListening(bool reconnecting = false) {
    try {
      listenDb = std::make_unique<Db>(settings.databaseUrl);
      // Tells this server's session apart from other servers' on the same database.
      listenDb->exec("SET application_name = 'oskendel_backend listen " + std::to_string(getpid()) +
                     "'");
      listenDb->exec("LISTEN pgrst");
    } catch (const std::exception& e) {
      listenDb.reset();
      listenDelay = std::min(kMaxRestartDelay, std::max(kFirstRestartDelay, listenDelay * 2));
      if (!reconnecting)
        std::fprintf(stderr, "oskendel_backend: no schema-reload channel yet: %s\n", e.what());
      listenRetry = g_timeout_add(
          static_cast<guint>(listenDelay.count()),
          [](gpointer data) -> gboolean {
            auto* self = static_cast<Impl*>(data);
            self->listenRetry = 0;
            self->startListening(true);
            return G_SOURCE_REMOVE;
          },
          this);
      return;
    }
    if (reconnecting) {
      std::fprintf(stderr, "oskendel_backend: schema-reload channel open again\n");
      ++shared->schemaGeneration;
    }
    listenDelay = std::chrono::milliseconds(0);
    listenSource = g_unix_fd_add(
        PQsocket(listenDb->raw()), G_IO_IN,
        [](int, GIOCondition, gpointer data) -> gboolean {
          auto* self = static_cast<Impl*>(data);
          PGconn* c = self->listenDb->raw();
          if (!PQconsumeInput(c) || PQstatus(c) != CONNECTION_OK) {
            std::fprintf(stderr, "oskendel_backend: schema-reload channel lost\n");
            self->listenSource = 0;
            self->listenDb.reset();
            self->startListening(true);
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
  }
};

Server::Server(Settings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
}

Server::~Server() {
  if (impl_->listenSource) g_source_remove(impl_->listenSource);
  if (impl_->listenRetry) g_source_remove(impl_->listenRetry);
  if (impl_->pendingRetry) g_source_remove(impl_->pendingRetry);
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
  s.scheduledTasks = std::move(setup.scheduledTasks);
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
  if (std::none_of(s.workers.begin(), s.workers.end(), [](const auto& w) { return w.alive; }))
    return 2;

  s.loop = g_main_loop_new(nullptr, FALSE);
  s.resumeAccepting();
  for (size_t i = 0; i < s.workers.size(); ++i) {
    if (s.workers[i].alive)
      s.watchWorker(s.workers[i]);
    else
      s.onWorkerExit(i, -1);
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

  s.stopping = true;
  if (s.acceptSource) g_source_remove(s.acceptSource);
  s.acceptSource = 0;
  g_socket_close(s.listener, nullptr);
  s.stopWorkers();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_source_remove(term);
  g_source_remove(intr);
  g_source_remove(hup);
  return 0;
}

}  // namespace backend
