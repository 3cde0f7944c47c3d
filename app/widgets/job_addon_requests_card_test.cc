// The add-on requests card headless over a fake request service: no card for a job that never
// reached the backend, the buttons of each state, read-only rows, what the price dialog accepts
// and the snack bars of each action. Pictures of the card and the dialog, light and dark.
#include "app/widgets/job_addon_requests_card.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

Finder key(const std::string& k) { return find::byKey(ValueKey(k)); }

// Any status but new carries a price of 45, which is where the "$45.00" in the expected lines
// comes from. A new request is left without one, so its price dialog opens with an empty field.
JobAddonRequest request(std::int64_t id, AddonRequestStatus status,
                        AddonRequestSource source = AddonRequestSource::sms) {
  JobAddonRequest r;
  r.id = id;
  r.requestText = "Clean the gutters too";
  r.status = status;
  r.source = source;
  // 2025-03-14 15:30 UTC, 10:30 in Chicago.
  r.createdAt = base::DateTime::fromMicrosecondsSinceEpoch(1741966200LL * 1000000);
  if (status != AddonRequestStatus::isNew) r.price = 45;
  return r;
}

// One recorded call of quote. The note stays optional so that a test can tell "no note" from an
// empty string.
struct Quoted {
  std::int64_t id;
  double price;
  std::optional<std::string> note;
  bool sendText;
};

// Stands in for the service with state the tests set up front. rows is what a load returns, and
// answer is the sentence that quote, decide and bill all give back, with nullopt for "nothing to
// say". Only decide alters rows, so a quoted, billed or dismissed request keeps its status and its
// buttons after the card reloads.
class FakeRequests : public AddonRequestService {
 public:
  base::Future<std::vector<JobAddonRequest>> listForJob(std::int64_t jobId) override {
    // Recorded before the failure check, so a load that throws still counts as asked for.
    listed.push_back(jobId);
    if (failLoad) throw std::runtime_error("offline");
    co_return rows;
  }
  base::Future<std::optional<std::string>> quote(std::int64_t id, double price,
                                                 std::optional<std::string> note,
                                                 bool sendText) override {
    quotes.push_back({id, price, note, sendText});
    co_return answer;
  }
  base::Future<std::optional<std::string>> decide(bool approved, std::int64_t id,
                                                  std::optional<std::string> reason) override {
    // The row changes whatever answer holds. That lets a test return a failure sentence and still
    // see from the row's new buttons that the card reloaded.
    for (auto& r : rows)
      if (r.id == id) {
        r.status = approved ? AddonRequestStatus::approved : AddonRequestStatus::declined;
        r.decidedVia = "staff";
        r.declineReason = reason;
      }
    co_return answer;
  }
  base::Future<std::optional<std::string>> bill(std::int64_t id) override {
    // Noted before the throw, so billed also holds attempts that failed.
    billed.push_back(id);
    if (failBill) throw std::runtime_error("offline");
    co_return answer;
  }
  base::Future<void> dismiss(std::int64_t id) override {
    // Thrown before the id is recorded, the reverse of bill, so dismissed lists only the calls
    // that succeeded.
    if (failDismiss) throw std::runtime_error("gone");
    dismissed.push_back(id);
    co_return;
  }

  std::vector<JobAddonRequest> rows;
  bool failLoad = false, failDismiss = false, failBill = false;
  std::optional<std::string> answer;
  std::vector<std::int64_t> listed, billed, dismissed;
  std::vector<Quoted> quotes;
};

class AddonCardTest : public ::testing::Test {
 protected:
  // The zone must be fixed before a creation time is formatted, and tzset makes the C library read
  // the changed variable. Chicago is on daylight time on the requests' day, five hours behind UTC,
  // so 15:30 becomes the 10:30 of the expected lines.
  static void SetUpTestSuite() {
    setenv("TZ", "America/Chicago", 1);
    tzset();
  }

