#pragma once

#include <string>
#include <vector>

#include "backend/server/core/db.h"
#include "base/json.h"

namespace backend {

// Runs a statement whose first column of its first row is JSON text and returns it parsed; null
// when there is no row or the value is NULL. Throws PgError like Db::exec.
base::Json queryJson(Db& db, const std::string& sql, const std::vector<Param>& params = {});

// The caller that the auth and storage routes use for their own bookkeeping tables.
Caller serviceCaller();

}  // namespace backend
