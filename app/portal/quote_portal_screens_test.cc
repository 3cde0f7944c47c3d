// The quote page's screens headless over a service held in memory: the public form (its ticks,
// the hidden quantity, the thank-you texts, refusals that keep the form), the settings screen
// (copy, preview, the reload after a save, a refusal), the request detail (the reviewing mark,
// the price field and total box, the estimate button) and the lead board (carrying a card to
// another column, the sheet, the list and its filter, the stage editor).
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/portal/quote_portal_settings_screen.h"
#include "app/portal/quote_portal_widget.h"
#include "app/portal/quote_request_detail_widget.h"
#include "app/portal/quote_requests_list_widget.h"
#include "app/services/identity/auth_service.h"
#include "app/services/quotes/quote_portal_service.h"
#include "engine/layout/frame_layout.h"
#include "engine/render_html/test_page.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/form_sweep.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/drag.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// The service's calls answered from memory, each call recorded.
class FakeQuoteService : public QuotePortalService {
 public:
  // Answers config whatever the slug is, so a test chooses between a published and an unknown page
  // by setting config. The slug is recorded untouched, which lets a test check that the screen
  // passed it on as typed.
  base::Future<std::optional<QuotePortalConfig>> resolveSlug(std::string slug) override {
    resolved.push_back(slug);
    co_return config;
  }
  // The submission is recorded before the answer is given, so a refused one still counts in
  // submitted. A test that expects nothing to be sent therefore has to find the list empty, not
  // merely see a refusal.
  base::Future<std::optional<std::int64_t>> submitQuoteRequest(QuoteSubmission s) override {
    submitted.push_back(s);
    co_return submitAnswer;
  }
  // While settingsError is set a read throws its text; once it is reset the next read answers
  // config again. That switch is how a failed load followed by a retry is played.
  base::Future<std::optional<QuotePortalConfig>> getCurrentOrgSettings() override {
    ++settingsReads;
    if (settingsError) throw std::runtime_error(*settingsError);
    co_return config;
  }
  // The refusal comes before anything is written, so config stays as it was after a failed save.
  // Otherwise the stored config is copied and the five edited values replaced, which keeps the
  // organisation's name. The slug is normalised on the way in: " My Shop " is stored as "my-shop".
  base::Future<void> updateSettings(bool enabled, std::string slug, std::string mode,
                                    std::string headline, std::string welcome) override {
    if (saveError) throw std::runtime_error(*saveError);
    QuotePortalConfig c = config.value_or(QuotePortalConfig{});
    c.enabled = enabled;
    c.slug = CustomerFacingLinks::normalizeSlug(slug);
    c.mode = mode;
    c.headline = headline;
    c.welcome = welcome;
    config = c;
    co_return;
  }
  // The rows are built anew from requests on each call, so a status changed by updateStatus shows
  // up as soon as the board reads the list again.
  base::Future<std::vector<QuoteRequestsRow>> listQuoteRequests() override {
    if (listError) throw std::runtime_error(*listError);
    std::vector<QuoteRequestsRow> rows;
    for (const Json& r : requests) rows.emplace_back(r);
    co_return rows;
  }
  // Only the call is recorded and the row in requests keeps its old value. An empty optional is
  // how a cleared deal value arrives here.
  base::Future<void> updateDealValue(std::int64_t id, std::optional<double> value) override {
    dealValues.push_back({id, value});
    co_return;
  }
  base::Future<void> updateDealFields(std::int64_t id, QuoteDealFields fields) override {
    deals.push_back({id, fields});
    co_return;
  }
  base::Future<std::vector<QuoteAssignee>> listOrgAssignees() override {
    co_return std::vector<QuoteAssignee>{{"Alice", "u-alice"}, {"bob", "u-bob"}};
  }
  base::Future<std::vector<std::string>> pipelineStages() override { co_return stages; }
  // Besides recording the change this edits the stored row, which the board's column counts depend
  // on after a reload.
  base::Future<void> updateStatus(std::int64_t id, std::string status) override {
    statusChanges.push_back({id, status});
    for (auto& r : requests)
      if (r["id"] == id) r["status"] = status;
    co_return;
  }
  // savedStages keeps the list exactly as the editor sent it, while stages takes the cleaned one
  // that the board reads next. Tests can so check the editor's splitting apart from the cleaning.
  base::Future<void> savePipelineStages(std::vector<std::string> s) override {
    savedStages.push_back(s);
    stages = cleanPipelineStages(s);
    co_return;
  }
  // Any id other than the one in detail is answered with nothing, which is how the screen is
  // brought to "Request not found."
  base::Future<std::optional<QuoteRequest>> getQuoteRequest(std::int64_t id) override {
    ++requestReads;
    if (!detail || detail->id != id) co_return std::nullopt;
    co_return detail;
  }
  // The id is ignored and detail is dereferenced directly, so a test must set detail before a
  // screen can reach this call. The same holds for the quote and estimate calls below.
  base::Future<QuoteRequest> markReviewing(std::int64_t) override {
    ++marks;
    detail->status = "reviewing";
    co_return *detail;
  }
  // The amount is kept as it arrives, with no rounding here, and empty notes are stored as no
  // notes rather than as an empty text.
  base::Future<QuoteRequest> respondWithPerMachineQuote(std::int64_t, std::string notes,
                                                        double amount) override {
    detail->perUnitAmount = amount;
    detail->responseNotes = notes.empty() ? std::nullopt : std::optional<std::string>(notes);
    detail->status = "quoted";
    co_return *detail;
  }
  // The client is recorded first and the id counted from the list's new size, so the first
  // estimate gets 500 + 1 = 501 and the number EST-2026-501. Writing the id into detail is what
  // links the estimate to the request.
  base::Future<EstimatesRow> createEstimateFromRequest(std::int64_t clientId,
                                                       QuoteRequest) override {
    estimatesFor.push_back(clientId);
    const std::int64_t id = 500 + static_cast<std::int64_t>(estimatesFor.size());
    detail->estimateId = id;
    co_return EstimatesRow(
        Json{{"id", id}, {"estimate_number", "EST-2026-" + std::to_string(id)}, {"amount", 300.0}});
  }

