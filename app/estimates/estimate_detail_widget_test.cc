// The estimate detail screen headless on the app's router, over an estimate the test keeps: what
// the body shows, which actions show for which status and user, the load that fails or finds
// nothing, and what each action does; and the text note after marking an estimate sent.
#include "app/estimates/estimate_detail_widget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/estimates/estimate_detail_services.h"
#include "app/l10n/app_localizations.h"
#include "app/wexloom/nav/router_test_support.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_photo_section.h"
#include "engine/core/clipboard.h"
#include "engine/layout/frame_layout.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;
using namespace std::chrono_literals;

// The id the kept row starts with, the one openEstimate opens by default and the estimate_id put
// on added lines. Several expected texts spell it out as 7, as in "?estimate=7", and the duplicate
// test expects 8, so changing it means changing those too.
constexpr std::int64_t kId = 7;

// Puts the exception inside the future instead of throwing at the call, so the screen meets the
// failure where it takes the result, as with a real request. The result type must be named by the
// caller; the exception type is deduced from the argument.
template <typename T, typename E>
base::Future<T> failing(E e) {
  return base::Future<T>::failed(std::make_exception_ptr(std::move(e)));
}

// A drawn signature, 300 × 80, as a data URL.
const std::string kSignature =
    "data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAASwAAABQCAYAAACj6kh7AAACZUlEQVR42u3dSVLEMAwF0JyDLffk6rBi3xkcf0nvVW"
    "XH0C3ZP7bTBccBAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAArPH1/fP76aVaQHxQCS2gXFgJLSAmrJ74eoClYbXq+wCW"
    "r6rO/BzVzdvOqxLjw0po5QeVvjByCyi0ageV3iCsXvrZfB5WV78WxoSVVVb2Vl5oIayEVnxQWQUjrIRWybASWowa6A"
    "Krz82mamh5mCCshNbQlXGl/ngSKqi2vJ4Oddy1Ql3xeytMch/fGBZUO5vmLp5/w0nt0dm6C6zie/mUhk24iz/xvnb1"
    "MHHc3KmFwCoyWZIblfraztRxVe0T+pi+Km8ZPNXe3ISgSl5l3a3h3X6k9TH1NbRdJVV5gxMCKn2V9WQ9O9100p4qt9"
    "7SdTgnmbb17bTl6HLz6fxUVGAVOqcQWns/LlD1vHHiof/Yc5Kntx9uLCZGp7k0vidVDnZNBluO6X3Sk8PjWX3Shwp9"
    "0pOwVZaG2HJ07dOqD8gqcvODXX3Sh2rjWU/CVlkakhNa+pA1rs2NwMGqIblnJKq9L7SEVeAqS0My6qYP74eW/xBeLE"
    "A0JKN++rA3tPyNqgKrLA3ZX0cTo05oqd7GMNGQ/WckJkeN4FKtzassjck9I1HJ3kcwCqlBbc5IVBChJaxKhJbKIbCE"
    "VXxwqRRCS1hF909FEFoX7vaqCry6xRBWQPnQcm4CxIbWfxA55AXKhJawAkqHlmoBJbaI5K10ky9dBeHT+jJ62Db5hI"
    "9LwF0bY5LHhDUBjRfjQGC5DDrjzNgx+AwgxgWczgIAAAAAAAAAAAAQ4w+YOZDieOklvwAAAABJRU5ErkJggg==";

// An estimate and what is done to it, kept the way the backend would keep it.
struct Books {
  // Actions write their outcome into this JSON, and getEstimate builds a new row from it at each
  // load. The screen therefore shows a changed status or job only after it reloads, which is how
  // the tests tell that a reload took place.
  base::Json estimate = {{"id", kId},
                         {"client_id", 3},
                         {"estimate_number", "EST-2026-0007"},
                         {"title", "Replace condenser"},
                         {"status", "draft"},
                         {"amount", 420.5}};
  std::vector<EstimateItemsRow> items;
  // Read each time the screen asks, so a test may set it after the services are installed but
  // should do so before opening the estimate.
  bool canEdit = true;
  // While set, getEstimate fails with it; setting it back to nullptr lets a retry succeed.
  std::exception_ptr readFailure;
  // Counts attempts, with failed and not-found reads included. 1 means that the estimate was only
  // opened, 2 that an action made it load again.
  int loads = 0;
  // What the linked-job step answers; a failure when set.
  std::optional<EstimateJobConversion> linked;
  // Wins over the linked answer: the step fails before it looks at that or touches the row.
  bool linkFails = false;

  std::vector<std::int64_t> duplicated;
  // Checked before the row is renumbered, so a refused duplicate leaves estimate 7 as it was.
  std::exception_ptr duplicateFailure;
  // The text that sharing or previewing the PDF answers with; the screen is expected to put it in
  // the snack bar.
  std::optional<std::string> shareAnswer, previewAnswer;
  std::vector<std::string> shareSubjects;
  // An empty optional stands for a refusal: queueEmail then fails with a logic_error instead of
  // answering with nothing.
  std::optional<PlanQueueResult> queueAnswer =
      PlanQueueResult{.sent = true, .message = "Estimate EST-2026-0007 sent."};
  std::vector<std::string> queueShown;
  std::vector<std::int64_t> markedSent;
  std::exception_ptr markSentFailure;
  SentTextNote note{.note = "SMS sent.", .portalLink = "https://app.example/portal/tok?estimate=7"};
  // What the signature dialog gives back; empty means that the user cancelled it.
  std::optional<SignatureResult> signature;
  std::vector<SignatureResult> accepted;
  // Empty means that the estimate is accepted without a job: the status still changes, but no
  // job_id is stored.
  std::optional<EstimateJobConversion> acceptJob;
  std::vector<std::string> convertTitles;
  std::optional<EstimateJobConversion> convertJob;
  // When set, convertToJob hands out this unfinished future, which holds the screen in its busy
  // state until the test completes it. That path returns before convertJob is looked at, so the
  // row stays unchanged.
  std::shared_ptr<base::Completer<std::optional<EstimateJobConversion>>> pendingConvert;
  std::vector<EstimateJobConversion> prompted;
  // The row that readJob finds; empty plays a linked job that cannot be found.
  std::optional<JobsRow> job;
  bool pullFails = false;
  int pulls = 0;
  std::vector<DispatchBoardEntry> sheets;

