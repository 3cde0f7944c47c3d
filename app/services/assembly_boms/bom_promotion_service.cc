/*
 * Takes a stored BOM record one step further and returns the id of what it created. promoteRecord
 * reads the record within the current organization, maps its type text to a source and the source
 * to a plan, and then branches on the plan's target. One branch turns the items into lines and
 * hands them to BomRecordService in a single call; the other creates an assembly through
 * BuildOrderService and adds lines one by one, looking up catalog parts on the way. The refusals
 * come before the first write, and the log row is written last in both branches.
 */
#include "app/services/assembly_boms/bom_promotion_service.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/bom_record_service.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"

namespace app {

namespace {

// The permitted steps. A source without an entry here cannot be promoted, and bomPromotePlanFor
// returns pointers into this table, so callers must not free them. A new target also needs its own
// branch in promoteRecord, where whatever is not manufacturing takes the assembly path.
const BomPromotePlan kPlans[] = {
    {BomPromoteFrom::engineering, BomPromoteTo::manufacturing, "Make this the shop BOM",
     "Copy the design list into a manufacturing BOM the floor can buy and build."},
    {BomPromoteFrom::manufacturing, BomPromoteTo::assembly, "Make this a build BOM",
     "Turn the shop list into an assembly BOM you can release as a build order."},
};

// A missing column, a null and a value of another type all give none. An empty string still counts
// as a value, so a fallback to a second column does not happen for it.
std::optional<std::string> text(const base::Json& row, const char* column) {
  const auto it = row.find(column);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Text is not converted: a quantity held as the string "4" gives none.
std::optional<double> number(const base::Json& row, const char* column) {
  const auto it = row.find(column);
  if (it == row.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// Cuts toward zero, so 7.9 becomes 7 and -7.9 becomes -7. The value passes through a double, which
// holds whole numbers exactly up to 2^53.
std::optional<std::int64_t> integer(const base::Json& row, const char* column) {
  const auto n = number(row, column);
  if (!n) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(*n));
}

// An empty id counts as no user, so created_by is stored as null and not as empty text.
std::optional<std::string> userId() {
  const auto& user = AuthService::instance().currentUser();
  if (!user || user->id.empty()) return std::nullopt;
  return user->id;
}

// The catalog part whose number is exactly the trimmed text.
base::Future<std::optional<std::int64_t>> matchPart(std::string organizationId,
                                                    std::optional<std::string> partNumber) {
  // The parameters are taken by value, so the coroutine owns them while the request is pending.
  // Trimming turns "  BR-2 " into "BR-2".
  const std::string wanted = trimmedText(partNumber.value_or(""));
  // A line without a number ends here and costs no request.
  if (wanted.empty()) co_return std::nullopt;
  auto query = SupaLoom::client()->from("parts");
  // The limit lets two parts with the same number still give one row. No order is requested, so
  // which of the two is found is not fixed.
  query.select("id").eq("organization_id", organizationId).eq("part_number", wanted).limit(1);
  const auto row = co_await query.maybeSingle();
  if (!row) co_return std::nullopt;
  co_return integer(*row, "id");
}

// Best effort: the promotion has already succeeded.
base::Future<void> logPromotion(std::int64_t fromRecordId, const char* fromType,
                                std::string organizationId, const char* toType,
                                std::optional<std::int64_t> toRecordId,
                                std::optional<std::int64_t> toAssemblyBomId) {
  // Building the row is inside the try as well as sending it, so a failure in either is dropped
  // and the caller still returns its new id.
  try {
    const auto user = userId();
    auto query = SupaLoom::client()->from("bom_promotions");
    // Both target columns are always sent. promoteRecord passes one id and leaves the other empty,
    // which is stored as null, so the filled column shows which table the target is in.
    query.insert({{"organization_id", organizationId},
                  {"from_bom_record_id", fromRecordId},
                  {"to_bom_record_id", toRecordId ? base::Json(*toRecordId) : base::Json(nullptr)},
                  {"to_assembly_bom_id",
                   toAssemblyBomId ? base::Json(*toAssemblyBomId) : base::Json(nullptr)},
                  {"from_type", fromType},
                  {"to_type", toType},
                  {"created_by", user ? base::Json(*user) : base::Json(nullptr)}});
    co_await query.execute();
  } catch (const std::exception&) {
  }
}

}  // namespace

// Quality and assembly are recognised although no plan starts from them. This lets promoteRecord
// tell a record that is at its end from one whose type is unknown.
std::optional<BomPromoteFrom> bomPromoteFromType(const std::optional<std::string>& bomType) {
  if (!bomType) return std::nullopt;
  const std::pair<const char*, BomPromoteFrom> sources[] = {
      {"engineering", BomPromoteFrom::engineering},
      {"manufacturing", BomPromoteFrom::manufacturing},
      {"quality", BomPromoteFrom::quality},
      {"assembly", BomPromoteFrom::assembly}};
  for (const auto& [key, from] : sources)
    if (*bomType == key) return from;
  return std::nullopt;
}

const BomPromotePlan* bomPromotePlanFor(BomPromoteFrom from) {
  for (const auto& plan : kPlans)
    if (plan.from == from) return &plan;
  return nullptr;
}

BomPromotionService& BomPromotionService::instance() {
  static BomPromotionService service;
  return service;
}

// The manufacturer's number steps in when part_number is absent. A missing quantity stays none
// here and becomes 1 when saveBom stores the line; a missing line number becomes 0, below the 1 at
// which sources start counting.
BomLineItem BomPromotionService::lineFromRecord(const base::Json& item) {
  return {.partNumber = text(item, "part_number")
                            .value_or(text(item, "mfg_part_number").value_or("")),
          .description = text(item, "description").value_or(""),
          .quantity = number(item, "quantity"),
          .unit = text(item, "unit"),
          .manufacturer = text(item, "manufacturer"),
          .lineNumber = integer(item, "line_number").value_or(0)};
}

base::Future<std::int64_t> BomPromotionService::promoteRecord(std::int64_t recordId) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) throw std::logic_error("Not signed in.");
  auto read = SupaLoom::client()->from("bom_records");
  // With both filters the id of another organization's record finds no row, and single() then
  // fails.
  read.select("*").eq("id", recordId).eq("organization_id", *organizationId);
  const base::Json record = co_await read.single();