  // Empty stands for a slug that no organisation has; a config with enabled off is a page that
  // exists but is switched off.
  std::optional<QuotePortalConfig> config;
  // The id a submission is answered with. Resetting it makes the service answer without an id,
  // which the form treats as a failed submission.
  std::optional<std::int64_t> submitAnswer = 42;
  // Each of these makes its call throw the text for as long as it is set, so a test has to reset
  // it before a retry can succeed.
  std::optional<std::string> settingsError, saveError, listError;
  std::vector<std::pair<std::int64_t, std::optional<double>>> dealValues;
  std::vector<std::pair<std::int64_t, QuoteDealFields>> deals;
  std::vector<std::string> resolved;
  std::vector<QuoteSubmission> submitted;
  int settingsReads = 0, requestReads = 0, marks = 0;
  // Kept as raw JSON so that updateStatus can edit a row in place and a test can add any column
  // the backend may send.
  Json requests = Json::array();
  std::vector<std::string> stages = defaultPipelineStages();
  std::vector<std::pair<std::int64_t, std::string>> statusChanges;
  std::vector<std::vector<std::string>> savedStages;
  std::optional<QuoteRequest> detail;
  std::vector<std::int64_t> estimatesFor;
};

// An enabled page under the slug "acme". Without a headline the form has to derive its heading
// from the mode.
QuotePortalConfig published(std::string mode = "customer",
                            std::optional<std::string> headline = std::nullopt) {
  return {.organizationName = "Acme Works",
          .slug = "acme",
          .enabled = true,
          .mode = std::move(mode),
          .headline = std::move(headline)};
}

// Shared ground for the screen tests: open mounts a screen under a router, and tap and type let
// the tree settle after each step, so an expectation that follows reads a finished state. The
// screens work on service_, through which a test prepares answers and inspects the calls.
class QuoteScreensTest : public ::testing::Test {
 protected:
  // The signed-in user lives in a shared instance that outlasts the fixture; without this reset a
  // later test meant for a visitor would run as staff.
  void TearDown() override { AuthService::instance().setCurrentUser(std::nullopt); }

  // The screen as the page of its route; every other address is a page naming it.
  void open(std::function<Widget()> screen, const std::string& at = "/screen") {
    // Shows its own address, so a test can tell where a button led: opening the preview of
    // "my-shop" leaves the text "page /quote/my-shop".
    auto page = [](BuildContext&, const RouterState& s) -> Widget {
      return Scaffold({.body = Text("page " + s.location)});
    };
    // An address such as "/screen" fits the pattern "/:a" too, so the screen's own route is listed
    // ahead of the two general ones.
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"Screen", at, [screen](BuildContext&, const RouterState&) { return screen(); }},
                   {"One", "/:a", page},
                   {"Two", "/:a/:b", page}},
        .initialLocation = at});
    // The builder captures this copy and not the member, so a mounted app keeps its own router
    // even after another open has replaced router_.
    auto r = router_;
    t_.pumpWidget(
        App({.navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t_.pumpAndSettle();
  }
  // Lasts until TearDown, so within one test the visitor's cases have to run before the staff's.
  void signIn() { AuthService::instance().setCurrentUser(supabase::User{.id = "staff-1"}); }

  Finder key(const std::string& k) { return find::byKey(ValueKey(k)); }
  // The target may lie below the visible part of a scrolling page, so it is brought into view
  // before the pointer goes down.
  void tap(const std::string& k) {
    t_.ensureVisible(key(k));
    t_.tap(key(k));
    t_.pumpAndSettle();
  }
  void type(const std::string& k, const std::string& text) {
    t_.ensureVisible(key(k));
    t_.enterText(key(k), text);
    t_.pumpAndSettle();
  }
  bool shows(const std::string& text) { return t_.exists(find::text(text)); }
  // The key belongs to a widget around the Toggle, so the state is read from the Toggle found
  // beneath it.
  bool ticked(const std::string& k) {
    return *t_.props<ToggleProps>(find::descendant(key(k), find::byKind("Toggle"))).value;
  }
  bool enabled(const std::string& k) { return t_.props<ButtonProps>(key(k)).enabled; }
  // Reads the raw text of the field, so input that a form refuses can still be compared with what
  // was typed.
  std::string field(const std::string& k) { return t_.props<EditableTextProps>(key(k)).text; }
  std::string snack() { return t_.snackBarText(); }
  // Five seconds outlast the four for which showQuoteNotice keeps its message up. Without the wait
  // a later snack() could read the previous notice and pass for the wrong reason.
  void waitOutSnackBar() {
    t_.pump(std::chrono::seconds(5));
    t_.pumpAndSettle();
  }

  WidgetTester t_{{.size = {1600, 1200}}};
  std::shared_ptr<Router> router_;
  FakeQuoteService service_;
};

// ---- The public form ----

class QuoteFormTest : public QuoteScreensTest {
 protected:
  void openForm(const std::string& slug = "acme") {
    open([this, slug] { return make<QuotePortalWidget>(slug, &service_); });
  }
  void fill(const std::string& name = "Ann", const std::string& description = "A frame") {
    type("quote-name", name);
    type("quote-description", description);
  }
};

TEST_F(QuoteFormTest, APageThatIsNotPublishedSaysSoAndStaffGetTheWayToItsSettings) {
  struct Case {
    const char* name;
    std::optional<QuotePortalConfig> config;
    bool staff;
    const char* message;
  } cases[] = {
      {"unknown slug, visitor", std::nullopt, false,
       "This quote page is not published. Ask the company for the correct link."},
      {"switched off, visitor", QuotePortalConfig{.slug = "acme", .enabled = false}, false,
       "This quote page is not published. Ask the company for the correct link."},
      {"unknown slug, staff", std::nullopt, true,
       "\u201cMy Shop\u201d is not a published quote website. /quote/{slug} is the public "
       "request-a-quote form (Support \u2192 Quote Website). It is not Baltrune Show and not "
       "client intake."},
  };
  // The staff case stands last because signIn has no counterpart inside the loop. The first two
  // cases expect the same words, so a visitor cannot tell a switched-off page from a slug nobody
  // has.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.config = c.config;
    if (c.staff) signIn();
    openForm("My Shop");
    EXPECT_TRUE(shows(c.message));
    EXPECT_FALSE(t_.exists(key("quote-submit")));
    EXPECT_EQ(t_.exists(key("quote-open-settings")), c.staff);
    EXPECT_EQ(t_.exists(key("quote-open-show")), c.staff);
    EXPECT_EQ(service_.resolved.back(), "My Shop") << "the slug goes as typed";
  }
  // The staff view from the last case is still mounted, which is why its settings button can be
  // pressed here.
  tap("quote-open-settings");
  EXPECT_TRUE(shows("page /quote-portal-settings"));
}

