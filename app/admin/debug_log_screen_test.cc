// The device log viewer headless: the live list and its level filter, the counters, the copies,
// clearing, sharing the file and the report of the test error, also once the screen has closed.
#include "app/admin/debug_log_screen.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "app/backend/sqlite/test_support.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/foundation/app_logger_test_support.h"
#include "base/run_loop.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "platform/device/device_info.h"

namespace app {
namespace {

using namespace ui;
using testing::FakeLogBackend;

// Each test gets a new logger, wired to a scripted backend and writing into a scratch directory.
// The logger is a process-wide singleton, so anything a test leaves in it would show up as extra
// rows in the next one.
class DebugLogScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The redirect comes before the new logger, so that the file its init() opens lands in docs_.
    // SetUp() does not call init(): tests that need the file on disk run it themselves.
    device::setDocumentsDirectoryOverride(docs_.path().string());
    AppLogger::resetInstanceForTesting();
    backend_ = std::make_shared<FakeLogBackend>();
    AppLogger::instance().setBackend(backend_);
  }
  void TearDown() override {
    AppLogger::resetInstanceForTesting();
    device::setDocumentsDirectoryOverride(std::nullopt);
  }
  // Reads the whole file in one go. A file that cannot be opened gives no characters, so a missing
  // log and an empty one both come back as "".
  std::string logText() const {
    std::ifstream in(docs_.file("baltrune_debug.log"));
    return {std::istreambuf_iterator<char>(in), {}};
  }

  void signIn() {
    backend_->auth = FakeLogBackend::User{"user-1", "ann@example.com", base::Json::object()};
    backend_->org = LogBackend::Organization{"org-9", "Acme Trailers", "owner"};
  }

  // The screen pushed above a plain home page, so that it can be closed.
  void open(WidgetTester& t) {
    ShareFile share = [this](SharedFile f) {
      shared_.push_back(f);
      return base::readyFuture();
    };
    // The Builder supplies a context that sits below App, which is where Navigator::push has to
    // look up from. `share` is captured by value at each level because builders can run again
    // after open() has returned and its local is gone.
    t.pumpWidget(App({.home = Builder({.builder = [share](BuildContext& c) {
                        BuildContext* ctx = &c;
                        return Scaffold(
                            {.body = TextButton({.onPressed =
                                                     [ctx, share] {
                                                       base::unawaited(Navigator::push(
                                                           *ctx, PageRoute([share](BuildContext&) {
                                                             return make<DebugLogScreen>(share);
                                                           })));
                                                     },
                                                 .child = Text("Open logs")})});
                      }})}));
    t.tap(find::text("Open logs"));
    t.pumpAndSettle();
  }