  // Pumps the card inside a listenable so that rebuild can later hand it another job id. The
  // constant key "card" keeps the same state across those rebuilds, which is what the reload test
  // depends on.
  void show(WidgetTester& t, std::string jobId = "J-100", bool readOnly = false,
            Brightness brightness = Brightness::light) {
    JobAddonRequestsCardServices services{
        .requests = &fake_,
        .backendJobId = [this](std::string id) -> base::Future<std::optional<std::int64_t>> {
          // Each lookup is recorded, so a test can also prove that none was made. Only "J-100" has
          // a backend id, 100; other ids answer as jobs that never reached the backend.
          resolved_.push_back(id);
          if (id == "J-100") co_return 100;
          co_return std::nullopt;
        }};
    // A new value rebuilds the card in place, as the job page does.
    shown_ = std::make_shared<ValueNotifier<std::pair<std::string, int>>>(
        std::pair<std::string, int>{jobId, 0});
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(brightness).toThemeData(),
        .locale = Locale{"en", "US"},
        .localizationsDelegates = AppLocalizations::delegates(),
        .home = Scaffold({.body = ValueListenableBuilder<std::pair<std::string, int>>(
                              {.valueListenable = shown_,
                               .builder = [services, readOnly](
                                              BuildContext&, const std::pair<std::string, int>& v,
                                              const Widget&) {
                                 return SingleChildScrollView(
                                     {.child = make<JobAddonRequestsCardWidget>(
                                          v.first, readOnly, ValueKey("card"), services)});
                               }})}),
    }));
    t.pumpAndSettle();
  }
  // The counter makes the pair differ even when the job id does not: {"J-100", 0} becomes
  // {"J-100", 1}. Call show first, since it creates the notifier.
  void rebuild(WidgetTester& t, const std::string& jobId) {
    shown_->setValue({jobId, shown_->value().second + 1});
    t.pumpAndSettle();
  }
  static std::string text(WidgetTester& t, const std::string& k) {
    return t.props<RawTextProps>(key(k)).text;
  }
  static std::string field(WidgetTester& t, const std::string& k) {
    // The key sits on the outer field widget, while the typed text belongs to the EditableText
    // below it.
    return t.props<EditableTextProps>(find::descendant(key(k), find::byKind("EditableText"))).text;
  }
  // Expects the dialog to be open already. Whether it is still open afterwards depends on the
  // price being accepted, so callers check that themselves.
  void savePrice(WidgetTester& t, const std::string& price) {
    t.enterText(key("addon-price"), price);
    t.tap(key("addon-save"));
    t.pumpAndSettle();
  }

  // The card holds a raw pointer to fake_ and a lambda that captures the fixture. Testers are
  // locals of each test body, so they are destroyed before these members.
  FakeRequests fake_;
  std::vector<std::string> resolved_;
  std::shared_ptr<ValueNotifier<std::pair<std::string, int>>> shown_;
};

// A request is waiting in the fake throughout the loop, so a missing card can only come from the
// job id or the failed load. An empty id stops before the lookup, an unknown one stops after it,
// and "J-100" gets as far as a listing that throws.
TEST_F(AddonCardTest, NothingWithoutRequests) {
  fake_.rows = {request(1, AddonRequestStatus::isNew)};
  struct Case {
    const char* jobId;
    bool failLoad;
    std::vector<std::int64_t> listed;
  };
  for (const Case& c : {Case{"", false, {}}, Case{"never-pushed", false, {}},
                        Case{"J-100", true, {100}}}) {
    // listed starts afresh for each case while resolved_ keeps growing. The check after the loop
    // therefore sees both looked-up ids and no entry for the empty one.
    fake_.listed.clear();
    fake_.failLoad = c.failLoad;
    WidgetTester t;
    show(t, c.jobId);
    EXPECT_FALSE(t.exists(key("addon-requests"))) << c.jobId;
    EXPECT_FALSE(t.exists(find::text("Extra work asked for"))) << c.jobId;
    EXPECT_EQ(fake_.listed, c.listed) << c.jobId;
  }
  EXPECT_EQ(resolved_, (std::vector<std::string>{"never-pushed", "J-100"}));
  // The remaining way to show nothing: the load succeeds but returns no requests.
  fake_.failLoad = false;
  fake_.rows.clear();
  WidgetTester t;
  show(t);
  EXPECT_FALSE(t.exists(find::text("Extra work asked for")));
}

TEST_F(AddonCardTest, ReloadsOnlyForAnotherJob) {
  fake_.rows = {request(1, AddonRequestStatus::isNew)};
  WidgetTester t;
  show(t);
  rebuild(t, "J-100");
  EXPECT_EQ(fake_.listed, (std::vector<std::int64_t>{100})) << "the same job is not reloaded";
  EXPECT_TRUE(t.exists(key("addon-requests")));
  // The state survives this rebuild, so the rows loaded for the previous job must be dropped when
  // the new id resolves to none.
  rebuild(t, "never-pushed");
  EXPECT_FALSE(t.exists(key("addon-requests")));
  EXPECT_EQ(resolved_, (std::vector<std::string>{"J-100", "never-pushed"}));
}