TEST_F(QuoteFormTest, TheHeadingFollowsTheHeadlineElseTheMode) {
  const std::tuple<const char*, std::optional<std::string>, const char*> cases[] = {
      {"distributor", std::nullopt, "Distributor quote request"},
      {"internal", std::nullopt, "Internal sales → engineering quote"},
      {"customer", std::nullopt, "Request a quote"},
      {"distributor", "Our machines", "Our machines"},
  };
  // The last case pairs the distributor mode with a headline, showing that the headline wins over
  // the mode's own heading.
  for (const auto& [mode, headline, heading] : cases) {
    service_.config = published(mode, headline);
    openForm();
    EXPECT_TRUE(shows(heading)) << mode;
    EXPECT_TRUE(shows("Acme Works")) << "the company's name heads the page";
  }
  // Nobody is signed in here, so the explanation meant for staff must be absent;
  // StaffSeeWhichFormThisIs covers the other half.
  EXPECT_FALSE(
      shows("This is the public quote request form. Client intake is a different "
            "per-customer /portal/… link. Baltrune Show is Make → Show."));
}

// Both ticks start on. The link between them runs one way: ticking not-designed also ticks
// engineering, but unticking either leaves the other alone. The quantity field follows the
// engineering tick.
TEST_F(QuoteFormTest, TheTicksAndTheQuantityThatIsSentEvenWhenHidden) {
  service_.config = published();
  openForm();
  EXPECT_TRUE(ticked("quote-not-designed"));
  EXPECT_TRUE(ticked("quote-engineering"));
  tap("quote-not-designed");
  EXPECT_FALSE(ticked("quote-not-designed"));
  EXPECT_TRUE(ticked("quote-engineering")) << "unticking one leaves the other";
  // With this tap both ticks are off, so the next one shows that not-designed brings engineering
  // back with it.
  tap("quote-engineering");
  tap("quote-not-designed");
  EXPECT_TRUE(ticked("quote-engineering")) << "ticking not-designed ticks both";

  // The error appears while typing, before any submit, and the text is not corrected.
  type("quote-quantity", "4x");
  EXPECT_EQ(field("quote-quantity"), "4x") << "kept as typed";
  EXPECT_TRUE(shows("Enter how many machines you need quoted."));
  type("quote-quantity", "4");
  // Engineering goes off while not-designed stays on. That hides the quantity field, yet the 4
  // typed before must still be sent.
  tap("quote-engineering");
  EXPECT_FALSE(t_.exists(key("quote-quantity")));
  // The blanks around the texts are there to be trimmed: " Ann " arrives as "Ann", and an item of
  // two spaces arrives empty.
  fill(" Ann ", " A frame ");
  type("quote-item", "  ");
  tap("quote-submit");
  ASSERT_EQ(service_.submitted.size(), 1u);
  const auto& sent = service_.submitted[0];
  EXPECT_EQ(sent.machineQuantity, 4) << "the hidden field still counts";
  EXPECT_EQ(sent.requesterName, "Ann");
  EXPECT_EQ(sent.projectDescription, "A frame");
  EXPECT_EQ(sent.itemTitle, "");
  EXPECT_FALSE(sent.needsEngineering);
  EXPECT_TRUE(sent.notDesigned);
  EXPECT_TRUE(shows("Thank you!"));
  // With engineering unticked the general sentence appears instead of the one about a per-machine
  // quote.
  EXPECT_TRUE(shows("Your quote request was received. We will follow up shortly."));
}

TEST_F(QuoteFormTest, TheThankYouCountsTheMachinesForEngineering) {
  // The form opens with engineering ticked, so the sentence names the count: "1 machine" in the
  // singular, "3 machines" in the plural.
  for (const auto& [typed, sentence] : std::vector<std::pair<std::string, std::string>>{
           {"1",
            "Engineering will cost this as a per-machine quote for 1 machine and follow up "
            "with the total."},
           {"3",
            "Engineering will cost this as a per-machine quote for 3 machines and follow up "
            "with the total."}}) {
    service_.config = published();
    // A sent form is replaced by its thank-you text, so the second quantity needs a newly opened
    // form.
    openForm();
    fill();
    type("quote-quantity", typed);
    tap("quote-submit");
    EXPECT_TRUE(shows(sentence)) << typed;
  }
}