  // Overwrites any estimate_id and id in the given row. Ids follow the number of lines already
  // kept, so the first line gets 300 and the second 301; they have to be set before the typed row
  // is built from the JSON.
  void addItem(base::Json row) {
    row["estimate_id"] = kId;
    row["id"] = 300 + static_cast<int>(items.size());
    items.push_back(EstimateItemsRow(row));
  }

  // The hooks hold a pointer to this object and read its fields when called. Tests can thus change
  // answers after the services are installed, but the object must neither move nor be destroyed
  // while they are in use.
  EstimateDetailServices services() {
    EstimateDetailServices s;
    s.getEstimate = [this](std::int64_t id) {
      // Counted before the failure check so that a failed read also shows up in loads.
      ++loads;
      if (readFailure) return base::Future<std::optional<EstimatesRow>>::failed(readFailure);
      // Only one estimate exists at a time. Opening 99 finds nothing, and once a duplicate has
      // turned the id into 8, a read of 7 would find nothing either.
      if (id != estimate.value("id", 0))
        return base::Future<std::optional<EstimatesRow>>::ready(std::nullopt);
      return base::Future<std::optional<EstimatesRow>>::ready(EstimatesRow(estimate));
    };
    s.getItems = [this](std::int64_t) {
      return base::Future<std::vector<EstimateItemsRow>>::ready(items);
    };
    s.ensureLinkedJob = [this](std::int64_t) {
      if (linkFails)
        return failing<std::optional<EstimateJobConversion>>(std::runtime_error("offline"));
      if (linked) estimate["job_id"] = linked->jobRowId;  // stored for the next load
      return base::Future<std::optional<EstimateJobConversion>>::ready(linked);
    };
    s.canEditEstimates = [this] { return canEdit; };
    s.duplicate = [this](std::int64_t id) {
      duplicated.push_back(id);
      // The call is recorded first, so even a refused attempt leaves a trace in duplicated.
      if (duplicateFailure) return base::Future<EstimatesRow>::failed(duplicateFailure);
      // The kept row itself becomes the copy, which lets the screen opened for id 8 load it
      // without a second record.
      estimate["id"] = id + 1;
      estimate["estimate_number"] = "EST-2026-0008";
      return base::Future<EstimatesRow>::ready(EstimatesRow(estimate));
    };
    s.sharePdf = [this](std::int64_t, std::string subject) {
      shareSubjects.push_back(subject);
      return base::Future<std::optional<std::string>>::ready(shareAnswer);
    };
    s.previewPdf = [this](std::int64_t) {
      return base::Future<std::optional<std::string>>::ready(previewAnswer);
    };
    s.queueEmail = [this](std::int64_t) {
      if (!queueAnswer)
        return failing<PlanQueueResult>(
            std::logic_error("Add a client email before sending estimate EST-2026-0007."));
      return base::Future<PlanQueueResult>::ready(*queueAnswer);
    };
    s.showQueueResult = [this](BuildContext&, const PlanQueueResult& r) {
      queueShown.push_back(r.message);
    };
    s.markSent = [this](std::int64_t id) {
      markedSent.push_back(id);
      // Fails before the status is written, so the row stays a draft and the button can be offered
      // again.
      if (markSentFailure) return base::Future<void>::failed(markSentFailure);
      estimate["status"] = "sent";
      return base::readyFuture();
    };
    s.textAfterSent = [this](const EstimatesRow&) {
      return base::Future<SentTextNote>::ready(note);
    };
    s.copyText = [](std::string text) { return Clipboard::setText(std::move(text)); };
    s.askSignature = [this](BuildContext&) {
      return base::Future<std::optional<SignatureResult>>::ready(signature);
    };
    s.acceptAndConvert = [this](std::int64_t, std::optional<std::string> data, std::string name) {
      // The parameters arrive as data and then name, while SignatureResult takes the name first.
      // Keeping that order right lets the test compare the record directly with the signature that
      // was given.
      accepted.push_back({name, data});
      estimate["status"] = "accepted";
      estimate["signature_name"] = name;
      // A signature may be a typed name with no drawing; the column is then left out rather than
      // stored as null.
      if (data) estimate["signature_data"] = *data;
      if (acceptJob) estimate["job_id"] = acceptJob->jobRowId;
      return base::Future<std::optional<EstimateJobConversion>>::ready(acceptJob);
    };
    s.convertToJob = [this](std::int64_t, std::string title) {
      convertTitles.push_back(title);
      if (pendingConvert) return pendingConvert->future();
      // A successful conversion stores the job and also accepts the estimate. Without an answer
      // the row is left alone, so the screen keeps offering the conversion.
      if (convertJob) {
        estimate["job_id"] = convertJob->jobRowId;
        estimate["status"] = "accepted";
      }
      return base::Future<std::optional<EstimateJobConversion>>::ready(convertJob);
    };
    s.promptSchedule = [this](BuildContext&, EstimateJobConversion c) {
      prompted.push_back(c);
      return base::readyFuture();
    };
    s.readJob = [this](std::int64_t) { return base::Future<std::optional<JobsRow>>::ready(job); };
    s.pullJobs = [this]() -> base::Future<void> {
      ++pulls;
      // The pull is counted even when it fails.
      if (pullFails) return failing<void>(std::runtime_error("offline"));
      return base::readyFuture();
    };
    s.activeTechnicians = [] {
      return base::Future<std::vector<TechniciansRow>>::ready(
          {TechniciansRow(base::Json{{"id", 1}, {"full_name", "Ana Ruiz"}})});
    };
    s.scheduleSheet = [this](BuildContext&, DispatchBoardEntry entry,
                             std::vector<TechniciansRow>) -> base::Future<void> {
      // Records the entry and finishes at once, as if the sheet had been closed immediately; the
      // tests look only at what it was opened with.
      sheets.push_back(std::move(entry));
      return base::readyFuture();
    };
    return s;
  }
};

