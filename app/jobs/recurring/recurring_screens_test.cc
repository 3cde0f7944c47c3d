// The schedule editor and the schedules list headless, over a recording stand-in for the
// recurrence service: what they show, what they send, and what they do when answers fail or
// come back out of order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/jobs/recurring/recurring_editor_values.h"
#include "app/jobs/recurring/recurring_job_editor_screen.h"
#include "app/jobs/recurring/recurring_jobs_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/navigator.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Every test here follows the same path: it sets canned answers on a fake service, mounts a
// screen, drives it by widget key or visible text, then checks the widgets or the calls the fake
// recorded. The screens reach the fake through RecurringScreenServices::overrides(), a shared
// object that SetUp fills before a screen is mounted and TearDown empties. Futures are already
// complete when returned, unless a test holds the previews, so settling the tester is enough to
// reach the final state. An answer therefore has to be set before the tap or mount that asks for
// it.
template <typename T>
base::Future<T> ready(T value) {
  base::Completer<T> c;
  c.complete(std::move(value));
  return c.future();
}
// The error travels inside the future instead of being thrown at the call, so a screen meets it
// where it handles the answer. The text matters, because tests look for it in what the screen
// shows.
template <typename T>
base::Future<T> failed(const char* why) {
  base::Completer<T> c;
  c.completeError(std::make_exception_ptr(std::runtime_error(why)));
  return c.future();
}

// Builds a schedule from a backend-style row, so the tests also go through fromJson. Without
// weekdays the row leaves only its start date, 2027-03-05, a Friday, to name a day.
JobRecurrence rule(Json extra) {
  Json row = {{"id", "r1"}, {"client_id", 7}, {"title", "Mow"}, {"starts_on", "2027-03-05"}};
  // Keys in extra replace the defaults above and new keys are added: {"id", "a"} turns r1 into a
  // and leaves the title Mow.
  row.update(extra);
  return JobRecurrence::fromJson(row);
}

// Stands in for the recurrence service. Calls are recorded in public fields and answered from
// others, which a test may change between two actions. The error fields are tested before anything
// is recorded in created, updated or ended, so those lists hold accepted calls only.
class FakeRecurrences : public RecurrenceService {
 public:
  std::vector<RecurrencePreviewRequest> previews;
  // One unanswered completer for each held preview, in the order of the requests. Tests complete
  // them by index, which lets a later request be answered before an earlier one.
  std::deque<std::shared_ptr<base::Completer<std::vector<base::DateTime>>>> pending;
  bool holdPreviews = false;
  std::vector<RecurrenceDraft> created;
  std::vector<std::pair<Json, std::string>> updated;
  // Null lets create and update succeed; any text makes both fail with it.
  const char* saveError = nullptr;
  std::vector<JobRecurrence> schedules;
  const char* listError = nullptr;
  // Counts the loads of the list, failed ones included, so a test can tell a reload from a screen
  // that kept what it had.
  int lists = 0;
  std::vector<RecurrenceVisit> visits;
  std::vector<std::pair<std::string, bool>> ended;
  // The count that end answers with. It is independent of the keep flag, so a test can pair any
  // count with either button.
  std::int64_t removed = 0;
  const char* endError = nullptr;

  base::Future<std::vector<base::DateTime>> previewDates(RecurrencePreviewRequest r) override {
    // Recorded before the hold is looked at, so previews also lists requests that are still
    // waiting.
    previews.push_back(r);
    // The plain answer is a single date, the start itself, which keeps the preview from being
    // empty.
    if (!holdPreviews) return ready(std::vector<base::DateTime>{r.startsOn});
    pending.push_back(std::make_shared<base::Completer<std::vector<base::DateTime>>>());
    return pending.back()->future();
  }
  base::Future<JobRecurrence> create(RecurrenceDraft d) override {
    if (saveError) return failed<JobRecurrence>(saveError);
    created.push_back(d);
    // The returned schedule is the default row and not one made from the draft. What the editor
    // sent has to be read from created.
    return ready(rule(Json::object()));
  }
  base::Future<void> update(Json changes, std::string id) override {
    if (saveError) return failed<void>(saveError);
    updated.push_back({changes, id});
    return base::readyFuture();
  }
  base::Future<std::vector<JobRecurrence>> listForOrganization() override {
    ++lists;
    if (listError) return failed<std::vector<JobRecurrence>>(listError);
    return ready(schedules);
  }
  base::Future<std::vector<RecurrenceVisit>> visitsFor(std::string) override {
    return ready(visits);
  }
  base::Future<std::int64_t> end(std::string id, bool keep) override {
    if (endError) return failed<std::int64_t>(endError);
    ended.push_back({id, keep});
    return ready(removed);
  }
};

class RecurringScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = RecurringScreenServices::overrides();
    // A raw pointer to a fixture member, so it must be gone from the shared overrides before the
    // fixture is destroyed; TearDown sees to that.
    s.recurrence = &fake_;
    // The lambdas read the fixture's fields when they are called, so a test can set orgClients_,
    // names_ or namesFail_ in its body, after SetUp has run.
    s.organizationClients = [this](std::string) { return ready(orgClients_); };
    // The requested ids are ignored: the answer is all of names_, or an error.
    s.clientsById = [this](std::vector<std::int64_t>) {
      return namesFail_ ? failed<Json>("no names") : ready(names_);
    };
    // The signed-in organization lives in a singleton shared by the whole process, so TearDown
    // sets it back to none.
    AuthService::instance().setOrganizationContext(OrganizationContext{.organizationId = "org1"});
  }
  void TearDown() override {
    // Assigning a fresh value drops the pointer and the lambdas that captured this fixture; left
    // in place, they would dangle in the next user of the overrides.
    RecurringScreenServices::overrides() = {};
    AuthService::instance().setOrganizationContext(std::nullopt);
  }

  // Mounts a screen in a full app, with the theme, texts and navigator it needs. Both themes are
  // supplied and the mode picks one, so the brightness does not depend on the machine running the
  // test.
  void show(WidgetTester& t, Widget screen, Brightness b = Brightness::light) {
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
        .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
        .localizationsDelegates = AppLocalizations::delegates(),
        .home = std::move(screen),
    }));
    // Lets the first load and its rebuild finish, so callers can check the screen straight away.
    t.pumpAndSettle();
  }
  // No schedule opens the editor for a new one. No client makes it show the client picker.
  void editor(WidgetTester& t, std::optional<JobRecurrence> r, std::optional<std::int64_t> client) {
    show(t, std::make_shared<RecurringJobEditorScreen>(std::move(r), client));
  }
  void choose(WidgetTester& t, const char* dropdown, const std::string& entry) {
    t.tap(find::byKey(ValueKey(dropdown)));
    t.pumpAndSettle();
    // The entry's text may also stand in the closed field, for instance when it is the current
    // value. The last match is taken to hit the one in the opened menu.
    t.tap(find::text(entry).last());
    t.pumpAndSettle();
  }
  // Says nothing about the outcome: the save may have been refused, failed or accepted, and the
  // caller checks which.
  void save(WidgetTester& t) {
    t.tap(find::byKey(ValueKey("recurring-save")));
    t.pumpAndSettle();
  }
  // Days count from Sunday as 0 to Saturday as 6, the same numbering as sundayBasedWeekday and the
  // weekdays field of a rule.
  bool chipOn(WidgetTester& t, int day) {
    return t.props<ChipPrimitiveProps>(find::byKey(ValueKey("recurring-day-" + std::to_string(day))))
        .selected;
  }

  // The fixture's fields outlive the tester, which is a local of each test body, so a screen never
  // sees the fake destroyed under it.
  FakeRecurrences fake_;
  Json orgClients_ = Json::array();
  Json names_ = Json::array();
  bool namesFail_ = false;
};

// Tall enough for the editor's whole form, since these tests tap fields and the save button
// without scrolling to them.
const Size kTall{480, 2600};