TEST_F(QuoteFormTest, RefusedInputAndAFailedSubmissionKeepTheForm) {
  service_.config = published();
  openForm();
  // The limits are passed clearly: 11,000 characters against 10,000 allowed, and a number of
  // twelve digits against 1,000,000. Digits that exceed the limit get the limit's message, while
  // letters, a minus sign, zero and a blank share the request for a quantity.
  struct Case {
    const char* name;
    std::string description, quantity;
    const char* notice;
  } cases[] = {
      {"no description", "", "1", "Name and project description are required."},
      {"no quantity", "A frame", "", "Enter how many machines you need quoted."},
      {"too long", std::string(11000, 'x'), "1",
       "The project description can be at most 10,000 characters."},
      {"12 digits", "A frame", "123456789012", "The machine quantity can be at most 1,000,000."},
      {"letters", "A frame", "ten", "Enter how many machines you need quoted."},
      {"a minus sign", "A frame", "-3", "Enter how many machines you need quoted."},
      {"zero", "A frame", "0", "Enter how many machines you need quoted."},
  };
  // Typed once before the loop, as refusals leave the form alone; each case then sets both of the
  // other fields, so nothing from the case before decides its outcome.
  type("quote-name", "Ann");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    type("quote-description", c.description);
    type("quote-quantity", c.quantity);
    tap("quote-submit");
    EXPECT_EQ(snack(), c.notice);
    EXPECT_EQ(field("quote-quantity"), c.quantity) << "kept as typed";
    // The last three cases expect the same notice, so one left on the screen would satisfy the
    // next check by itself.
    waitOutSnackBar();
  }
  EXPECT_TRUE(service_.submitted.empty()) << "nothing was sent";

  type("quote-description", "A frame");
  type("quote-quantity", "2");
  // From here the input is valid and the service gives no id. The submission is therefore
  // recorded, unlike those above, but the form stays and its button works again for another try.
  service_.submitAnswer.reset();
  tap("quote-submit");
  ASSERT_EQ(service_.submitted.size(), 1u);
  EXPECT_EQ(service_.submitted[0].machineQuantity, 2);
  EXPECT_EQ(snack(), "Could not submit request.");
  EXPECT_FALSE(shows("Thank you!"));
  EXPECT_EQ(field("quote-name"), "Ann") << "the form keeps what was typed";
  EXPECT_TRUE(enabled("quote-submit"));
}

TEST_F(QuoteFormTest, StaffSeeWhichFormThisIs) {
  signIn();
  service_.config = published();
  openForm();
  EXPECT_TRUE(
      shows("This is the public quote request form. Client intake is a different "
            "per-customer /portal/… link. Baltrune Show is Make → Show."));
}

// ---- Settings ----

class QuoteSettingsTest : public QuoteScreensTest {
 protected:
  void openSettings() {
    open([this] { return make<QuotePortalSettingsScreen>(&service_); });
  }
};

TEST_F(QuoteSettingsTest, SavingStoresTheNormalisedSlugAndShowsItsLink) {
  // With an empty slug there is no address to show, so the preview button is missing and copying
  // leaves the clipboard unset.
  service_.config = QuotePortalConfig{.slug = "", .mode = "distributor"};
  openSettings();
  EXPECT_TRUE(shows("Distributor")) << "the stored mode is chosen";
  EXPECT_FALSE(t_.exists(key("quote-settings-preview")));
  EXPECT_TRUE(t_.exists(find::textContaining("Save, then copy the full ")));
  tap("quote-settings-copy");
  EXPECT_FALSE(t_.clipboard().text) << "an empty slug copies nothing";

  // Copying works on the typed text before any save. Only the outer blanks go, so the link ends in
  // "/quote/My Shop"; the lower case and the hyphen come with the save.
  type("quote-settings-slug", " My Shop ");
  tap("quote-settings-copy");
  ASSERT_TRUE(t_.clipboard().text);
  EXPECT_TRUE(t_.clipboard().text->ends_with("/quote/My Shop")) << "trimmed, not normalised";
  EXPECT_EQ(snack(), "Copied " + *t_.clipboard().text);
  waitOutSnackBar();

  tap("quote-settings-enabled");
  tap("quote-settings-save");
  EXPECT_EQ(snack(), "Quote portal saved.");
  // The field now holds the stored slug and no longer the typed " My Shop ", and the link and the
  // preview follow it.
  EXPECT_EQ(field("quote-settings-slug"), "my-shop");
  EXPECT_TRUE(service_.config->enabled);
  EXPECT_TRUE(t_.exists(find::textContaining("/quote/my-shop")));
  tap("quote-settings-preview");
  EXPECT_TRUE(shows("page /quote/my-shop"));
}

TEST_F(QuoteSettingsTest, ARefusedSaveKeepsWhatWasTypedAndAFailedReadOffersRetry) {
  service_.config = published();
  // The service's own text reaches the notice unchanged, which is why the expectation below spells
  // it out in full.
  service_.saveError = QuotePortalService::kOnlyAdminsSettings;
  openSettings();
  type("quote-settings-headline", "New heading");
  tap("quote-settings-save");
  EXPECT_EQ(snack(), "Only admins can update quote portal settings.");
  EXPECT_EQ(field("quote-settings-headline"), "New heading");
  EXPECT_TRUE(enabled("quote-settings-save"));

  // Opened anew, this time with a read that fails. After the retry the slug is still "acme",
  // because the refused save above never touched config.
  service_.settingsError = "The network is down";
  openSettings();
  EXPECT_TRUE(shows("The network is down"));
  service_.settingsError.reset();
  tap("quote-settings-retry");
  EXPECT_EQ(field("quote-settings-slug"), "acme");
}

// ---- Detail ----

class QuoteDetailTest : public QuoteScreensTest {
 protected:
  // The default id matches the one in request(). The picker reads picked when it is called, so a
  // test can change the chosen client between two presses without opening the screen again.
  void openDetail(std::int64_t id = 7) {
    open([this, id] {
      return make<QuoteRequestDetailWidget>(QuoteRequestDetailProps{
          .id = id,
          .service = &service_,
          .pickClient = [this](BuildContext&) -> base::Future<std::optional<GetClientsRow>> {
            co_return picked;
          }});
    });
  }
  // A new request for three machines with no price. Entries in extra replace or add to the
  // columns, so a test names just what matters to it.
  static QuoteRequest request(Json extra = Json::object()) {
    Json row = {{"id", 7},
                {"requester_name", "Ann"},
                {"machine_quantity", 3},
                {"status", "new"},
                {"project_description", "A frame"}};
    row.update(extra);
    return QuoteRequest::fromMap(row);
  }
  bool totalShows(const std::string& text) {
    return t_.exists(find::descendant(key("quote-detail-total"), find::text(text)));
  }

  std::optional<GetClientsRow> picked;
};

