/*
 * Calls a named server function through the shared client and reads the "ok" and "error" entries
 * of an answer, where a missing or wrongly typed entry gives false or none instead of raising.
 */
#include "app/services/portal/portal_call.h"

#include "app/backend/supabase/supa_loom.h"

namespace app {

base::Future<base::Json> invokePortalFunction(std::string name, base::Json body) {
  auto answer = co_await SupaLoom::client()->functions().invoke(std::move(name), std::move(body));
  co_return std::move(answer.data);
}

bool portalAnswerOk(const base::Json& answer) {
  if (!answer.is_object()) return false;
  const auto it = answer.find("ok");
  // The type test comes first because get<bool>() raises on text such as "true".
  return it != answer.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::string> portalAnswerError(const base::Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto it = answer.find("error");
  if (it == answer.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace app
