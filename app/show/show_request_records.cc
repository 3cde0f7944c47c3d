/*
 * Turns backend JSON rows into records for feature requests, configurations and orders, and gives
 * statuses and customers a readable label. Each fromRow starts from an empty record and fills it
 * field by field, with a default where the screen needs a value and an unset optional where
 * absence matters. Configurations and orders share one reader for contact details, while feature
 * requests carry requester fields of their own.
 */
#include "app/show/show_request_records.h"

#include "app/show/show_json_read.h"
#include "app/utils/unicode_text.h"

namespace app {

using base::Json;

using namespace show_read;

namespace {

// A missing value and text that does not parse both give no time, so callers handle one case. The
// result is in local time.
std::optional<base::DateTime> time(const Json& row, const char* key) {
  auto t = textForm(row, key);
  if (!t) return std::nullopt;
  auto parsed = base::DateTime::tryParse(*t);
  if (!parsed) return std::nullopt;
  return parsed->toLocal();
}

// An empty object counts as no address, so an address that is set has at least one field.
std::optional<Json> address(const Json& row, const char* key) {
  const Json* v = member(row, key);
  if (!v || !v->is_object() || v->empty()) return std::nullopt;
  return *v;
}

// Elements that are not objects are dropped, so readers of the list can look up keys directly:
// [{"a": 1}, null, 5] gives one entry. A missing or non-array value gives an empty list.
std::vector<Json> maps(const Json& row, const char* key) {
  std::vector<Json> out;
  const Json* v = member(row, key);
  if (!v || !v->is_array()) return out;
  for (const Json& e : *v)
    if (e.is_object()) out.push_back(e);
  return out;
}

// A template because it fills members by name: a record type used here must have each of the
// fields below.
template <typename R>
void readContact(R& r, const Json& row) {
  // A row without a usable creation time is given the present moment, so it looks newly made.
  r.created = time(row, "created_at").value_or(base::DateTime::now());
  r.contactName = optText(row, "contact_name");
  r.contactEmail = optText(row, "contact_email");
  r.contactPhone = optText(row, "contact_phone");
  r.companyName = optText(row, "company_name");
  r.notes = optText(row, "notes");
  r.shippingAddress = address(row, "shipping_address");
  r.billingAddress = address(row, "billing_address");
  r.source = textForm(row, "source");
}

}  // namespace

// Blank names and companies count as missing. A blank name with the company " Acme " gives "Acme";
// with both filled in, they are joined by a dot. The email is the next choice and is returned
// untrimmed.
std::string showCustomerLabel(const std::optional<std::string>& name,
                              const std::optional<std::string>& company,
                              const std::optional<std::string>& email) {
  const std::string n = trimText(name.value_or("")), c = trimText(company.value_or(""));
  if (!n.empty() && !c.empty()) return n + " \u00b7 " + c;
  if (!n.empty()) return n;
  if (!c.empty()) return c;
  if (email) return *email;
  return "Anonymous visitor";
}

ShowFeatureRequestRecord ShowFeatureRequestRecord::fromRow(const Json& row) {
  ShowFeatureRequestRecord r;
  r.id = text(row, "id", "");
  r.referenceCode = text(row, "reference_code", "");
  r.title = text(row, "title", "Feature request");
  r.status = text(row, "status", "new");
  r.created = time(row, "created_at").value_or(base::DateTime::now());
  r.details = optText(row, "details");
  // The product is a nested object in the row. If it is missing or null, productName stays unset
  // and the rest is still read.
  if (const Json* product = member(row, "show_machines"); product && product->is_object())
    r.productName = optText(*product, "name");
  r.requesterName = optText(row, "requester_name");
  r.requesterEmail = optText(row, "requester_email");
  r.requesterCompany = optText(row, "requester_company");
  r.decisionNotes = optText(row, "decision_notes");
  r.estimatedHours = real(row, "estimated_hours");
  r.estimatedCostCents = whole(row, "estimated_cost_cents");
  r.assignedPermissionGroupId = textForm(row, "assigned_permission_group_id");
  r.configurationId = textForm(row, "configuration_id");
  // Unlike the creation time, this has no fallback, so a request without a decision date stays
  // recognizable as such.
  r.decidedAt = time(row, "decided_at");
  return r;
}

// An unknown status is shown as it came, so a value added by the backend still appears on screen.
std::string ShowFeatureRequestRecord::statusLabel() const {
  if (status == "new") return "New";
  if (status == "engineering_review") return "In engineering review";
  if (status == "needs_info") return "Needs info";
  if (status == "approved") return "Approved";
  if (status == "rejected") return "Rejected";
  if (status == "quoted") return "Quoted";
  return status;
}

ShowConfigurationRecord ShowConfigurationRecord::fromRow(const Json& row) {
  ShowConfigurationRecord r;
  r.id = text(row, "id", "");
  r.referenceCode = text(row, "reference_code", "");
  r.productName = text(row, "machine_name", "Product");
  r.status = text(row, "status", "new");
  // A configuration without a quantity counts as one piece, while a missing total becomes 0 cents.
  r.quantity = whole(row, "quantity").value_or(1);
  r.totalPriceCents = whole(row, "total_price_cents").value_or(0);
  r.currency = text(row, "currency", "USD");
  readContact(r, row);
  r.options = maps(row, "option_summary");
  r.quoteRequestId = whole(row, "quote_request_id");
  return r;
}

ShowOrderRecord ShowOrderRecord::fromRow(const Json& row) {
  ShowOrderRecord r;
  r.id = text(row, "id", "");
  r.referenceCode = text(row, "reference_code", "");
  r.orderType = text(row, "order_type", "quote");
  r.status = text(row, "status", "new");
  r.paymentStatus = text(row, "payment_status", "unpaid");
  r.totalCents = whole(row, "total_cents").value_or(0);
  r.currency = text(row, "currency", "USD");
  readContact(r, row);
  // Items remain JSON objects, so whoever shows them reads their fields.
  r.items = maps(row, "show_order_items");
  return r;
}

std::string ShowOrderRecord::statusLabel() const {
  if (status == "new") return "New";
  if (status == "pending_payment") return "Awaiting payment";
  if (status == "paid") return "Paid";
  if (status == "reviewing") return "Reviewing";
  if (status == "fulfilled") return "Fulfilled";
  if (status == "cancelled") return "Cancelled";
  return status;
}

}  // namespace app