TEST_F(AddonCardTest, ButtonsByState) {
  using S = AddonRequestStatus;
  struct Case {
    S status;
    std::vector<const char*> buttons;
  };
  // Every label is looked for in every state, so a button that appears where it should not fails
  // the test just as a missing one does.
  const std::vector<const char*> all{"Price it",     "Dismiss",      "They said yes",
                                     "They said no", "Change price", "Add to an invoice"};
  for (const Case& c : {Case{S::isNew, {"Price it", "Dismiss"}},
                        Case{S::quoted, {"They said yes", "They said no", "Change price"}},
                        Case{S::approved, {"Add to an invoice"}}, Case{S::declined, {}},
                        Case{S::invoiced, {}}, Case{S::cancelled, {}}}) {
    for (bool readOnly : {false, true}) {
      fake_.rows = {request(3, c.status)};
      WidgetTester t;
      show(t, "J-100", readOnly);
      EXPECT_TRUE(t.exists(find::text("Extra work asked for")));
      EXPECT_TRUE(t.exists(find::text("\"Clean the gutters too\"")));
      // Checks only that the row uses the shared function; the wording itself is pinned in
      // StateLines.
      EXPECT_EQ(text(t, "addon-line-3"), addonRequestLine(fake_.rows[0]));
      for (const char* b : all) {
        // The string_view makes the search compare characters. Two const char* would be compared
        // by address, which need not match for equal text.
        const bool shown = !readOnly && std::find(c.buttons.begin(), c.buttons.end(),
                                                  std::string_view(b)) != c.buttons.end();
        EXPECT_EQ(t.exists(find::text(b)), shown) << b << " readOnly=" << readOnly;
      }
    }
  }
}

// Calls the line function directly without a widget, so it relies on the suite's time zone alone.
// How a request was approved and where it came from are separate fields: the first case has "sms"
// for both and reads "Approved by text" as well as "Text message".
TEST_F(AddonCardTest, StateLines) {
  using S = AddonRequestStatus;
  JobAddonRequest byText = request(1, S::approved);
  byText.decidedVia = "sms";
  JobAddonRequest portal = request(2, S::isNew, AddonRequestSource::portal);
  JobAddonRequest staff = request(3, S::cancelled, AddonRequestSource::staff);
  JobAddonRequest mail = request(4, S::quoted, AddonRequestSource::email);
  struct Case {
    JobAddonRequest r;
    std::string line;
  };
  for (const Case& c :
       {Case{byText, "Approved by text at $45.00 · Text message · Mar 14 10:30\u202fAM"},
        Case{portal,
             "Needs a price before the customer can agree to it · Customer portal · Mar 14 10:30\u202fAM"},
        Case{staff, "Dismissed · Added by staff · Mar 14 10:30\u202fAM"},
        Case{mail,
             "Quoted $45.00 — waiting for the customer to answer · Email · Mar 14 10:30\u202fAM"}}) {
    EXPECT_EQ(addonRequestLine(c.r), c.line);
  }
}