// Starts the router on "/estimates", so that the detail screen has a page to go back to, and swaps
// in the services of its own books. That override is shared by the whole process, so tests keep
// one harness alive at a time.
struct DetailHarness : testing::RouterHarness {
  Books books;
  DetailHarness() : RouterHarness("/estimates") {
    settle();
    EstimateDetailServices::setForTesting(books.services());
  }
  // Drops the override while books still exists, since members are destroyed after this body runs.
  // Leaving it in place would let the next test call hooks that point at a dead object.
  ~DetailHarness() { EstimateDetailServices::setForTesting(std::nullopt); }

  // Gives the id in the query and again as a separate argument. The bad-id test calls open with
  // the location alone, so there the id can come only from the query text.
  void openEstimate(std::int64_t id = kId) {
    open("/estimate-detail?estimateId=" + std::to_string(id), {{"estimateId", id}});
  }
  bool showsKey(const std::string& key) { return t.exists(byKey(ValueKey(key))); }
  std::string textOf(const std::string& key) {
    // Works only for keys placed directly on the text widget, since it reads that widget's own
    // properties and does not look below it.
    return t.props<RawTextProps>(byKey(ValueKey(key))).text;
  }
  // The key may sit on a wrapper around the button or on the button itself. A button below the key
  // is tried first; if there is none, the keyed widget's own properties are read.
  bool isEnabled(const std::string& key) {
    const auto at = byKey(ValueKey(key));
    const auto inside = descendant(at, byKind("Button"));
    return t.exists(inside) ? t.props<ButtonProps>(inside).enabled
                            : t.props<ButtonProps>(at).enabled;
  }
  // Replaces the whole app by one with both themes and forces the wanted one, keeping the same
  // router and navigator key so that openEstimate still works. The picture tests call it before
  // opening the estimate.
  void themed(Brightness brightness) {
    t.pumpWidget(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .localizationsDelegates = AppLocalizations::delegates(),
             .navigatorBuilder = [this](BuildContext&) {
               return RouterView({.router = router, .navigatorKey = appNavigatorKey()});
             }}));
    settle();
  }
};

// "YYYY-MM-DD" of a local moment.
std::string dayOf(base::DateTime when) {
  // The result takes 10 characters and a terminator for a four-digit year; snprintf cuts off
  // anything that would not fit in the buffer.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", when.year(), when.month(), when.day());
  return buffer;
}