// Covers the defaults of a new schedule and the title check. A schedule without an end previews
// six dates and sends no end date.
TEST_F(RecurringScreensTest, ANewScheduleStartsWeeklyOnTodaysWeekday) {
  WidgetTester t({.size = kTall});
  editor(t, std::nullopt, 7);
  EXPECT_TRUE(t.exists(find::text("New Recurring Job")));
  EXPECT_TRUE(t.exists(find::text("Create schedule")));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("recurring-client"))));  // preset client
  const int today = static_cast<int>(sundayBasedWeekday(base::DateTime::now()));
  // Exactly one chip may be on, so the six other days are checked to be off as well.
  for (int d = 0; d < 7; ++d) EXPECT_EQ(chipOn(t, d), d == today) << d;
  EXPECT_TRUE(t.exists(find::text("1 hr")));
  EXPECT_TRUE(t.exists(find::text("Use the shop default")));
  ASSERT_FALSE(fake_.previews.empty());
  EXPECT_EQ(fake_.previews.front().count, 6);
  EXPECT_FALSE(fake_.previews.front().endsOn);
  EXPECT_FALSE(t.exists(find::text("What they have to do")));
  save(t);  // title still empty
  EXPECT_TRUE(t.exists(find::text("Give it a name")));
  // Spaces alone count as no title, so the same message must stay and nothing may reach create.
  t.enterText(find::byKey(ValueKey("recurring-title")), "   ");
  save(t);
  EXPECT_TRUE(t.exists(find::text("Give it a name")));
  EXPECT_TRUE(fake_.created.empty());
}

// Choosing an end after a number of visits starts at 12 without a pick. The number saved and the
// number previewed are separate, as the choice of 52 shows.
TEST_F(RecurringScreensTest, AfterWithoutANumberSavesTwelveVisits) {
  WidgetTester t({.size = kTall});
  editor(t, std::nullopt, 7);
  t.tap(find::byKey(ValueKey("recurring-end-count")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::descendant(find::byKey(ValueKey("recurring-count")), find::text("12"))));
  EXPECT_EQ(fake_.previews.back().count, 12);
  choose(t, "recurring-count", "52");
  // The preview stays at 12 dates although 52 visits are chosen; the full 52 is what the draft
  // carries below.
  EXPECT_EQ(fake_.previews.back().count, 12);
  // The spaces around the title are there to show that it is trimmed before saving.
  t.enterText(find::byKey(ValueKey("recurring-title")), "  Mow  ");
  save(t);
  ASSERT_EQ(fake_.created.size(), 1u);
  EXPECT_EQ(fake_.created[0].title, "Mow");
  EXPECT_EQ(fake_.created[0].occurrenceLimit, 52);
  EXPECT_EQ(fake_.created[0].clientId, 7);
}

// Choosing an end date without picking one is not an error: neither the preview nor the saved
// draft gets an end, so the schedule is open-ended.
TEST_F(RecurringScreensTest, UntilWithoutADateKeepsGoing) {
  WidgetTester t({.size = kTall});
  editor(t, std::nullopt, 7);
  t.tap(find::byKey(ValueKey("recurring-end-date")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Pick a date")));
  EXPECT_FALSE(fake_.previews.back().endsOn);
  t.enterText(find::byKey(ValueKey("recurring-title")), "Mow");
  save(t);
  ASSERT_EQ(fake_.created.size(), 1u);
  EXPECT_FALSE(fake_.created[0].endsOn);
  EXPECT_FALSE(fake_.created[0].occurrenceLimit);
}

TEST_F(RecurringScreensTest, WeekdaysSurviveAnotherFrequencyAndNoDayIsRefused) {
  WidgetTester t({.size = kTall});
  // Days 1 and 4 are Monday and Thursday.
  editor(t, rule({{"weekdays", {1, 4}}}), 7);
  choose(t, "recurring-frequency", "month, on a date");
  // The day chips are only hidden by a monthly frequency. Their choice stays in the editor and has
  // to come back with the weekly one.
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("recurring-day-1"))));
  choose(t, "recurring-frequency", "week");
  EXPECT_TRUE(chipOn(t, 1));
  EXPECT_TRUE(chipOn(t, 4));
  // Turning off both chips leaves a weekly rule with no day. That is refused in a snack bar, and
  // update must not be called.
  t.tap(find::byKey(ValueKey("recurring-day-1")));
  t.tap(find::byKey(ValueKey("recurring-day-4")));
  t.pumpAndSettle();
  save(t);
  EXPECT_EQ(t.snackBarText(), "Pick at least one day of the week.");
  EXPECT_TRUE(fake_.updated.empty());
}

