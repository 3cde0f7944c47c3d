// The agreements card headless over a fake agreement service: the header and row texts, the
// dialog's starting values and what Create and Save hand on (cleared hours keep the stored ones,
// hours that are no number save nothing), sending copies the portal link, sharing, creating a job,
// cancelling, and a failed load with Retry. Pictures of the card and the dialog, light and dark.
#include "app/widgets/service_agreements_card.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/clipboard.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Wraps a plain string as a widget key, so tests can use the key strings listed in the card's
// header directly.
Finder key(const std::string& k) { return find::byKey(ValueKey(k)); }

// One recorded create() call. The next service date is kept as text, so a test compares the
// calendar day and the time of day plays no part.
struct Created {
  std::int64_t clientId;
  std::optional<double> hours;
  std::string frequency, next, notes, title;
};

// Answers the card from its public fields and records what the card hands it. Tests set rows,
// failLoad or jobAnswer before the step that reads them, and may change them again while the card
// is showing.
class FakeAgreements : public ServiceAgreementService {
 public:
  base::Future<std::vector<Json>> listForClient(std::int64_t clientId) override {
    // Counted before the failure check, so a failed load adds to the count too.
    ++loads;
    lastClient = clientId;
    // The body is a coroutine because of its co_return, so this error reaches the card through the
    // future, as a failed request would.
    if (failLoad) throw std::runtime_error("offline");
    co_return rows;
  }
  base::Future<std::optional<std::int64_t>> create(std::int64_t clientId,
                                                   std::optional<double> hours,
                                                   std::string frequency, base::DateTime next,
                                                   std::string notes, std::string title) override {
    // Goes through the service's own dateText, so the recorded text has the same form as the dates
    // in the rows, such as 2025-04-01.
    created.push_back({clientId, hours, frequency, dateText(today(next)), notes, title});
    co_return 99;
  }
  base::Future<void> updateAgreement(std::int64_t id, Changes changes) override {
    updated.push_back({id, changes});
    co_return;
  }
  base::Future<void> cancelAgreement(std::int64_t id) override {
    cancelled.push_back(id);
    co_return;
  }
  base::Future<void> markSentForSignature(std::int64_t id) override {
    sent.push_back(id);
    co_return;
  }
  base::Future<std::optional<std::int64_t>> generateJobFromAgreement(std::int64_t id) override {
    generated.push_back(id);
    // An empty answer stands for a job that was not created, which the card reports differently
    // from a thrown error.
    co_return jobAnswer;
  }
  // Drops the time of day from the date it is given; despite the name it doesn't read the clock.
  // The casts are needed because the chrono month and day types are built from unsigned values.
  static std::chrono::year_month_day today(const base::DateTime& d) {
    using namespace std::chrono;
    return year{d.year()} / month{unsigned(d.month())} / day{unsigned(d.day())};
  }

  std::vector<Json> rows;
  bool failLoad = false;
  int loads = 0;
  std::int64_t lastClient = 0;
  std::vector<Created> created;
  std::vector<std::pair<std::int64_t, Changes>> updated;
  std::vector<std::int64_t> cancelled, sent, generated;
  std::optional<std::int64_t> jobAnswer = 512;
};

// A row with each field the subtitle can show, still active, so its menu offers cancelling.
Json sentQuarterly() {
  return {{"id", 5},           {"title", "Boiler care"}, {"status", "sent"},
          {"frequency", "quarterly"}, {"next_service_date", "2025-04-01"},
          {"estimated_hours", 2.5}, {"active", true},   {"notes", "Side gate"}};
}
// Has no title, date or hours, which exercises the fallback title and the parts of the subtitle
// that are left out.
Json cancelledOne() {
  return {{"id", 6}, {"status", "cancelled"}, {"active", false}, {"frequency", "weekly"}};
}

class AgreementsCardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Pins local time to a zone west of UTC, where a date wrongly read as UTC midnight would show
    // as the day before. tzset makes the C library take up the new value.
    setenv("TZ", "America/Chicago", 1);
    tzset();
  }
  void SetUp() override { Clipboard::install(nullptr); }

  // Pumps the card for client 7 with the fixture's fakes behind it. The callbacks hold a pointer
  // to the fixture and read the failure switches when they are called, so a test can flip a switch
  // after the card is up.
  void show(WidgetTester& t, Brightness brightness = Brightness::light) {
    ServiceAgreementsCardServices services{
        .agreements = &fake_,
        .portalLink =
            [this](std::int64_t clientId) -> base::Future<std::string> {
          // Recorded before the failure switch is read, so refused requests are in the list as
          // well.
          linkClients_.push_back(clientId);
          if (linkFails_) throw std::runtime_error("no token");
          co_return "https://portal.example/portal/tok-1";
        },
        .renderPdf = [this](std::int64_t id) -> base::Future<std::vector<std::uint8_t>> {
          shared_.push_back(id);
          if (renderFails_) throw std::runtime_error("no fonts");
          co_return std::vector<std::uint8_t>{'%', 'P', 'D', 'F'};
        }};
    Widget card = make<ServiceAgreementsCard>(7, ValueKey("card"), services);
    Widget home = Scaffold({.body = SingleChildScrollView({.child = std::move(card)})});
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(brightness).toThemeData(),
        .locale = Locale{"en", "US"},
        .localizationsDelegates = AppLocalizations::delegates(),
        .home = std::move(home),
    }));
    t.pumpAndSettle();
  }
  static std::string text(WidgetTester& t, const std::string& k) {
    return t.props<RawTextProps>(key(k)).text;
  }
  // Picks an entry by its visible label from one row's menu. The card must already be expanded,
  // and the first settle is needed so that the menu's entries exist before one is tapped.
  static void menu(WidgetTester& t, const std::string& id, const std::string& choice) {
    t.tap(key("agreement-menu-" + id));
    t.pumpAndSettle();
    t.tap(find::text(choice));
    t.pumpAndSettle();
  }
  // The key sits on the outer field while the typed text belongs to the EditableText inside it, so
  // the lookup goes one level further down.
  static std::string field(WidgetTester& t, const std::string& k) {
    return t.props<EditableTextProps>(find::descendant(key(k), find::byKind("EditableText"))).text;
  }

  FakeAgreements fake_;
  std::vector<std::int64_t> linkClients_, shared_;
  bool linkFails_ = false, renderFails_ = false;
};