TEST_F(QuoteDetailTest, OpeningANewEngineeringRequestMarksItReviewing) {
  // The request is rebuilt for each round since marking changes its status in the service; the
  // counter starts again for the same reason. Without engineering the request must stay "new".
  for (bool engineering : {true, false}) {
    service_.detail = request({{"needs_engineering", engineering}});
    service_.marks = 0;
    openDetail();
    EXPECT_EQ(service_.marks, engineering ? 1 : 0);
    EXPECT_TRUE(shows(engineering ? "customer · reviewing" : "customer · new"));
  }
  // The service holds request 7, so asking for 99 gets no answer.
  openDetail(99);
  EXPECT_TRUE(shows("Request not found."));
}

// Letters and a minus sign used to vanish from the price as they were typed; they stay now and
// the save refuses them under the field.
TEST_F(QuoteDetailTest, ThePriceFieldKeepsWhatWasTypedAndTheBoxShowsTheExactTotal) {
  // A whole number from the backend is shown with two decimals, 1250 as "1250.00".
  service_.detail = request({{"per_unit_amount", 1250}});
  openDetail();
  EXPECT_EQ(field("quote-detail-per-machine"), "1250.00");
  for (const char* typed : {"9a9,.999", "-5"}) {
    type("quote-detail-per-machine", typed);
    tap("quote-detail-save");
    EXPECT_EQ(field("quote-detail-per-machine"), typed);
    EXPECT_EQ(snack(), "Enter a valid per-machine amount.");
    EXPECT_TRUE(t_.exists(find::descendant(key("quote-detail-per-machine"),
                                           find::text("Enter a valid per-machine amount."))));
    // The earlier price still stands, which shows that the refused text never reached the service.
    EXPECT_EQ(service_.detail->perUnitAmount, 1250.0) << typed;
    waitOutSnackBar();
  }
  // Three decimals are accepted and shown rounded: 99.999 becomes $100.00 for each machine, and
  // for three machines the total reads $300.00.
  type("quote-detail-per-machine", "99.999");
  EXPECT_TRUE(totalShows("$300.00"));
  EXPECT_TRUE(totalShows("3 × $100.00"));
  // A blank price gives a dash and a hint in the total box without a notice; pressing save is what
  // turns it into a refusal.
  type("quote-detail-per-machine", "");
  EXPECT_TRUE(totalShows("—"));
  EXPECT_TRUE(totalShows("Enter per-machine amount"));
  tap("quote-detail-save");
  EXPECT_EQ(snack(), "Enter a valid per-machine amount.");
}

TEST_F(QuoteDetailTest, AnEstimateNeedsASavedPriceAndASyncedClient) {
  service_.detail = request();
  openDetail();
  EXPECT_TRUE(shows("Create estimate (3 × per machine)"));
  // Typing alone must not enable the estimate button, since an estimate is made from the price the
  // service has stored.
  type("quote-detail-per-machine", "99.999");
  EXPECT_FALSE(enabled("quote-detail-estimate")) << "a typed price is not saved yet";
  tap("quote-detail-save");
  EXPECT_EQ(snack(), "Saved: $100.00 / machine · total $300.00");
  waitOutSnackBar();
  EXPECT_TRUE(enabled("quote-detail-estimate"));

  // This client has a local client_id but no numeric id, and the estimate call needs that number.
  // The screen stops before calling the service, so estimatesFor stays empty.
  picked = GetClientsRow(sqlite::Row({{"client_id", sqlite::Value("cli_local")}}));
  tap("quote-detail-estimate");
  EXPECT_EQ(snack(), "That client is not synced yet. Open Clients, sync, then try again.");
  EXPECT_TRUE(service_.estimatesFor.empty());
  waitOutSnackBar();

  // Here the numeric id is present, and it is 31 that the service receives, not the text "cli_31".
  picked = GetClientsRow(sqlite::Row(
      {{"id", sqlite::Value(std::int64_t{31})}, {"client_id", sqlite::Value("cli_31")}}));
  tap("quote-detail-estimate");
  EXPECT_EQ(service_.estimatesFor, std::vector<std::int64_t>{31});
  // The service numbers its first estimate 501. Since the request now carries that id, the button
  // offers another estimate and a link to the first one appears.
  EXPECT_TRUE(shows("Estimate EST-2026-501 created (3 × $100.00)."));
  EXPECT_TRUE(shows("Create another estimate from this quote"));
  EXPECT_TRUE(shows("Open linked estimate #501"));
}

// ---- The lead board ----

Json lead(std::int64_t id, const std::string& status, Json extra = Json::object()) {
  Json row = {{"id", id},
              {"status", status},
              {"requester_name", "Lead " + std::to_string(id)},
              {"project_description", "Frame " + std::to_string(id)},
              {"created_at", "2026-12-01T10:00:00Z"}};
  row.update(extra);
  return row;
}

class LeadBoardTest : public QuoteScreensTest {
 protected:
  void openBoard() {
    open([this] {
      return make<QuoteRequestsListWidget>(QuoteRequestsListProps{
          .service = &service_, .convert = [this](Json row) -> base::Future<QuoteConversion> {
            // Recorded before the wait below, so a second conversion would show up in converted
            // even while the first is still held.
            converted.push_back(row["id"].get<std::int64_t>());
            // With no gate set the conversion finishes straight away; with one it stays open until
            // the test completes it.
            if (convertGate) co_await convertGate->future();
            co_return QuoteConversion{.clientId = 3, .estimateId = 9, .estimateNumber = "EST-9"};
          }});
    });
  }
  // Holds the card, carries it to the middle of the column and lets go.
  void carry(const std::string& card, const std::string& column) {
    // Both rectangles are measured before the press, while the card still lies in its column.
    const Rect from = *globalRectOf(t_.findOne(key(card)));
    const Rect to = *globalRectOf(t_.findOne(key(column)));
    const Offset start{from.left + 20, from.top + 20};
    const Offset end{to.left + to.width / 2, to.top + 60};
    t_.sendPointer(key(card), {.type = PointerEventType::down, .position = start});
    // The pointer rests on the card for 600 ms before it moves, as the drag begins with a hold and
    // not with the first movement.
    t_.pump(std::chrono::milliseconds(600));
    // Six even steps along a straight line. At i = 6 the fraction is 1, so the last move lies
    // exactly on the drop point before the pointer is released there.
    for (int i = 1; i <= 6; ++i)
      t_.sendPointer(key(card), {.type = PointerEventType::move,
                                 .position = {start.dx + (end.dx - start.dx) * i / 6,
                                              start.dy + (end.dy - start.dy) * i / 6}});
    t_.sendPointer(key(card), {.type = PointerEventType::up, .position = end});
    t_.pumpAndSettle();
  }