// With no client given and an empty client list the picker has nothing to offer, so a valid title
// alone must not be enough to save.
TEST_F(RecurringScreensTest, NoClientIsRefused) {
  WidgetTester t({.size = kTall});
  editor(t, std::nullopt, std::nullopt);  // the organization has no clients
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("recurring-client"))));
  t.enterText(find::byKey(ValueKey("recurring-title")), "Mow");
  save(t);
  EXPECT_EQ(t.snackBarText(), "Choose a client for this schedule.");
  EXPECT_TRUE(fake_.created.empty());
}

TEST_F(RecurringScreensTest, TheClientPickerNamesEveryClient) {
  // The row with only an id has to be offered as "Client 5", and the bare string at the end, which
  // is not a client row, must not break the list.
  orgClients_ = Json::parse(R"([{"id": 3, "company_name": " Acme "},
                                {"id": 4, "first_name": "Ann", "last_name": " Lee"},
                                {"id": 5}, "junk"])");
  WidgetTester t({.size = kTall});
  editor(t, std::nullopt, std::nullopt);
  choose(t, "recurring-client", "Client 5");
  t.enterText(find::byKey(ValueKey("recurring-title")), "Mow");
  save(t);
  ASSERT_EQ(fake_.created.size(), 1u);
  EXPECT_EQ(fake_.created[0].clientId, 5);
}

TEST_F(RecurringScreensTest, ShortMonthsNoteFromDay29On) {
  // The limit lies between 28 and 29: every month has a 28th, while a February can lack a 29th.
  const std::pair<int, bool> cases[] = {{28, false}, {29, true}, {31, true}};
  for (const auto& [day, note] : cases) {
    WidgetTester t({.size = kTall});
    editor(t, rule({{"frequency", "monthly_day"}, {"month_day", day}}), 7);
    EXPECT_EQ(t.exists(find::text("Shorter months use their last day.")), note) << day;
  }
}

// Saving an ended schedule makes it active again. The stored values come back in normal form: a
// time of "7:5" is shown as 7:05 AM and sent as "07:05", and 2 hours are shown as 2.0.
TEST_F(RecurringScreensTest, AnEndedRuleIsSavedActiveWithItsStoredValuesBack) {
  WidgetTester t({.size = kTall});
  editor(t,
         rule({{"active", false}, {"time_of_day", "7:5"}, {"estimated_hours", 2}, {"weekdays", {5}}}),
         7);
  EXPECT_TRUE(t.exists(find::text("Edit Schedule")));
  EXPECT_TRUE(t.exists(find::text("2.0")));
  EXPECT_TRUE(t.exists(find::text("7:05 AM")));
  t.enterText(find::byKey(ValueKey("recurring-hours")), "");
  save(t);
  // The snack bar's text is added to a failure, since a refused save explains itself there.
  ASSERT_EQ(fake_.updated.size(), 1u) << t.snackBarText();
  const auto& [changes, id] = fake_.updated[0];
  EXPECT_EQ(id, "r1");
  EXPECT_EQ(changes["active"], true);
  EXPECT_EQ(changes["time_of_day"], "07:05");
  // An emptied field is sent as null, which clears the stored hours; leaving the key out would not
  // tell the backend to change them.
  EXPECT_EQ(changes["estimated_hours"], nullptr);
}

// After a failure the editor must stay open with the typed title, so the user can try again
// without entering it anew.
TEST_F(RecurringScreensTest, AFailedSaveKeepsTheForm) {
  fake_.saveError = "backend said no";
  WidgetTester t({.size = kTall});
  editor(t, std::nullopt, 7);
  t.enterText(find::byKey(ValueKey("recurring-title")), "Mow");
  save(t);
  EXPECT_EQ(t.snackBarText(), "Could not save: backend said no");
  EXPECT_TRUE(t.exists(find::text("Create schedule")));
  EXPECT_TRUE(t.exists(find::text("Mow")));
}

