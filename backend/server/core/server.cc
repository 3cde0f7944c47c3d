#include "backend/server/core/server.h"

#include <glib-unix.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "backend/server/core/caller.h"

namespace backend {
namespace {

// One request in flight; owned by the worker queue until its answer is delivered.
struct Job {
  SoupServerMessage* msg = nullptr;  // referenced
  const Router::Route* route = nullptr;
  Request request;
  Response response;
  std::atomic<bool> gone{false};  // the client went away
  gulong finishedHandler = 0;
};

void onMessageFinished(SoupServerMessage*, gpointer data) {
  static_cast<Job*>(data)->gone = true;
}

}  // namespace

struct Server::Impl {
  Settings settings;
  Router router;
  std::vector<std::function<void(Db&)>> reloadHooks;
  SoupServer* soup = nullptr;
  GMainLoop* loop = nullptr;
  std::vector<std::thread> workers;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Job*> queue;
  bool stopping = false;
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

  void workerLoop() {
    std::unique_ptr<Db> db;
    for (;;) {
      Job* job;
      {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return stopping || !queue.empty(); });
        if (queue.empty()) return;
        job = queue.front();
        queue.pop_front();
      }
      if (!job->gone) job->response = handle(*job, db);
      g_idle_add(
          [](gpointer data) -> gboolean {
            deliver(static_cast<Job*>(data));
            return G_SOURCE_REMOVE;
          },
          job);
    }
  }

  Response handle(Job& job, std::unique_ptr<Db>& db) {
    try {
      if (job.route->options.requireApiKey) checkApiKey(job.request, settings);
      if (!db) db = std::make_unique<Db>(settings.databaseUrl);
      db->ensureConnected();
      Context ctx{job.request, *db, settings};
      return job.route->handler(ctx);
    } catch (const HttpError& e) {
      return Response::json(e.status, e.body);
    } catch (const PgError& e) {
      if (e.sqlstate.rfind("08", 0) == 0) db.reset();
      return pgErrorResponse(e, false);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "oskendel_backend: %s %s: %s\n", job.request.method.c_str(),
                   job.request.path.c_str(), e.what());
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

  static void deliver(Job* job) {
    if (!job->gone) {
      send(job->msg, job->response);
      soup_server_message_unpause(job->msg);
    }
    g_signal_handler_disconnect(job->msg, job->finishedHandler);
    g_object_unref(job->msg);
    delete job;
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
    if (GInetSocketAddress* a =
            G_INET_SOCKET_ADDRESS(soup_server_message_get_remote_address(msg))) {
      gchar* s = g_inet_address_to_string(g_inet_socket_address_get_address(a));
      r.remoteAddress = s;
      g_free(s);
    }
    return r;
  }

  static void onEarly(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                      gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The status line and the body go out in separate writes; without this, small answers on a
    // kept-alive connection can wait for the client's delayed acknowledgement.
    if (GSocket* socket = soup_server_message_get_socket(msg))
      g_socket_set_option(socket, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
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
    auto* job = new Job;
    job->msg = SOUP_SERVER_MESSAGE(g_object_ref(msg));
    job->route = route;
    job->request = readRequest(msg, path);
    job->request.subpath = subpath;
    job->finishedHandler = g_signal_connect(msg, "finished", G_CALLBACK(onMessageFinished), job);
    soup_server_message_pause(msg);
    {
      std::lock_guard lock(self->mutex);
      self->queue.push_back(job);
    }
    self->ready.notify_one();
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
  if (impl_->soup) g_object_unref(impl_->soup);
  if (impl_->loop) g_main_loop_unref(impl_->loop);
}

int Server::run() {
  Impl& s = *impl_;
  ServerSetup setup(s.router, s.settings);
  for (const auto& m : registeredModules()) m.init(setup);
  s.reloadHooks = std::move(setup.reloadHooks);
  s.reload();

  s.loop = g_main_loop_new(nullptr, FALSE);
  s.soup = soup_server_new("server-header", "oskendel_backend", nullptr);
  soup_server_add_early_handler(s.soup, nullptr, &Impl::onEarly, &s, nullptr);
  soup_server_add_handler(s.soup, nullptr, &Impl::onRequest, &s, nullptr);

  GError* error = nullptr;
  GInetAddress* address = g_inet_address_new_from_string(s.settings.host.c_str());
  if (!address) {
    std::fprintf(stderr, "oskendel_backend: bad listen address %s\n", s.settings.host.c_str());
    return 2;
  }
  GSocketAddress* socketAddress = g_inet_socket_address_new(address, s.settings.port);
  g_object_unref(address);
  gboolean ok =
      soup_server_listen(s.soup, socketAddress, static_cast<SoupServerListenOptions>(0), &error);
  g_object_unref(socketAddress);
  if (!ok) {
    std::fprintf(stderr, "oskendel_backend: cannot listen: %s\n", error->message);
    g_error_free(error);
    return 2;
  }
  int port = s.settings.port;
  GSList* uris = soup_server_get_uris(s.soup);
  if (uris) port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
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

  for (int i = 0; i < s.settings.workers; ++i) s.workers.emplace_back([&s] { s.workerLoop(); });
  g_main_loop_run(s.loop);

  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
  }
  s.ready.notify_all();
  for (auto& t : s.workers) t.join();
  // Answers of the last jobs were posted to the loop; run them so nothing leaks.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  soup_server_disconnect(s.soup);
  g_source_remove(term);
  g_source_remove(intr);
  g_source_remove(hup);
  return 0;
}

}  // namespace backend
