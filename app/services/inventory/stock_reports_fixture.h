// The stock reports' fixture: the inventory fixture's signed-in owner, who is also a member of a
// second organization, with writers of parts, cost layers and each source of demand in either
// organization. An empty text writes null.
#pragma once

#include <cstdint>
#include <string>

#include "app/services/inventory/inventory_backend_fixture.h"

namespace app::testing {

// The writers of quotes, bills, builds and orders create a fresh parent row on each call, so two
// calls never share one; a job is made separately and its id passed to jobLine. Values travel as
// text and are cast in the SQL. A quantity without nullif around it must not be empty, since
// PostgreSQL refuses to cast '' to a number.
class StockReportsFixture : public InventoryFixture {
 protected:
  void SetUp() override {
    InventoryFixture::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so control still
    // comes back here. Without this check the inserts would run on a setup that was cut short.
    if (IsSkipped() || HasFatalFailure()) return;
    // A member of both organizations is given both organizations' rows by the backend.
    theirs_ = otherOrganization();
    sql("insert into public.organization_members (organization_id, user_id, role) values "
        "($1::uuid, $2::uuid, 'member')",
        {theirs_, userId_});
  }

  const std::string& ours() const { return org_; }

  // The description is built from the number as passed, before nullif, so an empty number gives a
  // null part_number but the description "Desc " with its trailing blank. `safety` is cast to
  // bigint and has to be a whole number, while `onHand` and `cost` may have fractions.
  std::int64_t catalogPart(const std::string& org, const std::string& number,
                           const std::string& onHand, const std::string& cost = "",
                           const std::string& safety = "", const std::string& makerNumber = "") {
    return insertId(
        "insert into public.parts (organization_id, part_number, quantity, cost, safety_stock, "
        "mfg_part_number, description) values ($1, nullif($2, ''), nullif($3, '')::float8, "
        "nullif($4, '')::float8, nullif($5, '')::bigint, nullif($6, ''), 'Desc ' || $2)",
        {org, number, onHand, cost, safety, makerNumber});
  }
  // qty_received is derived as the larger of `remaining` and 1. A remaining of 3 gives 3 received
  // and 3 left; a remaining of 0 gives 1 received and 0 left, which is a closed layer.
  void layer(const std::string& org, std::int64_t part, const std::string& remaining,
             const std::string& unitCost) {
    sql("insert into public.inventory_cost_layers (organization_id, part_id, unit_cost, "
        "qty_received, qty_remaining, source_type) values ($1, $2::bigint, $4::numeric, "
        "greatest($3::numeric, 1), $3::numeric, 'manual_receive')",
        {org, s(part), remaining, unitCost});
  }
  // Answers the row's numeric id, which jobLine takes, and not the random text stored in job_id.
  std::int64_t job(const std::string& org, const std::string& status,
                   const std::string& planning = "", const std::string& scheduled = "") {
    return insertId(
        "insert into public.jobs (organization_id, job_id, title, status, planning_status, "
        "scheduled_date) values ($1, gen_random_uuid()::text, 'Job', nullif($2, ''), "
        "nullif($3, ''), nullif($4, '')::timestamptz)",
        {org, status, planning, scheduled});
  }
  std::int64_t jobLine(const std::string& org, std::int64_t job, std::int64_t part,
                       const std::string& quantity) {
    return insertId(
        "insert into public.job_parts (organization_id, job_id, part_id, quantity) values ($1, "
        "$2::bigint, $3::bigint, nullif($4, '')::float8)",
        {org, s(job), s(part), quantity});
  }
  void quote(const std::string& org, const std::string& status, std::int64_t part,
             const std::string& quantity) {
    const auto estimate = insertId(
        "insert into public.estimates (organization_id, amount, estimate_number, status) values "
        "($1, 0, gen_random_uuid()::text, $2)",
        {org, status});
    sql("insert into public.estimate_items (organization_id, estimate_id, description, part_id, "
        "quantity, unit_price) values ($1, $2::bigint, 'Line', $3::bigint, $4::float8, 0)",
        {org, s(estimate), s(part), quantity});
  }
  // Two calls for one part make two bills of one line each, so quantities of 2 and 1.5 add up to
  // 3.5 in the availability test.
  void bomLine(const std::string& org, const std::string& type, std::int64_t part,
               const std::string& quantity) {
    const auto bom = insertId(
        "insert into public.bom_records (organization_id, name, bom_type) values ($1, 'Bill', $2)",
        {org, type});
    sql("insert into public.bom_record_items (organization_id, bom_record_id, part_id, quantity) "
        "values ($1, $2::bigint, $3::bigint, $4::float8)",
        {org, s(bom), s(part), quantity});
  }
  // `orderStatus` belongs to the build order and `status` to its material line. The test uses
  // both: 5 required with 1 picked adds nothing once the line is "picked", while 3 required with 1
  // picked on a pending line adds 2.
  void buildLine(const std::string& org, const std::string& orderStatus, std::int64_t part,
                 const std::string& required, const std::string& picked,
                 const std::string& status = "pending") {
    const auto assembly = insertId(
        "insert into public.assembly_boms (organization_id, name) values ($1, 'Body')", {org});
    const auto order = insertId(
        "insert into public.build_orders (organization_id, bom_id, order_number, status) values "
        "($1, $2::bigint, gen_random_uuid()::text, $3)",
        {org, s(assembly), orderStatus});
    sql("insert into public.build_order_materials (organization_id, build_order_id, part_id, "
        "required_qty, picked_qty, status) values ($1, $2::bigint, $3::bigint, $4::float8, "
        "nullif($5, '')::float8, $6)",
        {org, s(order), s(part), required, picked, status});
  }
  // `quantity` and `received` are in the ordered unit, and `factor` is the number of stock units
  // in one of those. An order of 3 with 1 received and no factor adds 2 to the report.
  void orderLine(const std::string& org, const std::string& orderStatus, std::int64_t part,
                 const std::string& quantity, const std::string& received = "",
                 const std::string& factor = "") {
    const auto order = insertId(
        "insert into public.purchase_orders (organization_id, po_number, status) values ($1, "
        "gen_random_uuid()::text, $2)",
        {org, orderStatus});
    sql("insert into public.purchase_order_items (organization_id, purchase_order_id, "
        "description, part_id, quantity, qty_received, uom_factor) values ($1, $2::bigint, "
        "'Line', $3::bigint, $4::float8, nullif($5, '')::numeric, nullif($6, '')::numeric)",
        {org, s(order), s(part), quantity, received, factor});
  }

  // Empty until SetUp has filled it; tests pass it as `org` to write the second organization's
  // rows.
  std::string theirs_;
};

}  // namespace app::testing
