// Special tools a job needs: company tools (with the bookable resource that stands for them) and
// rentals. The list is stored as JSON in the job's special_tools column and also written as a
// readable "Special tools:" block at the end of the dispatcher notes, for crews that read only
// the notes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/resources/assigned_resource.h"
#include "base/json.h"

namespace app {

struct SpecialToolNeed {
  std::string name;
  std::optional<std::int64_t> toolAssetId;
  std::optional<std::int64_t> resourceId;
  std::optional<std::string> rentedFrom;  // trimmed; absent rather than empty

  bool isRented() const;
  // None unless the value is an object with a non-blank name.
  static std::optional<SpecialToolNeed> fromJson(const base::Json& value);
  base::Json toJson() const;

  // None for an empty list (the column is then NULL).
  static std::optional<std::string> encode(const std::vector<SpecialToolNeed>& needs);
  // Accepts stored text or an already decoded list; anything unreadable gives an empty list.
  static std::vector<SpecialToolNeed> decode(const base::Json& stored);
  static std::vector<SpecialToolNeed> decode(const std::optional<std::string>& stored);

  // The notes block, or empty for no needs.
  static std::string documentationBlock(const std::vector<SpecialToolNeed>& needs);
  static std::string stripDocumentation(const std::optional<std::string>& notes);
  static std::string mergeDocumentation(const std::optional<std::string>& notes,
                                        const std::vector<SpecialToolNeed>& needs);
  // The needs of the first block in the notes; they carry no ids.
  static std::vector<SpecialToolNeed> fromDocumentation(const std::optional<std::string>& notes);

  // The resources followed by a "specialty_tool" entry for every linked tool not yet on the list.
  static std::vector<AssignedResource> withCompanyTools(
      const std::vector<AssignedResource>& resources, const std::vector<SpecialToolNeed>& needs);

  friend bool operator==(const SpecialToolNeed&, const SpecialToolNeed&) = default;
};

}  // namespace app
