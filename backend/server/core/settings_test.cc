/*
 * Checks Settings::load end to end through real temporary files, covering the precedence of the
 * two sources and the inputs that must throw. The process environment is read too, so the
 * expectations hold only while no other OSKENDEL_ variable supplies or changes these keys.
 */
#include "backend/server/core/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace backend {
namespace {

TEST(Settings, FileThenEnvironment) {
  auto path = std::filesystem::temp_directory_path() / "oskendel_settings_test.conf";
  // The temporary stream closes at the end of this statement, so the text is on disk before load
  // reads it.
  std::ofstream(path) << "# comment\n"
                         "db-url = postgresql://x/y\n"
                         "db-schemas = public, extra\n"
                         "jwt-secret = \""
                      << std::string(40, 's')
                      << "\"\n"
                         "server-port = 5000\n"
                         "auth-confirm-email = true\n";
  setenv("OSKENDEL_SERVER_PORT", "6000", 1);
  auto s = Settings::load(path.string());
  // Unset before the expectations, so that the override does not reach later tests in the process.
  unsetenv("OSKENDEL_SERVER_PORT");
  std::filesystem::remove(path);
  EXPECT_EQ(s.databaseUrl, "postgresql://x/y");
  EXPECT_EQ(s.schemas, (std::vector<std::string>{"public", "extra"}));
  EXPECT_EQ(s.jwtSecret, std::string(40, 's'));
  EXPECT_EQ(s.port, 6000);
  EXPECT_TRUE(s.flag("auth-confirm-email", false));
  EXPECT_FALSE(s.flag("absent", false));
}

// Each text fails at a different check. The secret is checked before the database URL, so the
// third case needs a full 32-character secret to get as far as the missing db-url.
TEST(Settings, RefusesWhatCannotWork) {
  struct Case {
    const char* text;
  } cases[] = {
      {"db-url = x\n"},                                     // no secret
      {"db-url = x\njwt-secret = short\n"},                 // weak secret
      {"jwt-secret = 0123456789abcdef0123456789abcdef\n"},  // no database
      {"db-url = x\njwt-secret = 0123456789abcdef0123456789abcdef\nworkers = many\n"},
      {"no equals sign\n"},
  };
  for (const auto& c : cases) {
    auto path = std::filesystem::temp_directory_path() / "oskendel_settings_bad.conf";
    std::ofstream(path) << c.text;
    EXPECT_THROW(Settings::load(path.string()), std::runtime_error) << c.text;
    std::filesystem::remove(path);
  }
  // A named file that cannot be opened is an error; load does not fall back to the environment
  // alone.
  EXPECT_THROW(Settings::load(std::string("/nonexistent/oskendel.conf")), std::runtime_error);
}

}  // namespace
}  // namespace backend