// Answers may arrive in another order than their requests, and a late answer to an older one must
// not replace the newer dates.
TEST_F(RecurringScreensTest, OnlyTheNewestPreviewIsShown) {
  fake_.holdPreviews = true;
  WidgetTester t({.size = kTall});
  editor(t, rule(Json::object()), 7);
  choose(t, "recurring-interval", "2");
  // Request 0 came from opening the editor, request 1 from changing the interval to 2.
  ASSERT_EQ(fake_.pending.size(), 2u);
  // From March 5, two weeks on is March 19 and one week on is March 12. The newer request is
  // answered first, then the outdated weekly one.
  fake_.pending[1]->complete({base::DateTime::local(2027, 3, 19)});
  t.pumpAndSettle();
  fake_.pending[0]->complete({base::DateTime::local(2027, 3, 12)});
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::textContaining("Mar 19, 2027")));
  EXPECT_FALSE(t.exists(find::textContaining("Mar 12, 2027")));
  // An empty answer reads as a pattern with no dates.
  choose(t, "recurring-interval", "3");
  // Changing the interval again made a third request, index 2.
  fake_.pending[2]->complete({});
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("recurring-preview-empty"))));
}

// The list.

TEST_F(RecurringScreensTest, OnlyEndedSchedulesShowTheEmptyStateAndShowEnded) {
  // The only schedule is an ended one, which must not keep the empty state away but must still be
  // reachable through the toggle.
  fake_.schedules = {rule({{"id", "a"}, {"active", false}, {"title", "Old mow"}})};
  WidgetTester t({.size = {480, 900}});
  show(t, std::make_shared<RecurringJobsScreen>(false));
  EXPECT_TRUE(t.exists(find::text("Recurring Work")));
  EXPECT_TRUE(t.exists(find::text("No recurring work yet")));
  t.tap(find::text("Show ended"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Old mow")));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("recurring-ended-a"))));
  EXPECT_TRUE(t.exists(find::text("Hide ended")));
  t.tap(find::byKey(ValueKey("recurring-menu-a")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("View visits")));
  // An ended schedule keeps its visits to look at, but cannot be ended a second time.
  EXPECT_FALSE(t.exists(find::text("End schedule")));
}

TEST_F(RecurringScreensTest, CardsShowClientAndGeneratedVisits) {
  fake_.schedules = {rule({{"id", "a"}, {"client_id", 1}, {"visits_created", 1}}),
                     rule({{"id", "b"}, {"client_id", 2}})};
  // Client 1 shows that the company name is trimmed and goes before the first name. Client 2 has
  // only blank names, so its card gets no client line at all.
  names_ = Json::parse(R"([{"id": 1, "company_name": "  Acme  ", "first_name": "Ann"},
                           {"id": 2, "company_name": " ", "first_name": ""}])");
  WidgetTester t({.size = {480, 900}});
  show(t, std::make_shared<RecurringJobsScreen>(false));
  EXPECT_TRUE(t.exists(find::text("Acme")));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("recurring-client-b"))));
  EXPECT_TRUE(t.exists(find::text("1 visit scheduled")));
  EXPECT_TRUE(t.exists(find::text("No visits scheduled yet")));
  // Neither rule lists weekdays, so Fri comes from the start date, 2027-03-05.
  EXPECT_TRUE(t.exists(find::text("Every week on Fri, with no end date")));
  // The toggle appears only when there is an ended schedule to show.
  EXPECT_FALSE(t.exists(find::text("Show ended")));
}

// The names are an extra on top of the list: when their lookup fails, the cards still appear, just
// without a client line.
TEST_F(RecurringScreensTest, FailedClientNamesLeaveTheCards) {
  namesFail_ = true;
  fake_.schedules = {rule({{"id", "a"}, {"client_id", 1}})};
  WidgetTester t({.size = {480, 900}});
  show(t, std::make_shared<RecurringJobsScreen>(false));
  EXPECT_TRUE(t.exists(find::text("Mow")));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("recurring-client-a"))));
}