// "1,5", letters or a minus used to leave the dialog open without a word.
TEST_F(AddonCardTest, APriceIsSavedAsTypedOrRefusedUnderTheField) {
  // No price means the text must be refused with message; otherwise price is what the service must
  // receive. A comma is accepted only as in "$1,250.50", which gives 1250.5, whereas "1,5" is
  // refused and not read as 1.5 or 15.
  struct Case {
    const char* text;
    std::optional<double> price;
    const char* message;  // when refused
  };
  // One card serves all the cases. The fake leaves the request new after a quote, so its
  // "addon-price-7" button is there again for the next one.
  fake_.rows = {request(7, AddonRequestStatus::isNew)};
  WidgetTester t;
  show(t);
  for (const Case& c : {Case{"1,5", std::nullopt, "Enter a number."},
                        Case{"", std::nullopt, "This field is required."},
                        Case{"  ", std::nullopt, "This field is required."},
                        Case{"-1", std::nullopt, "Negative numbers are not allowed."},
                        Case{"abc", std::nullopt, "Enter a number."},
                        Case{"1e999", std::nullopt, "Enter a number."},
                        Case{"12abc", std::nullopt, "Enter a number."},
                        Case{"0", 0.0, ""}, Case{" 45.5 ", 45.5, ""},
                        Case{"$1,250.50", 1250.5, ""}}) {
    SCOPED_TRACE(c.text);
    fake_.quotes.clear();
    t.tap(key("addon-price-7"));
    t.pumpAndSettle();
    savePrice(t, c.text);
    if (!c.price) {
      EXPECT_TRUE(t.exists(find::descendant(key("addon-price"), find::text(c.message))));
      // The refused text stays as typed, spaces included, so the user can correct it.
      EXPECT_EQ(field(t, "addon-price"), c.text);
      EXPECT_TRUE(fake_.quotes.empty());
      // A refused price leaves the dialog open, and it has to be closed before the next case can
      // tap the row's button.
      t.tap(key("addon-cancel"));
      t.pumpAndSettle();
      continue;
    }
    // An assertion that stops the test, because the next line would index an empty vector.
    ASSERT_EQ(fake_.quotes.size(), 1u);
    EXPECT_EQ(fake_.quotes[0].price, *c.price);
    EXPECT_FALSE(t.exists(find::text("What will this cost?")));
    // Gives the snack bar of this save time to run out before the next case.
    t.pump(std::chrono::seconds(5));
    t.pumpAndSettle();
  }
}

TEST_F(AddonCardTest, PriceDialog) {
  fake_.rows = {request(7, AddonRequestStatus::isNew)};
  WidgetTester t;
  show(t);
  t.tap(key("addon-price-7"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("What will this cost?")));
  EXPECT_EQ(field(t, "addon-price"), "");
  EXPECT_TRUE(t.exists(find::text("Text it to them now")));
  EXPECT_TRUE(t.exists(find::text("They approve by replying YES.")));

  savePrice(t, "1,5");
  EXPECT_TRUE(fake_.quotes.empty());
  EXPECT_TRUE(t.exists(find::text("What will this cost?"))) << "stays open";

  // A note of spaces only must arrive as no note at all, and a price of zero is a valid quote.
  t.enterText(key("addon-note"), "  ");
  savePrice(t, "0");
  ASSERT_EQ(fake_.quotes.size(), 1u);
  EXPECT_EQ(fake_.quotes[0].id, 7);
  EXPECT_EQ(fake_.quotes[0].price, 0.0);
  EXPECT_EQ(fake_.quotes[0].note, std::nullopt);
  EXPECT_TRUE(fake_.quotes[0].sendText);
  EXPECT_FALSE(t.exists(find::text("What will this cost?")));
  EXPECT_TRUE(t.exists(find::text("Sent. They can reply YES to approve it.")));
  // One load came from opening the card and one from the save. The refused "1,5" added none.
  EXPECT_EQ(fake_.listed.size(), 2u) << "refreshed after saving";

  // Unticked, with a note; then the service's own sentence wins.
  t.tap(key("addon-price-7"));
  t.pumpAndSettle();
  t.tap(key("addon-send"));
  t.pumpAndSettle();
  t.enterText(key("addon-note"), " Ladder needed ");
  savePrice(t, "45");
  ASSERT_EQ(fake_.quotes.size(), 2u);
  EXPECT_FALSE(fake_.quotes[1].sendText);
  EXPECT_EQ(fake_.quotes[1].note, "Ladder needed");
  EXPECT_TRUE(t.exists(find::text("Price saved.")));

  // With an answer set, the service's sentence takes the place of the card's own "Sent." or "Price
  // saved." message.
  fake_.answer = AddonRequestService::kNoPhone;
  t.tap(key("addon-price-7"));
  t.pumpAndSettle();
  savePrice(t, "45");
  EXPECT_TRUE(t.exists(find::text(AddonRequestService::kNoPhone)));

  // Cancel changes nothing.
  t.tap(key("addon-price-7"));
  t.pumpAndSettle();
  t.enterText(key("addon-price"), "99");
  t.tap(key("addon-cancel"));
  t.pumpAndSettle();
  // The three quotes are the saved 0, 45 and 45; the cancelled 99 must not add a fourth.
  EXPECT_EQ(fake_.quotes.size(), 3u);
}

