// Refreshing a session and signing out.
#include "backend/server/auth/auth_flow.h"
#include "backend/server/auth/refresh_rotation.h"
#include "backend/server/auth/secrets.h"

namespace backend::auth::internal {

Response Flow::refreshGrant(const Json& body) {
  std::string refresh = text(body, "refresh_token");
  if (refresh.empty()) throw authError(400, "validation_failed", "refresh_token required");
  // The row is locked first, by a statement of its own: a concurrent refresh of the same token
  // that held the lock has committed its successor by then, and only a statement begun after the
  // wait sees that successor (one that waited on the lock keeps its earlier view of other rows).
  run("select 1 from auth.refresh_tokens where token_hash = $1 for update", {sha256Hex(refresh)});
  Json t =
      // Both instants come from the database clock, truncated alike, so that a token
      // rotated a moment ago is never judged to lie in the future.
      one("select json_build_object('id', t.id, 'revoked', t.revoked, 'revoked_at', "
          "floor(extract(epoch from t.revoked_at))::bigint, 'now', floor(extract(epoch from "
          "now()))::bigint, 'session_id', t.session_id, 'child', exists (select 1 from "
          "auth.refresh_tokens c where c.parent_id = t.id and not c.revoked)) from "
          "auth.refresh_tokens t where t.token_hash = $1",
          {sha256Hex(refresh)});
  if (t.is_null()) {
    throw authError(400, "refresh_token_not_found",
                    "Invalid Refresh Token: Refresh Token Not Found");
  }
  RefreshTokenState state;
  state.revoked = t["revoked"].get<bool>();
  if (t["revoked_at"].is_number()) state.revokedAtSeconds = t["revoked_at"].get<int64_t>();
  state.hasLiveChild = t["child"].get<bool>();
  long long id = t["id"].get<long long>();
  std::string sessionId = t["session_id"];
  switch (decideRefresh(state, t["now"].get<int64_t>(), c_.refreshReuseSeconds)) {
    case RefreshAction::Rotate:
      run("update auth.refresh_tokens set revoked = true, revoked_at = now() where id = "
          "$1::bigint",
          {std::to_string(id)});
      return Response::json(200, sessionResponse(sessionId, id));
    case RefreshAction::ReuseChild:
      return Response::json(200, sessionResponse(sessionId, id));
    case RefreshAction::RevokeFamily:
      break;
  }
  run("delete from auth.sessions where id = $1::uuid", {sessionId});
  // Answer after committing the revocation: the error is thrown by the caller of this flow.
  pendingError_ =
      authError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
  return Response::empty(400);
}

Response Flow::logout() {
  Authed a = requireUser();
  std::string scope = r_.queryValue("scope").value_or("global");
  if (scope == "local") {
    run("delete from auth.sessions where id = $1::uuid", {a.sessionId});
  } else if (scope == "others") {
    run("delete from auth.sessions where user_id = $1::uuid and id <> $2::uuid",
        {a.userId, a.sessionId});
  } else if (scope == "global") {
    run("delete from auth.sessions where user_id = $1::uuid", {a.userId});
  } else {
    throw authError(400, "validation_failed", "Unsupported logout scope");
  }
  return Response::empty(204);
}

}  // namespace backend::auth::internal
