// The free-form fields shops attach to a job (its `custom_fields` JSON) read into a record, whether
// a job is production work, and a job condensed into a few short lines for a card.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace app {

class GetJobsCopyRow;

struct JobCustomFieldData {
  std::optional<std::string> buildName;
  std::optional<std::string> panelType;
  std::optional<std::string> workOrder;
  std::optional<std::string> quantity;
  std::optional<std::string> location;
  std::optional<std::string> contactPhone;
  std::optional<std::string> displayMode;
  // "Label: value" for the other fields, at most four.
  std::vector<std::string> extraLines;

  bool isProductionFocus() const;
  bool operator==(const JobCustomFieldData&) const = default;
};

class JobFieldDisplayService {
 public:
  static JobFieldDisplayService& instance();

  // Never fails: text that is no JSON becomes one extra line.
  JobCustomFieldData parseCustomFields(const std::optional<std::string>& customFields) const;
  bool isProductionJobType(const std::optional<std::string>& jobType) const;
  // At most five lines.
  std::vector<std::string> buildSummaryLines(const JobCustomFieldData& data, bool canViewClients,
                                             const GetJobsCopyRow& job) const;

  // At most `max` characters, the last one "…" when cut.
  static std::string _truncate(const std::string& text, std::size_t max);
};

}  // namespace app
