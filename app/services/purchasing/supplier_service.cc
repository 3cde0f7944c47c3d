/*
 * Turns typed form text into supplier values and reads, writes and deletes supplier rows. Inserts
 * and updates both build their row with columnsOf, so the two write the same nine columns, with
 * JSON null for an empty optional. Creating a supplier resolves the organization first, refreshing
 * the auth context if none is known, while listing uses only the organization already known.
 * Single reads, updates and deletes filter by id alone, so which rows they reach is decided by the
 * backend.
 */
#include "app/services/purchasing/supplier_service.h"

#include <stdexcept>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/purchasing/purchasing_organization.h"
#include "app/utils/text_format.h"
#include "base/clock.h"
#include "base/time.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

std::optional<std::string> emptyToNull(const std::string& text) {
  std::string trimmed = trimmedText(text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

base::Json orNull(const std::optional<std::string>& value) {
  return value ? base::Json(*value) : base::Json(nullptr);
}

base::Json columnsOf(const SupplierValues& v) {
  return {{"supplier_name", v.name},           {"supplier_street", orNull(v.street)},
          {"supplier_unit", orNull(v.unit)},   {"supplier_city", orNull(v.city)},
          {"supplier_state", orNull(v.state)}, {"supplier_zip", orNull(v.zip)},
          {"supplier_phone", orNull(v.phone)}, {"supplier_email", orNull(v.email)},
          {"supplier_notes", orNull(v.notes)}};
}

std::string utcNow() {
  return base::DateTime::fromMicrosecondsSinceEpoch(base::Clock::current().utcMicros(), true)
      .toIso8601String();
}

}  // namespace

SupplierValues supplierValuesFromForm(const SupplierFormText& form) {
  return {.name = titleCaseWords(form.name),
          .street = titleCaseOrNull(form.street),
          .unit = emptyToNull(form.unit),
          .city = titleCaseOrNull(form.city),
          .state = titleCaseOrNull(form.state),
          .zip = emptyToNull(form.zip),
          .phone = emptyToNull(form.phone),
          .email = emptyToNull(form.email),
          .notes = emptyToNull(form.notes)};
}

base::Future<std::string> purchasingOrganization() {
  auto& auth = AuthService::instance();
  if (!auth.currentOrganizationId()) co_await auth.refreshOrganizationContext();
  // Read again after the wait because the refresh may have set it. A missing id leaves as an
  // exception through the future, so callers never receive an empty organization.
  const auto org = auth.currentOrganizationId();
  if (!org) throw std::runtime_error(kPurchasingNoOrganization);
  co_return *org;
}

SupplierService& SupplierService::instance() {
  static SupplierService service;
  return service;
}

base::Future<std::vector<SupplierRow>> SupplierService::getSuppliers() {
  const auto org = AuthService::instance().currentOrganizationId();
  // Without an organization a query would return every supplier the caller may see.
  if (!org) return base::Future<std::vector<SupplierRow>>::ready({});
  // The id is copied into the callback, so the query does not depend on this function's local
  // still being alive.
  return SupplierTable().queryRows([org = *org](supabase::PostgrestQuery q) {
    q.eq("organization_id", org).order("supplier_name", /*ascending=*/false);
    return q;
  });
}

base::Future<std::optional<SupplierRow>> SupplierService::getSupplier(std::int64_t id) {
  return SupplierTable().firstRow(
      [id](supabase::PostgrestQuery q) { return q.eq("id", id).limit(1); });
}

base::Future<SupplierRow> SupplierService::createSupplier(SupplierValues values) {
  const std::string org = co_await purchasingOrganization();
  base::Json row = columnsOf(values);
  // Milliseconds since the epoch, wrapped to stay below 2,000,000,000 and so within a signed
  // 32-bit integer: 1,700,000,123,456 becomes 123,456. The lookups in this service go by id, not
  // by this value.
  row["supplier_id"] = (base::Clock::current().utcMicros() / 1000) % 2000000000;
  if (const auto& user = AuthService::instance().currentUser()) row["user_id"] = user->id;
  row["organization_id"] = org;
  try {
    co_return co_await SupplierTable().insert(row);
  } catch (const supabase::PostgrestException& e) {
    // Only a backend without the column is retried; any other error (a policy refusing the
    // organization, say) must not turn into a supplier that belongs to nobody.
    if (e.code() != "PGRST204") throw;
  }
  // Reached only after a PGRST204, since success has returned and other errors were rethrown. The
  // second insert sits outside the handler because C++ does not allow co_await inside a catch
  // block.
  row.erase("organization_id");
  co_return co_await SupplierTable().insert(row);
}

base::Future<void> SupplierService::updateSupplier(std::int64_t id, SupplierValues values) {
  base::Json row = columnsOf(values);
  row["updated_at"] = utcNow();
  auto update = SupaLoom::client()->from("supplier");
  // Asking for the id back makes the update return the rows it changed, so an empty array below
  // means that no row matched.
  update.update(row).eq("id", id).select("id");
  const base::Json written = co_await update.execute();
  if (!written.is_array() || written.empty()) throw std::runtime_error(kNotFound);
}

base::Future<void> SupplierService::deleteSupplier(std::int64_t id) {
  co_await SupplierTable().delete_([id](supabase::PostgrestQuery q) { return q.eq("id", id); });
}

}  // namespace app
