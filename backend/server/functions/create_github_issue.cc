// Files an issue for an error report. The issue tracker is outside: the call is recorded in the
// outbox and answered as the tracker-backed function answers, with the action taken and the
// issue's address. Setting "functions-github-repo" names the repository (owner/name).
#include "backend/server/functions/registry.h"

namespace backend::functions {
namespace {

Response createGithubIssue(FunctionCall& call) {
  if (call.request.method != "POST") return Response::json(405, {{"error", "Method not allowed"}});
  if (!call.body.is_object())
    return Response::json(400, {{"error", "The body must be a JSON object"}});
  if (call.caller.subject.empty()) return Response::json(401, {{"error", "Sign-in required"}});
  long long id = call.recordInOutbox();
  std::string repo = call.settings.value("functions-github-repo").value_or("baltrune/baltrune");
  return Response::json(200,
                        {{"action", "created"},
                         {"url", "https://github.com/" + repo + "/issues/" + std::to_string(id)}});
}

const FunctionRegistration createGithubIssueRegistration("create-github-issue", &createGithubIssue);

}  // namespace
}  // namespace backend::functions
