// Reaching a job's client headless: a host page that keeps the client fields as the job page does,
// the Contact button's three choices, the message thread before the device sheet, the sheet's
// links and their failures, the client page and its return, and picking a client for the job.
#include "app/jobs/job_contact.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/recording/job_recording_service.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

using namespace ui;

// Each part is trimmed, and a part that is blank or reads "null" in either case counts as missing.
// So " Ann " with the last name "null" gives "Ann", and "null", "NULL" and " " together give an
// empty label rather than stray separators.
TEST(JobContactTextTest, ClientLabels) {
  const struct {
    // The rows are filled by position, company first, although the label puts the person's name
    // first.
    OptText company, first, last;
    std::string label;
  } cases[] = {
      {"Acme", "Ann", "Lee", "Ann Lee: Acme"},        {std::nullopt, " Ann ", "null", "Ann"},
      {"  Acme ", "", std::nullopt, "Acme"},          {"null", "NULL", " ", ""},
      {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(jobContactClientLabel(c.company, c.first, c.last), c.label) << c.label;
}

// The filter goes character by character and knows nothing of phone formats: in "555 0100 ext. 7"
// the extension's digit joins the number, giving "55501007", and the "(0)" of a British number
// stays as a plain 0.
TEST(JobContactTextTest, MessageLinkKeepsDigitsAndPlus) {
  const struct {
    const char* phone;
    const char* path;
  } cases[] = {
      {"(555) 010-0199", "5550100199"},
      {"+1 555.010.0199", "+15550100199"},
      {"555 0100 ext. 7", "55501007"},
      {"+44 (0)20 7946 0018", "+4402079460018"},
  };
  for (const auto& c : cases) EXPECT_EQ(jobSmsLinkPath(c.phone), c.path) << c.phone;
}

// The title is trimmed before it goes into the subject. Encoding matters because a bare "&" would
// end the subject parameter and a bare "#" would start a fragment. Spaces become %20, not "+", and
// "é" becomes its two UTF-8 bytes, %C3%A9.
TEST(JobContactTextTest, EmailSubjectIsEncodedAsAUriComponent) {
  const AppLocalizations en(Locale{"en", "US"});
  const struct {
    std::optional<std::string> title;
    const char* url;
  } cases[] = {
      {"Boiler", "mailto:ann@example.com?subject=Update%3A%20Boiler"},
      {" Pump & valve #2 ", "mailto:ann@example.com?subject=Update%3A%20Pump%20%26%20valve%20%232"},
      {"Café/100%", "mailto:ann@example.com?subject=Update%3A%20Caf%C3%A9%2F100%25"},
      {"", "mailto:ann@example.com?subject=Job%20update"},
      {"   ", "mailto:ann@example.com?subject=Job%20update"},
      {std::nullopt, "mailto:ann@example.com?subject=Job%20update"},
  };
  // Subject and link are checked as one chain, so a blank title has to fall back to "Job update"
  // before it is encoded.
  for (const auto& c : cases)
    EXPECT_EQ(jobEmailUrl("ann@example.com", jobEmailSubject(en, c.title)), c.url)
        << c.title.value_or("<none>");
}

// What the desktop was asked to open; refuses everything while `refuse` is set.
class FakeUrlLauncher {
 public:
  // The fake answers on the platform side of the hub. The handler captures this, so the object has
  // to stay where it was built for as long as calls can arrive.
  explicit FakeUrlLauncher(MessageHub& hub)
      : channel_(plugins::kUrlLauncherChannel, &hub.platform()) {
    channel_.setMethodCallHandler([this](const MethodCall& call) -> base::Future<base::Json> {
      // The address is recorded before the refusal is decided, so a test can check what was asked
      // for even when the launch fails.
      opened.push_back(requireArgument<std::string>(call, "url"));
      // The handler is a coroutine because of its co_return, so this exception goes to the
      // returned future's promise instead of leaving the handler call directly.
      if (refuse) throw PlatformException("no_handler", "no application for this address");
      co_return base::Json();
    });
  }
  std::vector<std::string> opened;
  bool refuse = false;

 private:
  MethodChannel channel_;
};

// The job page's client fields and what the route gave.
struct PageSetup {
  // A default setup is a job with an id and a title but no client, which is what the tests get by
  // passing empty braces.
  std::optional<std::string> jobId = "JOB007";
  std::optional<std::string> jobTitle = "Boiler";
  // Counts as the client while the local id is missing or empty.
  std::optional<std::string> routeClientId;
  std::optional<std::string> localClientId;
  JobClientContact contact;
};

class ContactPage : public StatefulWidget {
 public:
  explicit ContactPage(PageSetup setup) : setup(std::move(setup)) {}
  PageSetup setup;
  std::shared_ptr<StateBase> createState() const override;
};

class ContactPageState : public State<ContactPage> {
 public:
  // The client fields are copied into the state because an assignment or a refresh changes them
  // later. The job id, title and route client id stay in the widget and are read from there.
  void initState() override {
    localClientId_ = widget().setup.localClientId;
    contact_ = widget().setup.contact;
  }

  // A local id wins over the route's, and an empty local string falls through to it. After an
  // assignment of "C-9" the page therefore acts on "C-9" whatever the route gave.
  std::optional<std::string> activeClientId() const {
    if (localClientId_ && !localClientId_->empty()) return localClientId_;
    return widget().setup.routeClientId;
  }

  // The values are a snapshot taken at the press. A flow that is already running does not see
  // later page changes, and what it learns reaches the page through the three callbacks. These
  // hold a bare this, which relies on the flows stopping when the page closes.
  JobContactInputs inputs() {
    return {.jobId = widget().setup.jobId,
            .jobTitle = widget().setup.jobTitle,
            .activeClientId = activeClientId(),
            .contact = contact_,
            .changingClient = changing_,
            .setChangingClient = [this](bool v) { setState([&] { changing_ = v; }); },
            .onClientAssigned =
                [this](std::string id, JobClientContact c) {
                  // The id and the contact change in one setState, so no rebuild shows the new
                  // client's label with the old id.
                  setState([&] {
                    localClientId_ = id;
                    contact_ = c;
                  });
                },
            .onContactRefreshed = [this](JobClientContact c) { setState([&] { contact_ = c; }); }};
  }

  // The "label:" prefix tells the page's own text from the same label used as a title on the sheet
  // or thread, and leaves something to find when the label is empty. Both buttons call inputs()
  // inside the press handler, so each press takes fresh values.
  Widget build(BuildContext&) override {
    return Scaffold(
        {.body =
             Column({.children = {
                         Text("label:" + contact_.label),
                         JobChangeClientButton(activeClientId().has_value(), changing_,
                                               [this] { (void)changeJobClient(*this, inputs()); }),
                         // Keyed as the job page keys it; the change button keeps its own.
                         JobContactButton([this] { (void)openJobClientContact(*this, inputs()); },
                                          ValueKey("job-contact")),
                     }})});
  }

 private:
  std::optional<std::string> localClientId_;
  JobClientContact contact_;
  bool changing_ = false;
};

// Defined after ContactPageState because make_shared needs the complete type.
std::shared_ptr<StateBase> ContactPage::createState() const {
  return std::make_shared<ContactPageState>();
}

// The last name is left without a value, so a row with "Ann" and "Acme" is labelled "Ann: Acme".
GetClientsRow clientRow(const std::string& id, OptText company, OptText first, OptText phone,
                        OptText email) {
  return GetClientsRow(sqlite::Row({{"client_id", id},
                                    {"company_name", company},
                                    {"first_name", first},
                                    {"last_name", sqlite::Value()},
                                    {"phone", phone},
                                    {"email", email}}));
}

// The service overrides capture the fixture and read its members at the moment of the call. A test
// can therefore change a flag or an answer after SetUp and the next press uses it.
class JobContactTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Plugin calls made by the app now go through this hub and end at the fake launcher.
    setAppEndpoint(&hub_.app());
    // The owner role passes the edit-jobs gate; the test of that gate switches to a technician.
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "owner"});
    auto& s = JobContactServices::overrides();
    s.smsEnabled = [this] {
      // Thrown from the call itself, before any future exists, so the caller has to cope with a
      // service that fails straight away.
      if (smsFails_) throw std::runtime_error("organizations: permission denied");
      return base::Future<bool>::ready(smsOn_);
    };
    s.backendClientId = [this](std::string id) {
      resolved_.push_back(id);
      return base::Future<std::optional<std::int64_t>>::ready(backendId_);
    };
    s.optedOutOfSms = [this](std::int64_t) { return base::Future<bool>::ready(optedOut_); };
    s.pickClient = [this](BuildContext&) {
      ++pickerOpened_;
      return base::Future<std::optional<GetClientsRow>>::ready(picked_);
    };
    s.assignClient = [this](std::string clientId, std::string jobId) {
      assigned_.push_back({clientId, jobId});
      // The future stays pending until the test completes the current completer, which lets a test
      // look at the page in the middle of an assignment.
      return assignment_->future();
    };
    s.fieldStartEnabled = [this] { return fieldStart_; };
  }
  // The overrides and the singletons outlive the test, while the lambdas point into the fixture
  // and the endpoint into its hub. Without these resets a later test would call into destroyed
  // objects or inherit this organization.
  void TearDown() override {
    JobContactServices::overrides() = {};
    AuthService::instance().setOrganizationContext(std::nullopt);
    PermissionGroupService::instance().clear();
    setAppEndpoint(nullptr);
  }

  void open(WidgetTester& t, PageSetup setup) {
    auto page = [setup](BuildContext&, const RouterState&) -> Widget {
      return std::make_shared<ContactPage>(setup);
    };
    router_ = std::make_shared<Router>(
        RouterConfig{.routes = {{"Job", "/", page},
                                {"ClientInfo", "/ClientInfo",
                                 [](BuildContext&, const RouterState& s) -> Widget {
                                   return Scaffold({.body = Text("client page " + s.location)});
                                 }}},
                     .initialLocation = "/"});
    // The builder owns its own copy of the pointer, so it does not depend on the member, which the
    // next call to open replaces.
    auto r = router_;
    t.pumpWidget(
        App({.localizationsDelegates = AppLocalizations::delegates(),
             .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t.pumpAndSettle();
  }
  // Returns once frames settle, even if an assignment is still pending.
  void contact(WidgetTester& t) {
    t.tap(find::byKey(ValueKey("job-contact")));
    t.pump();
    t.pumpAndSettle();
  }
  // Joins the texts found inside a snack bar. An empty result means that none is showing, which is
  // how the tests assert silence.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  // The rows the device sheet shows, by key.
  static std::vector<std::string> sheetRows(WidgetTester& t) {
    // The order of the result comes from the key list, not from the screen, so comparing it proves
    // which rows exist but not how they are laid out.
    std::vector<std::string> rows;
    for (const char* key : {"contact-call", "contact-text", "contact-email", "contact-record"})
      if (t.exists(find::byKey(ValueKey(key)))) rows.push_back(key);
    return rows;
  }
  static bool threadShown(WidgetTester& t) {
    return t.exists(find::byKey(ValueKey("sms-thread-page")));
  }
  // The phone has outer spaces, brackets and dots on purpose: links built from it must come out as
  // "+15550100199".
  static PageSetup withPhone() {
    return {.localClientId = "C-1",
            .contact = {.label = "Ann Lee", .phone = " +1 (555) 010.0199 ", .email = std::nullopt}};
  }

  // Declared before the launcher, which attaches to the hub in its constructor. Members are
  // destroyed in reverse, so the launcher also goes first.
  MessageHub hub_;
  FakeUrlLauncher launcher_{hub_};
  std::shared_ptr<Router> router_;
  bool smsOn_ = true, smsFails_ = false, optedOut_ = false, fieldStart_ = true;
  // No value stands for a client the backend does not know.
  std::optional<std::int64_t> backendId_ = 41;
  std::vector<std::string> resolved_;
  int pickerOpened_ = 0;
  std::optional<GetClientsRow> picked_ =
      clientRow("C-9", "Acme", "Ann", "555 0100", "ann@example.com");
  std::vector<std::pair<std::string, std::string>> assigned_;
  // Completes once, so a test that runs several assignments needs a new completer for each.
  std::shared_ptr<base::Completer<void>> assignment_ = std::make_shared<base::Completer<void>>();
};

// The Contact button picks a client when the job has none. The test stops between the assignment's
// start and its end to see the busy state, then checks that the picked row's own fields supply the
// label and that success shows no message.
TEST_F(JobContactTest, AJobWithoutAClientGetsThePickedOne) {
  WidgetTester t;
  open(t, {});
  EXPECT_TRUE(t.exists(find::text("Add client")));
  contact(t);
  EXPECT_EQ(pickerOpened_, 1);
  EXPECT_EQ(assigned_, (std::vector<std::pair<std::string, std::string>>{{"C-9", "JOB007"}}));
  // The header's button waits while the assignment runs.
  EXPECT_FALSE(t.props<ButtonProps>(find::byKey(ValueKey("job-change-client"))).enabled);
  assignment_->complete();
  t.pump();
  t.pump();
  EXPECT_TRUE(t.exists(find::text("label:Ann: Acme")));
  EXPECT_TRUE(t.exists(find::text("Change client")));
  EXPECT_TRUE(t.props<ButtonProps>(find::byKey(ValueKey("job-change-client"))).enabled);
  EXPECT_EQ(snackText(t), "");
}

// A RecordingStateError is shown in its own words, while another exception gets "Could not change
// the client. " in front of its message. In both cases the changing flag must be cleared, or the
// button would stay disabled.
TEST_F(JobContactTest, AFailedAssignmentSaysWhyAndKeepsTheLabel) {
  struct Case {
    // Held as an exception_ptr so that the error keeps its concrete type, on which the wording
    // depends.
    std::exception_ptr error;
    const char* snack;
  } cases[] = {
      {std::make_exception_ptr(RecordingStateError("Choose a client for this job.")),
       "Choose a client for this job."},
      {std::make_exception_ptr(
           RecordingStateError("Your group does not have permission to edit jobs.")),
       "Your group does not have permission to edit jobs."},
      {std::make_exception_ptr(std::runtime_error("database is locked")),
       "Could not change the client. database is locked"},
  };
  // The snack bar's texts are the same in both languages.
  for (const auto& [language, addClient] :
       {std::pair<const char*, const char*>{"en", "Add client"}, {"es", "Agregar cliente"}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(language) + " " + c.snack);
      // Replaced before the tap, because the assignment takes its future from whichever completer
      // is current.
      assignment_ = std::make_shared<base::Completer<void>>();
      WidgetTester t;
      t.setLocale({language, ""});
      open(t, {});
      t.tap(find::byKey(ValueKey("job-change-client")));
      assignment_->completeError(c.error);
      t.pump();
      t.pump();
      EXPECT_EQ(snackText(t), c.snack);
      EXPECT_TRUE(t.exists(find::text("label:")));
      EXPECT_TRUE(t.exists(find::text(addClient)));
      EXPECT_TRUE(t.props<ButtonProps>(find::byKey(ValueKey("job-change-client"))).enabled);
    }
  }
}

// Three separate gates stop the flow before the picker. The picker count and the assignments add
// up over all three blocks, so the checks at the end cover each of them.
TEST_F(JobContactTest, NobodyPicksAClientWithoutTheRightToEditJobs) {
  {
    // A technician sees jobs but may not edit them: the gate says so and no picker opens.
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "technician"});
    WidgetTester t;
    open(t, {});
    contact(t);
    EXPECT_EQ(snackText(t), "Editing jobs requires permission from an admin for your group.");
  }
  {
    // Without one-person field start the header's button does nothing.
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "owner"});
    // The header's action looks at this switch, so this block taps that button rather than
    // Contact.
    fieldStart_ = false;
    WidgetTester t;
    open(t, {});
    t.tap(find::byKey(ValueKey("job-change-client")));
    t.pumpAndSettle();
  }
  {
    // A page without a job id has nothing to assign to.
    fieldStart_ = true;
    WidgetTester t;
    // A blank id counts as no id, like a missing one.
    open(t, {.jobId = "  "});
    contact(t);
  }
  EXPECT_EQ(pickerOpened_, 0);
  EXPECT_TRUE(assigned_.empty());
}

