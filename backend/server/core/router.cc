/*
 * Keeps routes in a flat list searched by path prefix, and a separate process-wide list of modules
 * that the server walks at start so each can add its routes.
 */
#include "backend/server/core/router.h"

namespace backend {

void Router::add(std::string prefix, Handler handler, RouteOptions options) {
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  routes_.push_back({std::move(prefix), std::move(handler), options});
}

const Router::Route* Router::match(const std::string& path, std::string& subpath) const {
  const Route* best = nullptr;
  for (const auto& r : routes_) {
    // The slash check keeps "/rest/v1" from matching "/rest/v10"; "/rest/v1/items" matches and
    // leaves "/items" as subpath.
    bool hit = path == r.prefix ||
               (path.size() > r.prefix.size() && path.compare(0, r.prefix.size(), r.prefix) == 0 &&
                path[r.prefix.size()] == '/');
    if (hit && (!best || r.prefix.size() > best->prefix.size())) best = &r;
  }
  if (best) subpath = path.substr(best->prefix.size());
  return best;
}

std::vector<RegisteredModule>& registeredModules() {
  // Built on first call, so registrations from static objects work in whatever order they run.
  static std::vector<RegisteredModule> modules;
  return modules;
}

ModuleRegistration::ModuleRegistration(const char* name, ModuleInit init) {
  registeredModules().push_back({name, init});
}

}  // namespace backend