  // Joins the text of all Text elements under the bar, so an action label would be part of the
  // result as well. No bar gives "", which no expected message equals.
  static std::string snackText(WidgetTester& t) {
    auto bars = t.findAll(find::byKind("SnackBar"));
    if (bars.empty()) return "";
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  static std::optional<Color> snackColor(WidgetTester& t) {
    if (!t.exists(find::byKind("SnackBar"))) return std::nullopt;
    return t.props<SnackBarPrimitiveProps>(find::byKind("SnackBar")).backgroundColor;
  }
  // Counts the entries the list was given, not the rows built for the viewport, so entries
  // scrolled out of sight are included. The screen shows no ListView when nothing matches, which
  // counts as 0.
  static int rowCount(WidgetTester& t) {
    if (!t.exists(find::byKind("ListView"))) return 0;
    return t.props<ListViewProps>(find::byKind("ListView")).itemCount;
  }

  app::testing::ScratchDir docs_;
  std::shared_ptr<FakeLogBackend> backend_;
  std::vector<SharedFile> shared_;
};

TEST_F(DebugLogScreenTest, TheListFollowsTheLoggerAndTheChosenLevel) {
  WidgetTester t;
  AppLogger::info("Sync", "pass started");
  AppLogger::warn("Sync", "slow pass");
  open(t);
  EXPECT_TRUE(t.exists(find::text("Debug Logs")));
  EXPECT_EQ(rowCount(t), 2);
  // With a count of zero the counters are left out altogether instead of reading 0.
  EXPECT_FALSE(t.exists(find::textContaining(" stubs")));
  EXPECT_FALSE(t.exists(find::textContaining(" errors")));

  // New entries show at once, and the counters count the whole ring.
  AppLogger::error("Push", "push failed", "HTTP 500");
  AppLogger::error("Push", "push failed again", "HTTP 502");
  t.pumpAndSettle();
  EXPECT_EQ(rowCount(t), 4);
  EXPECT_TRUE(t.exists(find::textContaining("ERROR [Push] push failed again")));
  EXPECT_TRUE(t.exists(find::text("2 errors")));

  t.tap(find::byKey(ValueKey("level-WARN")));
  EXPECT_EQ(rowCount(t), 1);
  EXPECT_TRUE(t.exists(find::textContaining("WARN [Sync] slow pass")));
  // The chosen chip stays chosen when tapped again; the counters ignore the filter.
  t.tap(find::byKey(ValueKey("level-WARN")));
  EXPECT_EQ(rowCount(t), 1);
  EXPECT_TRUE(t.exists(find::text("2 errors")));

  t.tap(find::byKey(ValueKey("level-STUB")));
  EXPECT_TRUE(t.exists(find::text("No log entries yet.")));
  EXPECT_FALSE(t.exists(find::byKind("ListView")));

  t.tap(find::byKey(ValueKey("level-All")));
  EXPECT_EQ(rowCount(t), static_cast<int>(AppLogger::instance().entries().size()));
  EXPECT_TRUE(t.takeErrors().empty());
}

TEST_F(DebugLogScreenTest, AFullRingDropsTheOldestAndTheNewestComesIntoView) {
  // The ring holds 500 entries, so 0 to 499 fill it exactly. The next one pushes out entry 0: the
  // count stays 500 and the front becomes entry 1. A list that watched only the count would miss
  // the change.
  for (int i = 0; i < 500; ++i) AppLogger::info("Fill", "entry " + std::to_string(i));
  WidgetTester t;
  open(t);
  EXPECT_EQ(rowCount(t), 500);
  AppLogger::warn("Fill", "one more");
  t.pumpAndSettle();
  EXPECT_EQ(rowCount(t), 500);
  auto& scroll = static_cast<LazyListElement&>(t.findOne(find::byKind("ListView"))).controller();
  // A short list would have offset and extent both at 0, and the comparison below would pass
  // without any scrolling.
  EXPECT_GT(scroll.maxScrollExtent(), 0);
  EXPECT_DOUBLE_EQ(scroll.offset(), scroll.maxScrollExtent());
  EXPECT_TRUE(t.exists(find::textContaining("[Fill] one more")));
  EXPECT_EQ(AppLogger::instance().entries().front()->message, "entry 1");
}

TEST_F(DebugLogScreenTest, CopiesTakeTheWholeRingAndTheContext) {
  AppLogger::info("Sync", "pass started");
  AppLogger::warn("Sync", "slow pass", "timeout");
  WidgetTester t;
  open(t);
  // The filter hides the warning, yet the copy below must still contain both entries.
  t.tap(find::byKey(ValueKey("level-INFO")));
  t.tap(find::byKey(ValueKey("Copy all")));
  const auto entries = AppLogger::instance().entries();
  // Oldest first, one newline between entries. An entry with an error detail takes a second,
  // indented line of its own.
  EXPECT_EQ(t.clipboard().text, entries[0]->toString() + "\n" + entries[1]->toString());
  EXPECT_NE(t.clipboard().text->find("\n  Error: timeout"), std::string::npos);
  EXPECT_EQ(snackText(t), "Log copied to clipboard.");
  // Lets the first message expire, since snackText() would otherwise read it in place of, or
  // together with, the next.
  t.pump(std::chrono::seconds(5));

  for (const char* how : {"button", "tap", "long press"}) {
    SCOPED_TRACE(how);
    // Emptied on each pass, or the text left by the previous gesture would satisfy the check.
    t.clipboard().text.reset();
    if (std::string(how) == "button")
      t.tap(find::byKey(ValueKey("Copy device / user context")));
    else if (std::string(how) == "tap")
      t.tap(find::byKey(ValueKey("debug-context-banner")));
    else
      t.longPress(find::byKey(ValueKey("debug-context-banner")));
    EXPECT_EQ(t.clipboard().text, AppLogger::instance().debugContextSummary());
    EXPECT_EQ(snackText(t), "Device / user context copied.");
    t.pump(std::chrono::seconds(5));
  }
}

TEST_F(DebugLogScreenTest, ClearingEmptiesTheListAndTheFileOnlyWhenConfirmed) {
  // Opens the log file, so that clearing has something on disk to empty.
  base::runUntil(AppLogger::instance().init());
  AppLogger::error("Push", "push failed", "HTTP 500");
  WidgetTester t;
  open(t);
  ASSERT_TRUE(t.exists(find::text("1 errors")));

  t.tap(find::byKey(ValueKey("Clear logs")));
  EXPECT_TRUE(t.exists(find::text("Clear debug logs?")));
  EXPECT_TRUE(t.exists(find::text("This clears the on-screen log and the local log file.")));
  t.tap(find::text("Cancel"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("1 errors")));
  // A tap outside the dialog must count as a refusal, the same as Cancel.
  t.tap(find::byKey(ValueKey("Clear logs")));
  t.tapBarrier();
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("1 errors")));

  t.tap(find::byKey(ValueKey("Clear logs")));
  t.tap(find::text("Clear"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("No log entries yet.")));
  EXPECT_FALSE(t.exists(find::textContaining(" errors")));
  EXPECT_EQ(logText(), "");
  // The logger has to go on writing to the emptied file. One row also shows that clearing adds no
  // entry of its own.
  AppLogger::info("Sync", "after clearing");
  t.pumpAndSettle();
  EXPECT_EQ(rowCount(t), 1);
  EXPECT_NE(logText().find("INFO [Sync] after clearing"), std::string::npos);
}