// An unknown backend id does not block the thread, since there is no opt-out to look up. Settings
// that cannot be read count as texts off, so the user still gets the sheet.
TEST_F(JobContactTest, APhoneGoesToTheMessageThreadFirstUnlessTextsAreOffOrRefused) {
  struct Case {
    const char* name;
    bool smsOn, smsFails, optedOut;
    std::optional<std::int64_t> backendId;
    bool thread;
  } cases[] = {
      {"texts on", true, false, false, 41, true},
      {"client not on the backend", true, false, false, std::nullopt, true},
      {"opted out", true, false, true, 41, false},
      {"texts off", false, false, false, 41, false},
      {"settings unreadable", true, true, false, 41, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    smsOn_ = c.smsOn;
    smsFails_ = c.smsFails;
    optedOut_ = c.optedOut;
    backendId_ = c.backendId;
    WidgetTester t;
    open(t, withPhone());
    contact(t);
    EXPECT_EQ(threadShown(t), c.thread);
    // Thread and sheet exclude each other at this point: exactly one of them follows the press.
    EXPECT_EQ(sheetRows(t).empty(), c.thread);
    if (c.thread) {
      // The thread is titled with the client's label; its phone button leads to the sheet.
      EXPECT_TRUE(t.exists(
          find::descendant(find::byKey(ValueKey("sms-thread-page")), find::text("Ann Lee"))));
      // From the thread the user reaches the same sheet, so the row check that follows holds for
      // all five cases. The text row is there even for a client who opted out, because it opens
      // the device's own messaging app.
      t.tap(find::byKey(ValueKey("sms-thread-fallback")));
      t.pumpAndSettle();
      EXPECT_FALSE(threadShown(t));
    }
    EXPECT_EQ(sheetRows(t),
              (std::vector<std::string>{"contact-call", "contact-text", "contact-record"}));
    EXPECT_TRUE(t.exists(find::text("Ann Lee")));
  }
  // The backend lookup is given the local client id.
  EXPECT_EQ(resolved_.front(), "C-1");
}

// Turning texts off sends the press straight to the sheet. Each row runs once accepted and once
// refused, and a refusal must still ask for the same link and then name the app that did not open.
TEST_F(JobContactTest, TheSheetsLinksAndTheirFailures) {
  smsOn_ = false;
  PageSetup setup = withPhone();
  // The spaces must be gone from the address in the mailto link.
  setup.contact.email = " ann@example.com ";
  struct Case {
    const char* row;
    bool refuse;
    const char* url;
    const char* snack;
  } cases[] = {
      {"contact-call", false, "tel:+15550100199", ""},
      {"contact-call", true, "tel:+15550100199", "Could not open phone app."},
      {"contact-text", false, "sms:+15550100199", ""},
      {"contact-text", true, "sms:+15550100199", "Could not open Messages."},
      {"contact-email", false, "mailto:ann@example.com?subject=Update%3A%20Boiler", ""},
      {"contact-email", true, "mailto:ann@example.com?subject=Update%3A%20Boiler",
       "Could not open email."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + (c.refuse ? " refused" : ""));
    launcher_.opened.clear();
    launcher_.refuse = c.refuse;
    WidgetTester t;
    open(t, setup);
    contact(t);
    t.tap(find::byKey(ValueKey(c.row)));
    // The launch request arrives asynchronously, so the test pumps until the fake has recorded it.
    // The frames after that let the answer come back and a snack bar appear.
    t.pumpUntil([&] { return !launcher_.opened.empty(); }, "the link");
    t.pump();
    t.pump();
    EXPECT_TRUE(sheetRows(t).empty()) << "the sheet closes first";
    // Comparing the whole list also proves that one tap asks for one link.
    EXPECT_EQ(launcher_.opened, std::vector<std::string>{c.url});
    EXPECT_EQ(snackText(t), c.snack);
  }
}

// A phone of spaces counts as none, so there is no thread although texts are on, and no call or
// text row. The route's client id is enough for the record row, and an empty label gives the sheet
// its general title.
TEST_F(JobContactTest, OnlyAnEmailOffersEmailAndTheClientRecord) {
  WidgetTester t;
  open(t, {.jobTitle = std::nullopt,
           .routeClientId = "C-1",
           .contact = {.label = "", .phone = "  ", .email = "ann@example.com"}});
  contact(t);
  EXPECT_FALSE(threadShown(t));
  EXPECT_EQ(sheetRows(t), (std::vector<std::string>{"contact-email", "contact-record"}));
  EXPECT_TRUE(t.exists(find::text("Client contact")));
  t.tap(find::byKey(ValueKey("contact-email")));
  t.pumpUntil([&] { return !launcher_.opened.empty(); }, "the link");
  EXPECT_EQ(launcher_.opened,
            std::vector<std::string>{"mailto:ann@example.com?subject=Job%20update"});
}

// With neither phone nor e-mail there is nothing for a sheet to offer beyond the record, so the
// press goes directly to the client page. The space in "C 1" shows that the id is encoded in both
// query parameters, as "C%201".
TEST_F(JobContactTest, TheClientPageOpensForAClientWithoutPhoneOrEmailAndItsReturnRefreshes) {
  testing::ManagedDatabase db;
  db.db()
      .insert("local_clients", {{"client_id", "C 1"}, {"first_name", "Ann"}, {"synced", 1}})
      .get();
  WidgetTester t;
  open(t, {.localClientId = "C 1", .contact = {.label = "Ann"}});
  contact(t);
  EXPECT_TRUE(sheetRows(t).empty());
  EXPECT_EQ(router_->location(), "/ClientInfo?clientIDInfo=C%201&clientPrimaryID=C%201");

  // Renamed on the client page: the job page shows the new label when the user comes back.
  db.db().rawUpdate("UPDATE local_clients SET company_name = 'Acme' WHERE client_id = 'C 1'").get();
  router_->pop();
  // The refresh starts after the page is popped and reads the database, so the new label can
  // arrive some frames later.
  t.pumpUntil([&] { return t.exists(find::text("label:Ann: Acme")); }, "the refreshed label");
}

// An empty contact and no contact are different answers: the first tells the page to clear its
// fields, the second to leave them alone. A missing or blank id gives the first, and an id without
// a row, "C-404", gives the second.
TEST_F(JobContactTest, TheLabelRefreshClearsWithoutAClientAndKeepsWhatItCannotFind) {
  testing::ManagedDatabase db;
  db.db()
      .insert("local_clients", {{"client_id", "C-2"},
                                {"first_name", "Bo"},
                                {"company_name", "null"},
                                {"phone", "555 0101"},
                                {"synced", 1}})
      .get();
  EXPECT_EQ(base::runUntil(refreshJobClientLabel(std::nullopt)), JobClientContact{});
  EXPECT_EQ(base::runUntil(refreshJobClientLabel(std::string(" "))), JobClientContact{});
  EXPECT_EQ(base::runUntil(refreshJobClientLabel(std::string("C-404"))), std::nullopt);
  // The id is trimmed before the lookup, and the company stored as the text "null" is left out of
  // the label, leaving "Bo".
  EXPECT_EQ(base::runUntil(refreshJobClientLabel(std::string(" C-2 "))),
            (JobClientContact{.label = "Bo", .phone = "555 0101", .email = std::nullopt}));
}

}  // namespace
}  // namespace app
