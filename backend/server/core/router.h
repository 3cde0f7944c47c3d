#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backend/server/core/db.h"
#include "backend/server/core/http.h"
#include "backend/server/core/schedule.h"
#include "backend/server/core/settings.h"

namespace backend {

namespace http {
class ConnectionLoop;
}

// What a handler gets: the request, the worker's own connection, the settings.
struct Context {
  const Request& request;
  Db& db;
  const Settings& settings;
};

using Handler = std::function<Response(Context&)>;

struct RouteOptions {
  // When true (the default) the dispatcher refuses requests without a valid API key.
  bool requireApiKey = true;
};

class Router {
 public:
  struct Route {
    std::string prefix;
    Handler handler;
    RouteOptions options;
  };
  // `prefix` such as "/rest/v1" matches that path and every path below it. The longest wins.
  void add(std::string prefix, Handler handler, RouteOptions options = {});
  // The route for `path` and, in `subpath`, what follows its prefix; nullptr when none.
  const Route* match(const std::string& path, std::string& subpath) const;

 private:
  std::vector<Route> routes_;
};

// Handed to each module at start: it adds its routes and what it must redo on a schema reload.
class ServerSetup {
 public:
  ServerSetup(Router& router, const Settings& settings) : router(router), settings(settings) {}
  Router& router;
  const Settings& settings;
  // Runs once at start, and after SIGHUP or NOTIFY pgrst 'reload schema' in every worker process
  // before its next request, with that worker's connection; `fn` must publish what it loads in a
  // thread-safe way.
  void onReload(std::function<void(Db&)> fn) { reloadHooks.push_back(std::move(fn)); }
  std::vector<std::function<void(Db&)>> reloadHooks;

  // A websocket request under `prefix`, in the worker that read it: `fn` takes over `fd` (with
  // the bytes read past the request) and may watch descriptors of its own on `loop`. Returning
  // false leaves the request to the loop, which refuses it.
  struct Upgrade {
    int fd;
    const Request& request;
    std::string leftover;
    http::ConnectionLoop& loop;
  };
  using UpgradeFn = std::function<bool(Upgrade&)>;
  void onUpgrade(std::string prefix, UpgradeFn fn) {
    upgradeHooks.emplace_back(std::move(prefix), std::move(fn));
  }
  std::vector<std::pair<std::string, UpgradeFn>> upgradeHooks;

  // Work on a clock: the first worker looks for due tasks every "scheduler-tick-seconds" (60)
  // unless "scheduler" is off.
  void onSchedule(ScheduledTask task) { scheduledTasks.push_back(std::move(task)); }
  std::vector<ScheduledTask> scheduledTasks;
};

using ModuleInit = void (*)(ServerSetup&);

// A module registers itself from a static object in its library (linked whole-archive into the
// server):  BACKEND_MODULE(rest, &registerRest);
struct ModuleRegistration {
  ModuleRegistration(const char* name, ModuleInit init);
};
struct RegisteredModule {
  const char* name;
  ModuleInit init;
};
std::vector<RegisteredModule>& registeredModules();

#define BACKEND_MODULE(name, init) \
  static ::backend::ModuleRegistration backend_module_registration_##name(#name, init)

}  // namespace backend
