// Sign-up and password sign-in.
#include "backend/server/auth/auth_flow.h"
#include "backend/server/auth/password.h"

namespace backend::auth::internal {

// With confirmEmail off the account starts confirmed and the answer is a session; with it on, the
// answer is the user alone, and a session has to wait for the mailed link or code.
Response Flow::signup() {
  Json body = bodyObject(r_);
  std::string email = checkedEmail(body);
  std::string password = text(body, "password");
  checkPasswordStrength(password, c_.minPasswordLength);
  Json data = body.contains("data") && body["data"].is_object() ? body["data"] : Json::object();
  if (!one("select to_json(true) from auth.users where lower(email) = $1", {email}).is_null()) {
    throw authError(422, "user_already_exists", "User already registered");
  }
  // Hashing is slow by design, so it comes after the cheap checks have passed.
  std::string hash = hashPassword(password, c_.bcryptCost);
  std::string userId = createUser(email, hash, data, "email", !c_.confirmEmail);
  if (!c_.confirmEmail) return Response::json(200, newSession(userId, "password"));
  std::string redirectTo = redirectParam();
  // The user is already known here, unlike in authorize(), so the flow is tied to the account from
  // the start.
  auto flowId = pkceFlow(body, "email", "email/signup", userId, redirectTo);
  auto [code, link] = oneTimeToken(userId, "confirmation", "signup", redirectTo, flowId);
  run("update auth.users set confirmation_sent_at = now() where id = $1::uuid", {userId});
  sendMail(
      email, "signup", "Confirm your signup",
      "Follow this link to confirm your e-mail address: " + link + "\nOr enter the code: " + code,
      link);
  return Response::json(200, userJson(userId));
}

Response Flow::passwordGrant(const Json& body) {
  std::string email = lower(text(body, "email"));
  std::string password = text(body, "password");
  Json u = one(
      "select json_build_object('id', id, 'hash', encrypted_password, 'confirmed', "
      "email_confirmed_at is not null, "
      "'banned', coalesce(banned_until > now(), false)) from auth.users where lower(email) = $1",
      {email});
  // An address without an account (or without a password) is checked against a hash of the
  // same cost, so that the answer takes as long as for a wrong password.
  bool known = u.is_object() && u["hash"].is_string();
  // Runs on both paths, and its result for the dummy hash is ignored through !known. Returning
  // early for an unknown address would undo the equal timing.
  bool matches = verifyPassword(password, known ? u["hash"].get<std::string>() : c_.dummyHash);
  if (!known || !matches) {
    throw authError(400, "invalid_credentials", "Invalid login credentials");
  }
  // Confirmation and ban are looked at after the password has matched, so the state of an account
  // is told to someone who knows its password.
  if (!u["confirmed"].get<bool>())
    throw authError(400, "email_not_confirmed", "Email not confirmed");
  if (u["banned"].get<bool>()) throw authError(400, "user_banned", "User is banned");
  return Response::json(200, newSession(u["id"], "password"));
}

}  // namespace backend::auth::internal
