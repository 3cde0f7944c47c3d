/*
 * Reads and switches an organization's accounting connection, opens the authorisation page and
 * runs syncs through backend functions. Calls that find no current organization end early with an
 * empty value or a fixed sentence. The three sync calls each pass a static descriptor to one
 * shared coroutine, which checks the connection, clears the stored result, calls the function,
 * keeps its answer and records the counters. Failures of the function calls become sentences for
 * the caller, while failures of table reads and writes pass through uncaught. The stored results
 * belong to the single instance and are shared by all its callers.
 */
#include "app/services/accounting/qbo_sync_service.h"

#include <glib.h>

#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {

// Holds what differs between push, pull and two-way runs, so that run() is written once for all
// three.
struct QboSyncService::Direction {
  const char* name;
  // A pointer to member: it picks which of the three stored results a run clears and fills on the
  // service.
  std::optional<base::Json> QboSyncService::*result;
  const char* event;
  // Put before the text of a thrown failure. An error named in the function's answer is returned
  // without it.
  const char* failurePrefix;
  // The keys copied from the answer into the event; other keys of the answer stay in the stored
  // result only.
  std::vector<const char*> counters;
};

namespace {

const char* const kConnections = "qbo_connections";

// A missing row, a missing realm_id and a null one all count as not connected. The object and key
// checks come first, so the value is read only when it is there.
bool isConnectedRow(const std::optional<base::Json>& row) {
  return row && row->is_object() && row->contains("realm_id") && !(*row)["realm_id"].is_null();
}

// Gives 0 for a key that is missing or not an integer, so a count sent as the text "3" is recorded
// as 0.
std::int64_t counter(const base::Json& answer, const char* key) {
  const auto it = answer.find(key);
  return it != answer.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

}  // namespace

QboSyncService& QboSyncService::instance() {
  // Created on first use and never deleted, so the reference stays valid until the process ends
  // and no destructor runs at exit.
  static QboSyncService* service = new QboSyncService();
  return *service;
}

base::Future<std::optional<base::Json>> QboSyncService::getConnection() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::nullopt;
  co_return co_await connectionOf(*org);
}

// The id is taken by value because a coroutine keeps its parameters in its frame; a reference
// could dangle once the caller's string is gone.
base::Future<std::optional<base::Json>> QboSyncService::connectionOf(std::string organizationId) {
  co_return co_await SupaLoom::client()
      ->from(kConnections)
      .select("*")
      .eq("organization_id", organizationId)
      .limit(1)
      .maybeSingle();
}

base::Future<bool> QboSyncService::isConnected() {
  co_return isConnectedRow(co_await getConnection());
}

