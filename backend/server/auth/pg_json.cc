/*
 * Reads the first cell of a query result as JSON, and builds the caller that acts as service_role.
 */
#include "backend/server/auth/pg_json.h"

namespace backend {

base::Json queryJson(Db& db, const std::string& sql, const std::vector<Param>& params) {
  PgResult r = db.exec(sql, params);
  // Here nullptr becomes a JSON null, not a pointer.
  if (r.rows() == 0 || r.columns() == 0 || r.isNull(0, 0)) return nullptr;
  return base::Json::parse(r.text(0, 0));
}

Caller serviceCaller() {
  Caller c;
  c.role = "service_role";
  c.claims = base::Json{{"role", "service_role"}};
  return c;
}

}  // namespace backend