// The field is filled with two decimals and no dollar sign or comma, 1234.5 as "1234.50". Saving
// it untouched must parse back to the same number.
TEST_F(AddonCardTest, ChangePriceStartsFromTheCurrentOne) {
  JobAddonRequest r = request(8, AddonRequestStatus::quoted);
  r.price = 1234.5;
  r.priceNote = "Two hours";
  fake_.rows = {r};
  WidgetTester t;
  show(t);
  t.tap(key("addon-reprice-8"));
  t.pumpAndSettle();
  EXPECT_EQ(field(t, "addon-price"), "1234.50");
  EXPECT_EQ(field(t, "addon-note"), "Two hours");
  t.tap(key("addon-save"));
  t.pumpAndSettle();
  ASSERT_EQ(fake_.quotes.size(), 1u);
  EXPECT_EQ(fake_.quotes[0].price, 1234.5);
}

// Uses one row per action, because an answer changes which buttons its row offers: row 1 is
// declined, row 4 approved and then billed, and row 2 dismissed.
TEST_F(AddonCardTest, AnswersBillingAndDismissing) {
  fake_.rows = {request(1, AddonRequestStatus::quoted), request(2, AddonRequestStatus::isNew),
                request(4, AddonRequestStatus::quoted)};
  WidgetTester t;
  show(t);
  t.tap(key("addon-no-1"));
  t.pumpAndSettle();
  // rfind with position 0 tests for a prefix, which leaves the source and time out of the
  // comparison. The second half of the sentence is the reason the card passed to decide, since the
  // fake stores whatever it is given.
  EXPECT_EQ(text(t, "addon-line-1").rfind("Declined by your team — Declined to your team · ", 0), 0u)
      << text(t, "addon-line-1");
  EXPECT_FALSE(t.exists(find::byKind("SnackBar"))) << "no message, no snack bar";
  EXPECT_FALSE(t.exists(key("addon-yes-1")));

  // The fake approves row 4 even while it returns the failure sentence. The bill button can then
  // only appear if the card reloads after showing a message too.
  fake_.answer = AddonRequestService::kDecideFailed;
  t.tap(key("addon-yes-4"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text(AddonRequestService::kDecideFailed)));
  EXPECT_TRUE(t.exists(key("addon-bill-4")));

  // Without an answer the card falls back to its own sentence for billing.
  fake_.answer = std::nullopt;
  t.tap(key("addon-bill-4"));
  t.pumpAndSettle();
  EXPECT_EQ(fake_.billed, (std::vector<std::int64_t>{4}));
  EXPECT_TRUE(t.exists(find::text("Added to a new invoice.")));
  // A call that fails is not reported as billed.
  fake_.failBill = true;
  t.tap(key("addon-bill-4"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text(AddonRequestService::kBillFailed)));
  fake_.failBill = false;

  // Counted here because the actions above have already caused reloads; only the difference
  // matters from now on.
  const std::size_t loads = fake_.listed.size();
  fake_.failDismiss = true;
  t.tap(key("addon-dismiss-2"));
  t.pumpAndSettle();
  EXPECT_EQ(fake_.listed.size(), loads) << "a failed dismiss does not refresh";
  fake_.failDismiss = false;
  t.tap(key("addon-dismiss-2"));
  t.pumpAndSettle();
  // Just the second tap is listed, as the first one threw before recording.
  EXPECT_EQ(fake_.dismissed, (std::vector<std::int64_t>{2}));
  EXPECT_EQ(fake_.listed.size(), loads + 1);
}

// Writes four images, the card and the price dialog in each brightness. It checks only that they
// could be written and compares them with nothing, so a changed look does not fail here.
TEST_F(AddonCardTest, Pictures) {
  const std::string folder = ::testing::TempDir() + "/addon-card";
  std::filesystem::create_directories(folder);
  JobAddonRequest approved = request(3, AddonRequestStatus::approved);
  approved.decidedVia = "sms";
  approved.requestText = "Trim the hedge by the driveway";
  fake_.rows = {request(1, AddonRequestStatus::isNew, AddonRequestSource::portal),
                request(2, AddonRequestStatus::quoted), approved};
  for (auto [brightness, name] :
       {std::pair{Brightness::light, "light"}, std::pair{Brightness::dark, "dark"}}) {
    WidgetTester t;
    show(t, "J-100", false, brightness);
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(folder + "/addon-card-" + name + ".png"));
    t.tap(key("addon-reprice-2"));
    t.pumpAndSettle();
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(folder + "/addon-dialog-" + name + ".png"));
  }
}

}  // namespace
}  // namespace app
