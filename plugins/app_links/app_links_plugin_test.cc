/*
 * Checks which entry argument counts as the initial link, and that the desktop file that launches
 * the app agrees with the schemes the code accepts.
 */
#include "plugins/app_links/app_links_plugin.h"

#include <gtest/gtest.h>

#include "base/testing/build_paths.h"

namespace {

TEST(AppLinksTest, InitialLinkIsTheFirstArgumentWithOurScheme) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> link;
  };
  // With two links the first wins, and a matched link comes back with its case untouched, although
  // the comparison ignores case.
  const Case cases[] = {
      {{}, std::nullopt},
      {{"a", "b c"}, std::nullopt},
      {{"https://example.com/x"}, std::nullopt},
      {{"--flag", "baltrune://auth/callback?code=1"}, "baltrune://auth/callback?code=1"},
      {{"OSKENDEL:reset?token=t"}, "OSKENDEL:reset?token=t"},
      {{"oskendel://a", "baltrune://b"}, "oskendel://a"},
      {{"baltrunex://a"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(plugins::initialLinkFrom(c.arguments), c.link);
}

TEST(AppLinksTest, DesktopFileRegistersBothSchemesAndPassesTheLink) {
  g_autoptr(GKeyFile) file = g_key_file_new();
  const std::string desktop =
      base::testing::sourcePath("plugins/app_links/com.mervald.oskendel.desktop");
  ASSERT_TRUE(g_key_file_load_from_file(file, desktop.c_str(), G_KEY_FILE_NONE, nullptr));
  gsize n = 0;
  g_auto(GStrv) types = g_key_file_get_string_list(file, "Desktop Entry", "MimeType", &n, nullptr);
  ASSERT_NE(types, nullptr);
  std::vector<std::string> got(types, types + n);
  // The whole list is compared, so a scheme added, dropped or reordered in the desktop file fails
  // here.
  EXPECT_EQ(got,
            (std::vector<std::string>{"x-scheme-handler/baltrune", "x-scheme-handler/oskendel"}));
  g_autofree gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  // A desktop launcher replaces %u with one URL, which is how a link becomes an entry argument.
  EXPECT_STREQ(exec, "oskendel_runner %u");
}

}  // namespace
