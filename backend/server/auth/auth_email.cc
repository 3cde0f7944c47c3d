// Password recovery, e-mailed sign-in codes and links, and their verification.
#include "backend/server/auth/auth_flow.h"
#include "backend/server/auth/secrets.h"

namespace backend::auth::internal {

namespace {

// Sends one-time codes and links by e-mail and exchanges them for sessions. recover and otp look
// up the account, store a token through oneTimeToken and mail its code and link. verifyLink and
// verifyCode both redeem through consumeToken, which deletes the row, so a token works once. The
// type named in a request is first mapped to the stored token type, and that type then decides the
// sign-in method recorded in the session.
std::string tokenTypeFor(const std::string& verifyType) {
  if (verifyType == "recovery") return "recovery";
  if (verifyType == "signup") return "confirmation";
  // Both names lead to the single token that otp stores, whether the user types the code or
  // follows the link.
  if (verifyType == "magiclink" || verifyType == "email") return "email_otp";
  return "";
}

// Takes the stored token type, not the request's: "signup" has already become "confirmation" here.
// The last return serves "email_otp".
std::string amrFor(const std::string& tokenType) {
  if (tokenType == "recovery") return "recovery";
  if (tokenType == "confirmation") return "email/signup";
  return "otp";
}

}  // namespace

Response Flow::recover() {
  Json body = bodyObject(r_);
  std::string email = checkedEmail(body);
  Json userId = one("select to_json(id) from auth.users where lower(email) = $1", {email});
  // The answer is the same whether or not the address has an account.
  if (userId.is_null()) return Response::json(200, Json::object());
  std::string redirectTo = redirectParam();
  // The flow comes before the token, because the token is stored with the flow's id and verifyLink
  // finds the flow through it.
  auto flowId = pkceFlow(body, "recovery", "recovery", userId.get<std::string>(), redirectTo);
  auto [code, link] = oneTimeToken(userId, "recovery", "recovery", redirectTo, flowId);
  run("update auth.users set recovery_sent_at = now() where id = $1::uuid",
      {userId.get<std::string>()});
  sendMail(email, "recovery", "Reset your password",
           "Follow this link to reset the password for your account: " + link +
               "\nOr enter the code: " + code,
           link);
  return Response::json(200, Json::object());
}

Response Flow::otp() {
  Json body = bodyObject(r_);
  std::string email = checkedEmail(body);
  // Only a JSON false turns account creation off; a missing field, null or the string "false"
  // leaves it on.
  bool create = !body.contains("create_user") || body["create_user"] != false;
  Json userId = one("select to_json(id) from auth.users where lower(email) = $1", {email});
  if (userId.is_null()) {
    if (!create) throw authError(422, "otp_disabled", "Signups not allowed for otp");
    Json data = body.contains("data") && body["data"].is_object() ? body["data"] : Json::object();
    userId = createUser(email, std::nullopt, data, "email", false);
  }
  std::string redirectTo = redirectParam();
  auto flowId = pkceFlow(body, "email", "otp", userId.get<std::string>(), redirectTo);
  // The two names belong together: tokenTypeFor turns "magiclink" back into "email_otp", the type
  // that verification searches for.
  auto [code, link] = oneTimeToken(userId, "email_otp", "magiclink", redirectTo, flowId);
  sendMail(email, "magiclink", "Your sign-in code",
           "Your sign-in code is " + code + "\nOr follow this link to sign in: " + link, link);
  return Response::json(200, Json::object());
}

// Consumes a live one-time token found by `column` (token_hash or link_hash) and confirms the
// e-mail address it was sent to. Returns {user_id, redirect_to, flow_state_id} or null.
Json Flow::consumeToken(const std::string& tokenType, const std::string& column,
                        const std::string& hash, const std::optional<std::string>& email) {
  // Finding and spending the token is one statement, so of two simultaneous requests only one gets
  // the row. With an expiry of 3600, a token 3601 seconds old gives null, just like a wrong hash.
  // A null email skips the address test. The column name is joined into the SQL text, so callers
  // must pass a fixed literal, never request data.
  Json t = one("delete from auth.one_time_tokens t where t.token_type = $1 and t." + column +
                   " = $2 and t.created_at > now() - make_interval(secs => $3) and ($4::text is "
                   "null or exists "
                   "(select 1 from auth.users u where u.id = t.user_id and lower(u.email) = $4)) "
                   "returning "
                   "json_build_object('user_id', user_id, 'redirect_to', redirect_to, 'flow', "
                   "flow_state_id)",
               {tokenType, hash, std::to_string(c_.otpExpirySeconds), email});
  if (t.is_null()) return t;
  // Runs for recovery and sign-in tokens too, since each proves access to the mailbox. coalesce
  // keeps the first confirmation time.
  run("update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()) where id = "
      "$1::uuid",
      {t["user_id"].get<std::string>()});
  return t;
}

Response Flow::verifyLink() {
  std::string type = r_.queryValue("type").value_or("");
  std::string tokenType = tokenTypeFor(type);
  std::string fallback = redirectParam();
  // An unknown type skips the database and ends in the same error redirect as an expired link.
  Json t = tokenType.empty()
               ? Json()
               : consumeToken(tokenType, "link_hash",
                              sha256Hex(r_.queryValue("token").value_or("")), std::nullopt);
  if (t.is_null()) {
    return errorRedirect(fallback, "access_denied", "otp_expired",
                         "Email link is invalid or has expired");
  }
  // The stored address goes through allowedRedirect again, so the list in force now decides, not
  // the one from when the mail was sent.
  std::string redirectTo = t["redirect_to"].is_string()
                               ? allowedRedirect(t["redirect_to"].get<std::string>())
                               : fallback;
  // With a PKCE flow the browser gets only a short-lived code, to be traded at the token route.
  // The database keeps its hash, so the plain code exists only in this redirect.
  if (t["flow"].is_string()) {
    std::string authCode = randomToken(24);
    run("update auth.flow_state set auth_code_hash = $2, auth_code_issued_at = now() where id = "
        "$1::uuid",
        {t["flow"].get<std::string>(), sha256Hex(authCode)});
    return Response::empty(303).header(
        "Location", withParams(redirectTo, "code=" + percentEncode(authCode), '?'));
  }
  return tokenRedirect(redirectTo, newSession(t["user_id"], amrFor(tokenType)), type);
}

Response Flow::verifyCode() {
  Json body = bodyObject(r_);
  std::string type = text(body, "type");
  std::string tokenType = tokenTypeFor(type);
  if (tokenType.empty())
    throw authError(400, "validation_failed", "Verify requires a verification type");
  Json t;
  if (!text(body, "token_hash").empty()) {
    // The field is hashed like the link's token in verifyLink, so it must hold that token itself.
    // No address is needed on this path.
    t = consumeToken(tokenType, "link_hash", sha256Hex(text(body, "token_hash")), std::nullopt);
  } else {
    // Lowercased because the queries compare it with lower(u.email).
    std::string email = lower(text(body, "email"));
    if (email.empty())
      throw authError(400, "validation_failed", "Verify requires either an email or a token hash");
    t = consumeToken(tokenType, "token_hash", sha256Hex(text(body, "token")), email);
    if (t.is_null()) {
      // Count the miss against the live code of that address; five misses spend it.
      run("update auth.one_time_tokens t set failed_attempts = failed_attempts + 1 from "
          "auth.users u where t.user_id = u.id and lower(u.email) = $2 and t.token_type = $1",
          {tokenType, email});
      run("delete from auth.one_time_tokens where failed_attempts >= $1::int",
          {std::to_string(kMaxCodeAttempts)});
      // Parked rather than thrown: an exception would roll back the miss just counted and the
      // deletion of spent codes. route throws it after the commit, so the empty 403 below never
      // reaches the client.
      pendingError_ = authError(403, "otp_expired", "Token has expired or is invalid");
      return Response::empty(403);
    }
  }
  // Only the token_hash branch can still be null here. It has written nothing, so throwing loses
  // nothing.
  if (t.is_null()) throw authError(403, "otp_expired", "Token has expired or is invalid");
  // The session goes straight into this answer, so the flow has no code left to issue.
  if (t["flow"].is_string())
    run("delete from auth.flow_state where id = $1::uuid", {t["flow"].get<std::string>()});
  return Response::json(200, newSession(t["user_id"], amrFor(tokenType)));
}

}  // namespace backend::auth::internal
