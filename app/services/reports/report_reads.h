// Reads the report services share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "base/future.h"
#include "platform/supabase/postgrest.h"
#include "platform/supabase/rows.h"

namespace app {

// Rows for every id, the ids split over requests of `perRequest` that go out at once, each request
// paged by its rows' ids so the row cap cannot cut it short.
base::Future<supabase::Rows> readRowsByIds(std::set<std::int64_t> ids, std::string column,
                                           std::function<supabase::PostgrestQuery()> query,
                                           std::size_t perRequest = 500);

}  // namespace app
