/*
 * Archives, restores and lists clients on the backend, saves their contacts, and inserts new
 * clients. The backend row is written first and its failures reach the caller; the local_clients
 * copy follows under the business id, and a failure there does not undo the backend write. Client
 * archives, restores and inserts then raise a "clients" notice so that open lists can reload. New
 * clients take another path: createBackendClient inserts, isClientNumberClash sorts the failure,
 * and renumberLocalClient moves the local rows before the next try.
 */
#include "app/services/clients/client_service.h"

#include <stdexcept>
#include <utility>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/services/clients/backend_values.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"
#include "base/debug_log.h"
#include "base/secure_random.h"
#include "platform/sqlite/database.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

// An absent text is written as JSON null, while an empty string stays an empty string.
base::Json optionalJson(const std::optional<std::string>& text) {
  return text ? base::Json(*text) : base::Json();
}

std::vector<base::Json> statuses(std::initializer_list<const char*> names) {
  std::vector<base::Json> out;
  for (const char* n : names) out.emplace_back(n);
  return out;
}

// Whether a read of `table` filtered to the client finds at least one row. Failures reach the
// caller: a blocker that could not be read must not count as none.
base::Future<bool> anyRow(std::string table, std::int64_t clientId, std::vector<base::Json> in) {
  // The query is built up in place, so the filter calls need no assignment. An empty `in` adds no
  // status filter, and then a row in whatever status counts. One row is enough to answer.
  auto query = SupaLoom::client()->from(table);
  query.select("*").eq("client_id", clientId);
  if (!in.empty()) query.in("status", in);
  query.limit(1);
  base::Json rows = co_await query.list();
  co_return !rows.empty();
}

// A missing context and an empty id both come back as no value, so callers have one case to test.
std::optional<std::string> organizationId() {
  const auto& ctx = AuthService::instance().organizationContext();
  if (!ctx || ctx->organizationId.empty()) return std::nullopt;
  return ctx->organizationId;
}

}  // namespace

// Reads properly only when any() holds; archiveClient tests that first.
std::string ClientArchiveBlockers::summary() const {
  std::string phrases;
  auto add = [&](bool set, const char* phrase) {
    // The comma goes in front of each phrase but the first, so openInvoices and jobsOnFile alone
    // give "open invoices, jobs on file".
    if (!set) return;
    if (!phrases.empty()) phrases += ", ";
    phrases += phrase;
  };
  add(openInvoices, "open invoices");
  add(activeQuotes, "active quotes");
  add(jobsOnFile, "jobs on file");
  return "This client has " + phrases + ". Archive anyway? Historical records will be kept.";
}

ClientService& ClientService::instance() {
  static ClientService* service = new ClientService();
  return *service;
}

base::Future<ClientArchiveBlockers> ClientService::checkArchiveBlockers(std::int64_t clientId) {
  ClientArchiveBlockers b;
  // No status list here: a finished or cancelled job is still a record on file and blocks. Quotes
  // and invoices block only in the statuses named below, so a declined quote or a paid invoice
  // does not.
  b.jobsOnFile = co_await anyRow("jobs", clientId, {});
  b.activeQuotes = co_await anyRow("estimates", clientId, statuses({"sent", "accepted", "draft"}));
  b.openInvoices =
      co_await anyRow("invoices", clientId, statuses({"sent", "overdue", "partial", "draft"}));
  co_return b;
}

