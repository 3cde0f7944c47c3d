/*
 * Carries catalog source settings and sync runs between the screen and the backend, as coroutines
 * over the shared SupaLoom client. Listing and saving need the current organization and go through
 * the settings view, while deleting and switching on or off address the table by id. Those four
 * let exceptions reach the caller, who must catch them. The test and sync runs catch their own and
 * turn them into a result.
 */
#include "app/show/show_catalog_source_service.h"

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"

namespace app {
namespace {

using base::Json;

constexpr const char* kView = "show_catalog_source_settings";
// These names must match the keys fromRow reads. Apart from "id", a column dropped from this list
// raises no error there: its field silently takes the default. Credentials are asked for only as
// has_ flags.
constexpr const char* kColumns =
    "id, name, provider, base_url, write_url, read_path, company_code, resource_path, auth_type, "
    "has_api_key, username, has_password, has_bearer_token, field_map, markup_percent, "
    "default_category, auto_publish, auto_buyable, missing_item_policy, sync_enabled, "
    "full_sync_frequency, changes_sync_frequency, sync_hour_utc, currency, last_full_sync_at, "
    "last_changes_sync_at, last_status, last_error, last_item_count";

// Makes a cleared text box clear the stored column, which fromRow then reads as no value. "
// v1/products " becomes "v1/products", and "   " becomes null.
Json blankAsNull(const std::string& text) {
  const std::string t = trimText(text);
  return t.empty() ? Json() : Json(t);
}

std::string nowUtc() {
  return base::DateTime::now().toUtc().toIso8601String();
}

}  // namespace

// The object is made on first use and not destroyed at exit, so a coroutine still running then
// does not meet a dead service.
ShowCatalogSourceService& ShowCatalogSourceService::instance() {
  static ShowCatalogSourceService* service = new ShowCatalogSourceService();
  return *service;
}

base::Future<std::vector<ShowCatalogSource>> ShowCatalogSourceService::listSources() {
  std::vector<ShowCatalogSource> out;
  const auto org = AuthService::instance().currentOrganizationId();
  // Without an organization the list is empty and no request is sent; the caller sees no error.
  if (!org) co_return out;
  auto query = SupaLoom::client()->from(kView);
  query.select(kColumns).eq("organization_id", *org).order("name");
  const Json rows = co_await query.execute();
  // A row that fromRow refuses throws out of the loop, so one bad row fails the whole listing.
  if (rows.is_array())
    for (const Json& row : rows) out.push_back(ShowCatalogSource::fromRow(row));
  co_return out;
}

// The draft is taken by value because it must live in the coroutine frame across the awaits; the
// pointers to the credentials below point into it.
base::Future<std::optional<std::string>> ShowCatalogSourceService::saveSource(
    ShowCatalogSourceDraft d) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::nullopt;
  // Starting from an object makes a draft without field names write {} and not null.
  Json fieldMap = Json::object();
  for (const auto& [key, name] : d.fieldMap)
    if (!trimText(name).empty()) fieldMap[key] = trimText(name);
  Json values = {{"name", trimText(d.name)},
                 {"provider", d.provider},
                 {"base_url", blankAsNull(d.baseUrl)},
                 {"write_url", blankAsNull(d.writeUrl)},
                 {"read_path", blankAsNull(d.readPath)},
                 {"company_code", blankAsNull(d.companyCode)},
                 {"resource_path", blankAsNull(d.resourcePath)},
                 {"auth_type", d.authType},
                 {"field_map", fieldMap},
                 {"markup_percent", d.markupPercent},
                 {"default_category", blankAsNull(d.defaultCategory)},
                 {"auto_publish", d.autoPublish},
                 {"auto_buyable", d.autoBuyable},
                 {"missing_item_policy", d.missingItemPolicy},
                 {"sync_enabled", d.syncEnabled},
                 {"full_sync_frequency", d.fullSyncFrequency},
                 {"changes_sync_frequency", d.changesSyncFrequency},
                 {"sync_hour_utc", d.syncHourUtc},
                 {"updated_at", nowUtc()}};
  // A blank entry leaves its key out of the update altogether. Passing it through blankAsNull like
  // the fields above would send null in place of the stored value.
  for (const auto& [key, typed] : {std::pair<const char*, const std::string*>{"api_key", &d.apiKey},
                                   {"username", &d.username},
                                   {"password", &d.password},
                                   {"bearer_token", &d.bearerToken}})
    if (!trimText(*typed).empty()) values[key] = trimText(*typed);
  auto query = SupaLoom::client()->from(kView);
  if (d.id) {
    query.update(values).eq("id", *d.id);
    co_await query.execute();
    co_return d.id;
  }
  // The organization is set only on insert; an update leaves the row's owner alone.
  values["organization_id"] = *org;
  query.insert(values).select("id");
  const auto row = co_await query.maybeSingle();
  if (!row || !(*row)["id"].is_string()) co_return std::nullopt;
  co_return (*row)["id"].get<std::string>();
}

base::Future<void> ShowCatalogSourceService::deleteSource(std::string id) {
  auto query = SupaLoom::client()->from("show_catalog_sources");
  query.deleteRows().eq("id", id);
  co_await query.execute();
}

base::Future<void> ShowCatalogSourceService::setEnabled(std::string id, bool enabled) {
  auto query = SupaLoom::client()->from("show_catalog_sources");
  // Just these two columns are sent, so the other settings stay as stored.
  query.update({{"sync_enabled", enabled}, {"updated_at", nowUtc()}}).eq("id", id);
  co_await query.execute();
}

// Asks for a full run with dry_run set. Parsing sits inside the try as well, so an answer with a
// malformed sample also comes back as an error text.
base::Future<ShowSyncDryRun> ShowCatalogSourceService::testConnection(std::string id) {
  try {
    const auto response = co_await SupaLoom::client()->functions().invoke(
        kFunction, {{"source_id", id}, {"mode", "full"}, {"dry_run", true}});
    const auto answer = showSyncAnswerOf(response.data);
    if (!answer) co_return ShowSyncDryRun::failed("No response");
    co_return ShowSyncDryRun::fromJson(*answer);
  } catch (...) {
    co_return ShowSyncDryRun::failed(failureText(std::current_exception()));
  }
}

// The caught failure gets the same "Failed: " prefix that showSyncSummary uses, so both read alike
// to the user.
base::Future<std::string> ShowCatalogSourceService::syncNow(std::string id, std::string mode) {
  try {
    const auto response = co_await SupaLoom::client()->functions().invoke(
        kFunction, {{"source_id", id}, {"mode", mode}});
    co_return showSyncSummary(response.data);
  } catch (...) {
    co_return "Failed: " + failureText(std::current_exception());
  }
}

}  // namespace app
