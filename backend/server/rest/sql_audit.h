#pragma once

#include <string>

#include "backend/server/rest/catalog.h"
#include "backend/server/rest/sql_builder.h"

namespace backend::rest {

// Checks that a built statement holds nothing the request could have written into it: every
// quoted identifier is a catalog name or one of the statement's output keys, and every unquoted
// word belongs to the builder's own vocabulary or the catalog's type names. Returns "" when the
// statement passes, else what was found.
std::string auditSql(const BuiltSql& built, const Catalog& catalog);

}  // namespace backend::rest