// An empty result means that the launcher accepted the address. Error text from the function is
// passed on, and whatever is thrown after the two checks ends as kOAuthNotConfigured.
base::Future<std::optional<std::string>> QboSyncService::startOAuth() {
  if (!AuthService::instance().canManageOrganization()) co_return std::string(kOnlyAdmins);
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::string(kNoOrganization);
  try {
    const auto answer = co_await SupaLoom::client()->functions().invoke(
        "qbo-oauth-start", base::Json{{"organization_id", *org}});
    if (!answer.data.is_object()) throw std::runtime_error("the answer is not a JSON object");
    const auto url = answer.data.find("url");
    // Without a usable url, {"error": "x"} answers "x" and {} answers kOAuthFailed.
    if (url == answer.data.end() || !url->is_string()) {
      const auto error = answer.data.find("error");
      if (error != answer.data.end() && error->is_string()) co_return error->get<std::string>();
      co_return std::string(kOAuthFailed);
    }
    const std::string address = url->get<std::string>();
    if (!g_uri_is_valid(address.c_str(), G_URI_FLAGS_NONE, nullptr))
      throw std::runtime_error("the answer's url is not an address");
    try {
      co_await plugins::launchUrl(address);
    } catch (const std::exception& e) {
      // The launcher names the address, and its state must not reach the console.
      std::string failure = e.what();
      // Keeps the part before the query. Without a '?' find gives npos and the whole address is
      // kept.
      const std::string bare = address.substr(0, address.find('?'));
      // Replaces each occurrence: "cannot open p?state=x" becomes "cannot open p". The search
      // resumes after the inserted text, so the loop also ends when `bare` equals the address.
      for (auto at = failure.find(address); at != std::string::npos;
           at = failure.find(address, at + bare.size()))
        failure.replace(at, address.size(), bare);
      // Thrown anew with the shortened text, so the outer handler logs this message and not the
      // launcher's.
      throw std::runtime_error(failure);
    }
    co_return std::nullopt;
  } catch (...) {
    base::debugConsole("QboSyncService.startOAuth: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::string(kOAuthNotConfigured);
}

base::Future<void> QboSyncService::setAutoSyncEnabled(bool enabled) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  // The backend keeps instants in UTC.
  co_await SupaLoom::client()
      ->from(kConnections)
      .update(
          {{"sync_enabled", enabled}, {"updated_at", base::DateTime::nowUtc().toIso8601String()}})
      .eq("organization_id", *org)
      .execute();
}

base::Future<std::optional<std::string>> QboSyncService::syncPush() {
  // Static because run() is a coroutine that holds only a reference to it. This function returns
  // the future at once, and a local descriptor would be gone before the run resumes.
  static const Direction push{
      "push",
      &QboSyncService::lastPushResult_,
      "qbo_push_completed",
      "Sync push failed: ",
      {"customers_created", "customers_updated", "invoices_created", "payments_created",
       "settlements_created", "bills_created", "vendors_created"}};
  return run(push);
}

base::Future<std::optional<std::string>> QboSyncService::syncPull() {
  static const Direction pull{"pull",
                              &QboSyncService::lastPullResult_,
                              "qbo_pull_completed",
                              "Sync pull failed: ",
                              {"customers_imported", "customers_updated", "invoices_marked_paid"}};
  return run(pull);
}

base::Future<std::optional<std::string>> QboSyncService::syncBoth() {
  // Its counters come from both directions. The settlement, bill and vendor counts that a push
  // records are not part of this event.
  static const Direction both{"both",
                              &QboSyncService::lastSyncResult_,
                              "qbo_auto_sync_completed",
                              "Auto-sync failed: ",
                              {"customers_created", "customers_updated", "invoices_created",
                               "payments_created", "customers_imported", "invoices_marked_paid"}};
  return run(both);
}

base::Future<std::optional<std::string>> QboSyncService::run(const Direction& direction) {
  // The organization checked is the one synced, whichever becomes current meanwhile. A failed
  // read of the connection reaches the caller as it is.
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org || !isConnectedRow(co_await connectionOf(*org))) co_return std::string(kConnectFirst);
  // Cleared only once the connection check has passed, so a run answered with kConnectFirst leaves
  // the previous result in place.
  this->*direction.result = std::nullopt;
  try {
    const auto reply = co_await SupaLoom::client()->functions().invoke(
        "qbo-sync", base::Json{{"organization_id", *org}, {"direction", direction.name}});
    // A null reply counts as success with an empty object, which records each counter as 0.
    base::Json answer = reply.data.is_null() ? base::Json::object() : reply.data;
    if (!answer.is_object()) throw std::runtime_error("the answer is not a JSON object");
    const auto error = answer.find("error");
    // A null error is no error. One that is not text is returned in its JSON form.
    if (error != answer.end() && !error->is_null())
      co_return error->is_string() ? error->get<std::string>() : error->dump();
    this->*direction.result = answer;
    base::Json properties = base::Json::object();
    for (const char* key : direction.counters) properties[key] = counter(answer, key);
    co_await AnalyticsService::instance().track(direction.event, std::move(properties));
    co_return std::nullopt;
  } catch (const std::exception& e) {
    co_return std::string(direction.failurePrefix) + e.what();
  } catch (...) {
    co_return std::string(direction.failurePrefix) + base::describeError(std::current_exception());
  }
}

// Passing false to order() sorts descending, so the limit keeps the newest rows and drops the
// oldest.
base::Future<std::vector<base::Json>> QboSyncService::recentLogs() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::vector<base::Json>{};
  const base::Json rows = co_await SupaLoom::client()
                              ->from("qbo_sync_log")
                              .select("*")
                              .eq("organization_id", *org)
                              .order("created_at", false)
                              .limit(20)
                              .execute();
  co_return std::vector<base::Json>(rows.begin(), rows.end());
}

}  // namespace app
