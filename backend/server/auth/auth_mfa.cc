// TOTP factors: enrolment, challenges and their verification, removal.
#include "backend/server/auth/auth_flow.h"
#include "backend/server/auth/secrets.h"

namespace backend::auth::internal {

namespace {

// Used on both sides of a challenge: challenge() adds it to created_at to report expires_at, and
// verifyFactor() compares the row's age with it. The row itself stores no expiry, so a new value
// also changes the life of challenges already handed out. An age of exactly 300 still passes, 301
// does not.
constexpr long long kChallengeSeconds = 300;  // a second-factor challenge

}  // namespace

// Stores a new factor whose insert names no status; verifyFactor() is what sets it to 'verified'.
// The caller has to show the secret from this answer, since the later challenge and verify steps
// work from the stored copy.
Response Flow::enroll() {
  Authed a = requireUser();
  // Else a password alone could add a factor of its own, verify it and so reach aal2.
  if (a.aal != "aal2" &&
      !one("select to_json(true) from auth.mfa_factors where user_id = $1::uuid and status = "
           "'verified' limit 1",
           {a.userId})
           .is_null()) {
    throw authError(422, "insufficient_aal", "AAL2 required to enroll a new factor");
  }
  Json body = bodyObject(r_);
  if (text(body, "factor_type") != "totp") {
    throw authError(422, "validation_failed", "factor_type needs to be totp");
  }
  std::string name = text(body, "friendly_name");
  std::string issuer = text(body, "issuer").empty() ? c_.mfaIssuer : text(body, "issuer");
  // An empty name skips the conflict check.
  if (!name.empty() && !one("select to_json(true) from auth.mfa_factors where user_id = $1::uuid "
                            "and friendly_name = $2",
                            {a.userId, name})
                            .is_null()) {
    throw authError(
        422, "mfa_factor_name_conflict",
        "A factor with the friendly name \"" + name + "\" for this user already exists");
  }
  // 20 bytes are 160 bits, which base32 writes as exactly 32 characters (160 / 5), so no padding
  // is needed.
  std::string secret = base32Encode(randomBytes(20));
  std::string id = one("insert into auth.mfa_factors (user_id, friendly_name, factor_type, "
                       "secret) values ($1::uuid, "
                       "$2, 'totp', $3) returning to_json(id)",
                       {a.userId, name, secret})
                       .get<std::string>();
  std::string account = text(userJson(a.userId), "email");
  return Response::json(
      200, {{"id", id},
            {"type", "totp"},
            {"friendly_name", name},
            {"totp",
             {{"qr_code", ""}, {"secret", secret}, {"uri", otpauthUri(issuer, account, secret)}}}});
}

// Matches id and owner together, so another user's factor gives the same 404 as one that does not
// exist. The id is compared as text: a malformed one finds no row here, and the callers' later
// $1::uuid casts rely on this call having come first. "for update" holds the row, so two
// verifications of one factor take turns and the second reads the last_step that the first stored.
Json Flow::factorOf(const Authed& a, const std::string& factorId) {
  Json f =
      one("select json_build_object('id', id, 'status', status, 'secret', secret, 'last_step', "
          "last_totp_step) from "
          "auth.mfa_factors where id::text = $1 and user_id = $2::uuid for update",
          {factorId, a.userId});
  if (f.is_null()) throw authError(404, "mfa_factor_not_found", "Factor not found");
  return f;
}

// Splits at the first slash: "ID/verify" gives the action "verify", a bare "ID" gives an empty
// one. "ID/verify/x" leaves "verify/x", which matches nothing, and a known action with another
// method ends in the same 404.
Response Flow::factorRoute(const std::string& rest, const std::string& method) {
  size_t slash = rest.find('/');
  std::string factorId = rest.substr(0, slash);
  std::string action = slash == std::string::npos ? "" : rest.substr(slash + 1);
  if (action.empty() && method == "DELETE") return unenroll(factorId);
  if (action == "challenge" && method == "POST") return challenge(factorId);
  if (action == "verify" && method == "POST") return verifyFactor(factorId);
  throw authError(404, "not_found", "Not found");
}

Response Flow::challenge(const std::string& factorId) {
  Authed a = requireUser();
  // Called for its ownership check alone. The status is not looked at, because an unverified
  // factor needs a challenge too in order to finish its enrolment.
  factorOf(a, factorId);
  Json c =
      one("insert into auth.mfa_challenges (factor_id) values ($1::uuid) returning "
          "json_build_object('id', id, "
          "'expires_at', extract(epoch from created_at)::bigint + $2::bigint)",
          {factorId, std::to_string(kChallengeSeconds)});
  return Response::json(200, {{"id", c["id"]}, {"type", "totp"}, {"expires_at", c["expires_at"]}});
}

// Serves both the first code after enroll() and a later step up to aal2; the writes are the same.
// The order matters: ownership, then the state of the challenge, then the code, so a spent
// challenge is refused even with the right code.
Response Flow::verifyFactor(const std::string& factorId) {
  Authed a = requireUser();
  Json f = factorOf(a, factorId);
  Json body = bodyObject(r_);
  // The factor_id condition keeps a challenge opened for one factor from being answered with
  // another. 'verified' is also true once the wrong guesses reach kMaxCodeAttempts, so used and
  // guessed-out challenges share one answer.
  Json c =
      one("select json_build_object('verified', verified_at is not null or failed_attempts >= "
          "$3::int, 'age', extract(epoch "
          "from now() - "
          "created_at)::bigint) from auth.mfa_challenges where id::text = $1 and factor_id = "
          "$2::uuid",
          {text(body, "challenge_id"), factorId, std::to_string(kMaxCodeAttempts)});
  if (c.is_null()) throw authError(404, "mfa_factor_not_found", "MFA challenge not found");
  if (c["verified"].get<bool>() || c["age"].get<long long>() > kChallengeSeconds) {
    throw authError(
        422, "mfa_challenge_expired",
        "MFA challenge has expired, verify against another challenge or create a new challenge.");
  }
  auto key = base32Decode(f["secret"].get<std::string>());
  // A secret that does not decode gives no step and is then treated like a wrong code.
  auto step = key ? matchTotp(*key, text(body, "code"), nowSeconds()) : std::nullopt;
  // A code that was already accepted once is refused: it may have been seen by someone else.
  if (!step || (f["last_step"].is_number() && *step <= f["last_step"].get<int64_t>())) {
    run("update auth.mfa_challenges set failed_attempts = failed_attempts + 1 where id::text = "
        "$1",
        {text(body, "challenge_id")});
    // Set aside and returned, not thrown like the other errors here, because the failed_attempts
    // increment above has to outlast the refused request; the limit on guesses depends on it.
    pendingError_ = authError(422, "mfa_verification_failed", "Invalid TOTP code entered");
    return Response::empty(422);
  }
  // Storing the step is what makes a code work once: after step 100 is accepted, a code for step
  // 100 or 99 is refused and one for 101 passes.
  run("update auth.mfa_factors set status = 'verified', last_totp_step = $2::bigint, updated_at "
      "= now() where id = "
      "$1::uuid",
      {factorId, std::to_string(*step)});
  run("update auth.mfa_challenges set verified_at = now() where id::text = $1",
      {text(body, "challenge_id")});
  // An array holding one object, so that the jsonb || below appends one entry to the session's amr
  // list.
  Json amr = Json::array({{{"method", "totp"}, {"timestamp", nowSeconds()}}});
  run("update auth.sessions set aal = 'aal2', amr = amr || $2::jsonb where id = $1::uuid",
      {a.sessionId, amr.dump()});
  // Built last, when the session row already holds aal2 and the new amr entry.
  return Response::json(200, sessionResponse(a.sessionId, std::nullopt));
}

// A verified factor can be removed at aal2 alone, else a password would be enough to switch the
// second factor off. An unfinished enrolment may be dropped at any level, so the user can start
// again.
Response Flow::unenroll(const std::string& factorId) {
  Authed a = requireUser();
  Json f = factorOf(a, factorId);
  if (f["status"] == "verified" && a.aal != "aal2") {
    throw authError(422, "insufficient_aal", "AAL2 required to unenroll verified factor");
  }
  run("delete from auth.mfa_factors where id = $1::uuid", {factorId});
  return Response::json(200, {{"id", factorId}});
}

}  // namespace backend::auth::internal
