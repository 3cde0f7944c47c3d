/*
 * Turns a typed name into a stored client without opening a form. The overload taking only text
 * supplies the current sheet context; the other checks the edit permission, parses the name,
 * inserts the client and reads its row back. Both checks come ahead of the insert, so a refusal
 * leaves no data behind.
 */
#include "app/client_info/create_client/quick_client_service.h"

#include <chrono>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/services/identity/app_area.h"
#include "app/services/identity/role_access_service.h"
#include "app/utils/text_format.h"

namespace app {

std::optional<QuickClientName> QuickClientName::parse(const std::string& text) {
  const std::string name = titleCaseWords(text);
  if (name.empty()) return std::nullopt;
  // Splits at the first blank: "Ana Maria Lopez" has it at index 3, giving "Ana" and "Maria
  // Lopez". A single word leaves lastName unset instead of holding an empty string.
  const auto blank = name.find(' ');
  if (blank == std::string::npos) return QuickClientName{name, std::nullopt};
  return QuickClientName{name.substr(0, blank), name.substr(blank + 1)};
}

QuickClientService& QuickClientService::instance() {
  static QuickClientService service;
  return service;
}

base::Future<GetClientsRow> QuickClientService::createFromTypedName(const std::string& text) {
  return createFromTypedName(ClientSheetContext::current(), text);
}

// Takes its arguments by value because the coroutine still uses them after it has waited.
base::Future<GetClientsRow> QuickClientService::createFromTypedName(ClientSheetContext ctx,
                                                                    std::string text) {
  if (!RoleAccessService::instance().canEdit(AppArea::navClients))
    throw QuickClientError(kNoPermission);
  const auto name = QuickClientName::parse(text);
  if (!name) throw QuickClientError(kNoName);
  const std::string businessId = newClientBusinessId();
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  const sqlite::Value last = name->lastName ? sqlite::Value(*name->lastName) : sqlite::Value();
  const std::int64_t id = co_await insertNewClient(
      ctx, businessId, now,
      {{"first_name", name->firstName}, {"last_name", last}, {"client_type", "residential"}},
      {{"first_name", name->firstName},
       {"last_name", name->lastName ? base::Json(*name->lastName) : base::Json(nullptr)},
       {"client_type", "residential"}},
      "QuickClientService", "Cloud create deferred for " + businessId);
  auto rows = co_await SQLiteManager::instance().getClient(businessId);
  if (!rows.empty()) co_return GetClientsRow(rows.front().data);
  // An empty read-back isn't an error: the row is built from the id the insert returned and the
  // values at hand, so it carries just these four columns.
  co_return GetClientsRow(sqlite::Row({{"id", id},
                                       {"client_id", businessId},
                                       {"first_name", name->firstName},
                                       {"last_name", last}}));
}

}  // namespace app
