// Tearing a document tab off the strip of the real program: an owner signed in through the
// keyring, a saved tab of invoice 7, the chip dragged well below the strip by the pointer; a second
// process of the program opens a window of its own on that invoice, and the chip leaves the first.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "app/backend/supabase/session_storage.h"
#include "backend/server/core/db.h"
#include "backend/server/testing/test_backend.h"
#include "base/run_loop.h"
#include "base/testing/build_paths.h"
#include "platform/supabase/supabase_client.h"
#include "plugins/secure_storage/testing/keyring.h"
#include "tests/runner_harness.h"

namespace runner_test {
namespace {

using base::Json;

constexpr const char* kDemoOrganization = "00000000-0000-4000-8000-00000000d001";
constexpr const char* kChipKey = "workspace-tab-invoice-7";

std::string randomHex(int bytes) {
  std::random_device rd;
  std::ostringstream out;
  for (int i = 0; i < bytes; ++i) out << std::hex << (rd() & 0xf) << (rd() & 0xf);
  return out.str();
}

// The launch configuration a process of the program was started with, when it has one.
std::optional<std::string> launchArgumentsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  const std::string env((std::istreambuf_iterator<char>(in)), {});
  const std::string name = "OSKENDEL_WINDOW_ARGUMENTS=";
  std::size_t at = 0;
  while (at < env.size()) {
    const std::size_t end = env.find('\0', at);
    const std::string entry = env.substr(at, end - at);
    if (entry.starts_with(name)) return entry.substr(name.size());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return std::nullopt;
}

class WorkspaceTearOffGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (sharedDisplay().empty()) GTEST_SKIP() << "run the gui tests through scripts/test";
    auto env = backend::testing::BackendEnv::fromEnvironment();
    const char* url = std::getenv("BALTRUNE_BACKEND_URL");
    if (!env || !url) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    url_ = url;
    while (!url_.empty() && url_.back() == '/') url_.pop_back();
    anonKey_ = env->anonKey;
    // An owner of the demo organization, set up as the seed sets it up.
    backend::Db db(env->databaseUrl);
    std::ifstream seed(base::testing::sourceDir() +
                       "/backend/schema/seed/0001_demo_organization.sql");
    db.exec(std::string(std::istreambuf_iterator<char>(seed), {}));
    auto client = supabase::SupabaseClient::create(url_, anonKey_);
    auto made = base::runUntil(
        client->auth().signUp("tear-off-" + randomHex(6) + "@baltrune.local", randomHex(16)));
    client->dispose();
    ASSERT_TRUE(made.session);
    db.exec(
        "insert into public.organization_members (organization_id, user_id, role) "
        "values ($1, $2, 'owner') on conflict (organization_id, user_id) do nothing",
        {kDemoOrganization, made.session->user.id});
    db.exec(
        "update public.organizations set onboarding_completed_at = now() "
        "where id = $1 and onboarding_completed_at is null",
        {kDemoOrganization});
    key_ = app::sessionStorageKey(url_);
    secure_storage::testing::writeEntry(key_, made.session->toJson().dump());

    char pattern[] = "/tmp/baltrune-tear-off-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    home_ = pattern;
    // The tab the last session left open, in the preferences every window shares.
    std::filesystem::create_directories(home_ + "/data/baltrune");
    const Json saved = {{"active", "home"},
                        {"tabs", Json::array({Json{{"id", "invoice-7"},
                                                   {"title", "Invoice 7"},
                                                   {"route", "/invoice-detail"},
                                                   {"query", {{"invoiceId", "7"}}}}})}};
    std::ofstream(home_ + "/data/baltrune/preferences.json")
        << Json{{"workspace_tabs_v1", saved.dump()}}.dump();
  }
  void TearDown() override {
    if (!key_.empty()) secure_storage::testing::removeEntry(key_);
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }

  std::string url_, anonKey_, key_, home_;
};

TEST_F(WorkspaceTearOffGuiTest, ATornOffChipOpensItsInvoiceInASecondProcess) {
  Runner runner({}, sharedDisplay(),
                {"OSKENDEL_APP_LIBRARY=" + base::testing::buildPath(APP_LIBRARY),
                 "BALTRUNE_BACKEND_URL=" + url_, "BALTRUNE_ANON_KEY=" + anonKey_,
                 "BALTRUNE_REPORT_FIRST_FRAME=1", std::string("BALTRUNE_REPORT_LAID_OUT=") + kChipKey,
                 "XDG_DATA_HOME=" + home_ + "/data", "XDG_CONFIG_HOME=" + home_ + "/config",
                 "XDG_CACHE_HOME=" + home_ + "/cache", "GDK_BACKEND=x11"});
  const pid_t main = runner.process().pid();
  auto shown = runner.event("laid-out", 90s);
  ASSERT_TRUE(shown) << "the saved tab never showed\n" << runner.process().stderrText();
  auto windows = windowsOf(main, sharedDisplay());
  ASSERT_EQ(windows.size(), 1u);
  const std::string window = windows[0].id;
  // The restored tab is the first chip; let go 150 pixels below the 44-pixel strip.
  std::this_thread::sleep_for(500ms);
  // One xdotool run for the whole drag: a process started for each step can come so late on a
  // busy machine that the press turns into a long press (the chip's menu) before the pointer moves.
  std::vector<std::string> drag = {"xdotool", "mousemove", "--window", window, "40", "22",
                                   "mousedown", "1"};
  for (int y = 30; y <= 200; y += 10)
    drag.insert(drag.end(), {"mousemove", "--window", window, "44", std::to_string(y), "sleep",
                             "0.02"});
  drag.insert(drag.end(), {"mouseup", "1"});
  capture(drag, sharedDisplay());

  // A second process of the program, with a window of its own, started on the invoice.
  std::optional<pid_t> child;
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (!child && std::chrono::steady_clock::now() < deadline) {
    std::istringstream ids(capture(
        {"xdotool", "search", "--onlyvisible", "--name", "Baltrune"}, sharedDisplay()));
    for (std::string id; ids >> id;) {
      const std::string pid = capture({"xdotool", "getwindowpid", id}, sharedDisplay());
      if (pid.empty() || std::stoi(pid) == main) continue;
      child = static_cast<pid_t>(std::stoi(pid));
    }
    if (!child) std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(child) << runner.process().stderrText();
  auto arguments = launchArgumentsOf(*child);
  ASSERT_TRUE(arguments);
  const Json launch = Json::parse(*arguments);
  EXPECT_EQ(launch["route"], "/invoice-detail?invoiceId=7");
  EXPECT_EQ(launch["title"], "Invoice 7");
  // The new window tracks its start location as the invoice's tab.
  EXPECT_TRUE(runner.event("laid-out", 90s)) << "the new window did not open on invoice 7\n"
                                             << runner.process().stderrText();
  EXPECT_EQ(windowsOf(main, sharedDisplay()).size(), 1u);
  kill(*child, SIGTERM);
}

}  // namespace
}  // namespace runner_test
