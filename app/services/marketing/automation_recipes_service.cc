/*
 * Keeps an organization's recipe rows in step with a fixed table of eight defaults and edits them.
 * Reading the list first fills in missing defaults, then fetches the rows, so a new organization
 * sees a full set. Both edits pass through one update that stamps the time and is limited to the
 * current organization. Without a current organization, reads give an empty list and writes do
 * nothing. Only the filling in swallows its errors; those of the list query and the updates reach
 * the caller.
 */
#include "app/services/marketing/automation_recipes_service.h"

#include <set>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/marketing/marketing_json.h"
#include "base/debug_log.h"
#include "base/time.h"

namespace app {

namespace {

using base::Json;

// The config texts must be valid JSON: ensureDefaults parses each one as it inserts, and a parse
// error would end the run before the later recipes are added.
constexpr AutomationRecipeDefault kDefaults[8] = {
    {"estimate_followup", "Estimate follow-up SMS", "sms", true, R"({"delay_days":3})"},
    {"invoice_overdue_sms", "Invoice overdue SMS", "sms", true, "{}"},
    {"job_scheduled_sms", "Job scheduled confirmation SMS", "sms", true, "{}"},
    {"job_completed_sms", "Job completed thank-you SMS", "sms", true, "{}"},
    {"stale_lead_nudge", "Stale lead staff notify", "notify", true, R"({"delay_days":7})"},
    {"review_after_complete", "Review request after complete", "sms", true, "{}"},
    {"win_back_sms", "Win-back SMS (90+ days)", "sms", true, R"({"days_since_last_job":90})"},
    {"seasonal_sms", "Seasonal SMS (spring/fall)", "sms", false,
     R"({"months":[3,4,9,10],"days_since_last_job":60})"}};

// The value in its plain text form: 5 rather than 5.0, text without quotes.
std::string plain(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_float()) {
    // A whole number stored as a float loses its fraction, so 5.0 reads "5", while 2.5 falls
    // through to the JSON text.
    const double d = value.get<double>();
    if (d == static_cast<double>(static_cast<long long>(d)))
      return std::to_string(static_cast<long long>(d));
  }
  return value.dump();
}

std::string valueOr(const Json& config, const char* key, const char* fallback) {
  // A config that is not an object, a missing key and an explicit null all give the fallback; a
  // stored 0 is kept and shown as "0".
  if (!config.is_object()) return fallback;
  const auto it = config.find(key);
  return it == config.end() || it->is_null() ? fallback : plain(*it);
}

}  // namespace

AutomationRecipesService& AutomationRecipesService::instance() {
  // Created on first use and never deleted, so references to it stay valid even while the program
  // shuts down.
  static AutomationRecipesService* service = new AutomationRecipesService();
  return *service;
}

const AutomationRecipeDefault (&AutomationRecipesService::defaults())[8] { return kDefaults; }

std::string AutomationRecipesService::labelOf(const std::string& recipeKey) {
  for (const auto& d : kDefaults)
    if (recipeKey == d.key) return d.label;
  return recipeKey;
}

base::Future<void> AutomationRecipesService::ensureDefaults() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  try {
    const auto client = SupaLoom::client();
    // Existing keys are read first so that only absent recipes are written; a recipe the
    // organization switched off or retimed keeps its settings.
    const Json rows = co_await client->from("automation_recipes")
                          .select("recipe_key")
                          .eq("organization_id", *org)
                          .list();
    std::set<std::string> present;
    for (const auto& row : rows)
      if (row.contains("recipe_key") && row["recipe_key"].is_string())
        present.insert(row["recipe_key"].get<std::string>());
    for (const auto& d : kDefaults) {
      if (present.count(d.key)) continue;
      // Another caller may insert the same recipe first; the key makes this one a no-op.
      co_await client->from("automation_recipes")
          .upsert(Json{{"organization_id", *org},
                       {"recipe_key", d.key},
                       {"channel", d.channel},
                       {"enabled", d.enabled},
                       {"config", Json::parse(d.config)}},
                  "organization_id,recipe_key", /*ignoreDuplicates=*/true)
          .execute();
    }
  } catch (...) {
    // A failure ends the run but keeps the rows already inserted. The next call finds those
    // present and continues with the remaining ones.
    marketing_json::logFailure("AutomationRecipesService.ensureDefaults");
  }
}

base::Future<Json> AutomationRecipesService::listRecipes() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return Json::array();
  // Because this call does not raise, the rows already stored are still queried when filling in
  // the defaults fails.
  co_await ensureDefaults();
  co_return co_await SupaLoom::client()
      ->from("automation_recipes")
      .select("*")
      .eq("organization_id", *org)
      .order("recipe_key", /*ascending=*/false, /*nullsFirst=*/false)
      .list();
}

// Both arguments are taken by value, so the coroutine owns them while it waits and the caller's
// copies may go away.
base::Future<void> AutomationRecipesService::updateRecipe(std::string recipeKey, Json changes) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  changes["updated_at"] = base::DateTime::nowUtc().toIso8601String();
  co_await SupaLoom::client()
      ->from("automation_recipes")
      .update(std::move(changes))
      .eq("organization_id", *org)
      .eq("recipe_key", recipeKey)
      .execute();
}

base::Future<void> AutomationRecipesService::setEnabled(std::string recipeKey, bool enabled) {
  return updateRecipe(std::move(recipeKey), Json{{"enabled", enabled}});
}

base::Future<void> AutomationRecipesService::updateConfig(std::string recipeKey, Json config) {
  return updateRecipe(std::move(recipeKey), Json{{"config", std::move(config)}});
}

std::optional<std::string> AutomationRecipesService::configSummary(const std::string& key,
                                                                   const Json& config) {
  // The fallbacks in these texts repeat the timings of kDefaults, so a change there has to be made
  // here too.
  if (key == "estimate_followup") return "After " + valueOr(config, "delay_days", "3") + " days";
  if (key == "stale_lead_nudge")
    return "After " + valueOr(config, "delay_days", "7") + " days idle";
  if (key == "win_back_sms")
    return "After " + valueOr(config, "days_since_last_job", "90") + " days";
  if (key == "seasonal_sms") {
    std::string months = "3,4,9,10";
    if (config.is_object() && config.contains("months") && config["months"].is_array()) {
      // A stored list replaces the default months entirely: [3,4] without a day count reads
      // "Months 3,4 · 60d idle".
      months.clear();
      for (const auto& m : config["months"]) months += (months.empty() ? "" : ",") + plain(m);
    }
    return "Months " + months + " · " + valueOr(config, "days_since_last_job", "60") + "d idle";
  }
  return std::nullopt;
}

}  // namespace app
