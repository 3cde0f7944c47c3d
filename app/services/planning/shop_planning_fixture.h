// The planning and report tests' fixture: the stock reports' signed-in owner (also a member of a
// second organization) with writers of build orders and their material lines. An empty text
// writes null.
#pragma once

#include <cstdint>
#include <string>

#include "app/services/inventory/stock_reports_fixture.h"

namespace app::testing {

struct MaterialRow {
  std::string required = "0", picked = "", status = "pending", orderBy = "", toPurchase = "",
              available = "", partNumber = "", description = "";
};

class ShopPlanningFixture : public StockReportsFixture {
 protected:
  std::int64_t assembly(const std::string& org, const std::string& name = "Body") {
    return insertId("insert into public.assembly_boms (organization_id, name) values ($1, $2)",
                    {org, name});
  }
  std::int64_t build(const std::string& org, const std::string& status,
                     const std::string& number = "", const std::string& required = "",
                     std::int64_t bom = 0) {
    if (bom == 0) bom = assembly(org);
    return insertId(
        "insert into public.build_orders (organization_id, bom_id, order_number, status, "
        "required_date) values ($1, $2::bigint, coalesce(nullif($3, ''), gen_random_uuid()::text), "
        "nullif($4, ''), nullif($5, '')::date)",
        {org, s(bom), number, status, required});
  }
  // part 0 writes a line without a part.
  std::int64_t material(const std::string& org, std::int64_t buildOrder, std::int64_t part,
                        const MaterialRow& m) {
    return insertId(
        "insert into public.build_order_materials (organization_id, build_order_id, part_id, "
        "required_qty, picked_qty, status, order_by_date, to_purchase_qty, available_qty, "
        "part_number, description) values ($1, $2::bigint, nullif($3, '0')::bigint, $4::float8, "
        "nullif($5, '')::float8, nullif($6, ''), nullif($7, '')::date, nullif($8, '')::float8, "
        "nullif($9, '')::float8, nullif($10, ''), nullif($11, ''))",
        {org, s(buildOrder), s(part), m.required, m.picked, m.status, m.orderBy, m.toPurchase,
         m.available, m.partNumber, m.description});
  }
  // A local calendar date this many days from today, as YYYY-MM-DD.
  static std::string daysFromToday(int days) {
    const auto when = base::DateTime::now().toLocal().add(std::chrono::hours(24 * days));
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", when.year(), when.month(), when.day());
    return text;
  }
};

}  // namespace app::testing
