// The job picker headless: every local job newest first whatever unit its date is stored in, the
// in-memory search over title, client, status and job id, and the ways of leaving it.
#include "app/jobs/job_selector_sheet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "base/async.h"
#include "base/time.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;

Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// The two helpers below give one moment in either unit, so a test can store rows in mixed units as
// the table may hold them.
std::int64_t us(const DateTime& d) {
  return d.microsecondsSinceEpoch();
}
std::int64_t ms(const DateTime& d) {
  return d.millisecondsSinceEpoch();
}

class JobSelectorSheetTest : public ::testing::Test {
 protected:
  // The dates are database values rather than numbers, so {} stores a null for a job without one.
  struct Job {
    std::string id, title, status, clientId;
    sqlite::Value scheduled, created;
  };

  // Each insert is waited for, so the rows are in the table before a test opens the sheet.
  void jobs(const std::vector<Job>& list) {
    for (const auto& j : list)
      local_->db()
          .insert("local_jobs", {{"job_id", j.id},
                                 {"title", j.title},
                                 {"status", j.status},
                                 {"client_id", j.clientId},
                                 {"scheduled_date", j.scheduled},
                                 {"created_at", j.created}})
          .get();
  }
  void client(const std::string& id, const std::string& company) {
    local_->db()
        .insert("local_clients", {{"client_id", id}, {"first_name", ""}, {"company_name", company}})
        .get();
  }

  // The Builder supplies a context from below the App, which the sheet needs in order to find the
  // navigator. The lambda keeps its address because the tap comes after the builder has returned.
  void open(WidgetTester& t) {
    t.pumpWidget(App({.home = Scaffold({.body = Builder({.builder = [this](BuildContext& c) {
                                          BuildContext* ctx = &c;
                                          return TextButton(
                                              {.key = ValueKey("open"),
                                               .onPressed = [this, ctx] { base::unawaited(pick(*ctx)); },
                                               .child = Text("Open")});
                                        }})})}));
    t.tap(key("open"));
    t.pumpAndSettle();
  }
  // Runs on past the tap that started it and finishes when the sheet closes. closed_ is needed
  // beside chosen_, which is empty both while the sheet is open and after it closed without a
  // choice.
  base::Future<void> pick(BuildContext& c) {
    auto row = co_await JobSelectorSheet::show(c);
    closed_ = true;
    chosen_ = row ? row->jobId() : std::nullopt;
  }

  // The titles of the rows shown, top to bottom: each row's first text.
  std::vector<std::string> titles(WidgetTester& t) {
    std::vector<std::string> out;
    for (int i = 0; t.exists(key("job-picker-row-" + std::to_string(i))); ++i)
      out.push_back(t.props<RawTextProps>(
                         find::descendant(key("job-picker-row-" + std::to_string(i)),
                                          find::byKind("Text"))
                             .first())
                        .text);
    return out;
  }

  // Optional so that a test can release the database early.
  std::optional<testing::ManagedDatabase> local_{std::in_place};
  bool closed_ = false;
  std::optional<std::string> chosen_;
};