base::Future<std::optional<std::string>> ClientService::archiveClient(
    std::int64_t clientId, std::optional<std::string> businessId, bool force) {
  // The check runs with force too, so a read that fails ends the archive before anything is
  // written.
  const ClientArchiveBlockers blockers = co_await checkArchiveBlockers(clientId);
  if (!force && blockers.any()) co_return blockers.summary();
  // One time for both copies, so the backend and local marks are equal as text.
  const std::string now = nowUtc();
  co_await ClientsTable().update(
      {{"deleted_at", now}, {"updated_at", now}},
      [clientId](supabase::PostgrestQuery q) { return q.eq("id", clientId); });
  // A missing and an empty business id are treated alike: the local copy is left alone.
  const std::string key = businessId ? *businessId : std::string();
  if (!key.empty()) {
    try {
      co_await SQLiteManager::instance().initialize();
      // Here client_id is the business id, not the backend number. Only deleted_at is set;
      // touching `synced` or `updated_at` would make the row look like a local edit.
      co_await SQLiteManager::database()->rawUpdate(
          "UPDATE local_clients SET deleted_at = ? WHERE client_id = ?", {now, key});
    } catch (const std::exception& e) {
      // The backend already holds the archive, so a local failure is logged and the call still
      // reports success.
      base::debugConsole(std::string("ClientService.archiveClient sqlite: ") + e.what());
    }
  }
  TableChanges::raise("clients");
  co_return std::nullopt;
}

base::Future<std::vector<ClientsRow>> ClientService::listArchivedClients() {
  const auto org = organizationId();
  auto query = SupaLoom::client()->from("clients");
  query.select("*").not_("deleted_at", "is", nullptr);
  if (org) query.eq("organization_id", *org);
  // Past the server's row cap the list would silently stop; the id keeps the pages apart.
  query.order("updated_at", /*ascending=*/false, /*nullsFirst=*/false).order("id", true);
  supabase::Rows rows = co_await query.listAll();
  std::vector<ClientsRow> out;
  out.reserve(rows.size());
  // Each row is moved into its typed form, which leaves `rows` spent.
  for (auto& r : rows.rows()) out.emplace_back(std::move(r));
  co_return out;
}

base::Future<void> ClientService::restoreClient(std::int64_t clientId, std::string businessId) {
  co_await ClientsTable().update(
      {{"deleted_at", nullptr}, {"updated_at", nowUtc()}},
      [clientId](supabase::PostgrestQuery q) { return q.eq("id", clientId); });
  if (!businessId.empty()) {
    try {
      co_await SQLiteManager::instance().initialize();
      co_await SQLiteManager::database()->rawUpdate(
          "UPDATE local_clients SET deleted_at = NULL WHERE client_id = ?", {businessId});
    } catch (...) {
      // The next client pull brings the mark back in line.
    }
  }
  // Raised even when the local write failed, because the backend row has changed by then.
  TableChanges::raise("clients");
}

base::Future<std::vector<ClientContactsRow>> ClientService::getContactsForClient(
    std::int64_t clientId) {
  auto& auth = AuthService::instance();
  // The read below filters on the client alone, so it goes ahead even if the refresh finds no
  // organization.
  if (!auth.organizationContext()) co_await auth.refreshOrganizationContext();
  auto rows = co_await ClientContactsTable().queryRows([clientId](supabase::PostgrestQuery q) {
    return q.eq("client_id", clientId).order("name", /*ascending=*/true, /*nullsFirst=*/false);
  });
  // Archived contacts are dropped after the read; erase_if keeps the backend's name order for the
  // rest.
  std::erase_if(rows, [](const ClientContactsRow& r) { return r.isArchived(); });
  co_return rows;
}

base::Future<ClientContactsRow> ClientService::saveContact(std::int64_t clientId, std::string name,
                                                           std::optional<std::string> email,
                                                           std::optional<std::string> phone,
                                                           std::optional<std::string> notes,
                                                           std::optional<std::string> role) {
  // The organization is looked up, refreshed once if missing, and looked up again; only then is
  // the save refused, before any write.
  auto org = organizationId();
  if (!org) {
    co_await AuthService::instance().refreshOrganizationContext();
    org = organizationId();
  }
  if (!org) throw std::logic_error(kNoOrganization);
  const std::string now = nowUtc();
  const auto& user = AuthService::instance().currentUser();
  // Only the name is trimmed. A contact saved with nobody signed in gets a null user_id, and both
  // times share one `now`.
  base::Json values = {{"contact_id", base::uuidV4()},
                       {"client_id", clientId},
                       {"organization_id", *org},
                       {"name", trimmedText(name)},
                       {"role", optionalJson(role)},
                       {"phone", optionalJson(phone)},
                       {"email", optionalJson(email)},
                       {"notes", optionalJson(notes)},
                       {"user_id", user ? base::Json(user->id) : base::Json()},
                       {"created_at", now},
                       {"updated_at", now}};
  co_return co_await ClientContactsTable().insert(std::move(values));
}

