// Whatever works on a job besides its materials: a work station, tool, specialty tool, truck or
// technician. Stored as {"id", "name", "type"}; lists of them are kept as JSON text in the job's
// local row and on quick picks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace app {

struct AssignedResource {
  std::int64_t id = 0;
  std::string name;
  std::string type;

  // None unless the value is an object with a readable id and a non-blank name and type.
  static std::optional<AssignedResource> fromJson(const base::Json& value);
  // Like fromJson, but the type comes from "resource_type", falling back to "type".
  static std::optional<AssignedResource> fromResourceRow(const base::Json& row);
  base::Json toJson() const;

  bool isTruck() const { return type == "truck"; }
  bool isTechnician() const { return type == "technician"; }
  bool isBookableResource() const {
    return type == "workstation" || type == "tool" || type == "specialty_tool";
  }

  // "1 work station, 2 tools, 1 truck"; empty for nothing countable.
  static std::string countLabel(const std::vector<AssignedResource>& resources);
  // The backend's bookable set and trucks (each when not empty, else the local ones), then the
  // local technicians. Local entries of other types are dropped.
  static std::vector<AssignedResource> mergeJobLists(const std::vector<AssignedResource>& capacity,
                                                     const std::vector<AssignedResource>& trucks,
                                                     const std::vector<AssignedResource>& local);

  friend bool operator==(const AssignedResource&, const AssignedResource&) = default;
};

// How ids of resources and tools are read wherever they are stored: an integer as is, any other
// number truncated toward zero, anything else parsed from its text (blanks and a sign allowed).
std::optional<std::int64_t> resourceIntOf(const base::Json& value);
// A stored value as text: text as is, null as empty, anything else in its JSON form.
std::string resourceTextOf(const base::Json& value);
std::string trimmedText(const std::string& s);

struct AssignedResourceHash {
  std::size_t operator()(const AssignedResource& r) const;
};

}  // namespace app
