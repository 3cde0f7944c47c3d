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

// A company tool as the special tool picker offers it: a registry tool, with the specialty-tool
// resource that stands for it when the capacity model has one.
struct CompanyToolChoice {
  std::string name;
  std::int64_t toolAssetId = 0;
  std::optional<std::int64_t> resourceId;
  std::optional<std::string> brand;
  std::optional<std::string> model;
  std::optional<std::string> barcode;

  // One choice per tool: those with a specialty-tool resource first (in resource order, named
  // after the resource), then the other tools (in tool order, by their display name). Rows
  // without a readable tool id or a name give nothing.
  static std::vector<CompanyToolChoice> fromRows(const std::vector<base::Json>& resourceRows,
                                                 const std::vector<base::Json>& toolRows);
  // Name, brand, model and barcode (those not blank), lower case.
  std::string searchText() const;
  // The choices whose search text holds every word of the query, in their order; all of them for
  // a blank query.
  static std::vector<CompanyToolChoice> matching(const std::vector<CompanyToolChoice>& choices,
                                                 const std::string& query);

  friend bool operator==(const CompanyToolChoice&, const CompanyToolChoice&) = default;
};

// A company tool as the capacity model mirrors it.
struct CompanyToolSnapshot {
  std::int64_t id = 0;
  std::string name;  // empty when the tool has none
  std::optional<std::string> brand;
  std::optional<std::string> model;
};

// One step of keeping a specialty-tool resource per company tool: make one (no resource id), or
// give the linked one the tool's name and/or the specialty-tool type.
struct SpecialtyToolChange {
  std::int64_t toolAssetId = 0;
  std::string name;
  std::optional<std::int64_t> resourceId;
  bool nameChanged = false;
  bool typeChanged = false;

  friend bool operator==(const SpecialtyToolChange&, const SpecialtyToolChange&) = default;
};

class SpecialtyToolLinks {
 public:
  // "Ridge Threader 300" from brand Ridge, model 300 and name Threader; the brand is not put in
  // front of a name that starts with it, nor the model after one that holds it.
  static std::string displayName(const std::optional<std::string>& brand,
                                 const std::optional<std::string>& model, const std::string& name);
  // The changes, in tool order, that leave every named tool with one resource: the linked
  // resource of a tool is its lowest id. Nothing is ever removed.
  static std::vector<SpecialtyToolChange> plan(const std::vector<base::Json>& resourceRows,
                                               const std::vector<CompanyToolSnapshot>& tools);
};

}  // namespace app