  std::vector<std::int64_t> converted;
  std::optional<base::Completer<void>> convertGate;
};

TEST_F(LeadBoardTest, ACarriedCardMovesToAnotherColumnButNotToItsOwn) {
  service_.requests = Json::array({lead(1, "new"), lead(2, "quoted")});
  openBoard();
  EXPECT_TRUE(shows("new (1)"));
  EXPECT_TRUE(shows("quoted (1)"));
  // Dropping a card where it came from must not call the service at all, not even with an
  // unchanged status.
  carry("lead-card-1", "lead-column-new");
  EXPECT_TRUE(service_.statusChanges.empty()) << "its own column refuses it";
  carry("lead-card-1", "lead-column-won");
  EXPECT_EQ(service_.statusChanges,
            (std::vector<std::pair<std::int64_t, std::string>>{{1, "won"}}));
  // The counts come from the list read again after the move: the card has left "new" and is
  // counted under "won".
  EXPECT_TRUE(shows("won (1)")) << "the board reloaded";
  EXPECT_TRUE(shows("new (0)"));
}

TEST_F(LeadBoardTest, SpamIsOnNoColumnAndListedOnlyUnderAllAndTheSheetOffersEveryMove) {
  // A stored list with nothing but "spam" leaves no column to show, so the board falls back to the
  // default five.
  service_.stages = {"spam"};
  service_.requests = Json::array({lead(1, "spam"), lead(2, "new", {{"machine_quantity", 2}})});
  openBoard();
  for (const char* column : {"new (1)", "reviewing (0)", "quoted (0)", "won (0)", "lost (0)"})
    EXPECT_TRUE(shows(column)) << "the default columns";
  EXPECT_FALSE(t_.exists(key("lead-card-1")));
  EXPECT_TRUE(shows("2 machines"));

  tap("lead-card-2");
  for (const char* entry : {"Convert → client + estimate", "Per-machine quote…", "Set deal value",
                            "Deal details…", "Move to new", "Move to lost", "Move to spam"})
    EXPECT_TRUE(shows(entry)) << entry;
  t_.tap(find::text("Move to spam"));
  t_.pumpAndSettle();
  // The move leaves both leads as spam, and the checks on the list below build on that.
  EXPECT_EQ(service_.statusChanges.back(), (std::pair<std::int64_t, std::string>{2, "spam"}));

  tap("leads-toggle");
  EXPECT_TRUE(shows("All (2)"));
  EXPECT_TRUE(t_.exists(key("lead-row-1")));
  // No lead is "new" any more, so the filter empties the list and the text for an empty list
  // appears.
  tap("lead-chip-new");
  EXPECT_FALSE(t_.exists(key("lead-row-1")));
  EXPECT_TRUE(shows("No quote requests yet."));
}

TEST_F(LeadBoardTest, TheStageEditorSplitsAtCommasAndSemicolons) {
  service_.requests = Json::array({lead(1, "new")});
  openBoard();
  tap("leads-edit-stages");
  EXPECT_EQ(field("stages-field"), "new, reviewing, quoted, won, lost");
  // Semicolon and comma are mixed on purpose to show that either ends a name. The capitals survive
  // up to the save, while the column afterwards reads "quoted"; "reviewing" disappears because the
  // new list lacks it.
  type("stages-field", "New; Quoted, Won");
  tap("dialog-save");
  ASSERT_EQ(service_.savedStages.size(), 1u);
  EXPECT_EQ(service_.savedStages[0], (std::vector<std::string>{"New", "Quoted", "Won"}));
  EXPECT_TRUE(shows("quoted (0)"));
  EXPECT_FALSE(shows("reviewing (0)"));
}

TEST_F(LeadBoardTest, AConversionRunsOnceAtATimeAndTellsTheEstimatesNumber) {
  service_.requests = Json::array({lead(1, "new")});
  openBoard();
  // The open gate keeps the first conversion running while the same entry is pressed a second
  // time.
  convertGate.emplace();
  tap("lead-card-1");
  t_.tap(find::text("Convert → client + estimate"));
  t_.pumpAndSettle();
  tap("lead-card-1");
  t_.tap(find::text("Convert → client + estimate"));
  t_.pumpAndSettle();
  convertGate->complete();
  t_.pumpAndSettle();
  // A second start would have made this {1, 1}, as each start is recorded before it waits at the
  // gate.
  EXPECT_EQ(converted, std::vector<std::int64_t>{1}) << "the second tap found one running";
  EXPECT_TRUE(shows("Created draft estimate EST-9"));
}

