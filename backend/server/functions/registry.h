#pragma once

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "backend/server/core/db.h"
#include "backend/server/core/http.h"
#include "backend/server/core/settings.h"
#include "base/json.h"

namespace backend::functions {

// One call of a server function: who called, with what.
struct FunctionCall {
  const std::string& name;
  const Request& request;
  const Caller& caller;
  const Settings& settings;
  Db& db;
  base::Json
      body;  // the parsed JSON body; a non-JSON body is kept as a string, an empty one as null

  // Records the call in public.function_outbox (as the service) and gives the row's id. Functions
  // that stand in for an outside service call this instead of reaching out.
  long long recordInOutbox() const { return recordInOutbox(body); }
  // The same with what the outside service would have been sent instead of the request body.
  long long recordInOutbox(const base::Json& payload) const;
  // The same inside a transaction the function holds as the service, so the record commits or
  // rolls back with the function's own writes.
  long long recordInOutboxWithin(const base::Json& payload) const;
};

using FunctionHandler = std::function<Response(FunctionCall&)>;

// Handlers by function name. Each function file registers itself with a static
// FunctionRegistration, so a feature adds a function by adding one file to this folder.
std::map<std::string, FunctionHandler>& functionRegistry();

struct FunctionRegistration {
  FunctionRegistration(const char* name, FunctionHandler handler);
};

// A refused call's answer: the status, and the sentence under "error" for the app to show.
Response refused(int status, const std::string& sentence);

// A refusal the caller shows as it is: status 200 and the sentence under "error".
Response refusedWithSentence(const std::string& sentence);

// Text made safe inside HTML, also in a quoted attribute.
std::string htmlEscape(const std::string& text);

// A small HTML page carrying one sentence, for addresses a browser opens.
Response htmlPage(int status, const std::string& title, const std::string& sentence);

// The body's organization when the caller is signed in and holds one of roles in it (no roles:
// any member); otherwise the refusal to answer, notMember for a caller without such a role.
std::variant<std::string, Response> callerOrganization(FunctionCall& call,
                                                       const std::vector<std::string>& roles,
                                                       const std::string& notMember);

// The body's text under key; "" when absent or not text.
std::string textField(const base::Json& body, const char* key);

// Answers POST|GET /functions/v1/NAME; unknown names get 404.
Response dispatchFunction(const Request& request, Db& db, const Settings& settings);

}  // namespace backend::functions
