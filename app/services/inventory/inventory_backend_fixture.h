// The inventory tests' fixture: a signed-in owner of a new organization with helpers that write
// locations, parts and stock directly and read the stock and journal back.
#pragma once

#include <cstdint>
#include <string>

#include "app/services/foundation/testing/signed_in_member.h"
#include "app/services/inventory/inventory_service.h"

namespace app::testing {

class InventoryFixture : public SignedInMemberTest {
 protected:
  std::int64_t location(const std::string& name, const std::string& org = "") {
    return insertId("insert into public.storage_locations (organization_id, name) values ($1, $2)",
                    {org.empty() ? org_ : org, name});
  }
  std::int64_t part(double quantity = 0) {
    return insertId(
        "insert into public.parts (organization_id, part_number, quantity) values ($1, 'P-1', "
        "$2::float8)",
        {org_, std::to_string(quantity)});
  }
  void stock(std::int64_t partId, const std::string& at, int quantity) {
    sql("insert into public.part_locations (organization_id, part_id, location_name, quantity) "
        "values ($1, $2::bigint, $3, $4::bigint)",
        {org_, s(partId), at, std::to_string(quantity)});
  }
  // "name=quantity" of the part's stock rows by name, then the part's total.
  std::string stockOf(std::int64_t partId) {
    std::string out;
    for (const auto& r : sql("select location_name || '=' || quantity as v from "
                             "public.part_locations where part_id = $1::bigint order by "
                             "location_name",
                             {s(partId)}))
      out += r["v"].get<std::string>() + " ";
    return out + "total " +
           sql("select coalesce(quantity, 0)::text as q from public.parts where id = $1::bigint",
               {s(partId)})[0]["q"]
               .get<std::string>();
  }
  std::int64_t moves() {
    return std::stoll(sql("select count(*)::text as n from public.inventory_moves where "
                          "organization_id = $1::uuid",
                          {org_})[0]["n"]
                          .get<std::string>());
  }
  // The text of column "v" of the first row, "-" without one.
  std::string one(const std::string& query, const std::vector<std::string>& params = {}) {
    const auto rows = sql(query, params);
    return rows.empty() || rows[0]["v"].is_null() ? "-" : rows[0]["v"].get<std::string>();
  }
  static InventoryService& inventory() { return InventoryService::instance(); }
};

}  // namespace app::testing
