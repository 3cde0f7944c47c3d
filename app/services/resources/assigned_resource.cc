#include "app/services/resources/assigned_resource.h"

#include <stdexcept>

namespace app {

std::optional<AssignedResource> AssignedResource::fromJson(const base::Json&) {
  throw std::logic_error("not built yet");
}
std::optional<AssignedResource> AssignedResource::fromResourceRow(const base::Json&) {
  throw std::logic_error("not built yet");
}
base::Json AssignedResource::toJson() const { throw std::logic_error("not built yet"); }
std::string AssignedResource::countLabel(const std::vector<AssignedResource>&) {
  throw std::logic_error("not built yet");
}
std::vector<AssignedResource> AssignedResource::mergeJobLists(
    const std::vector<AssignedResource>&, const std::vector<AssignedResource>&,
    const std::vector<AssignedResource>&) {
  throw std::logic_error("not built yet");
}
std::size_t AssignedResourceHash::operator()(const AssignedResource&) const {
  throw std::logic_error("not built yet");
}

}  // namespace app