TEST_F(LeadBoardTest, DealValueAndDetailsSaveOrClearEachField) {
  // The fields to be cleared later start out filled, so an empty result can only come from the
  // dialogs.
  service_.requests = Json::array({lead(1, "new",
                                        {{"deal_value", 1500},
                                         {"owner_user_id", "u-bob"},
                                         {"probability", 40},
                                         {"expected_close_date", "2027-01-15"},
                                         {"lost_reason", "Price"}})});
  openBoard();
  EXPECT_TRUE(shows("$1500"));
  EXPECT_TRUE(shows("40% · Close 2027-01-15"));
  EXPECT_TRUE(shows("Lost: Price"));

  tap("lead-card-1");
  t_.tap(find::text("Set deal value"));
  t_.pumpAndSettle();
  EXPECT_EQ(field("deal-value-field"), "1500.00");
  // What is no number, and a probability the backend cannot keep, save nothing and keep their
  // dialog open with the reason under the field.
  type("deal-value-field", "abc");
  tap("dialog-save");
  EXPECT_TRUE(service_.dealValues.empty());
  EXPECT_EQ(field("deal-value-field"), "abc");
  EXPECT_TRUE(t_.exists(find::descendant(key("deal-value-field"), find::text("Enter a number."))));
  // Unlike "abc", a blank text is a valid answer here: it is sent as no value.
  type("deal-value-field", "");
  tap("dialog-save");
  ASSERT_EQ(service_.dealValues.size(), 1u);
  EXPECT_FALSE(service_.dealValues[0].second) << "a blank value clears it";

  tap("lead-card-1");
  t_.tap(find::text("Deal details…"));
  t_.pumpAndSettle();
  EXPECT_EQ(field("deal-probability"), "40");
  EXPECT_EQ(field("deal-lost-reason"), "Price");
  EXPECT_TRUE(shows("bob"));
  tap("deal-owner");
  t_.tap(find::text("Unassigned").first());
  t_.pumpAndSettle();
  tap("deal-close-clear");
  EXPECT_TRUE(shows("Not set"));
  // 150 lies outside 0 to 100 and holds back the whole save, including the owner and the closing
  // date already cleared in the same dialog.
  type("deal-probability", "150");
  tap("dialog-save");
  EXPECT_TRUE(service_.deals.empty());
  EXPECT_TRUE(t_.exists(
      find::descendant(key("deal-probability"), find::text("Enter a number from 0 to 100."))));
  type("deal-probability", "");
  // Two blanks count as an empty reason, so the field is cleared and not stored as spaces.
  type("deal-lost-reason", "  ");
  tap("dialog-save");
  ASSERT_EQ(service_.deals.size(), 1u);
  // The emptied fields arrive as explicit clear flags, and all four have to be set by the one
  // save.
  const QuoteDealFields& saved = service_.deals[0].second;
  EXPECT_TRUE(saved.clearOwner);
  EXPECT_TRUE(saved.clearExpectedCloseDate);
  EXPECT_TRUE(saved.clearProbability);
  EXPECT_TRUE(saved.clearLostReason);
}

// The portal's number fields, swept: each sends what was typed or refuses it under itself.
TEST_F(QuoteDetailTest, ThePortalFormsSendANumberAsTypedOrRefuseItUnderItsField) {
  // Presses the save and waits out the notice it may show.
  const auto pressing = [&](const char* save) {
    return [this, save](WidgetTester& t) {
      tap(save);
      t.pump(std::chrono::seconds(5));
      t.pumpAndSettle();
    };
  };
  // Earlier submissions are dropped on each opening, so an empty list after the press means that
  // the form refused the value; otherwise the last one holds the number sent.
  const ui::testing::SweepScreen quoteForm{
      .name = "quote request form",
      .fields = {"How many machines? *"},
      .open = [&]() -> WidgetTester& {
        service_.submitted.clear();
        service_.config = published();
        open([this] { return make<QuotePortalWidget>("acme", &service_); });
        type("quote-name", "Ann");
        type("quote-description", "A frame");
        return t_;
      },
      .save = pressing("quote-submit"),
      .saved = [&](const std::string&) -> std::optional<ui::testing::SavedNumber> {
        if (service_.submitted.empty()) return std::nullopt;
        return ui::testing::SavedNumber{
            static_cast<double>(service_.submitted.back().machineQuantity)};
      }};
  // request() comes without a price, so one found in detail afterwards was put there by this save.
  const ui::testing::SweepScreen detail{
      .name = "quote request detail",
      .fields = {"Per-machine quote *"},
      .open = [&]() -> WidgetTester& {
        service_.detail = request();
        openDetail();
        return t_;
      },
      .save = pressing("quote-detail-save"),
      .saved = [&](const std::string&) -> std::optional<ui::testing::SavedNumber> {
        if (!service_.detail->perUnitAmount) return std::nullopt;
        return ui::testing::SavedNumber{service_.detail->perUnitAmount};
      }};
  // The row starts with a probability of 40, but the number is read from what the dialog sent.
  // With deals cleared on opening, an empty list again means a refusal.
  const ui::testing::SweepScreen deal{
      .name = "deal details",
      .fields = {"Win probability %"},
      .open = [&]() -> WidgetTester& {
        service_.deals.clear();
        service_.requests = Json::array({lead(1, "new", {{"probability", 40}})});
        open([this] {
          return make<QuoteRequestsListWidget>(QuoteRequestsListProps{.service = &service_});
        });
        tap("lead-card-1");
        t_.tap(find::text("Deal details…"));
        t_.pumpAndSettle();
        return t_;
      },
      .save = [&](WidgetTester&) { tap("dialog-save"); },
      .saved = [&](const std::string&) -> std::optional<ui::testing::SavedNumber> {
        if (service_.deals.empty()) return std::nullopt;
        return ui::testing::SavedNumber{service_.deals.back().second.probability};
      }};
  // Comparing with an empty list makes a failure print the problems found, and the name tells
  // which form they belong to.
  for (const auto* form : {&quoteForm, &detail, &deal})
    EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(*form)),
              std::vector<std::string>{})
        << form->name;
}

TEST_F(LeadBoardTest, TheListMenuOffersTheEstimateOnlyWhenThereIsOneAndAFailedReadOffersRetry) {
  service_.requests = Json::array({lead(1, "new", {{"estimate_id", 77}}), lead(2, "new")});
  openBoard();
  tap("leads-toggle");
  EXPECT_TRUE(shows("Estimate #77"));
  tap("lead-menu-1");
  EXPECT_TRUE(shows("Open estimate"));
  EXPECT_TRUE(shows("Status: won"));
  // Closes the first lead's menu without choosing anything, so that the second one can be opened
  // and lead 1 keeps its status.
  t_.tapBarrier();
  t_.pumpAndSettle();
  tap("lead-menu-2");
  EXPECT_FALSE(shows("Open estimate"));
  t_.tap(find::text("Status: won"));
  t_.pumpAndSettle();
  EXPECT_EQ(service_.statusChanges.back(), (std::pair<std::int64_t, std::string>{2, "won"}));

  // The refresh fails although rows were already on the screen, and the error with its retry is
  // what has to show. After the retry the rows are back in the list view, so the chosen view
  // survives the failure.
  service_.listError = "The network is down";
  tap("leads-refresh");
  EXPECT_TRUE(shows("The network is down"));
  service_.listError.reset();
  tap("leads-retry");
  EXPECT_TRUE(t_.exists(key("lead-row-1")));
}

