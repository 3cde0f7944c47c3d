/*
 * Reads and writes part returns in the "rmas" table and looks up machines and their warranty, as
 * coroutines over the shared backend client. Calls that depend on an organization take the current
 * one from AuthService when they start: listing and searching answer with nothing without it, and
 * creating a return raises an error. Rows and answers go through Rma::fromMap and
 * WarrantyStatus::fromAnswer, so their type errors reach the caller through the future. The
 * services hold no data of their own, so each call asks the backend afresh.
 */
#include "app/services/returns/rma_service.h"

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "platform/intl/time_zone.h"

namespace app {
namespace {

using base::Json;

// An empty optional becomes an explicit JSON null, so the column is still named in the insert.
template <typename T>
Json orNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

std::string nowUtcText() { return base::DateTime::nowUtc().toIso8601String(); }

}  // namespace

RmaService& RmaService::instance() {
  // Created on first use and never deleted, so it stays valid for code that runs while the program
  // shuts down.
  static RmaService* service = new RmaService();
  return *service;
}

base::Future<std::vector<Rma>> RmaService::list() {
  std::vector<Rma> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  // The id settles the order of returns created at the same instant, which would otherwise be free
  // to change between calls.
  const Json rows = co_await SupaLoom::client()
                        ->from("rmas")
                        .select("*")
                        .eq("organization_id", *org)
                        .order("created_at")
                        .order("id")
                        .listAll();
  // One row that fromMap refuses fails the whole listing; no partial list is returned.
  for (const Json& row : rows) out.push_back(Rma::fromMap(row));
  co_return out;
}

base::Future<Rma> RmaService::create(NewRma rma) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) throw RmaStateError(kOrganizationRequired);
  const auto& user = AuthService::instance().currentUser();
  // The enum values are stored under the ids that fromMap reads back. The inserted row is selected
  // again because the record needs its id, number and status, none of which are sent. "created_by"
  // is null when nobody is signed in or the user's id is empty.
  const Json row = co_await SupaLoom::client()
                       ->from("rmas")
                       .insert({{"organization_id", *org},
                                {"direction", std::string(RmaDirections::id(rma.direction))},
                                {"failure_reason", std::string(RmaFailures::id(rma.failureReason))},
                                {"part_id", nullptr},
                                {"part_number", rma.partNumber},
                                {"description", nullptr},
                                {"quantity", 1.0},
                                {"serial_number", orNull(rma.serialNumber)},
                                {"lot_number", nullptr},
                                {"build_order_id", orNull(rma.buildOrderId)},
                                {"machine_id", nullptr},
                                {"machine_serial", orNull(rma.machineSerial)},
                                {"job_id", nullptr},
                                {"supplier_id", nullptr},
                                {"failure_detail", orNull(rma.failureDetail)},
                                {"under_warranty", orNull(rma.underWarranty)},
                                {"created_by", user && !user->id.empty() ? Json(user->id)
                                                                         : Json(nullptr)}})
                       .select("*")
                       .single();
  co_return Rma::fromMap(row);
}

base::Future<void> RmaService::setStatus(std::int64_t id, std::string status,
                                         std::optional<double> creditAmount,
                                         std::optional<std::string> replacementSerial) {
  // Taken once, so the replacement, closing and update times written by one call are equal.
  const std::string now = nowUtcText();
  Json update = {{"status", status}};
  // Without a serial both replacement columns stay out of the update and keep their stored values;
  // the credit below works the same way.
  if (replacementSerial) {
    update["replacement_serial"] = *replacementSerial;
    update["replacement_received_at"] = now;
  }
  if (creditAmount) update["credit_amount"] = *creditAmount;
  // These are the statuses for which Rma::isOpen is false; keep the two in step.
  if (status == "closed" || status == "credited" || status == "rejected") update["closed_at"] = now;
  update["updated_at"] = now;
  // Row security turns a refused update into one that matches nothing.
  const Json changed =
      co_await SupaLoom::client()->from("rmas").update(update).eq("id", id).select("id").execute();
  // Selecting the changed ids is what makes an update that matched no row visible here, as an
  // empty list.
  if (!changed.is_array() || changed.empty()) throw RmaStateError(kReturnNotFound);
}

WarrantyService& WarrantyService::instance() {
  static WarrantyService* service = new WarrantyService();
  return *service;
}

base::Future<std::optional<Json>> WarrantyService::findBySerial(std::string serial) {
  const auto org = AuthService::instance().currentOrganizationId();
  // Trimmed before the check, so a serial of spaces alone counts as blank, and the match below
  // uses the trimmed text.
  const std::string trimmed = trimText(serial);
  if (!org || trimmed.empty()) co_return std::nullopt;
  co_return co_await SupaLoom::client()
      ->from("machines")
      .select("*")
      .eq("organization_id", *org)
      .eq("machine_serial", trimmed)
      .maybeSingle();
}

base::Future<WarrantyStatus> WarrantyService::statusFor(std::string machineId) {
  // Today and the ship date are both read in this device's calendar, so the last day of the
  // warranty is a whole day here.
  const std::string today = base::DateTime::now().toIso8601String().substr(0, 10);
  const Json answer = co_await SupaLoom::client()->rpc(
      "machine_warranty_status", {{"p_machine_id", machineId},
                                  {"p_on_date", today},
                                  {"p_time_zone", intl::TimeZone::host().id()}});
  // The id may be moved only now, since the request above still needed it.
  co_return WarrantyStatus::fromAnswer(answer, std::move(machineId));
}

}  // namespace app
