/*
 * Finds or makes the client record for a person who left contact details. findLeadClient searches
 * the backend, and createLeadClient makes a new client without searching, so a caller that wants
 * no duplicates must look first and create only on none. Creation draws the id on the device,
 * writes the local row, then sends the same values to the backend; blank contact fields become
 * absent ones on the way.
 */
#include "app/services/clients/lead_clients.h"

#include <chrono>
#include <optional>
#include <random>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/client_ids.h"
#include "app/services/clients/client_service.h"
#include "app/services/foundation/table_changes.h"
#include "app/utils/unicode_text.h"
#include "base/json.h"
#include "platform/supabase/postgrest.h"

namespace app {

namespace {

std::string trimmedOr(const std::optional<std::string>& text) {
  return text ? trimText(*text) : std::string();
}

// Paired with trimmedOr: a field of only spaces is trimmed to "" and ends as none, the same as a
// field never given.
std::optional<std::string> someText(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

base::Json jsonOr(const std::optional<std::string>& text) {
  return text ? base::Json(*text) : base::Json();
}

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int randomSuffix() {
  static std::mt19937 engine{std::random_device{}()};
  // Both bounds count, so the suffix runs from 0 to 9998; the engine is seeded once, on the first
  // call.
  return std::uniform_int_distribution<int>(0, 9998)(engine);
}

// Takes the id as a JSON integer or as digits in a string; text that stoll rejects or that
// overflows falls through to none instead of throwing.
std::optional<std::int64_t> idOf(const base::Json& row) {
  const auto it = row.find("id");
  if (it == row.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_string()) {
    try {
      return std::stoll(it->get<std::string>());
    } catch (...) {
    }
  }
  return std::nullopt;
}

}  // namespace

LeadName splitLeadName(const std::string& name) {
  const std::string folded = collapseWhiteSpace(name);
  const auto space = folded.find(' ');
  if (space == std::string::npos) return {folded, std::nullopt};
  return {folded.substr(0, space), folded.substr(space + 1)};
}

std::string leadClientNumber(const std::string& prefix, std::int64_t id, int suffix) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string base36;
  // A negative id is counted as 0. Digits are taken from the low end and put in front: 100 gives
  // 28, "s", then 2, so "2s". The loop runs at least once, so 0 gives "0" and not an empty part.
  std::uint64_t rest = id < 0 ? 0 : static_cast<std::uint64_t>(id);
  do {
    base36.insert(base36.begin(), kDigits[rest % 36]);
    rest /= 36;
  } while (rest > 0);
  return prefix + base36 + "-" + std::to_string(suffix);
}

base::Future<std::optional<std::int64_t>> findLeadClient(std::string organizationId,
                                                         LeadContact contact) {
  const std::string email = trimmedOr(contact.email);
  const std::string phone = trimmedOr(contact.phone);
  auto client = SupaLoom::client();
  if (!email.empty()) {
    // The filter ignores case. Rows come lowest id first, so when several clients share the
    // address the oldest number is tried first.
    const base::Json rows = co_await client->from("clients")
                                .select("id,email")
                                .eq("organization_id", organizationId)
                                .ilike("email", supabase::likeLiteral(email))
                                .order("id", /*ascending=*/true)
                                .limit(20)
                                .list();
    const std::string wanted = toLowerText(email);
    for (const auto& row : rows) {
      const auto it = row.find("email");
      // Compared again in lower case, so a row the filter let through is taken only on a full
      // match.
      if (it == row.end() || !it->is_string() || toLowerText(it->get<std::string>()) != wanted)
        continue;
      if (auto id = idOf(row)) co_return id;
    }
  }
  if (!phone.empty()) {
    // Reached also when an e-mail was given but matched nobody. The phone must equal the stored
    // text, so the same digits spaced another way do not match.
    const base::Json rows = co_await client->from("clients")
                                .select("id")
                                .eq("organization_id", organizationId)
                                .eq("phone", phone)
                                .order("id", /*ascending=*/true)
                                .limit(1)
                                .list();
    if (!rows.empty()) co_return idOf(rows[0]);
  }
  co_return std::nullopt;
}

base::Future<std::int64_t> createLeadClient(std::string organizationId, std::string prefix,
                                            LeadContact contact, std::string unnamed) {
  std::string name = trimmedOr(contact.name);
  // `unnamed` is split like a real name, so one of two words fills both name fields.
  if (name.empty()) name = unnamed;
  const LeadName split = splitLeadName(name);
  const std::int64_t id = newClientId();
  const std::string number = leadClientNumber(prefix, id, randomSuffix());
  const auto phone = someText(trimmedOr(contact.phone));
  const auto email = someText(trimmedOr(contact.email));
  const auto street = someText(trimmedOr(contact.address));
  const auto notes = someText(trimmedOr(contact.notes));
  const auto company = someText(trimmedOr(contact.companyName));
  const std::string type = company ? "company" : "individual";
  const std::int64_t now = nowMs();
  // Written before the backend is asked, so the client exists on the device when that call fails;
  // synced = 0 marks it as not yet sent.
  co_await SQLiteManager::instance().insertLocalClient({.firstName = split.first,
                                                        .lastName = split.last.value_or(""),
                                                        .clientId = number,
                                                        .createdAt = now,
                                                        .updatedAt = now,
                                                        .synced = 0,
                                                        .id = id,
                                                        .clientType = type,
                                                        .clientCompanyName = company,
                                                        .clientPhone = phone,
                                                        .clientEmail = email,
                                                        .clientStreet = street,
                                                        .clientNotes = notes});
  // Carries the same id and client number as the local row, so both describe one client.
  base::Json values = {{"id", id},
                       {"client_id", number},
                       {"first_name", split.first},
                       {"last_name", jsonOr(split.last)},
                       {"phone", jsonOr(phone)},
                       {"email", jsonOr(email)},
                       {"street", jsonOr(street)},
                       {"notes", jsonOr(notes)},
                       {"company_name", jsonOr(company)},
                       {"client_type", type},
                       {"organization_id", organizationId}};
  // Held in a local so that the raw pointer from db.get() stays good across the wait.
  auto db = SQLiteManager::database();
  std::optional<base::Json> created;
  try {
    created =
        co_await createBackendClient(std::move(values), db.get(), ClientIdGenerator::shared());
  } catch (...) {
    // The local row is there either way; the backend's creation raises the notice only itself.
    TableChanges::raise("clients");
    throw;
  }
  // The id in the returned row wins; the drawn one serves when that row has no usable id.
  co_return idOf(*created).value_or(id);
}

}  // namespace app