// ---- The public form as a browser gets it ----

class QuoteFormPageTest : public ::testing::Test {
 protected:
  // The form as the public route's page: its HTML first, then the script's messages.
  std::unique_ptr<html::TestPage> openPage(html::Viewport viewport, const std::string& slug = "acme") {
    // Unlike in open, the slug is taken from the address itself, so these tests also cover the
    // route's path parameter.
    auto router = std::make_shared<Router>(RouterConfig{
        .routes = {{"Quote", "/quote/:slug",
                    [this](BuildContext&, const RouterState& s) {
                      return make<QuotePortalWidget>(s.pathParameters.at("slug"), &service_);
                    }}},
        .initialLocation = "/quote/" + slug});
    auto page = std::make_unique<html::TestPage>(
        App({.navigatorBuilder = [router](BuildContext&) { return RouterView({.router = router}); }}),
        viewport);
    // The slug is looked up asynchronously. Settling first and then taking the HTML gives the
    // tests the finished form or notice instead of an intermediate state.
    page->settle();
    page->body = page->session.bodyHtml();
    return page;
  }
  static bool has(const std::string& html, const std::string& text) {
    return html.find(text) != std::string::npos;
  }

  base::FakeClock clock_;
  FakeQuoteService service_;
};

TEST_F(QuoteFormPageTest, APublishedFormIsFilledAndSentFromThePageAtPhoneAndDesktopWidths) {
  for (double width : {390.0, 1280.0}) {
    SCOPED_TRACE(width);
    // Both widths share one service, so the first round's submission has to go before the check
    // for exactly one.
    service_.config = published();
    service_.submitted.clear();
    auto page = openPage({.width = width, .height = 800});
    EXPECT_TRUE(has(page->body, "Request a quote")) << page->body.substr(0, 2000);
    EXPECT_TRUE(has(page->body, "Acme Works"));
    EXPECT_TRUE(has(page->body, "<input")) << "fields are the browser's own inputs";
    EXPECT_TRUE(has(page->body, "type=\"checkbox\" checked"));
    // Files are written only when this variable is set; the expectations are the same either way.
    const char* capture = std::getenv("BALTRUNE_HTML_CAPTURE");
    if (capture) html::writeCapture(capture, "quote-form-" + std::to_string(int(width)), page->session);
    page->type(ValueKey("quote-name"), "Ann");
    page->type(ValueKey("quote-description"), "A frame");
    // The tick is on when the page opens, so one click turns it off and notDesigned is sent as
    // false.
    page->click(ValueKey("quote-not-designed"));
    page->click(ValueKey("quote-submit"));
    ASSERT_EQ(service_.submitted.size(), 1u);
    EXPECT_EQ(service_.submitted[0].requesterName, "Ann");
    EXPECT_EQ(service_.submitted[0].projectDescription, "A frame");
    EXPECT_FALSE(service_.submitted[0].notDesigned);
    // Taken anew from the session, since page->body was filled by openPage before anything was
    // typed or clicked.
    EXPECT_TRUE(has(page->session.bodyHtml(), "Thank you!"));
    if (capture) html::writeCapture(capture, "quote-sent-" + std::to_string(int(width)), page->session);
  }
}

TEST_F(QuoteFormPageTest, AnUnpublishedSlugGetsItsNoticeAndAHostileNameStaysText) {
  service_.config = std::nullopt;
  auto page = openPage({}, "nobody");
  EXPECT_TRUE(has(page->body, "This quote page is not published. Ask the company for the correct link."));
  // The notice comes without any input, so an unpublished address offers nothing to fill in.
  EXPECT_FALSE(has(page->body, "<input"));

  service_.config = published();
  // The name holds markup. It has to reach the page escaped, as visible text, and the raw tag must
  // not occur in the body.
  service_.config->organizationName = "<script>alert(1)</script>";
  page = openPage({});
  EXPECT_FALSE(has(page->body, "<script>"));
  EXPECT_TRUE(has(page->body, "&lt;script&gt;alert(1)&lt;/script&gt;"));
}

TEST(QuoteMachineLine, QuantityPriceAndTotal) {
  // One machine without a price gives an empty line, but with a price it reads "1 machine". The
  // total appears only when the row carries request_total: two machines at 1250.5 show no total. A
  // quantity of 2.9 is cut to 2, and true does not count as a number.
  const std::pair<Json, const char*> cases[] = {
      {{{"machine_quantity", 1}}, ""},
      {Json::object(), ""},
      {{{"machine_quantity", 2}}, "2 machines"},
      {{{"machine_quantity", 1}, {"per_unit_amount", 1250}}, "1 machine · $1,250.00 ea"},
      {{{"machine_quantity", 3}, {"per_unit_amount", 99.999}, {"request_total", 300}},
       "3 machines · $100.00 ea · $300.00 total"},
      // Read in place: numbers may come as decimal text, a value of another kind is none.
      {{{"machine_quantity", "2"}, {"per_unit_amount", "1250.5"}}, "2 machines · $1,250.50 ea"},
      {{{"machine_quantity", 2.9}, {"request_total", "abc"}}, "2 machines"},
      {{{"machine_quantity", true}, {"per_unit_amount", Json::array({1})}}, ""},
  };
  for (const auto& [row, line] : cases) EXPECT_EQ(quoteMachineLine(row), line) << row;
  // Commas and semicolons both separate, the blanks and the line break around a name are trimmed,
  // and empty pieces are dropped, so five characters of separators and padding between a and b
  // leave just the two names.
  EXPECT_EQ(splitStageText(" a ,;\n b;"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace app
