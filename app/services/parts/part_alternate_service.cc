/*
 * Stores a link between two parts as two mirrored rows and reads the links of one part back.
 * Because both directions are written, alternateIds needs to search only by part_id. linkPair lets
 * errors reach the caller, while alternateIds logs a standard exception and returns an empty set.
 */
#include "app/services/parts/part_alternate_service.h"

#include <stdexcept>
#include <string>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "platform/supabase/supabase_client.h"

namespace app {

PartAlternateService& PartAlternateService::instance() {
  static PartAlternateService service;
  return service;
}

base::Future<void> PartAlternateService::linkPair(std::int64_t a, std::int64_t b) {
  if (a == b) co_return;
  const auto& context = AuthService::instance().organizationContext();
  const std::string org = context ? trimText(context->organizationId) : std::string();
  if (org.empty()) throw std::runtime_error(kSignInFirst);
  // Linking 3 and 7 sends (7, 3) and (3, 7) in one request. The upsert resolves conflicts on that
  // pair, so a repeat adds no second row.
  base::Json rows =
      base::Json::array({{{"organization_id", org}, {"part_id", b}, {"alternate_part_id", a}},
                         {{"organization_id", org}, {"part_id", a}, {"alternate_part_id", b}}});
  auto query = SupaLoom::client()->from("part_alternates");
  query.upsert(std::move(rows), "part_id,alternate_part_id");
  co_await query.execute();
}

base::Future<std::set<std::int64_t>> PartAlternateService::alternateIds(std::int64_t partId) {
  std::set<std::int64_t> ids;
  try {
    auto query = SupaLoom::client()->from("part_alternates");
    query.select("alternate_part_id").eq("part_id", partId);
    const auto rows = co_await query.list();
    for (const auto& row : rows) {
      const auto value = row.find("alternate_part_id");
      if (!value) continue;
      // A real such as 12.0 is cut to 12; other kinds are skipped.
      if (value->kind() == supabase::JsonView::Kind::kInteger)
        ids.insert(value->integer());
      else if (value->kind() == supabase::JsonView::Kind::kReal)
        ids.insert(static_cast<std::int64_t>(value->real()));
    }
  } catch (const std::exception& e) {
    base::debugConsole(std::string("PartAlternateService alternateIds: ") + e.what());
    // Ids gathered before the failure are dropped too.
    ids.clear();
  }
  co_return ids;
}

}  // namespace app
