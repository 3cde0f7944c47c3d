// The help topics the app ships with, filed by subject, and the plain substring search over them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// In screen order.
enum class HelpSection {
  firstDay,
  customers,
  work,
  repeating,
  money,
  team,
  parts,
  growth,
  account,
  trouble
};

const std::vector<HelpSection>& allHelpSections();
std::string_view helpSectionTitle(HelpSection section);
std::string_view helpSectionSubtitle(HelpSection section);

struct HelpTopic {
  std::string id;
  HelpSection section = HelpSection::firstDay;
  std::string question;  // the topic's title
  std::string answer;    // one paragraph
  std::vector<std::string> steps;
  std::optional<std::string> route;  // a path inside the app
  std::optional<std::string> routeLabel;
  std::optional<std::string> guide;   // the name of the full web guide
  std::vector<std::string> keywords;  // searched, never shown

  // The query, trimmed and in lower case, occurs in the question, the answer, the section's
  // title, a keyword or a step (each in lower case). A blank query matches every topic.
  bool matches(std::string_view query) const;
};

class HelpCatalog {
 public:
  // Every topic in catalog order, which is also the order within a section and of results.
  static const std::vector<HelpTopic>& topics();
  static std::vector<HelpTopic> search(std::string_view query);
  static std::vector<HelpTopic> inSection(HelpSection section);
};

}  // namespace app
