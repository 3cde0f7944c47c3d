// The portal's "Your Info" form: the questions an organization asks, the built-in catalog and the
// trade templates, the settings on the organization's row, and the customer's load and submit
// through the portal token.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/future.h"
#include "base/json.h"

namespace app {

enum class PortalIntakeFieldType { text, email, phone, textarea, number, date, select };

std::string_view portalIntakeFieldTypeName(PortalIntakeFieldType type);
// `text` for a name it does not know.
PortalIntakeFieldType portalIntakeFieldTypeFromName(std::string_view name);

struct PortalIntakeField {
  std::string key;
  std::string label;
  PortalIntakeFieldType type = PortalIntakeFieldType::text;
  bool enabled = true;
  bool required = false;
  std::vector<std::string> options;  // the choices of a select field

  static PortalIntakeField fromJson(const base::Json& json);
  // "options" only when there are some.
  base::Json toJson() const;
  // Key, type and options never change.
  PortalIntakeField copyWith(std::optional<bool> enabled = {},
                             std::optional<std::string> label = {},
                             std::optional<bool> required = {}) const;

  bool operator==(const PortalIntakeField&) const = default;
};

struct IntakeTemplate {
  std::string id;
  std::string label;
  std::function<std::vector<PortalIntakeField>()> build;
};

class PortalIntakeFieldCatalog {
 public:
  // The 21 built-in fields in display order.
  static const std::vector<PortalIntakeField>& fields();
  // The 17 trade templates, built once.
  static const std::vector<IntakeTemplate>& tradeTemplates();
  // The 21 catalog keys in catalog order (a given field wins over the catalog's, a missing one is
  // the catalog's switched off), then the given custom fields in their order.
  static std::vector<PortalIntakeField> mergeWithCatalog(
      const std::vector<PortalIntakeField>& given);
  // The catalog field of that key, switched on, with that flag and, when given, that label.
  static PortalIntakeField _f(std::string_view key, std::optional<std::string> label = {},
                              bool required = false);
};

// The organization's settings as staff edit them; fields merged with the catalog.
struct PortalIntakeConfig {
  bool enabled = false;
  std::optional<std::string> headline;
  std::optional<std::string> welcome;
  std::vector<PortalIntakeField> fields;
  bool roadsideEnabled = false;
};

// What one portal link receives: the fields as the server sent them and the values on file.
struct PortalIntakeSessionConfig {
  bool enabled = false;
  std::optional<std::string> headline;
  std::optional<std::string> welcome;
  std::vector<PortalIntakeField> fields;
  std::map<std::string, std::string> currentValues;
};

class PortalIntakeService {
 public:
  static PortalIntakeService& instance();

  static constexpr const char* kNotAllowed = "Only admins can update portal intake settings.";
  static constexpr const char* kSubmitFailed = "Could not submit your information.";
  static constexpr const char* kSubmitUnavailable = "Submission unavailable.";

  // None when the link is refused or the call fails.
  base::Future<std::optional<PortalIntakeSessionConfig>> loadForPortalToken(std::string token);
  // The "get_intake_config" answer; none when it is not ok.
  static std::optional<PortalIntakeSessionConfig> configFromAnswer(const base::Json& answer);
  // None when recorded, else the sentence for the customer.
  base::Future<std::optional<std::string>> submitFromPortal(
      std::string token, std::map<std::string, std::string> answers);

  // None without a current organization or its row; failures reach the caller.
  base::Future<std::optional<PortalIntakeConfig>> getCurrentOrgSettings();
  // Raises kNotAllowed for users who may not manage the organization, also when the backend
  // changes no row; nothing without a current organization.
  base::Future<void> updateSettings(bool enabled, std::vector<PortalIntakeField> fields,
                                    std::optional<std::string> headline, bool roadsideEnabled,
                                    std::optional<std::string> welcome);
  // The client's submissions in the current organization, newest first.
  base::Future<std::vector<base::Json>> listSubmissionsForClient(std::int64_t clientId);

  // A list's objects as fields; anything else gives none.
  static std::vector<PortalIntakeField> _parseFields(const base::Json& value);

 private:
  PortalIntakeService() = default;
};

}  // namespace app
