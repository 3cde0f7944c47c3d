#pragma once

#include <string>
#include <vector>

#include "backend/server/core/db.h"

namespace backend::testing {

struct TenancyFinding {
  std::string table;
  std::string problem;
};

// For every organization-scoped table (public.organizations and each public table with an
// organization_id column): a member of organization A can read A's row, and can
// neither read, change, delete, move rows into, nor insert rows for organization B; and every
// reference from such a table to another organization-scoped table stays inside the row's
// organization (the finding names the table and the column).
// Runs as the policies see a signed-in user (role "authenticated" with the user's claims). Works
// inside the caller's transaction when there is one (so a test may alter a policy first) and
// always leaves the database as it found it. An empty result means the check passed.
std::vector<TenancyFinding> checkTenancy(Db& db);

std::string describe(const std::vector<TenancyFinding>& findings);

}  // namespace backend::testing
