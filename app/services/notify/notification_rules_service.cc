/*
 * Reads, saves, deletes and seeds the notification rules of the current organization in a Supabase
 * table, and asks the database to test-fire one. The organization is taken from AuthService at the
 * time of each call: without one, listing gives nothing while saving throws. Input is cleaned on
 * its way into the row, and rows are read leniently on the way back, with defaults for missing
 * values. Seeding joins both paths: it reads the existing rules first and then saves the missing
 * ones through the same call the editor uses.
 */
#include "app/services/notify/notification_rules_service.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/notify/notification_event_catalog.h"
#include "app/utils/text_format.h"
#include "base/debug_log.h"
#include "base/time.h"

namespace app {
namespace {

constexpr const char* kTable = "notification_rules";

// Strings come without their JSON quotes; other values become their JSON text, so the number 42
// gives "42".
std::string textOf(const base::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

// A missing column and a null both give nullopt. A value of another type throws, and since rows
// are converted in one loop, a single such row fails the whole read.
std::optional<std::string> optionalText(const base::Json& row, const char* column) {
  auto it = row.find(column);
  if (it == row.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    throw std::runtime_error(std::string("notification_rules.") + column + " is not text");
  return it->get<std::string>();
}

// Every element as trimmed text, blanks dropped; the fallback when the value is no list or
// nothing is left.
std::vector<std::string> cleanList(const base::Json& row, const char* column,
                                   const std::vector<std::string>& fallback = {}) {
  auto it = row.find(column);
  if (it == row.end() || !it->is_array()) return fallback;
  std::vector<std::string> out;
  for (const auto& element : *it) {
    // Skipped before textOf, which would turn a null into the word "null". For example [null, " ",
    // 7] leaves just "7".
    if (element.is_null()) continue;
    std::string text = trimmedText(textOf(element));
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out.empty() ? fallback : out;
}

bool holds(const std::vector<std::string>& list, const char* value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Absent text stays absent, but text made up of blanks becomes "", not null.
std::optional<std::string> trimmedOrNull(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return trimmedText(*text);
}

std::string lowerCase(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes of non-ASCII text can be. Letters are changed byte by byte.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string currentOrganizationId() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty())
    throw std::runtime_error(NotificationRulesService::kNoOrganization);
  return context->organizationId;
}

// The organization's rules, oldest first; failures reach the caller.
base::Future<std::vector<NotificationRule>> readRules() {
  std::vector<NotificationRule> rules;
  // A reference into the state of AuthService, used only before the co_await, so a change of
  // organization while the query runs does not affect this read.
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) co_return rules;
  auto query = SupaLoom::client()->from(kTable);
  query.select("*").eq("organization_id", context->organizationId).order("created_at", true);
  const base::Json rows = co_await query.execute();
  for (const auto& row : rows) rules.push_back(NotificationRule::fromRow(row));
  co_return rules;
}

}  // namespace

NotificationRule NotificationRule::fromRow(const base::Json& row) {
  NotificationRule rule;
  // Treats a missing column and a null alike, so each field below has one case for "no value".
  auto value = [&](const char* column) -> const base::Json* {
    auto it = row.find(column);
    return it == row.end() || it->is_null() ? nullptr : &*it;
  };
  if (const auto* id = value("id")) rule.id = textOf(*id);
  rule.name = value("name") ? textOf(*value("name")) : "Rule";
  rule.description = optionalText(row, "description");
  if (const auto* key = value("event_key")) rule.eventKey = textOf(*key);
  const auto* enabled = value("enabled");
  // Only a real false switches a rule off; null, a missing column or a value of another type
  // counts as on.
  rule.enabled = !(enabled && enabled->is_boolean() && !enabled->get<bool>());
  rule.channels = cleanList(row, "channels", {"in_app"});
  rule.targetPermissionGroupIds = cleanList(row, "target_permission_group_ids");
  rule.targetRoles = cleanList(row, "target_roles");
  rule.targetUserIds = cleanList(row, "target_user_ids");
  rule.targetEmails = cleanList(row, "target_emails");
  rule.subjectTemplate = optionalText(row, "subject_template");
  rule.bodyTemplate = optionalText(row, "body_template");
  return rule;
}

bool NotificationRule::sendsInApp() const {
  return holds(channels, "in_app");
}
bool NotificationRule::sendsEmail() const {
  return holds(channels, "email");
}
bool NotificationRule::hasTarget() const {
  return !targetPermissionGroupIds.empty() || !targetRoles.empty() || !targetUserIds.empty() ||
         !targetEmails.empty();
}

NotificationRulesService& NotificationRulesService::instance() {
  // Allocated once and never deleted, so the reference stays valid even while other static objects
  // are being destroyed at exit.
  static NotificationRulesService* service = new NotificationRulesService();
  return *service;
}

// Each save writes the full set of editable columns, so an empty list or a missing text overwrites
// what was stored. It also sets enabled to true, which means that editing a switched-off rule
// turns it on again.
base::Json NotificationRulesService::savePayload(const NotificationRuleInput& input,
                                                 const std::string& organizationId, bool isEdit) {
  base::Json emails = base::Json::array();
  for (const auto& address : input.emails) {
    std::string cleaned = trimmedText(address);
    if (!cleaned.empty()) emails.push_back(lowerCase(std::move(cleaned)));
  }
  // The null has to be in the payload: leaving the column out of an update would keep the old
  // text.
  auto nullable = [](const std::optional<std::string>& text) {
    return text ? base::Json(*text) : base::Json();
  };
  base::Json payload{
      {"name", trimmedText(input.name)},
      {"event_key", input.eventKey},
      {"enabled", true},
      {"channels", input.channels.empty() ? std::vector<std::string>{"in_app"} : input.channels},
      {"target_permission_group_ids", input.permissionGroupIds},
      {"target_roles", input.roles},
      {"target_emails", std::move(emails)},
      {"subject_template", nullable(trimmedOrNull(input.subject))},
      {"body_template", nullable(trimmedOrNull(input.body))},
      {"updated_at", base::DateTime::nowUtc().toIso8601String()},
  };
  // Only a new row gets these. An edit leaves them out so that the update keeps the stored
  // description, conditions and individual users, which the input cannot carry.
  if (!isEdit) {
    payload["organization_id"] = organizationId;
    payload["description"] = nullptr;
    payload["conditions"] = base::Json::object();
    payload["target_user_ids"] = base::Json::array();
  }
  return payload;
}

// Accepts the count as a number or as text: 3, 3.0 and " 3 " all give 3. Anything else gives 0.
int NotificationRulesService::countFrom(const base::Json& result) {
  if (result.is_number_integer()) return result.get<int>();
  if (result.is_number()) return static_cast<int>(result.get<double>());
  if (!result.is_string()) return 0;
  const std::string text = trimmedText(result.get<std::string>());
  int count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // from_chars stops at the first character that does not fit, so "3 rows" would pass as 3 without
  // the check that the whole text was used. Empty text and numbers too large for int end here as
  // well.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return count;
}

// An empty result can mean no rules, no organization or a failed read, which is only logged. Code
// that must tell these apart has to use readRules.
base::Future<std::vector<NotificationRule>> NotificationRulesService::listRules() {
  try {
    co_return co_await readRules();
  } catch (const std::exception& e) {
    base::debugConsole(std::string("NotificationRulesService.listRules: ") + e.what());
  }
  co_return std::vector<NotificationRule>{};
}

base::Future<std::optional<std::string>> NotificationRulesService::saveRule(
    NotificationRuleInput input) {
  const std::string organizationId = currentOrganizationId();
  const bool isEdit = input.id && !input.id->empty();
  auto query = SupaLoom::client()->from(kTable);
  if (isEdit) {
    // select("id") makes the update return the rows it changed. Without it, an update that matched
    // no row would look the same as a successful one.
    query.update(savePayload(input, organizationId, true)).eq("id", *input.id).select("id");
    if ((co_await query.execute()).empty()) throw std::runtime_error(kRuleGone);
    co_return input.id;
  }
  query.insert(savePayload(input, organizationId, false)).select("id");
  const base::Json row = co_await query.single();
  auto id = row.find("id");
  // The insert went through but its answer holds no id, so the caller gets nullopt and not an
  // error.
  if (id == row.end() || id->is_null()) co_return std::nullopt;
  co_return textOf(*id);
}

base::Future<void> NotificationRulesService::deleteRule(std::string id) {
  auto query = SupaLoom::client()->from(kTable);
  // Matching no row is not an error here, so deleting a rule that is already gone completes
  // normally.
  query.deleteRows().eq("id", id);
  co_await query.execute();
}

base::Future<void> NotificationRulesService::setEnabled(std::string id, bool enabled) {
  auto query = SupaLoom::client()->from(kTable);
  // Touches just these two columns, so the rest of the rule stays as stored. It does not report
  // whether a row matched.
  query.update({{"enabled", enabled}, {"updated_at", base::DateTime::nowUtc().toIso8601String()}})
      .eq("id", id);
  co_await query.execute();
}

base::Future<int> NotificationRulesService::testRule(std::string id) {
  // The database function does the sending; an answer that countFrom cannot read as a number shows
  // up as 0.
  co_return countFrom(
      co_await SupaLoom::client()->rpc("test_notification_rule", {{"p_rule_id", id}}));
}

base::Future<int> NotificationRulesService::seedShowDefaults(
    std::optional<std::string> engineeringGroupId, std::optional<std::string> salesGroupId) {
  std::vector<std::string> present;
  // A failed listing is not "no rules yet": seeding then would make each rule a second time.
  for (const auto& rule : co_await readRules()) present.push_back(rule.eventKey);
  // The groups are held by reference. They refer to the coroutine's own parameters, which live
  // until it finishes, so they stay valid across the awaits in the loop.
  struct Seed {
    const char* key;
    const char* name;
    const std::optional<std::string>& group;
  };
  const Seed seeds[] = {
      {"show.configuration_submitted", "New configuration → sales", salesGroupId},
      {"show.feature_request_submitted", "Custom feature request → engineering",
       engineeringGroupId},
      {"show.feature_request_approved", "Engineering approved → sales", salesGroupId},
      {"show.feature_request_rejected", "Engineering declined → sales", salesGroupId},
  };
  int created = 0;
  for (const auto& seed : seeds) {
    // Compared by event key alone: a rule for that event, whatever its name and even if switched
    // off, keeps its seed from being made.
    if (holds(present, seed.key)) continue;
    // Each seed key has to exist in the catalog, because the result is dereferenced below.
    const NotificationEvent* event = NotificationEventCatalog::byKey(seed.key);
    const bool hasGroup = seed.group && !trimmedText(*seed.group).empty();
    // Targets are either the group or the owner and admin roles, never both and never neither, so
    // a seeded rule always names someone.
    NotificationRuleInput input{
        .name = seed.name,
        .eventKey = seed.key,
        .channels = {"in_app", "email"},
        .permissionGroupIds = hasGroup ? std::vector{*seed.group} : std::vector<std::string>{},
        .roles = hasGroup ? std::vector<std::string>{} : std::vector<std::string>{"owner", "admin"},
        .subject = event->defaultSubject,
        .body = event->defaultBody,
    };
    // Saved one at a time, so the rules list in the order of the seeds. A failure ends the loop
    // and leaves the earlier rules in place; a later run skips those and makes the rest.
    co_await saveRule(std::move(input));
    ++created;
  }
  co_return created;
}

}  // namespace app