base::Future<void> ClientService::archiveContact(std::int64_t contactId) {
  const std::string now = nowUtc();
  co_await ClientContactsTable().update(
      {{"deleted_at", now}, {"updated_at", now}},
      [contactId](supabase::PostgrestQuery q) { return q.eq("id", contactId); });
}

bool isClientNumberClash(const std::exception_ptr& error) {
  try {
    // Rethrowing is how the type behind the pointer is found, so `error` must not be null.
    std::rethrow_exception(error);
  } catch (const supabase::PostgrestException& e) {
    // 23505 is PostgreSQL's code for any unique violation, so the key must be identified too. The
    // opening bracket matters: "(client_id)=" does not contain "(id)=".
    return e.code() == "23505" && (e.message().find("clients_pkey") != std::string::npos ||
                                   e.details().find("(id)=") != std::string::npos);
  } catch (...) {
    return false;
  }
}

base::Future<void> renumberLocalClient(sqlite::Executor& db, std::int64_t from, std::int64_t to) {
  if (from == to) co_return;
  const std::string oldText = std::to_string(from), newText = std::to_string(to);
  co_await db.rawUpdate("UPDATE local_clients SET id = ? WHERE id = ?", {to, from});
  // Rows that name the client by its number rather than its business id; a number that is also
  // some client's business id names that client, and those rows stay.
  auto named =
      co_await db.rawQuery("SELECT 1 FROM local_clients WHERE client_id = ? LIMIT 1", {oldText});
  // The client row has its new number by now; only the rows that refer to it are left as they are.
  if (!named.empty()) co_return;
  for (const char* table : {"local_jobs", "local_client_contacts", "local_invoices"}) {
    // A table that is absent or has no client_id column gives no row here and is skipped.
    auto has = co_await db.rawQuery("SELECT 1 FROM pragma_table_info(?) WHERE name = 'client_id'",
                                    {std::string(table)});
    if (has.empty()) continue;
    // The old number may be stored as text or as an integer, so both are matched; the new one is
    // written as text. A table name cannot be a bound parameter, hence the fixed list.
    co_await db.rawUpdate(
        std::string("UPDATE ") + table + " SET client_id = ? WHERE client_id = ? OR client_id = ?",
        {newText, oldText, from});
  }
}

base::Future<base::Json> createBackendClient(base::Json values, sqlite::Executor* db,
                                             ClientIdGenerator& ids) {
  // A handful of draws: a clash in a range of 2^53 - 2^31 numbers means a broken generator,
  // not bad luck, and must not loop for ever.
  constexpr int kAttempts = 8;
  for (int attempt = 1;; ++attempt) {
    // Kept outside the handler because co_await is not allowed inside a catch block, and the
    // renumbering below has to wait.
    std::exception_ptr failure;
    try {
      base::Json created =
          co_await SupaLoom::client()->from("clients").insert(values).select("*").single();
      TableChanges::raise("clients");
      co_return created;
    } catch (...) {
      failure = std::current_exception();
    }
    // Eight inserts at most, so at most seven new draws. A row without an integer id cannot be
    // renumbered, so its failure goes straight to the caller.
    if (attempt == kAttempts || !isClientNumberClash(failure) || !values["id"].is_number_integer())
      std::rethrow_exception(failure);
    const std::int64_t from = values["id"].get<std::int64_t>();
    const std::int64_t to = ids.next();
    // Local rows move before the next insert, so both sides carry the same number when it
    // succeeds. If the move fails, no further insert is tried.
    if (db) co_await renumberLocalClient(*db, from, to);
    values["id"] = to;
  }
}

}  // namespace app
