#pragma once

#include "backend/server/core/db.h"
#include "backend/server/core/http.h"
#include "backend/server/core/settings.h"

namespace backend {

// The roles a token may name. Anything else is refused, so a signed token cannot reach the
// connection's own (superuser) rights.
bool isRequestRole(const std::string& role);

// Checks the request's API key ("apikey" header or query parameter): it must be a token signed
// with the server's secret. Throws HttpError 401 when it is missing or not ours.
void checkApiKey(const Request& request, const Settings& settings);

// The caller of a data request (REST, storage, functions): the bearer token when present, else
// the API key. A token without "role" is anonymous. Throws HttpError 401 (PGRST301/PGRST303
// bodies) for a bad token or one whose user no longer exists, and 403 (42501, "AAL2 required")
// for a user's token that is not "aal2" while the user has a verified second factor (both looked
// up on `db`, as its own user).
// With `deferUserCheck` the user's check is left in `Caller::userCheck` for the request's own
// transaction (see queryInTransaction); the caller must then turn its failure into the answer with
// throwIfUserRefused, and run it with checkUserNow before answering anything without the database.
Caller authenticate(const Request& request, const Settings& settings, Db& db,
                    bool deferUserCheck = false);
// Throws the refusal (401 or 403, as above) when `e` is the user's check failing.
void throwIfUserRefused(const PgError& e);
// Runs a deferred user check at once (nothing when there is none).
void checkUserNow(Db& db, const Caller& caller);

// Mints a token for `role` (and optional subject) with the server's secret, valid for `seconds`.
std::string mintToken(const Settings& settings, const std::string& role,
                      const std::string& subject = "", long long seconds = 3600,
                      const base::Json& extraClaims = base::Json::object());

// The dialect's answer for a database error: code, message, details, hint, and the HTTP status
// PostgREST gives that SQLSTATE (42501 is 401 for anonymous callers, else 403).
Response pgErrorResponse(const PgError& e, bool anonymous);
int statusForSqlState(const std::string& sqlstate, bool anonymous);

}  // namespace backend
