// Store addresses from what staff type, and the embed snippet with hostile names and addresses.
#include "app/show/show_public_links.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(ShowSlugify, RunsOfOtherCharactersBecomeOneDash) {
  // The accented capital is two UTF-8 bytes outside a-z and 0-9, so it counts as a leading run and
  // leaves no dash. Input without a single kept character gives an empty slug.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"  Acme Trailers!  ", "acme-trailers"},
      {"Acme Trailers Inc", "acme-trailers-inc"},
      {"--A__b--", "a-b"},
      {"\u00c9clair 2", "clair-2"},
      {"  ", ""},
      {"!!!", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(showSlugify(c.in), c.want) << c.in;
}

class ShowPublicLinksTest : public ::testing::Test {
 protected:
  // Fixes the origin the addresses start with; it is unset again so it does not reach other tests
  // in the process.
  void SetUp() override { setenv("BALTRUNE_WEB_ORIGIN", "https://shop.example", 1); }
  void TearDown() override { unsetenv("BALTRUNE_WEB_ORIGIN"); }
};

TEST_F(ShowPublicLinksTest, LinksTrimAndLowerOnly) {
  EXPECT_EQ(ShowPublicLinks::storeUrl(" Acme "), "https://shop.example/s/acme");
  // The inner space stays, where showSlugify would have made it a dash.
  EXPECT_EQ(ShowPublicLinks::storeUrl("a b"), "https://shop.example/s/a b");
  EXPECT_EQ(ShowPublicLinks::embedUrl("acme"), "https://shop.example/embed/show/acme");
}

TEST_F(ShowPublicLinksTest, TheSnippetEscapesBothAttributes) {
  EXPECT_EQ(ShowPublicLinks::embedSnippet("acme"),
            "<iframe\n"
            "  src=\"https://shop.example/embed/show/acme\"\n"
            "  style=\"width:100%;height:900px;border:0\"\n"
            "  title=\"Shop online\"\n"
            "  loading=\"lazy\"></iframe>");
  // Each value tries to close its attribute and open a tag. The slug keeps these characters
  // through linkSlug, so only the escaping stops them.
  const std::string hostile =
      ShowPublicLinks::embedSnippet("x\"><script>", "\"><script>alert('&')</script>");
  EXPECT_EQ(hostile.find("<script>"), std::string::npos);
  EXPECT_NE(hostile.find("src=\"https://shop.example/embed/show/x&quot;&gt;&lt;script&gt;\""),
            std::string::npos);
  // The & is escaped once, and the entities made from the quotes are not escaped again.
  EXPECT_NE(hostile.find("title=\"&quot;&gt;&lt;script&gt;alert(&#39;&amp;&#39;)&lt;/script&gt;\""),
            std::string::npos);
}

}  // namespace
}  // namespace app