TEST_F(AgreementsCardTest, HeaderAndRows) {
  struct Case {
    std::vector<Json> rows;
    std::string count;
  };
  // The three cases cover none, one and several agreements, since each has its own wording. A
  // fresh tester per case means the card starts collapsed again.
  for (const Case& c : {Case{{}, "Recurring maintenance or visits"},
                        Case{{sentQuarterly()}, "1 agreement"},
                        Case{{sentQuarterly(), cancelledOne()}, "2 agreements"}}) {
    fake_.rows = c.rows;
    WidgetTester t;
    show(t);
    EXPECT_EQ(text(t, "agreements-count"), c.count);
    EXPECT_FALSE(t.exists(key("agreements-add"))) << "collapsed at first";
    t.tap(key("agreements-header"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Add agreement")));
    // Both cases with rows contain id 5, so that row must exist exactly when the list is not
    // empty.
    EXPECT_EQ(t.exists(key("agreement-5")), !c.rows.empty());
  }
  const AppLocalizations en({"en", "US"});
  struct Row {
    Json row;
    std::string subtitle;
  };
  // Calls the formatter without a widget. Missing parts leave no stray separator: a row with just
  // an id gives "Active", so a missing status reads as active and a missing active flag does not
  // add "Inactive". The unknown key "daily" comes out unchanged.
  for (const Row& r :
       {Row{sentQuarterly(), "Quarterly · Next: 2025-04-01 · Sent · 2.5h"},
        Row{cancelledOne(), "Weekly · Cancelled · Inactive"},
        Row{{{"id", 1}}, "Active"},
        Row{{{"id", 1}, {"frequency", "daily"}, {"status", "draft"}}, "daily · Draft"}}) {
    EXPECT_EQ(agreementSubtitle(en, r.row), r.subtitle);
  }
}

TEST_F(AgreementsCardTest, MenusByState) {
  fake_.rows = {sentQuarterly(), cancelledOne()};
  WidgetTester t;
  show(t);
  // The other tests expand the card by its header; this one uses the toggle, so both ways are
  // covered.
  t.tap(key("agreements-toggle"));
  t.pumpAndSettle();
  // This row has no title, so the card falls back to the general word.
  EXPECT_TRUE(t.exists(find::descendant(key("agreement-6"), find::text("Agreement"))));
  t.tap(key("agreement-menu-6"));
  t.pumpAndSettle();
  for (const char* item : {"Edit", "Send for signature", "Share PDF", "Create job"})
    EXPECT_TRUE(t.exists(find::text(item))) << item;
  // A cancelled agreement can't be cancelled again, yet the other four actions stay, and the next
  // step creates a job from it.
  EXPECT_FALSE(t.exists(find::text("Cancel agreement")));
  t.tap(find::text("Create job"));
  t.pumpAndSettle();
  EXPECT_EQ(fake_.generated, (std::vector<std::int64_t>{6}));
  EXPECT_TRUE(t.exists(find::text("Job #512 created.")));
  // One load when the card appeared and one after the job was created.
  EXPECT_EQ(fake_.loads, 2);

  // The service now answers without a job id, which must give a message of its own and not a job
  // number.
  fake_.jobAnswer = std::nullopt;
  menu(t, "5", "Create job");
  EXPECT_TRUE(t.exists(find::text("Could not create job.")));

  menu(t, "5", "Cancel agreement");
  EXPECT_TRUE(t.exists(find::text("This marks the agreement inactive so no more jobs are generated.")));
  // Backing out of the confirmation must not reach the service, so the list of cancelled ids stays
  // empty until the second round confirms.
  t.tap(find::text("Keep"));
  t.pumpAndSettle();
  EXPECT_TRUE(fake_.cancelled.empty());
  menu(t, "5", "Cancel agreement");
  t.tap(key("agreement-cancel-confirm"));
  t.pumpAndSettle();
  EXPECT_EQ(fake_.cancelled, (std::vector<std::int64_t>{5}));
}

// Checks the starting values first, then refused hours, then a successful save, all in one dialog
// that stays open until the save goes through.
TEST_F(AgreementsCardTest, NewAgreementDialog) {
  WidgetTester t;
  show(t);
  t.tap(key("agreements-header"));
  t.pumpAndSettle();
  t.tap(key("agreements-add"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("New service agreement")));
  EXPECT_EQ(field(t, "agreement-title"), "Monthly service");
  EXPECT_TRUE(t.exists(find::descendant(key("agreement-frequency"), find::text("Monthly"))));
  // The dialog proposes a first service date seven days ahead. It is compared as a formatted day,
  // so the moments that pass between opening the dialog and this line don't matter.
  const base::DateTime week = base::DateTime::now().add(std::chrono::hours(24 * 7));
  EXPECT_TRUE(t.exists(find::descendant(key("agreement-next"),
                                        find::text(intl::formatDate("yMMMd", week)))));
  EXPECT_TRUE(t.exists(find::text("Create")));

  // Hours that are no number of 0 or more save nothing and say so under the field.
  for (const auto& [bad, message] : std::vector<std::pair<std::string, std::string>>{
           {"abc", "Enter a number."},
           {"1e999", "Enter a number."},
           {"2,5", "Enter a number."},
           {"-1", "Negative numbers are not allowed."}}) {
    // Each bad entry replaces the one before it. "1e999" is too large for a double and "2,5" uses
    // a comma, so both count as no number, while "-1" parses and is refused for its sign.
    t.enterText(key("agreement-hours"), bad);
    t.tap(key("agreement-dialog-save"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::descendant(key("agreement-hours"), find::text(message)))) << bad;
    EXPECT_TRUE(t.exists(find::text("New service agreement"))) << bad;
    EXPECT_TRUE(fake_.created.empty()) << bad;
  }
  // The surrounding spaces are trimmed before parsing, so this is saved as 1.5.
  t.enterText(key("agreement-hours"), " 1.5 ");
  t.enterText(key("agreement-notes"), "Gate code 12");
  t.tap(key("agreement-dialog-save"));
  t.pumpAndSettle();
  ASSERT_EQ(fake_.created.size(), 1u);
  const Created& c = fake_.created[0];
  EXPECT_EQ(c.clientId, 7);
  EXPECT_EQ(c.hours, 1.5);
  // The service gets the key "monthly", not the label "Monthly" that the dialog shows.
  EXPECT_EQ(c.frequency, "monthly");
  EXPECT_EQ(c.next, ServiceAgreementService::dateText(FakeAgreements::today(week)));
  EXPECT_EQ(c.title, "Monthly service");
  EXPECT_EQ(c.notes, "Gate code 12");
  // The first load plus one after the successful save; the four refused saves caused no reload.
  EXPECT_EQ(fake_.loads, 2);
}

TEST_F(AgreementsCardTest, EditKeepsStoredHoursWhenCleared) {
  fake_.rows = {sentQuarterly()};
  WidgetTester t;
  show(t);
  t.tap(key("agreements-header"));
  t.pumpAndSettle();
  menu(t, "5", "Edit");
  EXPECT_TRUE(t.exists(find::text("Edit agreement")));
  EXPECT_EQ(field(t, "agreement-title"), "Boiler care");
  EXPECT_EQ(field(t, "agreement-hours"), "2.5");
  EXPECT_EQ(field(t, "agreement-notes"), "Side gate");
  EXPECT_TRUE(t.exists(find::descendant(key("agreement-next"), find::text("Apr 1, 2025"))));
  t.enterText(key("agreement-hours"), "");
  t.tap(find::text("Save"));
  t.pumpAndSettle();
  ASSERT_EQ(fake_.updated.size(), 1u);
  const auto& [id, changes] = fake_.updated[0];
  EXPECT_EQ(id, 5);
  // An empty value means the hours are not part of the change, so clearing the field leaves the
  // stored 2.5 alone and does not set it to zero.
  EXPECT_FALSE(changes.estimatedHours);
  EXPECT_EQ(changes.frequency, "quarterly");
  EXPECT_EQ(changes.title, "Boiler care");
  ASSERT_TRUE(changes.nextServiceDate);
  // The date must survive the trip from text to DateTime and back. If 2025-04-01 were read as
  // midnight UTC, Chicago's local time would be 19:00 on March 31 and the agreement would move by
  // a day.
  EXPECT_EQ(ServiceAgreementService::dateText(FakeAgreements::today(*changes.nextServiceDate)),
            "2025-04-01");
}

TEST_F(AgreementsCardTest, SendAndShare) {
  fake_.rows = {sentQuarterly()};
  WidgetTester t;
  show(t);
  t.tap(key("agreements-header"));
  t.pumpAndSettle();
  menu(t, "5", "Send for signature");
  EXPECT_EQ(fake_.sent, (std::vector<std::int64_t>{5}));
  // The link is asked for with the client's id, 7, not the agreement's id, 5, because the portal
  // belongs to the client.
  EXPECT_EQ(linkClients_, (std::vector<std::int64_t>{7}));
  EXPECT_EQ(Clipboard::getText().get(), "https://portal.example/portal/tok-1");
  EXPECT_TRUE(t.exists(find::text("Marked sent — portal link copied for the customer")));

  linkFails_ = true;
  menu(t, "5", "Send for signature");
  // The agreement is marked before the link is requested, and the mark is not taken back when the
  // link fails.
  EXPECT_EQ(fake_.sent.size(), 2u) << "marked before the link failed";
  EXPECT_TRUE(t.exists(find::text("Could not send: no token")));

  // The real share facility, with a mail composer on PATH that records what it was given.
  const std::filesystem::path bin = std::filesystem::path(::testing::TempDir()) / "agreement-bin";
  std::filesystem::create_directories(bin);
  const std::filesystem::path argv = bin / "xdg-email.argv";
  // The wait below ends when this file exists, so one left by an earlier run would end it at once
  // with old arguments.
  std::filesystem::remove(argv);
  // The script writes its arguments one per line to its own path plus ".argv", which is the file
  // named above.
  std::ofstream(bin / "xdg-email") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv\"\n";
  // A script without the execute permission would not be run from PATH.
  std::filesystem::permissions(bin / "xdg-email", std::filesystem::perms::owner_all);
  // Kept so that PATH can be put back after sharing. The script's folder goes in front, so it is
  // found before an installed xdg-email.
  const std::string oldPath = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  menu(t, "5", "Share PDF");
  // Sharing finishes outside the widget tester, so the test turns the GLib main loop itself. It
  // never blocks, and gives up after 500 waits of 10 ms, about five seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(argv); ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(10'000);
  }
  // A few more turns let callbacks that are still queued run before the card is settled and
  // checked.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  t.pumpAndSettle();
  ::setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(shared_, (std::vector<std::int64_t>{5}));
  std::ifstream in(argv);
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  // Stops the test here if nothing was recorded, since the next lines index into the list.
  ASSERT_GE(args.size(), 2u);
  EXPECT_EQ(args[0], "--subject");
  EXPECT_EQ(args[1], "Service agreement");

  renderFails_ = true;
  menu(t, "5", "Share PDF");
  EXPECT_TRUE(t.exists(find::text("PDF failed: no fonts")));
}

TEST_F(AgreementsCardTest, AFailedLoadOffersRetry) {
  // Set before the card is shown, because the first load starts with the card and not with a tap.
  fake_.failLoad = true;
  WidgetTester t;
  show(t);
  EXPECT_TRUE(t.exists(key("agreements-retry")));
  EXPECT_EQ(text(t, "agreements-error"), "offline");
  fake_.failLoad = false;
  fake_.rows = {sentQuarterly()};
  t.tap(key("agreements-retry"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(key("agreements-retry")));
  EXPECT_EQ(text(t, "agreements-count"), "1 agreement");
}

TEST_F(AgreementsCardTest, Pictures) {
  const std::string folder = ::testing::TempDir() + "/agreements-card";
  std::filesystem::create_directories(folder);
  fake_.rows = {sentQuarterly(), cancelledOne()};
  // Each theme gets its own tester, so the dialog left open by the light round does not appear in
  // the dark one. The checks cover that the pictures could be written, not how they look.
  for (auto [brightness, name] : {std::pair{Brightness::light, "light"},
                                  std::pair{Brightness::dark, "dark"}}) {
    WidgetTester t;
    show(t, brightness);
    t.tap(key("agreements-header"));
    t.pumpAndSettle();
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(folder + "/agreements-card-" + name + ".png"));
    menu(t, "5", "Edit");
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(folder + "/agreements-dialog-" + name + ".png"));
  }
}

}  // namespace
}  // namespace app
