#include "backend/server/functions/registry.h"

#include "backend/server/auth/pg_json.h"
#include "backend/server/core/caller.h"
#include "base/debug_log.h"

namespace backend::functions {

std::map<std::string, FunctionHandler>& functionRegistry() {
  static std::map<std::string, FunctionHandler> registry;
  return registry;
}

FunctionRegistration::FunctionRegistration(const char* name, FunctionHandler handler) {
  functionRegistry()[name] = std::move(handler);
}

long long FunctionCall::recordInOutbox(const base::Json& payload) const {
  Caller service = serviceCaller();
  long long id = 0;
  inTransaction(db, &service, [&] {
    base::Json row = queryJson(
        db,
        "insert into public.function_outbox (function_name, body, caller, caller_role) values ($1, "
        "$2::jsonb, "
        "$3::uuid, $4) returning to_json(id)",
        {name, payload.dump(), caller.subject.empty() ? Param() : Param(caller.subject),
         caller.role});
    id = row.get<long long>();
  });
  return id;
}

Response refused(int status, const std::string& sentence) {
  return Response::json(status, {{"error", sentence}});
}

std::string textField(const base::Json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

Response dispatchFunction(const Request& request, Db& db, const Settings& settings) {
  std::string name = request.subpath;
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  auto& registry = functionRegistry();
  auto it = registry.find(name);
  if (name.empty() || name.find('/') != std::string::npos || it == registry.end()) {
    return Response::json(404,
                          {{"code", "NOT_FOUND"}, {"message", "Requested function was not found"}});
  }
  // Like the hosted functions: the caller's token must be valid (the anonymous key is).
  Caller caller = authenticate(request, settings, db);
  base::Json body;
  if (!request.body.empty()) {
    if (!base::json::nestingWithin(request.body, base::json::kMaxClientDepth))
      return Response::json(
          400, {{"code", "BAD_REQUEST"}, {"message", "The request body is nested too deeply"}});
    body = base::Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) body = request.body;
  }
  FunctionCall call{name, request, caller, settings, db, body};
  try {
    return it->second(call);
  } catch (const HttpError&) {
    throw;
  } catch (const PgError& e) {
    base::debugConsole("functions." + name + ": database error " + e.sqlstate + " " + e.message);
    return Response::json(500, {{"error", "Function failed"}});
  }
}

}  // namespace backend::functions
