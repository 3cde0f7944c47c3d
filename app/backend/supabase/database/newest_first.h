// Rows read in pages of ascending id (an index range per page, where a sort of every row per page
// would cost far more under row security), put newest first: by created_at descending with rows
// without one last, then by id descending.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/time.h"
#include "platform/supabase/rows.h"

namespace app {

template <typename Row>
std::vector<Row> newestFirst(supabase::Rows rows) {
  struct Keyed {
    std::optional<std::int64_t> createdUs;  // none sorts last
    std::int64_t id;
    Row row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(rows.size());
  for (auto& data : rows.rows()) {
    Row row(std::move(data));
    const auto created = row.template getField<base::DateTime>("created_at");
    keyed.push_back({created ? std::optional(created->microsecondsSinceEpoch()) : std::nullopt,
                     row.template getField<std::int64_t>("id").value_or(0), std::move(row)});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.createdUs != b.createdUs) {
      if (!a.createdUs || !b.createdUs) return a.createdUs.has_value();
      return *a.createdUs > *b.createdUs;
    }
    return a.id > b.id;
  });
  std::vector<Row> out;
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(std::move(k.row));
  return out;
}

}  // namespace app
