#pragma once

#include <string>

#include "backend/server/rest/catalog.h"

namespace backend::rest {

// A small catalog of fixed tables (items, orgs, lines), without a database.
Catalog sampleCatalog();

// Parses `input` as one request against the sample catalog (its first byte picks read, insert,
// update, delete or a procedure call; the rest is the query string) and audits the SQL that
// comes out. Refused requests are fine; returns what the audit found, or "".
std::string probeQuery(const std::string& input);

}  // namespace backend::rest
