// The program signed in once is signed in when started again: the runner with the app library,
// against the local backend and the test keyring that scripts/test starts. A screen reader (the
// AT-SPI client) signs in on the login page; the next start restores that session from the
// keyring without asking.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "app/backend/supabase/session_storage.h"
#include "base/testing/build_paths.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/testing/backend_env.h"
#include "plugins/secure_storage/testing/keyring.h"
#include "tests/runner_harness.h"

namespace runner_test {
namespace {

using base::Json;
using secure_storage::testing::readEntry;
using secure_storage::testing::removeEntry;

constexpr const char* kPassword = "a long enough password 1";

bool eventually(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

class SignedInRelaunchGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (sharedDisplay().empty()) GTEST_SKIP() << "run the gui tests through scripts/test";
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    // The program's own files (local database, preferences) in a folder of this test.
    char pattern[] = "/tmp/baltrune-relaunch-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    home_ = pattern;
    while (!env_.url.empty() && env_.url.back() == '/') env_.url.pop_back();
    key_ = app::sessionStorageKey(env_.url);
    removeEntry(key_);
  }
  void TearDown() override {
    if (home_.empty()) return;
    removeEntry(key_);
    std::filesystem::remove_all(home_);
  }

  std::unique_ptr<Runner> start() {
    return std::make_unique<Runner>(
        std::vector<std::string>{}, sharedDisplay(),
        std::vector<std::string>{
            "OSKENDEL_APP_LIBRARY=" + base::testing::buildPath(APP_LIBRARY),
            "BALTRUNE_BACKEND_URL=" + env_.url, "BALTRUNE_ANON_KEY=" + env_.anonKey,
            "BALTRUNE_REPORT_FIRST_FRAME=1", "XDG_DATA_HOME=" + home_ + "/data",
            "XDG_CONFIG_HOME=" + home_ + "/config", "XDG_CACHE_HOME=" + home_ + "/cache",
            "GDK_BACKEND=x11"});
  }

  // Runs the screen reader's steps on the program's window; its exit status.
  static int screenReader(pid_t pid, const Json& steps, std::string* output) {
    const std::string script =
        base::testing::sourceDir() + "/engine/render_gtk/testing/atspi_client.py";
    Process client({"/usr/bin/python3", script, std::to_string(pid), steps.dump()}, {});
    while (auto line = client.readLine(90s)) *output += *line + "\n";
    auto status = client.wait(30s);
    *output += client.stderrText();
    return status.value_or(-1);
  }

  supabase::testing::BackendEnv env_;
  std::string home_;
  std::string key_;
};

TEST_F(SignedInRelaunchGuiTest, SignedInOnceTheNextStartIsSignedInWithoutAsking) {
  // An account of the backend's, made outside the program.
  const std::string email = supabase::testing::uniqueEmail("relaunch");
  auto maker = supabase::SupabaseClient::create(env_.url, env_.anonKey);
  auto made = supabase::testing::wait(maker->auth().signUp(email, kPassword));
  ASSERT_TRUE(made.session);
  const std::string userId = made.session->user.id;
  maker->dispose();

  {
    auto first = start();
    ASSERT_TRUE(first->event("first-frame", 60s)) << first->process().stderrText();
    std::string said;
    const int status = screenReader(
        first->process().pid(),
        Json::array({Json{{"role", "text"}, {"name", "Email"}, {"setText", email}},
                     Json{{"role", "password text"}, {"name", "Password"}, {"setText", kPassword}},
                     Json{{"role", "push button"}, {"name", "Sign in"}, {"action", "press"}}}),
        &said);
    ASSERT_EQ(status, 0) << said;
    ASSERT_TRUE(eventually([&] { return readEntry(key_).has_value(); }, 30s))
        << "the sign-in left no session in the keyring\n"
        << first->process().stderrText();
    EXPECT_EQ(Json::parse(*readEntry(key_))["user"]["id"], userId);
    first->process().terminate();
    first->process().wait(10s);
    EXPECT_NE(first->process().stderrText().find("AuthService.initialize: no persisted session"),
              std::string::npos);
  }
  // Only the keyring holds it: no file of the program carries the session.
  const std::string refreshToken = Json::parse(*readEntry(key_))["refresh_token"];
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.find(refreshToken), std::string::npos) << entry.path();
  }

  auto second = start();
  ASSERT_TRUE(second->event("first-frame", 60s)) << second->process().stderrText();
  const std::string restoring = "AuthService.initialize: restoring session for " + userId;
  EXPECT_TRUE(eventually(
      [&] {
        const std::string err = second->process().stderrText();
        return err.find(restoring) != std::string::npos &&
               err.find("AuthService.initialize: ready (loggedIn=true)") != std::string::npos;
      },
      30s))
      << second->process().stderrText();
}

}  // namespace
}  // namespace runner_test
