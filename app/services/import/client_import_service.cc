/*
 * Turns parsed CSV rows into clients one at a time, in file order. The organization's phone keys
 * are read first into a set; each row is checked against it, inserted in the backend and only then
 * copied to the device's database. The set grows as rows are accepted, so a phone repeated further
 * down the file is skipped too. An error while handling one row is caught and noted in the result,
 * and the loop goes on. The result passes through recordImport at the end, except when nobody is
 * signed in.
 */
#include "app/services/import/client_import_service.h"

#include <exception>
#include <unordered_set>
#include <utility>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "base/secure_random.h"
#include "base/time.h"
#include "platform/supabase/supabase_client.h"

namespace app {

namespace {

base::Json orNull(const std::optional<std::string>& value) {
  return value ? base::Json(*value) : base::Json();
}

}  // namespace

// Putting a key through again gives the same key, so phones stored in this form and phones stored
// as people typed them can be compared alike.
std::optional<std::string> clientPhoneKey(const std::optional<std::string>& phone) {
  if (!phone) return std::nullopt;
  std::string trimmed = trimText(*phone);
  if (trimmed.empty()) return std::nullopt;
  std::string digits;
  // Only the digits 0 to 9 count; a number written in another script's digits falls back to its
  // trimmed text.
  for (const char c : trimmed)
    if (c >= '0' && c <= '9') digits += c;
  return digits.size() >= 10 ? digits : trimmed;
}

std::string clientContactMethod(const std::optional<std::string>& value) {
  const std::string method = value ? toLowerText(trimText(*value)) : "any";
  if (method == "email" || method == "sms" || method == "phone") return method;
  if (method == "text") return "sms";
  return "any";
}

ClientImportService& ClientImportService::instance() {
  static ClientImportService service;
  return service;
}

base::Future<std::vector<std::string>> ClientImportService::_existingPhones() {
  std::vector<std::string> phones;
  const auto org = AuthService::instance().currentOrganizationId();
  // Another organization's phones are none of this one's business; without one nothing is read.
  if (!org) co_return phones;
  auto query = SupaLoom::client()->from("clients");
  // The id is selected because the listing below goes by it; only the phone is used.
  query.select("id,phone").eq("organization_id", *org);
  const auto rows = co_await query.listByKeys({"id"});
  phones.reserve(rows.size());
  for (const auto& row : rows) {
    const auto phone = row.find("phone");
    if (!phone || !phone->isString()) continue;
    // Stored phones are reduced by the same rule as the file's: a stored "(555) 7000001" and a
    // row's "555 700 0001" both become 5557000001 and so match. Null phones add nothing.
    if (auto key = clientPhoneKey(std::string(phone->string()))) phones.push_back(std::move(*key));
  }
  co_return phones;
}

// The rows are taken by value so that they live in the coroutine's own frame across every
// co_await; a reference could outlast the caller's vector.
base::Future<ClientImportResult> ClientImportService::importRows(std::vector<CsvRow> rows) {
  ClientImportResult result;
  auto& auth = AuthService::instance();
  // Checked before anything is read or written, so this early return leaves just the one message
  // and both counts at zero.
  if (!auth.currentUser()) {
    result.messages.push_back(kSignInFirst);
    co_return result;
  }
  const auto existing = co_await _existingPhones();
  std::unordered_set<std::string> known(existing.begin(), existing.end());
  const auto org = auth.currentOrganizationId();

  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CsvRow& row = rows[i];
    std::exception_ptr failure;
    try {
      // Aliases are tried in the order given and an empty cell counts as absent, so with both
      // "company" and "customer" columns the second serves the rows where the first is blank.
      const auto field = [&](const std::vector<std::string_view>& aliases) {
        return CsvParseUtils::field(row, aliases);
      };
      const auto company = field({"company_name", "company", "customer", "display_name"});
      const auto first = field({"first_name", "firstname", "given_name"});
      const auto last = field({"last_name", "lastname", "surname"});
      const auto email = field({"email", "email_address"});
      const auto phone =
          clientPhoneKey(field({"phone", "phone_number", "mobile", "primary_phone"}));
      // Any one of the three names is enough. This test comes before the phone test, so a nameless
      // row gets its message even when its phone is already known.
      if (!company && !first && !last) {
        ++result.skipped;
        result.messages.push_back(importRowLabel(i) + "missing name.");
        continue;
      }
      // A duplicate is counted but gets no message. Rows without a phone are never taken for
      // duplicates.
      if (phone && known.count(*phone)) {
        ++result.skipped;
        continue;
      }
      const std::string method =
          clientContactMethod(field({"preferred_contact_method", "contact_method", "channel"}));
      // Three characters of prefix and the first eight of the UUID make an 11-character key. Both
      // copies of the client carry it, which ties the device's row to the backend's.
      const std::string key = "CL-" + base::uuidV4().substr(0, 8);
      // One instant is read once and used for both copies: as UTC text for the backend and as
      // milliseconds for the device.
      const base::DateTime now = base::DateTime::nowUtc();
      const std::string stamp = now.toIso8601String();
      base::Json values = {
          {"client_id", key},
          {"organization_id", orNull(org)},
          {"company_name", orNull(company)},
          {"first_name", orNull(first)},
          {"last_name", orNull(last)},
          {"email", orNull(email)},
          {"phone", orNull(phone)},
          {"street", orNull(field({"street", "address", "billing_address"}))},
          {"city", orNull(field({"city"}))},
          {"state", orNull(field({"state", "province"}))},
          {"zip", orNull(field({"zip", "postal_code", "postal"}))},
          {"notes", orNull(field({"notes", "memo"}))},
          {"preferred_contact_method", method},
          {"created_at", stamp},
          {"updated_at", stamp},
      };
      // If this throws, the device's copy, the known phone and the count below are all passed
      // over, so a rejected row leaves no trace but its message.
      co_await SupaLoom::client()->from("clients").insert(std::move(values)).execute();

      // The device's copy is marked synced because the backend already has the row. Its alias
      // lists are shorter: a "province" column fills the backend's state and leaves this one
      // empty.
      LocalClientValues local{
          .firstName = first.value_or(""),
          .lastName = last.value_or(""),
          .clientId = key,
          .createdAt = now.millisecondsSinceEpoch(),
          .updatedAt = now.millisecondsSinceEpoch(),
          .synced = 1,
          .clientCompanyName = company,
          .clientPhone = phone,
          .clientEmail = email,
          .clientStreet = field({"street", "address"}),
          .clientCity = field({"city"}),
          .clientState = field({"state"}),
          .clientZip = field({"zip"}),
          .clientNotes = field({"notes"}),
      };
      // The client already exists in the backend at this point, so a failed device write is only
      // logged and the row still counts as imported.
      std::optional<std::string> localFailure;
      try {
        co_await SQLiteManager::instance().insertLocalClient(local);
      } catch (...) {
        localFailure = base::describeError(std::current_exception());
      }
      if (localFailure) base::debugConsole("ClientImportService sqlite: " + *localFailure);
      // Added only after the insert succeeded, so a later row may still use the phone of a
      // rejected one.
      if (phone) known.insert(*phone);
      ++result.imported;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) result.addFailure(i, failure);
  }
  // Listeners are told once for the whole file, and not at all when no client was added.
  if (result.imported > 0) TableChanges::raise("clients");
  co_return co_await recordImport("clients_csv_imported", std::move(result));
}

}  // namespace app
