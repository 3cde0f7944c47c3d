// The signed-in user's own record.
#include "backend/server/auth/auth_flow.h"
#include "backend/server/auth/password.h"

namespace backend::auth::internal {

Response Flow::getUser() {
  return Response::json(200, userJson(requireUser().userId));
}

Response Flow::putUser() {
  Authed a = requireUser();
  Json body = bodyObject(r_);
  if (body.contains("email") && body["email"].is_string()) {
    Json current = userJson(a.userId);
    if (lower(body["email"].get<std::string>()) != current["email"].get<std::string>()) {
      throw authError(422, "email_change_not_supported",
                      "Changing the e-mail address is not supported");
    }
  }
  if (body.contains("password") && body["password"].is_string()) {
    std::string password = body["password"];
    checkPasswordStrength(password, c_.minPasswordLength);
    // Equal passwords hash to different strings because of the salt, so sameness is tested with
    // verifyPassword against the stored hash; an account without one skips the test.
    Json old =
        one("select to_json(encrypted_password) from auth.users where id = $1::uuid", {a.userId});
    if (old.is_string() && verifyPassword(password, old.get<std::string>())) {
      throw authError(422, "same_password",
                      "New password should be different from the old password.");
    }
    run("update auth.users set encrypted_password = $2, updated_at = now() where id = $1::uuid",
        {a.userId, hashPassword(password, c_.bcryptCost)});
    // Whoever knew the old password is signed out everywhere but here.
    run("delete from auth.sessions where user_id = $1::uuid and id <> $2::uuid",
        {a.userId, a.sessionId});
  }
  // The merge is shallow: {"a":1,"b":2} with {"a":null,"c":3} sent becomes {"b":2,"c":3}, and a
  // nested object replaces the stored one whole. Aggregating no rows gives NULL, which coalesce
  // turns into an empty object.
  if (body.contains("data") && body["data"].is_object()) {
    // Keys given as null are removed; the others are set.
    run("update auth.users set raw_user_meta_data = (select coalesce(jsonb_object_agg(key, "
        "value), '{}'::jsonb) "
        "from jsonb_each(raw_user_meta_data || $2::jsonb) where value <> 'null'::jsonb), "
        "updated_at = now() where "
        "id = $1::uuid",
        {a.userId, body["data"].dump()});
  }
  return Response::json(200, userJson(a.userId));
}

}  // namespace backend::auth::internal
