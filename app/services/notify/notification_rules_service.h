// The organization's notification rules: who hears about which catalog event, and how. The
// backend applies them; the app lists, saves, switches, deletes and test-fires them, and seeds the
// storefront's four rules on request.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"

namespace app {

struct NotificationRule {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::string eventKey;
  bool enabled = true;
  std::vector<std::string> channels{"in_app"};
  std::vector<std::string> targetPermissionGroupIds;
  std::vector<std::string> targetRoles;
  std::vector<std::string> targetUserIds;
  std::vector<std::string> targetEmails;
  std::optional<std::string> subjectTemplate;
  std::optional<std::string> bodyTemplate;

  // Throws when description or a template holds something other than text or null.
  static NotificationRule fromRow(const base::Json& row);
  bool sendsInApp() const;
  bool sendsEmail() const;
  bool hasTarget() const;
};

// What the editor saves; an empty or absent id makes a new rule.
struct NotificationRuleInput {
  std::optional<std::string> id;
  std::string name;
  std::string eventKey;
  std::vector<std::string> channels;
  std::vector<std::string> permissionGroupIds;
  std::vector<std::string> roles;
  std::vector<std::string> emails;
  std::optional<std::string> subject;
  std::optional<std::string> body;
};

class NotificationRulesService {
 public:
  static NotificationRulesService& instance();

  static constexpr const char* kNoOrganization = "No organization selected";
  // The rule was deleted meanwhile: the edit changed nothing.
  static constexpr const char* kRuleGone = "This rule no longer exists. Reload and try again.";

  // The current organization's rules, oldest first; empty without an organization or on any error.
  base::Future<std::vector<NotificationRule>> listRules();
  // The rule's id (none when the backend gave none back). Fails with kNoOrganization without a
  // current organization; backend errors reach the caller.
  base::Future<std::optional<std::string>> saveRule(NotificationRuleInput input);
  base::Future<void> deleteRule(std::string id);
  base::Future<void> setEnabled(std::string id, bool enabled);
  // How many test notifications the backend sent for the rule.
  base::Future<int> testRule(std::string id);
  // Creates the storefront rules whose events have none yet; how many it created. A blank group id
  // counts as none: the rule then goes to owners and admins.
  base::Future<int> seedShowDefaults(std::optional<std::string> engineeringGroupId,
                                     std::optional<std::string> salesGroupId);

  // The columns a save writes. A new rule starts with the fields the editor does not show empty;
  // an edit writes only what the editor holds, so that those fields keep what they have.
  static base::Json savePayload(const NotificationRuleInput& input,
                                const std::string& organizationId, bool isEdit);
  // The test procedure's answer as a count: a number, or a text holding one; else 0.
  static int countFrom(const base::Json& result);

 private:
  NotificationRulesService() = default;
};

}  // namespace app
