// Limits on guessing: attempts at signing in, signing up, recovery, e-mailed codes and second
// factors, counted per client address and per account in the database that all workers share.
#include <optional>

#include "backend/server/auth/auth_api.h"
#include "backend/server/auth/auth_flow.h"
#include "backend/server/auth/pg_json.h"
#include "backend/server/auth/secrets.h"
#include "backend/server/core/jwt.h"

namespace backend::auth {

namespace {

struct Attempt {
  std::string flow;
  std::string account;  // empty when the request names none
};

std::string emailOf(const Request& r) {
  internal::Json body = internal::Json::parse(r.body, nullptr, false);
  return body.is_object() ? internal::lower(internal::text(body, "email")) : std::string();
}

std::optional<Attempt> attemptOf(const Request& r, const AuthConfig& c) {
  if (r.method != "POST") return std::nullopt;
  const std::string& p = r.subpath;
  if (p == "/token" && r.queryValue("grant_type") == "password") {
    return Attempt{"sign-in", emailOf(r)};
  }
  if (p == "/signup") return Attempt{"sign-up", emailOf(r)};
  if (p == "/recover") return Attempt{"recover", emailOf(r)};
  if (p == "/otp" || p == "/verify") return Attempt{"otp", emailOf(r)};
  if (p.rfind("/factors/", 0) == 0 && (p.ends_with("/challenge") || p.ends_with("/verify"))) {
    // The account is the token's user; a token that does not verify names none (and is refused
    // by the route).
    std::string user;
    if (auto token = r.bearerToken()) {
      auto v = jwt::verifyCached(*token, c.jwtSecret);
      if (v.ok()) user = internal::text(v.claims, "sub");
    }
    return Attempt{"factor", user};
  }
  return std::nullopt;
}

}  // namespace

void AuthApi::limitAttempts(const Request& request, Db& db) const {
  auto attempt = attemptOf(request, config_);
  if (!attempt) return;
  auto limit = config_.rateLimits.find(attempt->flow);
  if (limit == config_.rateLimits.end()) return;
  Param addressKey, accountKey;
  if (limit->second.perAddress > 0) {
    addressKey = attempt->flow + ":address:" + request.remoteAddress;
  }
  if (limit->second.perAccount > 0 && !attempt->account.empty()) {
    accountKey = attempt->flow + ":account:" + sha256Hex(attempt->account);
  }
  if (!addressKey && !accountKey) return;
  // Its own statement, committed at once: the attempt counts even when the flow then fails and
  // rolls back. Expired windows are swept a few at a time by whichever request comes by.
  base::Json hits = queryJson(
      db,
      "with w as (select floor(extract(epoch from now()) / $3::bigint)::bigint * $3::bigint as "
      "start), "
      "hit as (insert into auth.rate_limits as l (key, window_start, expires_at) "
      "select k, w.start, to_timestamp(w.start + $3::bigint) from w, unnest(array[$1::text, "
      "$2::text]) as k "
      "where k is not null order by k "
      "on conflict (key, window_start) do update set hits = l.hits + 1 returning l.key, l.hits), "
      "swept as (delete from auth.rate_limits where ctid = any (array(select ctid from "
      "auth.rate_limits where expires_at < now() limit 20 for update skip locked))) "
      "select json_build_object('address', (select hits from hit where key = $1), 'account', "
      "(select hits from hit where key = $2))",
      {addressKey, accountKey, std::to_string(config_.rateWindowSeconds)});
  auto over = [&](const char* who, long long allowed) {
    return hits[who].is_number() && hits[who].get<long long>() > allowed;
  };
  if (over("address", limit->second.perAddress) || over("account", limit->second.perAccount)) {
    throw internal::authError(429, "over_request_rate_limit", "Request rate limit reached");
  }
}

}  // namespace backend::auth
