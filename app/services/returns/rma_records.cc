/*
 * Turns backend JSON into part returns and warranty answers, and turns their codes into stored ids
 * and display text. Two constant tables pair the enum values with an id and a label, and the
 * lookups in either direction go through them. The readers raise an error on a value of the wrong
 * type but take a default for a missing or unknown one, except for a return's id, which has to be
 * there. The results are plain values that no longer depend on the JSON they came from.
 */
#include "app/services/returns/rma_records.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "app/utils/id_labels.h"

namespace app {
namespace {

using base::Json;
using base::json::optional;

// Every lookup for a direction reads this table, so a new enum value needs a row here. The id is
// the text stored in the "direction" column, so changing one would send existing rows to the
// fallback.
constexpr IdLabel<RmaDirection> kDirections[] = {
    {RmaDirection::toVendor, "to_vendor", "Back to the vendor"},
    {RmaDirection::fromCustomer, "from_customer", "Back from a customer"},
};

constexpr IdLabel<RmaFailure> kFailures[] = {
    {RmaFailure::deadOnArrival, "dead_on_arrival", "Dead on arrival"},
    {RmaFailure::failedInTest, "failed_in_test", "Failed in test"},
    {RmaFailure::failedInField, "failed_in_field", "Failed in the field"},
    {RmaFailure::damagedInTransit, "damaged_in_transit", "Damaged in transit"},
    {RmaFailure::wrongPartSupplied, "wrong_part_supplied", "Wrong part supplied"},
    {RmaFailure::outOfSpec, "out_of_spec", "Out of spec"},
    {RmaFailure::other, "other", "Something else"},
};

// Whole numbers that may arrive as reals; the fraction is dropped.
template <typename T>
std::optional<T> truncated(const Json& row, const char* key) {
  // Reading as a double lets 7 and 7.9 both through; a string still raises the type error.
  const auto v = optional<double>(row, key);
  if (!v) return std::nullopt;
  // This has to come before the cast, because converting NaN or an out-of-range double to an
  // integer is undefined behaviour. For int, 1e12 is above 2147483647 and is refused.
  if (!std::isfinite(*v) || std::fabs(*v) > static_cast<double>(std::numeric_limits<T>::max()))
    throw base::JsonTypeError(std::string("field \"") + key + "\" is out of range");
  return static_cast<T>(std::trunc(*v));
}

// The view points into the string it is given, which must outlive it. In fromMap the temporary
// lives until the end of the full expression, by which time fromId has returned an enum value.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// Text that does not parse as a time counts as absent, while a value that is not text raises the
// type error.
std::optional<base::DateTime> parsedTime(const Json& row, const char* key) {
  const auto text = optional<std::string>(row, key);
  return text ? base::DateTime::tryParse(*text) : std::nullopt;
}

}  // namespace

const std::vector<RmaDirection>& RmaDirections::all() {
  // Built on the first call and kept for the life of the program, so callers may hold on to the
  // reference.
  static const std::vector<RmaDirection> values = valuesIn(kDirections);
  return values;
}
std::string_view RmaDirections::id(RmaDirection d) { return idLabelOf(kDirections, d).id; }
std::string_view RmaDirections::label(RmaDirection d) { return idLabelOf(kDirections, d).label; }
RmaDirection RmaDirections::fromId(std::optional<std::string_view> id) {
  return valueOfId(kDirections, id, RmaDirection::toVendor);
}

const std::vector<RmaFailure>& RmaFailures::all() {
  static const std::vector<RmaFailure> values = valuesIn(kFailures);
  return values;
}
std::string_view RmaFailures::id(RmaFailure f) { return idLabelOf(kFailures, f).id; }
std::string_view RmaFailures::label(RmaFailure f) { return idLabelOf(kFailures, f).label; }
RmaFailure RmaFailures::fromId(std::optional<std::string_view> id) {
  return valueOfId(kFailures, id, RmaFailure::other);
}

Rma Rma::fromMap(const Json& row) {
  Rma r;
  const auto id = truncated<std::int64_t>(row, "id");
  if (!id) throw base::JsonTypeError("field \"id\" is missing");
  r.id = *id;
  r.rmaNumber = optional<std::string>(row, "rma_number").value_or("");
  r.direction = RmaDirections::fromId(view(optional<std::string>(row, "direction")));
  r.status = optional<std::string>(row, "status").value_or("open");
  r.failureReason = RmaFailures::fromId(view(optional<std::string>(row, "failure_reason")));
  // A missing or unreadable time becomes the moment of reading, so two reads of such a row give
  // different values.
  r.createdAt = parsedTime(row, "created_at").value_or(base::DateTime::now());
  r.partId = optional<std::int64_t>(row, "part_id");
  r.partNumber = optional<std::string>(row, "part_number");
  r.description = optional<std::string>(row, "description");
  r.serialNumber = optional<std::string>(row, "serial_number");
  r.machineSerial = optional<std::string>(row, "machine_serial");
  r.underWarranty = optional<bool>(row, "under_warranty");
  r.creditAmount = optional<double>(row, "credit_amount");
  // Checked for their types only.
  optional<double>(row, "quantity");
  // The calls are made for the exception alone: a number in "closed_at" refuses the whole row,
  // though no field keeps it.
  for (const char* text : {"lot_number", "machine_id", "failure_detail", "vendor_rma_ref",
                           "replacement_serial", "replacement_received_at", "closed_at"})
    optional<std::string>(row, text);
  for (const char* number : {"build_order_id", "job_id", "supplier_id"})
    optional<std::int64_t>(row, number);
  return r;
}

// Tests for the closing statuses rather than the open ones, so an unknown status such as "on_hold"
// counts as open. The same three make RmaService::setStatus stamp the closing time, so the two
// lists must change together.
bool Rma::isOpen() const {
  return status != "closed" && status != "rejected" && status != "credited";
}

std::string Rma::statusLabel() const {
  static const std::pair<std::string_view, std::string_view> labels[] = {
      {"open", "Open"},         {"authorised", "Authorised"}, {"shipped", "Shipped back"},
      {"replaced", "Replaced"}, {"credited", "Credited"},     {"rejected", "Rejected"},
      {"closed", "Closed"}};
  for (const auto& [value, label] : labels)
    if (status == value) return std::string(label);
  // A status without a label is shown as its raw text rather than hidden.
  return status;
}

// Only the first row is used. Null and an empty list both mean no warranty, and then the result
// carries no machine id either; any other shape is an error, so a malformed answer cannot pass for
// "not covered".
WarrantyStatus WarrantyStatus::fromAnswer(const Json& rows, std::string machineId) {
  if (rows.is_null()) return {};
  if (!rows.is_array()) throw base::JsonTypeError("the warranty answer is not a list");
  if (rows.empty()) return {};
  const Json& row = rows.front();
  if (!row.is_object()) throw base::JsonTypeError("the warranty answer holds no row");
  WarrantyStatus s;
  s.covered = optional<bool>(row, "covered").value_or(false);
  s.expiresAt = parsedTime(row, "expires_at");
  s.daysLeft = truncated<int>(row, "days_left");
  s.machineId = std::move(machineId);
  return s;
}

std::string WarrantyStatus::summary() const {
  // The end date is checked before the covered flag, so a covered machine without a readable date
  // is reported as having no warranty on record.
  if (!expiresAt) return "No warranty recorded for this machine.";
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", expiresAt->year(), expiresAt->month(),
                expiresAt->day());
  if (!covered) return std::string("Warranty ended ") + date + ".";
  // The countdown starts at 30 days: 31, or an unknown number, gives just the date.
  if (!daysLeft || *daysLeft > 30) return std::string("Under warranty until ") + date + ".";
  return "Under warranty, but only " + std::to_string(*daysLeft) + " more " +
         (*daysLeft == 1 ? "day" : "days") + " — until " + date + ".";
}

}  // namespace app