TEST_F(RecurringScreensTest, EndingSaysWhatWasCleared) {
  struct Case {
    const char* button;
    std::int64_t removed;
    const char* error;
    const char* snack;
    bool keep;
  };
  // The message follows the count the service returns, not the button: 0 leaves the count out, 1
  // takes the singular, and 3 is reported even with the visits kept. The last case checks that a
  // failure is told with its reason.
  const Case cases[] = {
      {"Clear booked visits", 0, nullptr, "Schedule ended.", false},
      {"Clear booked visits", 1, nullptr, "Schedule ended and 1 booked visit cleared.", false},
      {"Keep booked visits", 3, nullptr, "Schedule ended and 3 booked visits cleared.", true},
      {"Clear booked visits", 0, "offline", "Could not end the schedule: offline", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.snack);
    // All cases share one fake, so each clears the record and sets its own answers before its
    // screen is mounted.
    fake_.ended.clear();
    fake_.removed = c.removed;
    fake_.endError = c.error;
    fake_.schedules = {rule({{"id", "a"}})};
    WidgetTester t({.size = {480, 900}});
    show(t, std::make_shared<RecurringJobsScreen>(false));
    // Taken after the first load, so only a reload caused by ending the schedule adds to it.
    const int before = fake_.lists;
    t.tap(find::byKey(ValueKey("recurring-menu-a")));
    t.pumpAndSettle();
    t.tap(find::text("End schedule"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("End Mow?")));
    t.tap(find::text(c.button));
    t.pumpAndSettle();
    EXPECT_EQ(t.snackBarText(), c.snack);
    // A successful end reloads the list once; a failed one leaves it alone.
    EXPECT_EQ(fake_.lists, before + (c.error ? 0 : 1));
    if (!c.error) EXPECT_EQ(fake_.ended, (std::vector<std::pair<std::string, bool>>{{"a", c.keep}}));
  }
}

// The editor is opened three times: closed unsaved, refused and closed, then saved. Only the last
// may load the list again.
TEST_F(RecurringScreensTest, TheEditorReloadsTheListOnlyAfterASave) {
  // The schedule has a weekday and a title, so the last save below passes the editor's checks
  // unchanged.
  fake_.schedules = {rule({{"id", "a"}, {"weekdays", {5}}})};
  WidgetTester t({.size = {480, 2600}});
  show(t, std::make_shared<RecurringJobsScreen>(false));
  const int before = fake_.lists;
  t.tap(find::byKey(ValueKey("recurring-card-a")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Edit Schedule")));
  // The save button serves as a context inside the editor, so the pop closes the editor's page
  // with no result.
  Navigator::pop(t.findOne(find::byKey(ValueKey("recurring-save"))));
  t.pumpAndSettle();
  EXPECT_EQ(fake_.lists, before);
  t.tap(find::byKey(ValueKey("recurring-new")));
  t.pumpAndSettle();
  t.enterText(find::byKey(ValueKey("recurring-title")), "Gutter clean");
  save(t);  // no client chosen: stays open
  EXPECT_EQ(fake_.lists, before);
  Navigator::pop(t.findOne(find::byKey(ValueKey("recurring-save"))));
  t.pump(std::chrono::seconds(10));  // the snack bar gone
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("recurring-card-a")));
  t.pumpAndSettle();
  save(t);
  EXPECT_FALSE(t.exists(find::text("Edit Schedule")));
  // One load more than at the start, although the editor was opened three times.
  EXPECT_EQ(fake_.lists, before + 1);
}

TEST_F(RecurringScreensTest, AFailedLoadOffersRetry) {
  fake_.listError = "network down";
  WidgetTester t({.size = {480, 900}});
  show(t, std::make_shared<RecurringJobsScreen>(false));
  EXPECT_TRUE(t.exists(find::textContaining("network down")));
  // The fake has to be mended before the tap, since Retry asks again at once and gets whatever is
  // set at that moment.
  fake_.listError = nullptr;
  fake_.schedules = {rule({{"id", "a"}})};
  t.tap(find::text("Retry"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Mow")));
}

// A visit is locked when it is signed or invoiced. Visit 1 is signed, visit 2 is invoiced but
// unsigned, and visit 3 is neither and has no date, so it alone has no lock and reads Unscheduled.
TEST_F(RecurringScreensTest, TheVisitsSheet) {
  fake_.schedules = {rule({{"id", "a"}})};
  fake_.visits = {
      RecurrenceVisit::fromJson({{"visit_number", 2}, {"is_invoiced", true},
                                 {"status", "completed"}, {"scheduled_date", "2025-03-12"}}),
      RecurrenceVisit::fromJson({{"visit_number", 1}, {"scheduled_date", "2025-03-05"},
                                 {"completion_signed_at", "2025-03-05T15:00:00Z"}}),
      RecurrenceVisit::fromJson({{"visit_number", 3}}),
  };
  WidgetTester t({.size = {480, 900}});
  show(t, std::make_shared<RecurringJobsScreen>(false));
  t.tap(find::byKey(ValueKey("recurring-menu-a")));
  t.pumpAndSettle();
  t.tap(find::text("View visits"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("recurring-visit-signed-1"))));
  // A completed status does not count as signed: without a signature time the visit keeps the open
  // mark.
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("recurring-visit-open-2"))));
  EXPECT_TRUE(t.exists(find::text("Wed, Mar 5, 2025")));
  EXPECT_TRUE(t.exists(find::text("completed · invoiced")));
  EXPECT_TRUE(t.exists(find::text("Unscheduled")));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("recurring-visit-lock-1"))));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("recurring-visit-lock-2"))));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("recurring-visit-lock-3"))));
}