TEST(EstimateDetailWidgetTest, TheSummaryAndSectionsShowWhatTheEstimateHolds) {
  struct Case {
    const char* what;
    // Laid over the default draft row, so a case names only what differs. An explicit null
    // replaces the stored value: the first case clears the status that way and still expects
    // "Status: draft".
    base::Json columns;
    std::string title;
    // Empty means that the lines widget must be absent. With a blank title the status moves up to
    // be the title, which leaves nothing for the lines below it.
    std::optional<std::string> lines;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  } cases[] = {
      {"a blank title",
       {{"title", "  "}, {"status", nullptr}},
       "Status: draft",
       std::nullopt,
       {},
       {"Description of work"}},
      {"a title, signed without a name",
       {{"status", "accepted"}, {"signed_at", "2026-03-07T15:00:00Z"}},
       "Replace condenser",
       "Status: accepted\nSigned by client on Mar 7, 2026",
       {},
       {}},
      {"a declined estimate",
       {{"status", "declined"}, {"declined_at", "2026-02-02T10:00:00"}},
       "Replace condenser",
       "Status: declined\nDeclined on Feb 2, 2026",
       {},
       {}},
      {"notes stand in for a missing description",
       {{"notes", "Unit on the roof"}, {"access_notes", "Gate 1234"}, {"dispatcher_notes", " "}},
       "Replace condenser",
       "Status: draft",
       {"Description of work", "Unit on the roof", "Access & entry", "Gate 1234"},
       {"Dispatcher notes"}},
      {"an empty description hides the notes",
       {{"description", ""}, {"notes", "Unit on the roof"}},
       "Replace condenser",
       "Status: draft",
       {},
       {"Description of work", "Unit on the roof"}},
      {"a tiered estimate's notes show after their marker",
       {{"notes", "__TIERS__:{\"names\":{\"good\":\"Good\"},\"selected\":null}\nUnit on the roof"}},
       "Replace condenser",
       "Status: draft",
       {"Description of work", "Unit on the roof"},
       {}},
      {"a marker alone shows no description",
       {{"notes", "__TIERS__:{\"names\":{},\"selected\":null}"}},
       "Replace condenser",
       "Status: draft",
       {},
       {"Description of work"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DetailHarness h;
    // Replaces or adds the named columns and keeps the others, so the title remains "Replace
    // condenser" unless the case sets its own.
    h.books.estimate.update(c.columns);
    h.openEstimate();
    EXPECT_EQ(h.textOf("estimate-summary-title"), c.title);
    if (c.lines)
      EXPECT_EQ(h.textOf("estimate-summary-lines"), *c.lines);
    else
      EXPECT_FALSE(h.showsKey("estimate-summary-lines"));
    for (const auto& s : c.shown) EXPECT_TRUE(h.shows(s)) << s;
    for (const auto& s : c.hidden) EXPECT_FALSE(h.shows(s)) << s;
  }
}

TEST(EstimateDetailWidgetTest, LinesShowTheirQuantityPriceAndAmountAndMissingValuesADash) {
  DetailHarness h;
  h.books.addItem({{"description", "Condenser"}, {"quantity", 2}, {"unit_price", 150}});
  h.books.addItem({{"description", "Labor"}, {"quantity", 2.5}, {"unit_price", 48.2}});
  h.books.addItem({{"description", nullptr}, {"quantity", nullptr}, {"unit_price", 10}});
  // The three lines stay in place while the stored amount goes. The first two alone come to
  // 420.50, yet a dash is expected, so the total is taken from the estimate and not added up from
  // its lines.
  h.books.estimate.erase("amount");
  h.openEstimate();
  EXPECT_TRUE(h.shows("2.0 \u00d7 $150.00"));
  EXPECT_TRUE(h.shows("$300.00"));
  EXPECT_TRUE(h.shows("2.5 \u00d7 $48.20"));
  EXPECT_TRUE(h.shows("$120.50"));
  EXPECT_TRUE(h.shows("\u2014 \u00d7 $10.00"));
  EXPECT_EQ(h.textOf("estimate-amount"), "\u2014");
}

TEST(EstimateDetailWidgetTest, AValidUntilDateExpiresAtTheLastSecondOfItsDay) {
  DetailHarness h;
  // Taken after the harness is made, so that the day comes from the clock the test later moves.
  const base::DateTime now = base::DateTime::now();
  h.books.estimate["valid_until"] = dayOf(now);
  const base::DateTime lastSecond =
      base::DateTime::local(now.year(), now.month(), now.day(), 23, 59, 59);
  // Moves the clock to exactly 23:59:59 of the valid-until day. Expiry needs that second to lie
  // before now, so being equal to it still counts as valid.
  h.t.clock().advance(lastSecond.difference(base::DateTime::now()));
  h.openEstimate();
  EXPECT_FALSE(h.showsKey("estimate-expired"));
  EXPECT_EQ(h.textOf("estimate-summary-lines").find("(expired)"), std::string::npos);
  // Closes the screen so that the next opening builds it anew and compares the date with the
  // advanced clock.
  h.router->pop();
  h.settle();
  // One second more is midnight of the next day, the first whole second at which the estimate has
  // expired.
  h.t.clock().advance(1s);
  h.openEstimate();
  EXPECT_TRUE(h.shows("This estimate is past its valid-until date"));
  const std::string date = h.textOf("estimate-summary-lines");
  EXPECT_NE(date.find(" (expired)"), std::string::npos) << date;
}

TEST(EstimateDetailWidgetTest, ActionsFollowTheStatusAndTheUsersRight) {
  // The actions that depend on status, job or right. Each case checks this full list both ways, so
  // a button that appears where it should not fails the test as surely as a missing one.
  const std::vector<std::string> all = {"estimate-duplicate", "estimate-edit",
                                        "estimate-edit-button", "estimate-email",
                                        "estimate-sign",        "estimate-mark-sent",
                                        "estimate-convert",     "estimate-schedule"};
  struct Case {
    const char* what;
    // Held as JSON rather than as a string so that a case can store null, which is expected to act
    // like a draft.
    base::Json status;
    // Decides between the two job actions: in the cases for editors, a stored job_id brings
    // "estimate-schedule", and its absence brings "estimate-convert".
    bool withJob;
    bool canEdit;
    std::vector<std::string> shown;
  } cases[] = {
      {"draft", "draft", false, true,
       {"estimate-duplicate", "estimate-edit", "estimate-edit-button", "estimate-email",
        "estimate-sign", "estimate-mark-sent", "estimate-convert"}},
      {"no status", nullptr, false, true,
       {"estimate-duplicate", "estimate-edit", "estimate-edit-button", "estimate-email",
        "estimate-sign", "estimate-mark-sent", "estimate-convert"}},
      {"sent with a job", "sent", true, true,
       {"estimate-duplicate", "estimate-edit", "estimate-edit-button", "estimate-email",
        "estimate-sign", "estimate-schedule"}},
      {"accepted", "accepted", true, true, {"estimate-duplicate", "estimate-schedule"}},
      {"declined", "declined", false, true,
       {"estimate-duplicate", "estimate-sign", "estimate-mark-sent", "estimate-convert"}},
      // Not editable once lower-cased, but the buttons compare the stored text.
      {"stored as Accepted", "Accepted", false, true,
       {"estimate-duplicate", "estimate-email", "estimate-sign", "estimate-mark-sent",
        "estimate-convert"}},
      {"a viewer", "draft", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DetailHarness h;
    h.books.estimate["status"] = c.status;
    if (c.withJob) h.books.estimate["job_id"] = 55;
    h.books.canEdit = c.canEdit;
    h.openEstimate();
    for (const auto& key : all) {
      const bool expected = std::find(c.shown.begin(), c.shown.end(), key) != c.shown.end();
      EXPECT_EQ(h.showsKey(key), expected) << key;
    }
    // Reading the document is open to everyone.
    EXPECT_TRUE(h.showsKey("estimate-share"));
    EXPECT_TRUE(h.showsKey("estimate-preview"));
  }
}

TEST(EstimateDetailWidgetTest, TheFirstOpeningLinksAJobAndTheNextLoadOffersToScheduleIt) {
  DetailHarness h;
  h.books.linked = EstimateJobConversion{.jobRowId = 55, .jobId = "J-55", .jobTitle = "Condenser"};
  h.openEstimate();
  // The key contains the job's row id, so finding the panel under "detail-photos-55" already shows
  // that it belongs to the linked job.
  const auto& panel = h.t.widget<JobPhotoSection>(byKey(ValueKey("detail-photos-55")));
  EXPECT_EQ(panel.props.jobCode, "J-55");
  EXPECT_EQ(panel.props.jobId, 55);
  // The panel takes the estimate's title, not the job title "Condenser" that came with the link.
  EXPECT_EQ(panel.props.title, "Replace condenser");
  EXPECT_FALSE(panel.props.readOnly);
  // The row on screen was read before the link was stored in it, so it still has no job_id and
  // conversion is still offered.
  EXPECT_TRUE(h.showsKey("estimate-convert"));
  // Editing is only a way to get a reload: coming back from the edit page reads the row again, now
  // with job_id 55, and the schedule button takes the place of the conversion.
  h.tapKey("estimate-edit");
  h.router->pop();
  h.settle();
  EXPECT_TRUE(h.showsKey("estimate-schedule"));
  EXPECT_FALSE(h.showsKey("estimate-convert"));
}

TEST(EstimateDetailWidgetTest, AFailedLinkLeavesThePhotosOutUnlessTheRowHasAJob) {
  for (bool rowHasJob : {false, true}) {
    SCOPED_TRACE(rowHasJob);
    DetailHarness h;
    h.books.linkFails = true;
    if (rowHasJob) h.books.estimate["job_id"] = 56;
    h.books.estimate["status"] = "accepted";
    h.openEstimate();
    // With the link step failing, the job_id stored in the row is the only source left. Job 56
    // gets its panel that way, and without it the whole section is left out.
    EXPECT_EQ(h.showsKey("detail-photos-56"), rowHasJob);
    if (rowHasJob) {
      const auto& panel = h.t.widget<JobPhotoSection>(byKey(ValueKey("detail-photos-56")));
      EXPECT_TRUE(panel.props.readOnly);
      // The row holds only the numeric job id; the job code comes with the link answer, which
      // failed here.
      EXPECT_EQ(panel.props.jobCode, std::nullopt);
    }
    // A failed link is kept quiet: the estimate itself has loaded and stays usable.
    EXPECT_EQ(h.t.snackBarText(), "");
  }
}

TEST(EstimateDetailWidgetTest, BadIdsAndFailedReads) {
  // One id that is no number, one below 1, and one that is well formed but not in the books; the
  // user sees the same message for all three.
  for (const char* location : {"/estimate-detail?estimateId=abc", "/estimate-detail?estimateId=0",
                               "/estimate-detail?estimateId=99"}) {
    SCOPED_TRACE(location);
    DetailHarness h;
    h.open(location);
    EXPECT_TRUE(h.shows("Estimate not found"));
  }
  DetailHarness h;
  h.books.readFailure = std::make_exception_ptr(std::runtime_error("connection refused"));
  h.openEstimate();
  EXPECT_FALSE(h.showsKey("estimate-loading"));
  EXPECT_TRUE(h.t.exists(textContaining("connection refused")));
  // The installed hook reads this field at each call, so clearing it is enough for the retry to
  // succeed, with no new services to install.
  h.books.readFailure = nullptr;
  h.tapKey("estimate-retry");
  EXPECT_EQ(h.textOf("estimate-summary-title"), "Replace condenser");
}

TEST(EstimateDetailWidgetTest, DuplicateReplacesTheScreenAndBackReturnsWhereItCameFrom) {
  {
  DetailHarness h;
  h.openEstimate();
  h.tapKey("estimate-duplicate");
  // The copy takes the place of the original in the stack. Had it been pushed on top, estimate 7
  // would still lie between the list and estimate 8, and back would lead there.
  EXPECT_EQ(h.stack(), (std::vector<std::string>{"/estimates", "/estimate-detail?estimateId=8"}));
  EXPECT_TRUE(h.shows("EST-2026-0008"));
  h.tapKey("estimate-back");
  EXPECT_EQ(h.stack(), (std::vector<std::string>{"/estimates"}));
  }
  // The block above has ended the first harness, and with it its service override, before this one
  // installs its own.
  DetailHarness refused;
  refused.books.duplicateFailure =
      std::make_exception_ptr(std::logic_error("Estimate 7 not found."));
  refused.openEstimate();
  refused.tapKey("estimate-duplicate");
  // A logic_error is shown with "Bad state: " in front of its message.
  EXPECT_EQ(refused.t.snackBarText(), "Bad state: Estimate 7 not found.");
  // The buttons must come back after a failure, or the user could not try again without leaving
  // the screen.
  EXPECT_TRUE(refused.isEnabled("estimate-convert"));
}

TEST(EstimateDetailWidgetTest, PdfActionsShowWhatTheyAnswer) {
  DetailHarness h;
  h.books.shareAnswer = "No mail app";
  h.books.previewAnswer = "Estimate not found";
  h.openEstimate();
  h.tapKey("estimate-share");
  EXPECT_EQ(h.books.shareSubjects, (std::vector<std::string>{"Estimate EST-2026-0007"}));
  EXPECT_EQ(h.t.snackBarText(), "No mail app");
  // Lets the first message disappear, so that the next check reads the preview's answer and not
  // what is left of the share message.
  h.waitOutSnackBar();
  h.tapKey("estimate-preview");
  EXPECT_EQ(h.t.snackBarText(), "Estimate not found");
}

TEST(EstimateDetailWidgetTest, EmailQuoteShowsTheQueueAndReloadsOnlyWhenSent) {
  struct Case {
    const char* what;
    // Empty makes the queue step fail, which is the refused case.
    std::optional<PlanQueueResult> answer;
    int loads;
    std::optional<std::string> snack;
  } cases[] = {
      {"sent", PlanQueueResult{.sent = true, .message = "sent"}, 2, std::nullopt},
      {"queued", PlanQueueResult{.sent = false, .message = "queued"}, 1, std::nullopt},
      {"refused", std::nullopt, 1, "Bad state: Add a client email before sending estimate EST-2026-0007."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DetailHarness h;
    h.books.queueAnswer = c.answer;
    h.openEstimate();
    h.tapKey("estimate-email");
    // The opening itself is the first load. Only a sent answer changes the estimate's state, so
    // only that one adds a second; a queued or refused e-mail leaves it at 1.
    EXPECT_EQ(h.books.loads, c.loads);
    // A queued answer is shown through the queue display just like a sent one. A refusal has no
    // result to show and goes to the snack bar instead.
    EXPECT_EQ(h.books.queueShown.size(), c.answer ? 1u : 0u);
    EXPECT_EQ(h.t.snackBarText(), c.snack.value_or(""));
  }
}

TEST(EstimateDetailWidgetTest, MarkAsSentTellsTheTextNoteAndOffersTheLink) {
  struct Case {
    const char* what;
    SentTextNote note;
  } cases[] = {
      {"with a link", {.note = "SMS sent.", .portalLink = "https://app.example/portal/t?estimate=7"}},
      {"without a client", {.note = "SMS skipped (not enabled)."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DetailHarness h;
    h.books.note = c.note;
    h.openEstimate();
    h.tapKey("estimate-mark-sent");
    EXPECT_EQ(h.books.markedSent, (std::vector<std::int64_t>{kId}));
    // The snack bar's text is read together with its action label, with no space between them:
    // "Marked as sent. SMS sent.Copy link".
    EXPECT_EQ(h.t.snackBarText(),
              "Marked as sent. " + c.note.note + (c.note.portalLink ? "Copy link" : ""));
    EXPECT_EQ(h.shows("Copy link"), c.note.portalLink.has_value());
    // Reloaded: a sent estimate is not offered the mark again.
    EXPECT_FALSE(h.showsKey("estimate-mark-sent"));
    if (c.note.portalLink) {
      // Lets time pass on the test's clock to show that a message with a link does not time out
      // before the link can be copied.
      h.t.pump(10s);
      EXPECT_TRUE(h.shows("Copy link")) << "the message stays until used";
      h.t.tap(text("Copy link"));
      h.settle();
      EXPECT_EQ(Clipboard::getText().get(), c.note.portalLink);
    }
  }
}

TEST(EstimateDetailWidgetTest, AFailedMarkAsSentGoesToTheErrorHooksUnshown) {
  DetailHarness h;
  h.books.markSentFailure = std::make_exception_ptr(std::runtime_error("network down"));
  h.openEstimate();
  h.tapKey("estimate-mark-sent");
  EXPECT_EQ(h.t.snackBarText(), "");
  // No second load, because nothing was stored that the screen would have to show.
  EXPECT_EQ(h.books.loads, 1);
  // This action does not catch its failure for the user, so the error shows up among those the
  // test environment collects instead of in a snack bar.
  const auto errors = h.t.takeErrors();
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("network down"), std::string::npos) << errors.front();
  EXPECT_TRUE(h.isEnabled("estimate-mark-sent"));
}

TEST(EstimateDetailWidgetTest, ClientSignAndAccept) {
  struct Case {
    const char* what;
    base::Json status;
    // Empty is a cancelled dialog: nothing may be accepted, shown or prompted then.
    std::optional<SignatureResult> signature;
    // Picks the ending after acceptance. With a job the user is asked to schedule it and sees no
    // message; without one a message points to the later conversion.
    std::optional<EstimateJobConversion> job;
    std::optional<std::string> snack;
    std::size_t prompts;
  } cases[] = {
      {"cancelled", "draft", std::nullopt, std::nullopt, std::nullopt, 0},
      {"no client, no job", "draft", SignatureResult{"Dana Cole", kSignature}, std::nullopt,
       "Estimate accepted. Convert to a job when ready.", 0},
      {"a declined estimate becomes a job", "declined", SignatureResult{"Dana Cole", std::nullopt},
       EstimateJobConversion{.jobRowId = 60, .jobId = "J-60", .jobTitle = "Job from EST"},
       std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DetailHarness h;
    h.books.estimate["status"] = c.status;
    h.books.signature = c.signature;
    h.books.acceptJob = c.job;
    h.openEstimate();
    h.tapKey("estimate-sign");
    EXPECT_EQ(h.books.accepted.size(), c.signature ? 1u : 0u);
    if (c.signature) EXPECT_EQ(h.books.accepted.front(), *c.signature);
    EXPECT_EQ(h.t.snackBarText(), c.snack.value_or(""));
    EXPECT_EQ(h.books.prompted.size(), c.prompts);
    // The cancelled case is left out because its estimate is still a draft and keeps the button.
    if (c.signature) EXPECT_FALSE(h.showsKey("estimate-sign")) << "reloaded as accepted";
  }
}

TEST(EstimateDetailWidgetTest, ConvertToJob) {
  {
    DetailHarness h;
    // A job needs a client. Without one the tap ends before the conversion is requested, and the
    // screen says nothing.
    h.books.estimate.erase("client_id");
    h.openEstimate();
    h.tapKey("estimate-convert");
    EXPECT_TRUE(h.books.convertTitles.empty());
    EXPECT_EQ(h.t.snackBarText(), "");
  }
  {
    DetailHarness h;
    h.openEstimate();
    h.tapKey("estimate-convert");
    // The title is "Job from " followed by the estimate number. No convertJob is set here, so the
    // answer is empty and is reported as a failure to create the job.
    EXPECT_EQ(h.books.convertTitles, (std::vector<std::string>{"Job from EST-2026-0007"}));
    EXPECT_EQ(h.t.snackBarText(), "Could not create job.");
  }
  {
    DetailHarness h;
    h.books.convertJob =
        EstimateJobConversion{.jobRowId = 61, .jobId = "J-61", .jobTitle = "Job from EST"};
    h.openEstimate();
    h.tapKey("estimate-convert");
    // The schedule prompt receives the conversion answer unchanged.
    EXPECT_EQ(h.books.prompted, (std::vector<EstimateJobConversion>{*h.books.convertJob}));
    // Appears only through a reload, as the hook stored job_id 61 in the row and not on the
    // screen.
    EXPECT_TRUE(h.showsKey("estimate-schedule"));
  }
}

TEST(EstimateDetailWidgetTest, WhileAnActionRunsTheJobButtonSaysCreatingJobAndAllAreDisabled) {
  DetailHarness h;
  // Keeps the conversion unfinished, so that the busy screen can be examined between the tap and
  // the answer.
  h.books.pendingConvert =
      std::make_shared<base::Completer<std::optional<EstimateJobConversion>>>();
  h.openEstimate();
  h.tapKey("estimate-convert");
  EXPECT_TRUE(h.shows("Creating job\u2026"));
  // One running action blocks the others as well, so two of them cannot change the estimate at the
  // same time.
  for (const char* key : {"estimate-email", "estimate-share", "estimate-preview", "estimate-sign",
                          "estimate-mark-sent", "estimate-convert", "estimate-edit-button"})
    EXPECT_FALSE(h.isEnabled(key)) << key;
  // Ends the action without a job. No job_id is stored, so the button returns to "Convert to Job"
  // rather than turning into the schedule button.
  h.books.pendingConvert->complete(std::nullopt);
  h.settle();
  EXPECT_TRUE(h.shows("Convert to Job"));
  EXPECT_TRUE(h.isEnabled("estimate-email"));
}

TEST(EstimateDetailWidgetTest, ScheduleJob) {
  {
    DetailHarness h;
    h.books.estimate["job_id"] = 70;
    h.openEstimate();
    // The row names job 70 but no such job is found. The action stops with a message, before any
    // pull is made or a sheet is opened.
    h.tapKey("estimate-schedule");
    EXPECT_EQ(h.t.snackBarText(), "Linked job not found yet. Pull to refresh.");
    EXPECT_EQ(h.books.pulls, 0);
    EXPECT_TRUE(h.books.sheets.empty());
  }
  {
    DetailHarness h;
    h.books.estimate["job_id"] = 70;
    // Has no status, date or client on purpose, so that the entry below shows the value used for
    // each missing one.
    h.books.job = JobsRow(base::Json{{"id", 70}, {"job_id", "J-70"}, {"title", "Condenser"}});
    // The pull is only a refresh: its failure must neither keep the sheet from opening nor be
    // shown.
    h.books.pullFails = true;
    h.openEstimate();
    // Separates the opening from the tap by an odd amount of time. A start time counted from the
    // opening, or rounded to the hour, would then miss the expected value.
    h.t.clock().advance(std::chrono::minutes(17) + std::chrono::seconds(23));
    const base::DateTime tapped = base::DateTime::now();
    h.tapKey("estimate-schedule");
    // Must stop the test when it fails, because front() on an empty vector is undefined.
    ASSERT_EQ(h.books.sheets.size(), 1u);
    const DispatchBoardEntry& entry = h.books.sheets.front();
    EXPECT_EQ(entry.jobId, "J-70");
    EXPECT_EQ(entry.supabaseJobId, 70);
    EXPECT_EQ(entry.clientName, "Client");
    // The fallback for a job without a status. It does not come from the estimate, which is still
    // a draft here.
    EXPECT_EQ(entry.status, "accepted");
    EXPECT_EQ(entry.planningStatus, "");
    // A job without a date is proposed for exactly one hour after the tap.
    EXPECT_EQ(entry.scheduledAt.difference(tapped), std::chrono::hours(1));
    EXPECT_EQ(h.t.snackBarText(), "");
  }
}

TEST(EstimateDetailWidgetTest, TheScheduleEntryKeepsAStoredDateAndStatus) {
  // A fixed moment well away from the stored date. If that date were ignored, the entry would
  // start at 10:30:12 on 4 May instead of 8:00 on 1 June.
  const base::DateTime now = base::DateTime::local(2026, 5, 4, 9, 30, 12);
  const auto entry = scheduleEntryForJob(
      JobsRow(base::Json{{"id", 5},
                         {"job_id", "J-5"},
                         {"title", "T"},
                         {"status", "scheduled"},
                         {"scheduled_date", "2026-06-01T08:00:00"}}),
      now);
  EXPECT_EQ(entry.scheduledAt, base::DateTime::parse("2026-06-01T08:00:00"));
  EXPECT_EQ(entry.status, "scheduled");
}

// The note after marking sent, over clients the test keeps.
TEST(EstimateSentTextTest, TheNoteFollowsTheClientAndTheTextService) {
  struct Case {
    const char* what;
    // Whether the estimate has a client_id at all. This differs from a null client below, where
    // the id is set but no row is found for it.
    bool hasClient;
    base::Json client;  // null: no client row
    bool textsOn;
    // What the text service answers: empty when the message was taken, otherwise the reason that
    // ends up after "SMS failed: ".
    std::optional<std::string> refusal;
    std::string note;
    // True in each case with a client_id, even when no text goes out, so that the user can still
    // pass the link on by hand.
    bool linked;
    // Whether the send step was reached. A refusal by the gateway counts as true, since the
    // attempt was made.
    bool texted;
  } cases[] = {
      {"no client", false, nullptr, true, std::nullopt, "SMS skipped (not enabled).", false,
       false},
      {"texts off", true, {{"phone", "+15550100"}}, false, std::nullopt,
       "SMS skipped (not enabled).", true, false},
      {"no phone", true, {{"phone", ""}}, true, std::nullopt, "SMS skipped (client has no phone).",
       true, false},
      {"no client row", true, nullptr, true, std::nullopt, "SMS skipped (client has no phone).",
       true, false},
      {"sent", true, {{"phone", "+15550100"}}, true, std::nullopt, "SMS sent.", true, true},
      {"the gateway refuses", true, {{"phone", "+15550100"}}, true, "Invalid number",
       "SMS failed: Invalid number", true, true},
      {"opted out", true, {{"phone", "+15550100"}, {"sms_opt_out", true}}, true, std::nullopt,
       "SMS skipped (client prefers no texts).", true, false},
      {"prefers e-mail", true, {{"phone", "+15550100"}, {"preferred_contact_method", "email"}},
       true, std::nullopt, "SMS skipped (client prefers no texts).", true, false},
      {"prefers texts", true, {{"phone", "+15550100"}, {"preferred_contact_method", "sms"}}, true,
       std::nullopt, "SMS sent.", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    base::Json estimate = {{"id", kId}, {"estimate_number", "EST-2026-0007"}};
    if (c.hasClient) estimate["client_id"] = 3;
    std::vector<std::string> texts;
    SentTextHooks hooks;
    // The hooks refer to the locals of this round of the loop. That holds because the result is
    // fetched with get() before the round ends.
    hooks.readClient = [&](std::int64_t id) {
      EXPECT_EQ(id, 3);
      if (c.client.is_null()) return base::Future<std::optional<ClientsRow>>::ready(std::nullopt);
      base::Json row = c.client;
      row["id"] = 3;
      return base::Future<std::optional<ClientsRow>>::ready(ClientsRow(row));
    };
    hooks.portalLink = [](std::int64_t clientId, std::int64_t estimateId) {
      return base::Future<std::string>::ready("https://app.example/portal/tok-" +
                                              std::to_string(clientId) +
                                              "?estimate=" + std::to_string(estimateId));
    };
    hooks.textsEnabled = [&] { return base::Future<bool>::ready(c.textsOn); };
    hooks.sendEstimateSent = [&](std::string phone, std::int64_t id, std::string number,
                                 std::string link) {
      // Joins the four arguments into one string, so that a single comparison checks their values,
      // their order and the number of texts sent.
      texts.push_back(phone + "|" + std::to_string(id) + "|" + number + "|" + link);
      return base::Future<std::optional<std::string>>::ready(c.refusal);
    };
    const SentTextNote note =
        textClientEstimateSent(EstimatesRow(estimate), std::move(hooks)).get();
    EXPECT_EQ(note.note, c.note);
    EXPECT_EQ(note.portalLink.has_value(), c.linked);
    if (c.linked) EXPECT_EQ(*note.portalLink, "https://app.example/portal/tok-3?estimate=7");
    if (c.texted) {
      // The link argument arrives as a finished phrase with "View: " in front, while the note
      // holds the bare address for copying.
      EXPECT_EQ(texts, (std::vector<std::string>{
                           "+15550100|7|EST-2026-0007|View: "
                           "https://app.example/portal/tok-3?estimate=7"}));
    } else {
      EXPECT_TRUE(texts.empty());
    }
  }
}

// Pictures of a draft, an accepted estimate with its signature and host vehicle, and an expired
// one, in both themes, for a developer to look at (BALTRUNE_SHOTS_DIR, else a temporary folder).
TEST(EstimateDetailWidgetTest, PicturesOfTheDetail) {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty counts as not set; otherwise the files would be written to
  // the root of the file system.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  const auto picture = [&](DetailHarness& h, const std::string& name) {
    // Lets running transitions finish, so that the picture shows the final state of the screen.
    h.t.pumpAndSettle();
    // Checks only that the file could be written. The picture is not compared with anything, so a
    // changed look does not fail the test.
    EXPECT_TRUE(EngineLayout::of(h.t.binding())
                    ->tree()
                    .writePng(folder + "/estimate-detail-" + name + ".png"));
  };
  // The lines add up to the amount stored in each picture: 189 + 2.5 × 85 + 3 × 28 = 485.5. Since
  // the screen does not calculate the total, a change here needs the same change there.
  const auto lines = [](Books& b) {
    b.addItem({{"description", "Condenser fan motor"}, {"quantity", 1}, {"unit_price", 189}});
    b.addItem({{"description", "Labor - replace and test"}, {"quantity", 2.5}, {"unit_price", 85}});
    b.addItem({{"description", "Refrigerant R-410A (lb)"}, {"quantity", 3}, {"unit_price", 28}});
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string theme = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(theme);
    {
      DetailHarness h;
      // The height differs from picture to picture to suit how much each estimate shows, and it is
      // set before the screen is opened.
      h.t.setWindowSize({900, 1300});
      lines(h.books);
      h.books.estimate.update({{"amount", 485.5},
                               {"valid_until", "2026-02-15"},
                               {"description", "Replace the failed condenser fan motor."},
                               {"access_notes", "Side gate, code 1234."}});
      // Has to come before the opening, because it replaces the app that the page is shown in.
      h.themed(b);
      h.openEstimate();
      picture(h, "draft-" + theme);
    }
    {
      DetailHarness h;
      h.t.setWindowSize({900, 1500});
      lines(h.books);
      h.books.estimate.update(
          {{"amount", 485.5},
           {"status", "accepted"},
           {"job_id", 55},
           {"signature_name", "Dana Cole"},
           {"signed_at", "2026-01-02T16:20:00Z"},
           {"signature_data", kSignature},
           {"host_vehicle",
            {{"included", true},
             {"kind", "chassis"},
             {"\x73pec", "CA 84, 26k GVWR, diesel"},
             {"brands", {{{"brand", "Freightliner"}, {"model", "M2 106"}}}},
             {"allow_customer_supplied", true},
             {"supply", "customer"},
             {"prep_charge_mode", "tbd"}}}});
      h.themed(b);
      h.openEstimate();
      picture(h, "accepted-" + theme);
    }
    {
      DetailHarness h;
      h.t.setWindowSize({900, 1000});
      lines(h.books);
      h.books.estimate.update(
          {{"amount", 485.5}, {"status", "sent"}, {"valid_until", "2025-12-01"}});
      h.themed(b);
      h.openEstimate();
      picture(h, "expired-" + theme);
    }
  }
}

}  // namespace
}  // namespace app