TEST_F(DebugLogScreenTest, TheLogFileIsSharedOnlyWhenItExists) {
  WidgetTester t;
  open(t);
  // Before start-up has opened it, the file is not there.
  t.tap(find::byKey(ValueKey("Share log file")));
  EXPECT_EQ(snackText(t), "No log file found.");
  EXPECT_TRUE(shared_.empty());
  t.pump(std::chrono::seconds(5));

  // init() creates the file, and the same button now hands it over. A successful share shows no
  // message.
  base::runUntil(AppLogger::instance().init());
  t.tap(find::byKey(ValueKey("Share log file")));
  ASSERT_EQ(shared_.size(), 1u);
  EXPECT_EQ(shared_[0].path, docs_.file("baltrune_debug.log"));
  EXPECT_EQ(shared_[0].mimeType, "text/plain");
  EXPECT_EQ(shared_[0].subject, "Baltrune debug log");
  EXPECT_FALSE(t.exists(find::byKind("SnackBar")));
}

TEST_F(DebugLogScreenTest, TheTestErrorReportsHowItsUploadWent) {
  using Reply = LogBackend::HttpReply;
  struct Case {
    const char* name;
    bool signedIn;
    // Called for a row on upload: a text refuses the row with that reason, nullopt lets it
    // through, and an empty function refuses nothing.
    std::function<std::optional<std::string>(const base::Json&)> reject;
    Reply reply;
    std::string text;
    std::optional<Color> color;  // none: the default colour
  };
  const Color orange(0xffef6c00), red(0xffc62828);
  // Two rows go up for one tap, hence "Uploaded 2" and "0/2". A reply with a url is full success
  // and keeps the default colour; one without a url, with or without an error, is orange. Red is
  // left for rows that never arrived.
  const Case cases[] = {
      {"issue created", true, nullptr,
       Reply{200, R"({"action":"created","url":"https://github.com/acme/app/issues/7"})"},
       "Uploaded + GitHub created: https://github.com/acme/app/issues/7", std::nullopt},
      {"issue without a URL", true, nullptr, Reply{200, R"({"action":"skipped"})"},
       "Uploaded 2 ERROR to Remote Logs. GitHub response had no issue URL — check Edge Function "
       "logs.",
       orange},
      {"issue report failed", true, nullptr, Reply{200, R"({"error":"rate limited"})"},
       "Uploaded to Remote Logs, but GitHub failed: rate limited", orange},
      {"rows refused", true,
       [](const base::Json&) { return std::optional<std::string>("permission denied"); },
       Reply{200, "{}"}, "Remote upload failed (0/2). permission denied", red},
      {"signed out", false, nullptr, Reply{200, "{}"},
       "Test logged locally, but nothing was pending to upload. Try again.", red},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh logger per case, since entries still pending from one case would be uploaded and
    // counted in the next. signIn() follows the new backend because it writes into it.
    AppLogger::resetInstanceForTesting();
    backend_ = std::make_shared<FakeLogBackend>();
    backend_->rejectRow = c.reject;
    backend_->answer = [reply = c.reply](const FakeLogBackend::Post&) { return reply; };
    AppLogger::instance().setBackend(backend_);
    if (c.signedIn) signIn();
    WidgetTester t;
    open(t);
    t.tap(find::byKey(ValueKey("Send test ERROR (remote + GitHub)")));
    t.pumpAndSettle();
    EXPECT_EQ(snackText(t), c.text);
    if (c.color) EXPECT_EQ(snackColor(t), c.color);
    // Logged by the button, not by opening the screen, and listed whether or not the upload
    // worked.
    EXPECT_TRUE(t.exists(find::textContaining("[ChecklistTest] Breadcrumb: opened Debug Logs")));
    // The bar stays for 12 seconds.
    t.pump(std::chrono::seconds(11));
    EXPECT_TRUE(t.exists(find::byKind("SnackBar")));
    t.pump(std::chrono::seconds(2));
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(find::byKind("SnackBar")));
    // Refused rows are not lost: both stay pending.
    if (c.reject) EXPECT_EQ(AppLogger::instance().pendingUploads().size(), 2u);
  }
}

TEST_F(DebugLogScreenTest, ResultsAfterClosingChangeNothing) {
  signIn();
  // The backend keeps the post open, so the upload is still running when the screen closes.
  backend_->holdPosts = true;
  WidgetTester t;
  open(t);
  t.tap(find::byKey(ValueKey("Send test ERROR (remote + GitHub)")));
  ASSERT_EQ(backend_->heldPosts.size(), 1u);
  t.tap(find::byKey(ValueKey("debug-log-back")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Open logs")));
  EXPECT_FALSE(t.exists(find::text("Debug Logs")));

  // On an open screen this reply would bring up the success message; here it arrives after the
  // screen has gone, as does the next log entry.
  backend_->heldPosts[0]->complete(
      LogBackend::HttpReply{200, R"({"url":"https://github.com/acme/app/issues/8"})"});
  AppLogger::info("Sync", "logged after closing");
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::byKind("SnackBar")));
  EXPECT_TRUE(t.takeErrors().empty());
}

}  // namespace
}  // namespace app