// Pictures for a developer to look at (BALTRUNE_SHOTS_DIR, else a temporary folder).
TEST_F(RecurringScreensTest, Pictures) {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty counts as unset, so the pictures do not land in the root
  // folder.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  // The three rules give the list picture some variety: an every-second-week rule on two days, a
  // monthly one on day 31, and an ended one.
  fake_.schedules = {
      rule({{"id", "a"}, {"client_id", 1}, {"visits_created", 8}, {"generated_through", "2027-06-25"},
            {"weekdays", {1, 4}}, {"interval_count", 2}, {"title", "Lawn mow"}}),
      rule({{"id", "b"}, {"client_id", 2}, {"frequency", "monthly_day"}, {"month_day", 31},
            {"title", "Filter change"}, {"visits_created", 1}}),
      rule({{"id", "c"}, {"active", false}, {"title", "Gutter clean"}})};
  names_ = Json::parse(R"([{"id": 1, "company_name": "Acme Offices"},
                           {"id": 2, "first_name": "Ann", "last_name": "Lee"}])");
  fake_.visits = {
      RecurrenceVisit::fromJson({{"visit_number", 1}, {"scheduled_date", "2027-03-08"},
                                 {"status", "completed"},
                                 {"completion_signed_at", "2027-03-08T15:00:00Z"}}),
      RecurrenceVisit::fromJson({{"visit_number", 2}, {"scheduled_date", "2027-03-11"},
                                 {"is_invoiced", true}}),
      RecurrenceVisit::fromJson({{"visit_number", 3}, {"scheduled_date", "2027-03-22"}}),
      RecurrenceVisit::fromJson({{"visit_number", 4}})};
  // Each picture has its own tester in its own block, so the earlier app is gone before the next
  // is mounted.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    {
      WidgetTester t({.size = {480, 2400}});
      show(t, std::make_shared<RecurringJobEditorScreen>(
                  rule({{"prep_required", true}, {"weekdays", {1, 4}},
                        {"prep_instructions", "the gate is unlocked"}, {"duration_minutes", 90}}), 7), b);
      // Only the writing is checked. The image is not compared with anything, so a changed look
      // does not fail the test.
      EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(folder + "/recurring-editor-" + name + ".png"));
    }
    {
      WidgetTester t({.size = {480, 800}});
      show(t, std::make_shared<RecurringJobsScreen>(false), b);
      EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(folder + "/recurring-list-" + name + ".png"));
      // The visits sheet is opened over the list just drawn, in the same tester, so this picture
      // has to come after the list's.
      t.tap(find::byKey(ValueKey("recurring-menu-a")));
      t.pumpAndSettle();
      t.tap(find::text("View visits"));
      t.pumpAndSettle();
      EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(folder + "/recurring-visits-" + name + ".png"));
    }
    {
      WidgetTester t({.size = {480, 800}});
      // The embedded form has no title bar of its own and is put into a Scaffold, as a tab's body
      // would be.
      show(t, Scaffold({.body = std::make_shared<RecurringJobsScreen>(true)}), b);
      EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(folder + "/recurring-tab-" + name + ".png"));
    }
  }
}

}  // namespace
}  // namespace app
