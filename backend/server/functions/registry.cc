/*
 * Keeps the server functions in a table by name and runs each request through it: dispatchFunction
 * finds the handler, authenticates the caller, parses and checks the body, and hands all of it
 * over as one FunctionCall. The handlers enter the table from static objects, and lookups take no
 * lock, so it must not change while requests are served. The other helpers are for the handlers:
 * they check the caller's role, record calls in the outbox and build refusals and pages.
 */
#include "backend/server/functions/registry.h"

#include "backend/server/auth/pg_json.h"
#include "backend/server/core/caller.h"
#include "base/debug_log.h"

namespace backend::functions {

// The map is made on the first call, so a registration in another file works whichever file's
// static objects are built first.
std::map<std::string, FunctionHandler>& functionRegistry() {
  static std::map<std::string, FunctionHandler> registry;
  return registry;
}

FunctionRegistration::FunctionRegistration(const char* name, FunctionHandler handler) {
  // A second registration under the same name replaces the first, and the order between files is
  // not fixed, so names must be unique.
  functionRegistry()[name] = std::move(handler);
}

// The write runs as the service, but the row still names the person who called, because
// recordInOutboxWithin reads the call's own caller.
long long FunctionCall::recordInOutbox(const base::Json& payload) const {
  Caller service = serviceCaller();
  long long id = 0;
  inTransaction(db, &service, [&] { id = recordInOutboxWithin(payload); });
  return id;
}

// A signed-out caller has an empty subject, which is passed as an empty Param, since '' would fail
// the cast to uuid.
long long FunctionCall::recordInOutboxWithin(const base::Json& payload) const {
  return queryJson(db,
                   "insert into public.function_outbox (function_name, body, caller, caller_role) "
                   "values ($1, $2::jsonb, $3::uuid, $4) returning to_json(id)",
                   {name, payload.dump(), caller.subject.empty() ? Param() : Param(caller.subject),
                    caller.role})
      .get<long long>();
}

Response refused(int status, const std::string& sentence) {
  return Response::json(status, {{"error", sentence}});
}

Response refusedWithSentence(const std::string& sentence) {
  return Response::json(200, {{"error", sentence}});
}

// One pass over the input, so the ampersands that the replacements bring in are not escaped again.
std::string htmlEscape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '<')
      escaped += "&lt;";
    else if (c == '>')
      escaped += "&gt;";
    else if (c == '&')
      escaped += "&amp;";
    else if (c == '"')
      escaped += "&quot;";
    else
      escaped += c;
  }
  return escaped;
}

Response htmlPage(int status, const std::string& title, const std::string& sentence) {
  Response response;
  response.status = status;
  response.contentType = "text/html; charset=utf-8";
  response.body = "<!doctype html><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
                  "</title><p>" + htmlEscape(sentence) + "</p>";
  return response;
}

// The cheap checks come first, and the database is asked only for a signed-in caller who named an
// organization.
std::variant<std::string, Response> callerOrganization(FunctionCall& call,
                                                       const std::vector<std::string>& roles,
                                                       const std::string& notMember) {
  if (call.request.method != "POST") return refused(405, "Method not allowed");
  if (!call.body.is_object()) return refused(400, "The body must be a JSON object");
  if (call.caller.subject.empty()) return refused(401, "Sign-in required");
  const std::string org = textField(call.body, "organization_id");
  if (org.empty()) return refused(400, "organization_id is required");
  // The roles travel as one JSON parameter. No roles gives "[]", whose length 0 selects the plain
  // membership check.
  base::Json roleList = roles;
  base::Json allowed;
  try {
    // Runs as the caller, because the two SQL functions are given no user and must learn from the
    // session who asks.
    inTransaction(call.db, &call.caller, [&] {
      allowed = queryJson(call.db,
                          "select to_json(case when jsonb_array_length($2::jsonb) = 0 then "
                          "public.is_org_member($1::uuid) else public.has_org_role($1::uuid, "
                          "array(select jsonb_array_elements_text($2::jsonb))) end)",
                          {org, roleList.dump()});
    });
  } catch (const PgError& e) {
    // 22P02 is PostgreSQL's code for text that does not parse as the type, here an id such as
    // "nope". Other errors go on to dispatchFunction.
    if (e.sqlstate == "22P02") return refused(400, "No organization found.");
    throw;
  }
  // A null answer counts as no.
  if (!allowed.is_boolean() || !allowed.get<bool>()) return refused(403, notMember);
  return org;
}

std::string textField(const base::Json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

namespace {

// The database's text cannot hold a NUL character, so a body carrying one, as a JSON escape or a
// raw byte, could only fail later, deep in a function; it is refused at the door instead. (The
// query cannot: its decoding keeps "%00" as written.)
bool textHoldsNul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

// Looks at keys as well as values. The recursion is bounded because dispatchFunction checks the
// nesting before it parses.
bool holdsNul(const base::Json& value) {
  if (value.is_string()) return textHoldsNul(value.get_ref<const std::string&>());
  if (value.is_object()) {
    for (const auto& [key, member] : value.items())
      if (textHoldsNul(key) || holdsNul(member)) return true;
  } else if (value.is_array()) {
    for (const auto& member : value)
      if (holdsNul(member)) return true;
  }
  return false;
}

}  // namespace

Response dispatchFunction(const Request& request, Db& db, const Settings& settings) {
  std::string name = request.subpath;
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  auto& registry = functionRegistry();
  auto it = registry.find(name);
  // "/qbo-sync" has become "qbo-sync" by now; "qbo-sync/x" still holds a slash and gets 404. This
  // comes before authentication, so an unknown name needs no valid token.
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
    // Parsing does not throw here: text that is not JSON becomes a JSON string, which handlers
    // turn away with their is_object check.
    body = base::Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) body = request.body;
  }
  if (holdsNul(body))
    return Response::json(400,
                          {{"code", "BAD_REQUEST"},
                           {"message", "The request must not contain a NUL character (\\u0000)."}});
  // Holds references to locals of this function, so a handler must not keep the call after it
  // returns.
  FunctionCall call{name, request, caller, settings, db, body};
  try {
    return it->second(call);
  } catch (const HttpError&) {
    throw;
  } catch (const PgError& e) {
    // The details go to the log and the client gets a general sentence.
    base::debugConsole("functions." + name + ": database error " + e.sqlstate + " " + e.message);
    return Response::json(500, {{"error", "Function failed"}});
  }
}

}  // namespace backend::functions