  const auto from = bomPromoteFromType(text(record, "bom_type"));
  if (!from) throw std::logic_error("This BOM type cannot be promoted.");
  const BomPromotePlan* plan = bomPromotePlanFor(*from);
  if (!plan) throw std::logic_error("This BOM is already as far as it goes.");

  // getItems filters by record id alone, so the record must be read first: that read ties the id
  // to the organization.
  const std::vector<base::Json> items = co_await BomRecordService::instance().getItems(recordId);
  if (items.empty()) throw std::logic_error("Add parts before promoting this BOM.");
  const auto name = text(record, "name");
  const auto version = text(record, "version");
  const std::string source = std::to_string(recordId);

  if (plan->to == BomPromoteTo::manufacturing) {
    std::vector<BomLineItem> lines;
    for (const auto& item : items) lines.push_back(lineFromRecord(item));
    // No extra roles are passed, so the new record serves manufacturing only and its items are not
    // marked for inspection. A record named "Frame" becomes "Frame (shop)".
    const std::int64_t newId = co_await BomRecordService::instance().saveBom(
        BomType::manufacturing, std::move(lines), name.value_or("BOM") + " (shop)",
        {.notes = "Promoted from eBOM #" + source, .version = version});
    co_await logPromotion(recordId, "engineering", *organizationId, "manufacturing", newId,
                          std::nullopt);
    co_return newId;
  }

  auto& builds = BuildOrderService::instance();
  // The first argument is the assembly number, so a record with version "B" gives assembly number
  // "B".
  const AssemblyBom bom = co_await builds.createBom(
      version, name.value_or("Assembly"),
      {.notes = "Promoted from mBOM #" + source, .sourceBomRecordId = recordId});
  // Steps of ten leave room to insert lines later. Items arrive in line order, so three of them
  // get 10, 20 and 30 whatever their own line numbers are.
  int sequence = 10;
  for (const auto& item : items) {
    const auto partNumber = text(item, "part_number") ? text(item, "part_number")
                                                      : text(item, "mfg_part_number");
    // A part already linked to the item wins; the catalog is asked only for items without a link.
    std::optional<std::int64_t> partId = integer(item, "part_id");
    if (!partId) partId = co_await matchPart(*organizationId, partNumber);
    co_await builds.addLine(bom.id, text(item, "description"), partNumber,
                            number(item, "quantity").value_or(1.0),
                            {.sequence = sequence, .partId = partId,
                             .unit = text(item, "unit").value_or("ea")});
    sequence += 10;
  }
  co_await logPromotion(recordId, "manufacturing", *organizationId, "assembly", std::nullopt,
                        bom.id);
  co_return bom.id;
}

}  // namespace app
