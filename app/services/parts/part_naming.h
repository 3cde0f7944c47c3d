// The organization's naming rules for catalog parts (templates filled from a part's fields), and
// the fixed fallbacks that still name a part when the templates give nothing.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/future.h"
#include "base/json.h"

namespace app {

// The six fields a template can name, by token name.
struct PartNamingValues {
  std::optional<std::string> barcode;
  std::optional<std::string> brand;
  std::optional<std::string> mfgPartNumber;
  std::optional<std::string> partNumber;
  std::optional<std::string> partType;
  std::optional<std::string> userDescription;

  std::map<std::string, std::optional<std::string>> byToken() const;
};

class PartNamingService {
 public:
  static constexpr const char* kDefaultDescriptionTemplate =
      "{part_type} {mfg_part_number} - {user_description}";
  static constexpr const char* kOnlyAdmins = "Only admins can update naming conventions.";

  static PartNamingService& instance();

  // The current organization's row, or the defaults when it has none (or there is no
  // organization). Read again on every call; a failed read fails the call.
  base::Future<base::Json> getPreferences();
  base::Future<std::string> buildDescription(const PartNamingValues& values);
  // Nullopt when the organization has no part number template.
  base::Future<std::optional<std::string>> buildPartNumber(const PartNamingValues& values);
  base::Future<void> savePreferences(bool autoApplyDescription,
                                     const std::string& descriptionTemplate,
                                     const std::string& partNumberTemplate);

  static std::string applyTemplate(std::string_view templateText,
                                   const std::map<std::string, std::optional<std::string>>& values);
  static base::Json defaults();

  // Readings of a preferences map that tolerate missing and null entries.
  static std::string descriptionTemplateOf(const base::Json& preferences);
  static std::optional<std::string> partNumberTemplateOf(const base::Json& preferences);
  static bool autoApplyOf(const base::Json& preferences);
};

namespace PartMfgFallback {

std::string resolvePartNumber(const std::optional<std::string>& barcode,
                              const std::string& fallbackId,
                              const std::optional<std::string>& mfgPartNumber,
                              const std::optional<std::string>& partNumber);
std::string resolveDescription(const std::optional<std::string>& description,
                               const std::optional<std::string>& manufacturer,
                               const std::optional<std::string>& mfgPartNumber,
                               const std::optional<std::string>& partNumber,
                               const std::optional<std::string>& partType,
                               const std::optional<std::string>& userDescription);
std::string withManufacturerPrefix(const std::string& text,
                                   const std::optional<std::string>& manufacturer,
                                   const std::optional<std::string>& mfgPartNumber);

}  // namespace PartMfgFallback

}  // namespace app
