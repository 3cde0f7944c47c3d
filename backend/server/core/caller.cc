/*
 * Turns a request's token into the Caller that its database work runs as, signs new tokens, and
 * maps database errors to HTTP answers. authenticate verifies the token, reads role and subject
 * from its claims and builds the user check from them. That check runs at once through
 * checkUserNow or travels in Caller::userCheck to the request's own transaction. Either way the
 * database signals a refusal by SQLSTATE, which throwIfUserRefused has to see before the general
 * mapping in pgErrorResponse does.
 */
#include "backend/server/core/caller.h"

#include <cctype>
#include <chrono>

#include "backend/server/core/jwt.h"

namespace backend {

// The match is exact, so "" and "Anon" are refused. A new role has to be listed here before
// authenticate lets its tokens through.
bool isRequestRole(const std::string& role) {
  return role == "anon" || role == "authenticated" || role == "service_role";
}

void checkApiKey(const Request& request, const Settings& settings) {
  auto key = request.apiKey();
  if (!key)
    throw HttpError(401, {{"message", "No API key found in request"},
                          {"hint", "No `apikey` request header or url param was found."}});
  auto v = jwt::verifyCached(*key, settings.jwtSecret);
  // Form, algorithm and signature decide here. A key outside its validity time passes;
  // authenticate refuses that for the token it picks.
  if (v.error == jwt::VerifyError::kMalformed || v.error == jwt::VerifyError::kAlgorithm ||
      v.error == jwt::VerifyError::kSignature)
    throw HttpError(401, {{"message", "Invalid API key"}});
}

namespace {

// Keeps text that the ::uuid cast in userCheckCall could not convert from reaching the database.
bool isUuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    // Groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 13, 18 and 23.
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// A user's token reaches data only while the user exists, and, once the user has a verified
// second factor, only at "aal2" (a password sign-in gives "aal1"; such a token may reach only the
// auth routes until the factor is verified). Both asked anew on every request (two index lookups,
// kept prepared): a user deleted, or a factor verified or removed, through any server on the
// database counts at once, which a cache in this worker could not promise. The check raises, so
// that it can go first in the request's own round trip.
std::optional<Db::Statement> userCheckOf(const Caller& c) {
  if (c.role != "authenticated" || !isUuid(c.subject)) return std::nullopt;
  auto aal = c.claims.find("aal");
  // An absent "aal", or one that is not the string "aal2", asks for the factor lookup; the user's
  // existence is checked in both cases.
  bool checkFactor = aal == c.claims.end() || *aal != "aal2";
  // Numbered from 1 to run alone. callerSettings reuses just the parameters, in this order, and
  // writes the call again with numbers 6 and 7 after its own five.
  return Db::Statement{
      "select " + userCheckCall(1), {c.subject, checkFactor ? "true" : "false"}, true};
}

}  // namespace

// Returns normally for other errors, so the caller must rethrow or answer them itself. Skipping
// this call would let OSK01 and OSK02 fall to the default 400 of statusForSqlState.
void throwIfUserRefused(const PgError& e) {
  if (e.sqlstate == "OSK01")
    throw HttpError::dialect(401, "PGRST301", "User from sub claim in JWT does not exist");
  if (e.sqlstate == "OSK02")
    throw HttpError::dialect(403, "42501", "AAL2 required",
                             "The user has a verified second factor and the token's assurance "
                             "level is aal1",
                             "Verify a factor at /auth/v1/factors/{id}/verify and use the access "
                             "token it gives");
}

void checkUserNow(Db& db, const Caller& c) {
  if (!c.userCheck) return;
  try {
    // pipeline, unlike exec, honours the statement's `prepare` flag, so later checks on this
    // connection reuse the plan.
    db.pipeline({*c.userCheck});
  } catch (const PgError& e) {
    throwIfUserRefused(e);
    throw;
  }
}

Caller authenticate(const Request& request, const Settings& settings, Db& db,
                    bool deferUserCheck) {
  auto token = request.bearerToken();
  if (!token) token = request.apiKey();
  Caller c;
  c.address = request.remoteAddress;
  if (!token) {
    // Without a token there are no claims, subject or user check, and the empty `token` keeps
    // callerSettings from caching the statement.
    c.role = "anon";
    c.statementTimeoutMs = settings.statementTimeoutMs(c.role);
    return c;
  }
  auto v = jwt::verifyCached(*token, settings.jwtSecret);
  if (!v.ok()) {
    bool claimsProblem =
        v.error == jwt::VerifyError::kExpired || v.error == jwt::VerifyError::kNotYetValid;
    throw HttpError::dialect(401, claimsProblem ? "PGRST303" : "PGRST301", jwt::describe(v.error));
  }
  c.claims = v.claims;
  auto role = c.claims.find("role");
  // A "role" that is not a string counts as absent and gives "anon"; a string outside the list is
  // refused below.
  c.role = role != c.claims.end() && role->is_string() ? role->get<std::string>() : "anon";
  if (!isRequestRole(c.role))
    throw HttpError::dialect(401, "PGRST301", "JWT role is not allowed",
                             "role \"" + c.role + "\" is not a request role");
  auto sub = c.claims.find("sub");
  if (sub != c.claims.end() && sub->is_string()) c.subject = sub->get<std::string>();
  c.token = *token;
  c.statementTimeoutMs = settings.statementTimeoutMs(c.role);
  // Needs role, subject and claims, so it comes after they are set.
  c.userCheck = userCheckOf(c);
  if (!deferUserCheck) {
    checkUserNow(db, c);
    // The check has passed; left in place, it would run a second time in the request's
    // transaction.
    c.userCheck.reset();
  }
  return c;
}

std::string mintToken(const Settings& settings, const std::string& role, const std::string& subject,
                      long long seconds, const base::Json& extraClaims) {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  // The extra claims go in first so that role, "iat" and "exp" overwrite entries of the same name.
  // A "sub" among them survives when `subject` is empty.
  base::Json claims = extraClaims.is_object() ? extraClaims : base::Json::object();
  claims["role"] = role;
  claims["iat"] = now;
  claims["exp"] = now + seconds;
  if (!subject.empty()) claims["sub"] = subject;
  return jwt::sign(claims, settings.jwtSecret);
}

// Exact codes are tested before their classes: 25006 gives 405 while the rest of class 25 gives
// 500, and P0001 gives 400 while other P0 codes give 500.
int statusForSqlState(const std::string& s, bool anonymous) {
  auto starts = [&](const char* p) { return s.rfind(p, 0) == 0; };
  if (s == "42501") return anonymous ? 401 : 403;
  if (s == "23503" || s == "23505") return 409;
  if (s == "25006") return 405;
  if (s == "42883" || s == "42P01") return 404;
  if (s == "42P17" || s == "P0001") return s == "P0001" ? 400 : 500;
  if (starts("PT") && s.size() == 5) {
    // SQL can choose the status itself: "PT404" gives 404, while "PT999" is out of range and ends
    // at the final 400.
    int n = std::atoi(s.c_str() + 2);
    if (n >= 100 && n < 600) return n;
  }
  if (starts("08") || starts("53")) return 503;
  if (starts("0L") || starts("0P") || starts("28")) return 403;
  if (starts("54")) return 413;
  if (starts("09") || starts("25") || starts("2D") || starts("38") || starts("39") ||
      starts("3B") || starts("40") || starts("55") || starts("57") || starts("58") ||
      starts("F0") || starts("HV") || starts("P0") || starts("XX"))
    return 500;
  return 400;
}

Response pgErrorResponse(const PgError& e, bool anonymous) {
  // PgError holds "" for a field that the database did not send; the answer shows it as null.
  auto orNull = [](const std::string& s) { return s.empty() ? base::Json() : base::Json(s); };
  // What libpq says of a lost or refused connection names the database's address.
  if (e.sqlstate.rfind("08", 0) == 0)
    return Response::json(
        statusForSqlState(e.sqlstate, anonymous),
        {{"code", e.sqlstate}, {"message", e.message}, {"details", nullptr}, {"hint", nullptr}});
  return Response::json(statusForSqlState(e.sqlstate, anonymous), {{"code", e.sqlstate},
                                                                   {"message", e.message},
                                                                   {"details", orNull(e.detail)},
                                                                   {"hint", orNull(e.hint)}});
}

}  // namespace backend
