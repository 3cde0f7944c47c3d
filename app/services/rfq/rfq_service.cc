/*
 * Lists, creates, prices and awards requests through the SupaLoom client and reads the rows back
 * with the fromMap methods of the records. Listing, creating and awarding ask AuthService for the
 * current organization on each call, while the other methods take a row id from the caller.
 * createRfq writes the header before the lines, because each line carries the header's id, and
 * deletes the header when the lines fail. The clock in nowMillis is the only state the service
 * holds.
 */
#include "app/services/rfq/rfq_service.h"

#include <algorithm>
#include <exception>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/clock.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using base::Json;

// Counts the first try as well, so a fifth clash reaches the caller.
constexpr int kNumberAttempts = 5;
constexpr const char* kWithSupplier = "*, supplier(supplier_name)";
constexpr const char* kAwardedPrefix = "RFQ already awarded to PO #";

// An empty value becomes a JSON null and not a missing key, so the line objects createRfq sends in
// one array all have the same keys, as a PostgREST bulk insert expects.
template <typename T>
Json orNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// The award's refusals come back from the backend as its messages; they are state errors here.
bool isRefusal(const std::string& message) {
  // Two refusals must match the backend's text in full; the third is matched by its start because
  // a purchase order number follows it. A wording changed on one side only would let the backend's
  // own exception through instead of RfqStateError.
  return message == RfqService::kNoSupplier || message == RfqService::kNothingQuoted ||
         message.starts_with(kAwardedPrefix);
}

}  // namespace

RfqService& RfqService::instance() {
  // Allocated once and never deleted, so it stays usable while other statics are being destroyed.
  static RfqService* service = new RfqService();
  return *service;
}

RfqService::RfqService()
    : nowMillis([] { return base::Clock::current().utcMicros() / 1000; }) {}

base::Future<std::vector<PurchaseRfq>> RfqService::listRfqs() {
  std::vector<PurchaseRfq> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  // The id settles the order of rows that share a created_at.
  const Json rows = co_await SupaLoom::client()
                        ->from("purchase_rfqs")
                        .select(kWithSupplier)
                        .eq("organization_id", *org)
                        .order("created_at")
                        .order("id")
                        .listAll();
  // A single row that fromMap refuses fails the whole list.
  for (const Json& row : rows) out.push_back(PurchaseRfq::fromMap(row));
  co_return out;
}

base::Future<PurchaseRfq> RfqService::createRfq(std::vector<RfqLineInput> lines,
                                                std::optional<std::int64_t> supplierId) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) throw RfqStateError(kOrganizationRequired);
  const auto user = AuthService::instance().currentUser();
  Json row{{"organization_id", *org},     {"supplier_id", orNull(supplierId)},
           {"due_date", nullptr},         {"notes", nullptr},
           {"created_by", user ? Json(user->id) : Json(nullptr)}, {"status", "draft"}};
  // Numbers are unique per organization; two drawn in the same millisecond draw again.
  std::int64_t millis = nowMillis();
  Json saved;
  for (int attempt = 1;; ++attempt) {
    row["rfq_number"] = rfqNumberAt(millis);
    bool clash = false;
    try {
      saved = co_await SupaLoom::client()->from("purchase_rfqs").insert(row).select(kWithSupplier).single();
    } catch (...) {
      // Only a unique violation is worth another number; other errors leave at once.
      if (attempt == kNumberAttempts || !supabase::isUniqueViolation(std::current_exception()))
        throw;
      clash = true;
    }
    if (!clash) break;
    // Moves at least one millisecond on even if the clock stands still or steps back: after a
    // clash at 1700000000001 the next try uses 1700000000002 or later.
    millis = std::max(millis + 1, nowMillis());
  }
  const PurchaseRfq rfq = PurchaseRfq::fromMap(saved);
  // A request may start without lines; the second insert is then skipped.
  if (lines.empty()) co_return rfq;
  Json items = Json::array();
  for (const RfqLineInput& line : lines)
    items.push_back({{"rfq_id", rfq.id},
                     {"description", line.description},
                     {"quantity", line.qty},
                     {"part_id", orNull(line.partId)},
                     {"target_unit_price", orNull(line.target)}});
  // One request for all lines: either all land or none, and a refused request is taken back so a
  // retry does not leave a half-filled one behind.
  std::exception_ptr failure;
  // The exception is stored and handled below because C++ does not allow co_await inside a catch
  // handler, and the cleanup has to await.
  try {
    co_await SupaLoom::client()->from("purchase_rfq_items").insert(std::move(items)).execute();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      // A failure of this delete is swallowed so that the caller gets the error that stopped the
      // lines, not the one from the cleanup.
      co_await SupaLoom::client()->from("purchase_rfqs").deleteRows().eq("id", rfq.id).execute();
    } catch (...) {
    }
    std::rethrow_exception(failure);
  }
  co_return rfq;
}

base::Future<std::vector<PurchaseRfqItem>> RfqService::getItems(std::int64_t rfqId) {
  std::vector<PurchaseRfqItem> out;
  const Json rows = co_await SupaLoom::client()
                        ->from("purchase_rfq_items")
                        .select("*")
                        .eq("rfq_id", rfqId)
                        .order("id")
                        .listAll();
  for (const Json& row : rows) out.push_back(PurchaseRfqItem::fromMap(row));
  co_return out;
}

// The updated_at value comes from DateTime and not from nowMillis, so replacing that clock in a
// test does not change it.
base::Future<void> RfqService::setStatus(std::int64_t rfqId, std::string status) {
  co_await SupaLoom::client()
      ->from("purchase_rfqs")
      .update({{"status", status}, {"updated_at", base::DateTime::nowUtc().toIso8601String()}})
      .eq("id", rfqId)
      .execute();
}

base::Future<void> RfqService::setQuotedPrice(std::int64_t itemId, double price) {
  co_await SupaLoom::client()
      ->from("purchase_rfq_items")
      .update({{"quoted_unit_price", price}})
      .eq("id", itemId)
      .execute();
}

base::Future<std::optional<std::int64_t>> RfqService::awardToPurchaseOrder(std::int64_t rfqId) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::nullopt;
  std::optional<std::string> refusal;
  Json answer;
  try {
    answer = co_await SupaLoom::client()->rpc("award_purchase_rfq",
                                               {{"p_org", *org}, {"p_rfq_id", rfqId}});
  } catch (const supabase::PostgrestException& e) {
    // Only the known refusals turn into RfqStateError; other backend errors keep their type.
    if (!isRefusal(e.message())) throw;
    refusal = e.message();
  }
  if (refusal) throw RfqStateError(*refusal);
  co_return base::json::as<std::int64_t>(answer);
}

}  // namespace app
