/*
 * Checks the path from a signed-out link to the page opened after sign-in. A table drives
 * fromQuery through accepted, refused and add-on values, and separate tests cover sanitize alone,
 * the building of the login link and the login aliases. One test sends a link through
 * loggedOutRedirect and fromQuery in turn, so the two must agree on the encoding.
 */
#include "app/navigation/post_login_destination.h"

#include <gtest/gtest.h>

namespace app {
namespace {

struct QueryCase {
  std::map<std::string, std::string> query;
  std::optional<std::string> expected;
};

TEST(PostLoginDestination, FromQueryKeepsOnlyInAppPathsAndMapsAddOns) {
  // The values stand as they are after the query has been parsed, so escapes seen here are left
  // for sanitize to decode. The last two rows set the priority: a refused "next" gives way to the
  // add-on, an accepted one wins over it.
  const QueryCase cases[] = {
      {{}, std::nullopt},
      {{{"next", "/jobs"}}, "/jobs"},
      {{{"next", "  /jobs/12?tab=notes  "}}, "/jobs/12?tab=notes"},
      {{{"next", "%2Fclients%3Fq%3Dann"}}, "/clients?q=ann"},
      {{{"next", " %20/invoices%20 "}}, "/invoices"},
      {{{"next", ""}}, std::nullopt},
      {{{"next", "jobs"}}, std::nullopt},
      {{{"next", "//evil.example/jobs"}}, std::nullopt},
      {{{"next", "%2F%2Fevil.example"}}, std::nullopt},
      {{{"next", "/redirect?to=https://evil.example"}}, std::nullopt},
      {{{"next", "/a\\b"}}, std::nullopt},
      {{{"next", "/jobs%"}}, std::nullopt},
      {{{"next", "/jobs%zz"}}, std::nullopt},
      {{{"next", "/jobs%ff"}}, std::nullopt},
      {{{"next", "/LoginPage"}}, std::nullopt},
      {{{"next", "/LoginPage?next=/jobs"}}, std::nullopt},
      {{{"next", "/login"}}, std::nullopt},
      {{{"next", "/welcome"}}, std::nullopt},
      {{{"next", "/welcome/tour?step=2"}}, std::nullopt},
      {{{"next", "/welcome/labs"}}, "/welcome/labs"},
      {{{"addon", " Show "}}, "/show"},
      {{{"addon", "site"}}, "/plan"},
      {{{"addon", "store"}}, std::nullopt},
      {{{"next", "//evil.example"}, {"addon", "site"}}, "/plan"},
      {{{"next", "/jobs"}, {"addon", "site"}}, "/jobs"},
  };
  for (const auto& c : cases) {
    std::string label;
    // The label lists the whole query, so a failure shows which row it came from.
    for (const auto& [k, v] : c.query) label += k + "=" + v + " ";
    EXPECT_EQ(PostLoginDestination::fromQuery(c.query), c.expected) << label;
  }
}

TEST(PostLoginDestination, SanitizeLeavesTheWelcomePagesToTheQueryRule) {
  EXPECT_EQ(PostLoginDestination::sanitize(std::nullopt), std::nullopt);
  // fromQuery refuses this same path; the welcome rule belongs to it and not to sanitize.
  EXPECT_EQ(PostLoginDestination::sanitize("/welcome"), "/welcome");
  EXPECT_EQ(PostLoginDestination::sanitize("/login?x=1"), std::nullopt);
}

TEST(PostLoginDestination, LoggedOutRedirectRemembersPathAndQuery) {
  EXPECT_EQ(PostLoginDestination::loggedOutRedirect(ui::Location::parse("/")), "/LoginPage");
  EXPECT_EQ(PostLoginDestination::loggedOutRedirect(ui::Location::parse("/jobs")),
            "/LoginPage?next=%2Fjobs");
  // The link holds an "&" and a space, which would split or alter the parameter if they were not
  // encoded.
  const std::string back =
      PostLoginDestination::loggedOutRedirect(ui::Location::parse("/jobs/7?tab=time&x=a b"));
  const auto query = ui::Location::parse(back).queryParameters();
  EXPECT_EQ(PostLoginDestination::fromQuery(query), "/jobs/7?tab=time&x=a b");
}

TEST(PostLoginDestination, LoginAliasesIgnoreCase) {
  for (const char* alias : {"/login", "/SignIn", "/sign-in"})
    EXPECT_TRUE(PostLoginDestination::isLoginAlias(alias)) << alias;
  // The whole path has to match: "/signing" merely begins like an alias, and "/LoginPage" is the
  // login page itself.
  for (const char* other : {"/LoginPage", "/signing", "/"})
    EXPECT_FALSE(PostLoginDestination::isLoginAlias(other)) << other;
}

}  // namespace
}  // namespace app
