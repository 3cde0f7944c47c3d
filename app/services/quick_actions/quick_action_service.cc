/*
 * Answers which shortcuts the home screen shows, as a list of ids kept in a memory cache in front
 * of one JSON array in the shared preferences. The first read fills the cache, falling back to the
 * default ids; a save replaces the cache first and then queues its write behind the one before.
 * Ids become full actions by lookup in a fixed catalogue, so labels, icons and routes are not
 * stored. The cache and the tail of the write chain are the state these calls share.
 */
#include "app/services/quick_actions/quick_action_service.h"

#include "base/json.h"
#include "platform/prefs/preferences.h"

namespace app {

namespace {

// Material icon code points; the regular font draws the outlined names with the same glyphs.
const ui::IconData kKanban{0xeb7f}, kCarCrash{0xebf2}, kAddCircleOutline{0xe148},
    kPersonAdd{0xe7fe}, kReceiptLong{0xef6e}, kRequestQuote{0xf1b6}, kSavings{0xe2eb},
    kSchedule{0xe8b5}, kAccessTime{0xe192}, kCalendarMonth{0xebcc}, kHomeWork{0xea09},
    kWorkOutline{0xe943}, kPeopleOutline{0xe7fc}, kAddBox{0xe146}, kQrScanner{0xf206},
    kChecklistRtl{0xe6b3}, kCartCheckout{0xeb88}, kBarChart{0xe26b}, kNotifications{0xe7f5},
    kSettings{0xe8b8}, kDirectionsCar{0xe531}, kBuild{0xe869};

// For entries that open a route. "dispatch" and "add_job" are spelled out in the catalogue
// instead, since they have no route and set the last flag.
QuickActionDef routed(std::string id, std::string label, ui::IconData icon, std::string route,
                      std::optional<std::string> area) {
  return {std::move(id), std::move(label), icon, std::move(route), std::move(area), false};
}

// A string gives its bare text and anything else its JSON form, so [1,"scan"] reads as "1" and
// "scan" where get<std::string>() would throw on the number.
std::string textOf(const base::Json& element) {
  return element.is_string() ? element.get<std::string>() : element.dump();
}

}  // namespace

const std::vector<QuickActionDef>& QuickActionRegistry::all() {
  // Built on the first call and never changed, so the pointers byId hands out stay valid.
  static const std::vector<QuickActionDef> entries{
      {"dispatch", "Dispatch", kKanban, std::nullopt, "dispatch", true},
      routed("roadside", "Roadside", kCarCrash, "/roadside", "dispatch"),
      {"add_job", "Add Job", kAddCircleOutline, std::nullopt, "navJobs", true},
      routed("add_client", "Add Client", kPersonAdd, "/CreateClient", "navClients"),
      routed("invoice", "Invoice", kReceiptLong, "/create-invoice", "financeInvoices"),
      routed("estimate", "Estimate", kRequestQuote, "/create-estimate", "financeEstimates"),
      routed("expenses", "Expenses", kSavings, "/expense-receipts", "financeExpenses"),
      routed("time", "Time", kSchedule, "/time-adjustments", "timeAdjustments"),
      routed("timesheets", "Hours", kAccessTime, "/timesheets", std::nullopt),
      routed("schedule", "Schedule", kCalendarMonth, "/schedule", "navJobs"),
      routed("calendar", "Calendar", kCalendarMonth, "/calendar", "navJobs"),
      routed("plan_houses", "Site · Houses", kHomeWork, "/plan", "navJobs"),
      routed("all_jobs", "All Jobs", kWorkOutline, "/jobs", "navJobs"),
      routed("all_clients", "All Clients", kPeopleOutline, "/ClientList", "navClients"),
      routed("add_part", "Add Part", kAddBox, "/create-part", "inventoryOps"),
      routed("scan", "Scan", kQrScanner, "/inventory-scan", "inventoryOps"),
      routed("cycle_count", "Cycle Count", kChecklistRtl, "/cycle-count", "cycleCount"),
      routed("purchase_req", "Purchase Req", kCartCheckout, "/purchase-requests",
             "financePurchasing"),
      routed("reports", "Reports", kBarChart, "/reports", std::nullopt),
      routed("notifications", "Notifications", kNotifications, "/notification-settings",
             std::nullopt),
      routed("settings", "Settings", kSettings, "/settings", std::nullopt),
      routed("mileage", "Mileage", kDirectionsCar, "/mileage", std::nullopt),
      routed("maintenance", "Maintenance", kBuild, "/maintenance", std::nullopt),
  };
  return entries;
}

const std::vector<std::string>& QuickActionRegistry::defaultIds() {
  // An id listed here needs an entry in all(): getActions drops an unknown one silently, and a new
  // device would start with one action fewer.
  static const std::vector<std::string> ids{"dispatch", "add_job",     "add_client",
                                            "invoice",  "expenses",    "time",
                                            "calendar", "plan_houses", "all_jobs"};
  return ids;
}

const QuickActionDef* QuickActionRegistry::byId(std::string_view id) {
  // Binding by reference matters: the address returned must be the catalogue's entry, not a loop
  // copy's.
  for (const auto& entry : all())
    if (entry.id == id) return &entry;
  return nullptr;
}

QuickActionService& QuickActionService::instance() {
  static QuickActionService service;
  return service;
}

base::Future<std::vector<std::string>> QuickActionService::getIds() {
  if (cache_) co_return *cache_;
  auto store = co_await prefs::Preferences::getInstance();
  const auto stored = store->getString(kPrefKey);
  // The await above may let saveIds run; carrying on would put the older stored text over its
  // newer ids.
  if (cache_) co_return *cache_;  // a save landed meanwhile
  std::optional<std::vector<std::string>> ids;
  // Only a JSON array counts as a choice, even an empty one: "[]" gives no actions, while an
  // object or broken text leaves ids unset.
  if (stored && !stored->empty()) {
    if (auto decoded = base::json::tryParse(*stored); decoded && decoded->is_array()) {
      ids.emplace();
      for (const auto& element : *decoded) ids->push_back(textOf(element));
    }
  }
  cache_ = ids ? std::move(*ids) : QuickActionRegistry::defaultIds();
  co_return *cache_;
}

base::Future<std::vector<QuickActionDef>> QuickActionService::getActions() {
  std::vector<QuickActionDef> actions;
  // A stored id that appears twice yields its action twice.
  for (const auto& id : co_await getIds())
    if (const auto* entry = QuickActionRegistry::byId(id)) actions.push_back(*entry);
  co_return actions;
}

base::Future<void> QuickActionService::saveIds(std::vector<std::string> ids) {
  // Serialised first, because the move below empties ids.
  const std::string value = base::Json(ids).dump();
  cache_ = std::move(ids);
  // The service keeps the chain's tail, so the write goes on even if the caller drops the future.
  lastWrite_ = writeAfter(lastWrite_, value);
  return lastWrite_;
}

// Parameters are taken by value because the coroutine can outlive the saveIds call that started
// it.
base::Future<void> QuickActionService::writeAfter(base::Future<void> previous, std::string value) {
  try {
    co_await previous;
  } catch (...) {
    // That save's caller hears of its failure; this one still writes.
  }
  auto store = co_await prefs::Preferences::getInstance();
  co_await store->setString(kPrefKey, value);
}

base::Future<void> QuickActionService::resetToDefaults() {
  return saveIds(QuickActionRegistry::defaultIds());
}

// Drops only the memory copy; writes already queued still go on.
void QuickActionService::clearCache() {
  cache_.reset();
}

}  // namespace app
