/*
 * Checks the shipped help catalog against its own content: the filing of topics under sections,
 * and the search over them. Results are compared as lists of ids through idsOf, so both membership
 * and order count. Expected ids are written out, so a reworded topic can change what a query
 * finds.
 */
#include "app/models/help_topic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace app {
namespace {

std::vector<std::string> idsOf(const std::vector<HelpTopic>& topics) {
  std::vector<std::string> ids;
  for (const auto& t : topics) ids.push_back(t.id);
  return ids;
}

std::vector<std::string> idsInSection(HelpSection section) {
  return idsOf(HelpCatalog::inSection(section));
}

TEST(HelpCatalogTest, EveryTopicIsFiledOnceUnderAKnownSection) {
  const auto& all = HelpCatalog::topics();
  ASSERT_EQ(all.size(), 33u);
  std::set<std::string> ids;
  std::size_t filed = 0;
  for (HelpSection s : allHelpSections()) {
    EXPECT_FALSE(helpSectionTitle(s).empty());
    EXPECT_FALSE(helpSectionSubtitle(s).empty());
    filed += HelpCatalog::inSection(s).size();
  }
  // A topic filed under a section that allHelpSections leaves out would make this sum fall short
  // of the full count.
  EXPECT_EQ(filed, all.size());
  for (const auto& t : all) {
    EXPECT_TRUE(ids.insert(t.id).second) << t.id;
    EXPECT_FALSE(t.answer.empty()) << t.id;
    // A button needs its label.
    EXPECT_EQ(t.route.has_value(), t.routeLabel.has_value()) << t.id;
  }
  EXPECT_EQ(helpSectionTitle(allHelpSections().front()), "Getting started");
  EXPECT_EQ(idsInSection(HelpSection::account),
            (std::vector<std::string>{"account-downloads", "account-selfhost", "account-export"}));
}

TEST(HelpCatalogTest, SearchIsASubstringTestInCatalogOrder) {
  struct Case {
    const char* query;
    std::vector<std::string> ids;  // empty: every topic
    // Set for the blank queries. With it false, an empty ids list expects no result, as for
    // "accounts receivable".
    bool all = false;
  };
  const Case cases[] = {
      {"", {}, true},
      {"   \t ", {}, true},
      {"basement", {"start-offline"}},
      {"  BASEMENT ", {"start-offline"}},
      // No word splitting: "pay" is inside "payroll" and "payment".
      {"payroll", {"team-time"}},
      {"accounts receivable", {}},
      // Two words must occur as written.
      {"customer same", {}},
      {"same customer", {"client-duplicate"}},
      // Steps are searched.
      {"put yourself on it", {"start-order"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("query '") + c.query + "'");
    const auto found = idsOf(HelpCatalog::search(c.query));
    if (c.all) {
      EXPECT_EQ(found, idsOf(HelpCatalog::topics()));
    } else {
      EXPECT_EQ(found, c.ids);
    }
  }
  // Only one id is looked for, so more topics may mention "pay" without breaking this.
  const auto pay = idsOf(HelpCatalog::search("pay"));
  EXPECT_NE(std::find(pay.begin(), pay.end(), "team-time"), pay.end());
  EXPECT_EQ(idsOf(HelpCatalog::search("Pay")), pay);
}

// The lists compare equal only because search and inSection both keep catalog order. The
// mixed-case query shows that case is set aside.
TEST(HelpCatalogTest, ASectionTitleFindsTheWholeSection) {
  // Nothing in these sections' topics uses the title's words, so only the title matches.
  EXPECT_EQ(idsOf(HelpCatalog::search("getting started")), idsInSection(HelpSection::firstDay));
  EXPECT_EQ(idsOf(HelpCatalog::search("Winning More Work")), idsInSection(HelpSection::growth));
}

}  // namespace
}  // namespace app
