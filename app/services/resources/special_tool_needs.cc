#include "app/services/resources/special_tool_needs.h"

#include <stdexcept>

namespace app {

bool SpecialToolNeed::isRented() const { throw std::logic_error("not built yet"); }
std::optional<SpecialToolNeed> SpecialToolNeed::fromJson(const base::Json&) {
  throw std::logic_error("not built yet");
}
base::Json SpecialToolNeed::toJson() const { throw std::logic_error("not built yet"); }
std::optional<std::string> SpecialToolNeed::encode(const std::vector<SpecialToolNeed>&) {
  throw std::logic_error("not built yet");
}
std::vector<SpecialToolNeed> SpecialToolNeed::decode(const base::Json&) {
  throw std::logic_error("not built yet");
}
std::vector<SpecialToolNeed> SpecialToolNeed::decode(const std::optional<std::string>&) {
  throw std::logic_error("not built yet");
}
std::string SpecialToolNeed::documentationBlock(const std::vector<SpecialToolNeed>&) {
  throw std::logic_error("not built yet");
}
std::string SpecialToolNeed::stripDocumentation(const std::optional<std::string>&) {
  throw std::logic_error("not built yet");
}
std::string SpecialToolNeed::mergeDocumentation(const std::optional<std::string>&,
                                                const std::vector<SpecialToolNeed>&) {
  throw std::logic_error("not built yet");
}
std::vector<SpecialToolNeed> SpecialToolNeed::fromDocumentation(const std::optional<std::string>&) {
  throw std::logic_error("not built yet");
}
std::vector<AssignedResource> SpecialToolNeed::withCompanyTools(
    const std::vector<AssignedResource>&, const std::vector<SpecialToolNeed>&) {
  throw std::logic_error("not built yet");
}

}  // namespace app