TEST_F(JobSelectorSheetTest, ListsEveryJobLatestMomentFirstAndSearchesTheJoinedFields) {
  client("C1", "Acme");
  const DateTime march6 = DateTime::local(2026, 3, 6, 9, 30);
  // JOB003 has no scheduled date, only a created one, and is still expected between March 6 and
  // March 1: the row's date falls back to the created one. JOB004 has neither and comes last.
  jobs({
      {"JOB001", "Old microseconds", "pending", "C1", us(DateTime::local(2026, 3, 1, 8)), {}},
      // Stored in milliseconds, yet the latest: it leads, though its number is the smallest.
      {"JOB002", "New milliseconds", "accepted", "", ms(march6), {}},
      {"JOB003", "Replace filters", "in_progress", "C1", {}, ms(DateTime::local(2026, 3, 2, 7))},
      {"JOB004", "Never dated", "quote", "", {}, {}},
  });
  WidgetTester t;
  open(t);
  ASSERT_TRUE(t.exists(find::text("Select job")));
  EXPECT_EQ(titles(t), (std::vector<std::string>{"New milliseconds", "Replace filters",
                                                 "Old microseconds", "Never dated"}));
  EXPECT_TRUE(t.exists(find::text("No client · accepted · " + jobPickerDateText(ms(march6)))));
  // The escape is the narrow no-break space that the time format puts before AM; an ordinary blank
  // would not match.
  EXPECT_EQ(jobPickerDateText(ms(march6)), "Mar 6 9:30\u202fAM");
  EXPECT_TRUE(t.exists(find::text("No client · quote · No date")));

  // These run in turn on one open sheet, each query replacing the one before. The last case shows
  // that the full list returns after a search that found nothing.
  const struct {
    const char* query;
    std::vector<std::string> shown;
  } cases[] = {
      {"  PEND  ", {"Old microseconds"}},
      {"job003", {"Replace filters"}},
      {"acme", {"Replace filters", "Old microseconds"}},
      {"filters acme", {"Replace filters"}},  // the end of the title and the client's name
      {"nothing like it", {}},
      {"", {"New milliseconds", "Replace filters", "Old microseconds", "Never dated"}},
  };
  for (const auto& c : cases) {
    t.enterText(key("job-picker-search"), c.query);
    t.pumpAndSettle();
    EXPECT_EQ(titles(t), c.shown) << c.query;
  }
  // The earlier case without a match only saw that no rows were left; this one also checks the
  // message shown in their place.
  t.enterText(key("job-picker-search"), "zzz");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("No jobs found.")));
}

TEST_F(JobSelectorSheetTest, ATapChoosesAndEveryWayOutChoosesNothing) {
  jobs({{"JOB001", "Only job", "pending", "", us(DateTime::local(2026, 3, 1, 8)), {}}});
  // Each case leaves the sheet a different way. The drag starts on the handle and covers 200, well
  // past the 80 the sheet asks for before it closes.
  const struct {
    const char* what;
    std::function<void(WidgetTester&)> act;
    std::optional<std::string> chosen;
  } cases[] = {
      {"tap a row", [](WidgetTester& t) { t.tap(key("job-picker-row-0")); }, "JOB001"},
      {"close button", [](WidgetTester& t) { t.tap(key("job-picker-close")); }, std::nullopt},
      {"tap outside", [](WidgetTester& t) { t.tapBarrier(); }, std::nullopt},
      {"drag down", [](WidgetTester& t) { t.drag(key("job-picker-handle"), {0, 200}); },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture outlives the loop's passes, so both results are reset; otherwise closed_ would
    // still be true from the case before and the check would prove nothing.
    closed_ = false;
    chosen_.reset();
    // A new tester for each case, while the job row inserted above serves them all.
    WidgetTester t;
    open(t);
    c.act(t);
    t.pumpAndSettle();
    EXPECT_TRUE(closed_);
    EXPECT_EQ(chosen_, c.chosen);
  }
}

TEST_F(JobSelectorSheetTest, ADatabaseThatCannotOpenShowsNoJobsInsteadOfASpinner) {
  // The fixture's database is given up first, because this test points the manager at a folder of
  // its own.
  local_.reset();
  testing::ScratchDir dir;
  // A folder under a plain file can never be created.
  SQLiteManager::setDatabasesDirectoryOverride(dir.file("plain-file") + "/db");
  { std::ofstream(dir.file("plain-file")) << "x"; }
  WidgetTester t;
  // The plain file exists by now, so the sheet's load throws, and the catch in _load has to turn
  // that into the empty message.
  open(t);
  EXPECT_TRUE(t.exists(find::text("No jobs found.")));
  // Confirms that the manager really failed to open; an empty table would have shown the same
  // message.
  EXPECT_ANY_THROW(SQLiteManager::instance().initialize().get());
  // The override and the manager are shared by the whole process, so both are put back for later
  // tests. The checks above are EXPECTs, which let a failing test still get here.
  SQLiteManager::setDatabasesDirectoryOverride(std::nullopt);
  SQLiteManager::resetForTesting();
}

}  // namespace
}  // namespace app
