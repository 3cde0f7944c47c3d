// The client page headless over a scratch local database: its page buttons and where they lead,
// the Vehicles page arriving late, the key-bound parts, and the details page's rows and actions.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/client_info/client_archive_actions.h"
#include "app/client_info/client_page/client_info_widget.h"
#include "app/client_info/client_page/client_page_values.h"
#include "app/l10n/app_localizations.h"
#include "app/services/call_tracking/call_tracking_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/widgets/job_directions.h"
#include "base/future.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/page_view.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/tooltip.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app {
namespace {

using namespace ui;

// Checks the client page from its plain helper functions up to the mounted page. One fixture
// stores clients and resets the shared services; the other builds on it, mounts the page for a
// given business id and primary key, and replaces the trade lookup and the sync. A test steers the
// page by adding its client and setting trade_, tradeFails_ or tradeGate_ before open(). Links to
// mail and phone go to a fake launcher, whose record shows what the page asked for.
Finder byKey(const std::string& k) { return find::byKey(ValueKey(k)); }

// The row as the page reads it.
std::vector<GetClientRow> readRow(const std::string& key) {
  return SQLiteManager::instance().getClient(key).get();
}

// The Vehicles page goes in at index 2, between contacts and jobs, so jobs moves from 2 to 3 and
// invoices from 3 to 4. Without it vehicles has no index at all, rather than a special number.
TEST(ClientPageValuesTest, PageIndicesWithAndWithoutVehicles) {
  const struct {
    bool vehicles;
    int contacts, jobs, invoices, count;
    std::optional<int> vehiclesAt;
  } cases[] = {{false, 1, 2, 3, 4, std::nullopt}, {true, 1, 3, 4, 5, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vehicles);
    const ClientPageIndices at = clientPageIndices(c.vehicles);
    EXPECT_EQ(at.details, 0);
    EXPECT_EQ(at.contacts, c.contacts);
    EXPECT_EQ(at.vehicles, c.vehiclesAt);
    EXPECT_EQ(at.jobs, c.jobs);
    EXPECT_EQ(at.invoices, c.invoices);
    EXPECT_EQ(at.count, c.count);
  }
}

// The first argument wins when present: 7 is taken over 9. The second counts only when it is
// positive, so 0 and -3 give no key.
TEST(ClientPageValuesTest, PrimaryKeyPrefersTheResolvedOne) {
  EXPECT_EQ(clientPkFrom(7, 9), 7);
  EXPECT_EQ(clientPkFrom(std::nullopt, 9), 9);
  EXPECT_EQ(clientPkFrom(std::nullopt, 0), std::nullopt);
  EXPECT_EQ(clientPkFrom(std::nullopt, -3), std::nullopt);
  // A key read from the business id is taken as it is.
  EXPECT_EQ(clientPkFrom(0, std::nullopt), 0);
}

// Holds the scratch database and the message hub, and signs in an owner. Tests of the helper
// functions use it directly, without mounting a page.
class ClientPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setAppEndpoint(&hub_.app());
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "owner"});
  }
  void TearDown() override {
    PermissionGroupService::instance().clear();
    AuthService::instance().setOrganizationContext(std::nullopt);
    // A call left pending stays in the service after the test, and a later test that expects none
    // would fail. Consuming it drops it.
    CallTrackingService::instance().consumePending();
    setAppEndpoint(nullptr);
  }

  // Inserts a client; columns not given stay empty.
  void addClient(const std::vector<std::pair<std::string, std::string>>& columns) {
    // Two columns, id and client_id, give "INSERT INTO local_clients (id, client_id) VALUES (?,
    // ?)". The names become part of the statement and the values are bound, all as text. At least
    // one column is needed for a valid statement.
    std::string names, marks;
    sqlite::Args args;
    for (const auto& [name, value] : columns) {
      names += (names.empty() ? "" : ", ") + name;
      marks += marks.empty() ? "?" : ", ?";
      args.push_back(value);
    }
    db_.db().rawInsert("INSERT INTO local_clients (" + names + ") VALUES (" + marks + ")", args)
        .get();
  }

  testing::ManagedDatabase db_;
  MessageHub hub_;
};

// Blanks, "null" in either letter case and the literal unit "UNIT" count as missing, and the
// separators around a missing part go with it: a zip alone gives "60601" with no comma. The
// display name prefers the company whatever the client type, while the header line holds the
// person's name. The company counts as shown only for a business that really has one.
TEST_F(ClientPageTest, AddressAndNameLines) {
  const struct {
    std::vector<std::pair<std::string, std::string>> columns;
    std::string street, city, address, display, header;
    bool company;
  } cases[] = {
      {{{"street", "12 Oak St"}, {"unit", "UNIT"}, {"city", " "}, {"state", "null"}, {"zip", ""}},
       "12 Oak St", "", "12 Oak St", "", "", false},
      {{{"zip", " 60601 "}}, "", "60601", "60601", "", "", false},
      {{{"city", "Springfield"}, {"zip", "62701"}}, "", "Springfield 62701", "Springfield 62701",
       "", "", false},
      {{{"street", "5 Elm"}, {"unit", "Apt 2"}, {"city", "Springfield"}, {"state", "IL"},
        {"zip", "62701"}},
       "5 Elm Apt 2", "Springfield, IL 62701", "5 Elm Apt 2, Springfield, IL 62701", "", "",
       false},
      {{{"first_name", "NULL"}, {"last_name", " Lee "}}, "", "", "", "Lee", "Lee", false},
      {{{"first_name", "Ann"}, {"company_name", "Acme"}, {"client_type", " person "}}, "", "", "",
       "Acme", "Ann", false},
      {{{"first_name", "Ann"}, {"company_name", "Acme"}, {"client_type", "INDIVIDUAL"}}, "", "",
       "", "Acme", "Ann", false},
      {{{"company_name", "null"}, {"client_type", "business"}, {"last_name", "Roe"}}, "", "", "",
       "Roe", "Roe", false},
      {{{"company_name", " Acme "}, {"client_type", "business"}}, "", "", "", "Acme", "", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The cases share one database, so each gets an id of its own and the reading finds exactly
    // one row.
    const std::string id = "cli_" + std::to_string(++n);
    auto columns = c.columns;
    columns.push_back({"client_id", id});
    addClient(columns);
    const auto rows = readRow(id);
    ASSERT_EQ(rows.size(), 1u);
    // Points into rows, so it is valid only within this pass of the loop.
    const GetClientRow* row = &rows.front();
    SCOPED_TRACE(id);
    EXPECT_EQ(clientStreetLine(row), c.street);
    EXPECT_EQ(clientCityStateZipLine(row), c.city);
    EXPECT_EQ(clientAddress(row), c.address);
    EXPECT_EQ(clientDisplayName(row), c.display);
    EXPECT_EQ(clientHeaderName(row), c.header);
    EXPECT_EQ(clientShowsCompanyName(row), c.company);
  }
  // The helpers also accept a missing row, as before the client has been read, and answer with an
  // empty text or false.
  EXPECT_EQ(clientAddress(nullptr), "");
  EXPECT_FALSE(clientShowsCompanyName(nullptr));
}


using plugins::testing::FakeUrlLauncher;


// Adds the mounted page to the client fixture. The trade hook reads the members at the moment the
// page asks, so they can be changed between one open() and the next.
class ClientPageScreenTest : public ClientPageTest {
 protected:
  // The page for the route's parameters; the trade answers when `tradeGate` is completed, or at
  // once with `trade`.
  void open(WidgetTester& t, std::optional<std::string> key, std::optional<std::int64_t> primary,
            ClientPageServices services = {}) {
    // Only hooks the caller left empty are filled in, so a test can replace one and keep the other
    // defaults.
    if (!services.primaryTrade)
      services.primaryTrade = [this]() -> base::Future<std::string> {
        // A gate takes precedence: while it is set, the answer is whatever the test completes it
        // with, and trade_ and tradeFails_ are not looked at.
        if (tradeGate_) co_return co_await tradeGate_->future();
        if (tradeFails_) throw std::runtime_error("settings unreachable");
        co_return trade_;
      };
    if (!services.startSync) services.startSync = [this] { ++syncs_; };
    t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                      .home = make<ClientInfoWidget>(ClientInfoProps{.clientIDInfo = std::move(key),
                                                                     .clientPrimaryID = primary,
                                                                     .services = services})}));
    // The progress indicator going away marks the end of the reading. The second condition ends
    // the wait when the Vehicles page is still waiting for a key, as an indicator may then stay on
    // screen.
    t.pumpUntil([&] { return !t.exists(find::byKind("Progress")) ||
                             t.exists(byKey("client-vehicles-waiting")); },
                "the client read");
    t.pumpAndSettle();
  }
  // The position is a fraction while the view slides from page to page, so tests settle before
  // comparing it with a whole index.
  double page(WidgetTester& t) {
    return t.props<PageViewPrimitiveProps>(byKey("client-page-view")).page;
  }
  // The result follows the order of this list and not the places on screen, so comparing it proves
  // which buttons exist but not how they are arranged.
  std::vector<std::string> buttons(WidgetTester& t) {
    std::vector<std::string> out;
    for (const char* b : {"details", "contacts", "vehicles", "jobs", "invoices"})
      if (t.exists(byKey(std::string("client-page-tab-") + b))) out.push_back(b);
    return out;
  }

  std::string trade_ = "plumbing";
  bool tradeFails_ = false;
  // Null means that the trade is answered at once.
  std::shared_ptr<base::Completer<std::string>> tradeGate_;
  int syncs_ = 0;
  // Built on hub_ from the base class, which is constructed earlier and destroyed later.
  FakeUrlLauncher launcher_{hub_};
};

// Only a trade of "automotive" that is actually read brings the Vehicles button. When the lookup
// fails the page falls back to four buttons, even though trade_ says automotive.
TEST_F(ClientPageScreenTest, TradeDecidesTheButtonsAndEachLeadsToItsPage) {
  addClient({{"id", "41"}, {"client_id", "cli_a"}, {"first_name", "Ann"}, {"last_name", "Lee"}});
  const struct {
    std::string trade;
    bool fails;
    std::vector<std::string> buttons;
    int jobs, invoices;
  } cases[] = {
      {"automotive", false, {"details", "contacts", "vehicles", "jobs", "invoices"}, 3, 4},
      {"plumbing", false, {"details", "contacts", "jobs", "invoices"}, 2, 3},
      {"automotive", true, {"details", "contacts", "jobs", "invoices"}, 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trade + (c.fails ? " failing" : ""));
    // Set before open(), because the page asks for the trade while it is being opened.
    trade_ = c.trade;
    tradeFails_ = c.fails;
    WidgetTester t;
    open(t, "cli_a", 41);
    t.takeErrors();
    EXPECT_EQ(buttons(t), c.buttons);
    EXPECT_TRUE(t.exists(find::text("Ann Lee")));
    t.tap(byKey("client-page-tab-jobs"));
    t.pumpAndSettle();
    EXPECT_EQ(page(t), c.jobs);
    EXPECT_TRUE(t.exists(byKey("client-page-jobs")));
    t.tap(byKey("client-page-tab-invoices"));
    t.pumpAndSettle();
    EXPECT_EQ(page(t), c.invoices);
    t.tap(byKey("client-page-tab-details"));
    t.pumpAndSettle();
    EXPECT_EQ(page(t), 0);
    EXPECT_EQ(syncs_ > 0, true);
  }
}

// Until the trade is known the page has no Vehicles, and Jobs stands at index 2. When Vehicles
// takes that index the view has to move to 3, or the user would find the Vehicles page in place of
// the jobs.
TEST_F(ClientPageScreenTest, VehiclesArrivingWhileOnJobsKeepsJobsInView) {
  addClient({{"id", "41"}, {"client_id", "cli_a"}, {"first_name", "Ann"}});
  tradeGate_ = std::make_shared<base::Completer<std::string>>();
  WidgetTester t;
  open(t, "cli_a", 41);
  t.tap(byKey("client-page-tab-jobs"));
  t.pumpAndSettle();
  ASSERT_EQ(page(t), 2);
  tradeGate_->complete("automotive");
  t.pumpAndSettle();
  t.takeErrors();
  EXPECT_EQ(page(t), 3);
  EXPECT_TRUE(t.exists(byKey("client-page-tab-vehicles")));
  EXPECT_TRUE(t.exists(byKey("client-page-jobs")));
}

// The labels appear from a width of 479 upwards, and 478 shows icons alone. The tooltip is set at
// all three widths, so the name can still be found without a label.
TEST_F(ClientPageScreenTest, PhoneWidthShowsIconsOnlyWithTooltips) {
  addClient({{"id", "41"}, {"client_id", "cli_a"}});
  const struct {
    double width;
    bool labels;
  } cases[] = {{478, false}, {479, true}, {767, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    WidgetTester t;
    t.setWindowSize(Size{c.width, 900});
    open(t, "cli_a", 41);
    t.takeErrors();
    EXPECT_EQ(t.exists(find::descendant(byKey("client-page-tab-contacts"), find::text("Contacts"))),
              c.labels);
    EXPECT_EQ(t.props<ButtonProps>(byKey("client-page-tab-contacts")).tooltip, "Contacts");
  }
}

// The wheel scrolls the details to their end, where nothing stays under the Record Job button.
TEST_F(ClientPageScreenTest, TheWheelBringsTheDetailsOutFromUnderTheRecordJobButton) {
  addClient({{"id", "41"}, {"client_id", "cli_a"}, {"first_name", "Ann"}, {"phone", "5551234567"}});
  WidgetTester t({.size = {1280, 720}});
  open(t, "cli_a", 41);
  t.takeErrors();
  auto* layout = EngineLayout::of(t.binding());
  // The button's place is taken once, before scrolling, and compared again at the end, which
  // counts on it staying put while the details move.
  const Rect fab = *laidOutRect(t.findOne(byKey("client-page-record-job")));
  const Rect phone = *laidOutRect(t.findOne(byKey("client-phone")));
  // A point inside the phone card, 20 in from its left edge and halfway down, so the wheel turns
  // over the details.
  const Offset at{phone.left + 20, phone.top + phone.height / 2};
  int turns = 0;
  // scrollBy() answers false once nothing moves any more, which ends the loop at the bottom. The
  // limit of 100 turns keeps a page that never stops from hanging the test.
  while (layout->scrollBy(at, {0, 120}) && turns < 100) {
    t.pump();
    ++turns;
  }
  ASSERT_GT(turns, 0) << "the details scroll under the wheel";
  // The place is asked for again, as phone still holds the one from before scrolling.
  EXPECT_LT(laidOutRect(t.findOne(byKey("client-phone")))->top, phone.top);
  // At the end the last card clears the button.
  const Rect last = *laidOutRect(t.findOne(find::byType<ClientArchiveActions>()));
  EXPECT_LE(last.top + last.height, fab.top);
}

// Local rows always carry the id drawn for the backend, so only a key that finds no row and is no
// number leaves the page without one.
TEST_F(ClientPageScreenTest, ClientWithoutBackendKeyShowsTheSyncHint) {
  // An automotive trade is needed for there to be a Vehicles tab to tap.
  trade_ = "automotive";
  WidgetTester t;
  open(t, "cli_local", std::nullopt);
  t.tap(byKey("client-page-tab-contacts"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Sync this client to the cloud to manage contacts.")));
  t.tap(byKey("client-page-tab-vehicles"));
  // Time is advanced by a fixed amount, since a page that goes on waiting for a key may not
  // settle.
  t.pump(std::chrono::milliseconds(600));
  EXPECT_TRUE(t.exists(byKey("client-vehicles-waiting")));
  // Nothing bound to the backend key on the details page.
  for (const char* k : {"client-locations-section", "ClientActivityTimelineCard", "client-archive"})
    EXPECT_FALSE(t.exists(byKey(k))) << k;
}

// Opened with the business id alone (a job page's link) or with digits that match no row: the
// key-bound parts appear once the key is found after the first frame.
TEST_F(ClientPageScreenTest, KeyBoundPartsFollowTheResolvedKey) {
  addClient({{"id", "41"}, {"client_id", "cli_a"}, {"first_name", "Ann"}});
  for (const char* key : {"cli_a", "123"}) {
    SCOPED_TRACE(key);
    WidgetTester t;
    open(t, key, std::nullopt);
    auto errors = t.takeErrors();
    // Other tests drop the errors raised while opening. Here each one fails the test, because
    // parts that appear late must not raise any.
    for (const auto& e : errors) ADD_FAILURE() << e;
    for (const char* k : {"client-locations-section", "ClientActivityTimelineCard",
                          "PortalIntakeHistoryCard", "ServiceAgreementsCard"})
      EXPECT_TRUE(t.exists(byKey(k))) << k;
    EXPECT_TRUE(t.exists(find::text("Archive client")));
    t.tap(byKey("client-page-tab-contacts"));
    t.pumpAndSettle();
    t.takeErrors();
    EXPECT_FALSE(t.exists(find::text("Sync this client to the cloud to manage contacts.")));
  }
}

TEST_F(ClientPageScreenTest, NoKeyOrAFailedReadShowsClientNotFound) {
  {
    WidgetTester t;
    // The primary key 41 does not help on its own; without a business id the page has nothing to
    // look the client up by.
    open(t, std::nullopt, 41);
    EXPECT_TRUE(t.exists(find::text("Client not found.")));
  }
  {
    WidgetTester t;
    open(t, "cli_a", 41,
         {.readClient = [](std::string) -> base::Future<std::vector<GetClientRow>> {
           // The co_return after the throw makes this a coroutine, so the page meets the error
           // when it awaits the future.
           throw std::runtime_error("disk gone");
           co_return std::vector<GetClientRow>{};
         }});
    t.takeErrors();
    EXPECT_TRUE(t.exists(find::text("Client not found.")));
  }
}

TEST_F(ClientPageScreenTest, MissingDetailsShowTheirTextsAndSnackBars) {
  // An email of blanks only is treated like one that was never stored.
  addClient({{"id", "41"}, {"client_id", "cli_a"}, {"email", "   "}});
  WidgetTester t;
  open(t, "cli_a", 41);
  t.takeErrors();
  for (const char* text : {"No address on file", "No email on file", "No phone on file"})
    EXPECT_TRUE(t.exists(find::text(text))) << text;
  EXPECT_FALSE(t.exists(byKey("client-directions")));
  const struct {
    const char* tap;
    const char* snack;
  } taps[] = {
      {"client-address", "No address on file for this client"},
      {"client-email", "No email on file for this client"},
      {"client-email-button", "No email on file for this client"},
      {"client-phone", "No phone on file for this client"},
      {"client-call-button", "No phone on file for this client"},
  };
  for (const auto& c : taps) {
    SCOPED_TRACE(c.tap);
    t.tap(byKey(c.tap));
    t.pump();
    EXPECT_EQ(t.snackBarText(), c.snack);
    // Lets the snack bar run out, so the next tap's text is not confused with this one's.
    t.pump(std::chrono::seconds(10));
    t.pumpAndSettle();
  }
  // The taps must stop at the message: no link goes out, and no call is left waiting to be logged.
  EXPECT_TRUE(launcher_.opened.empty());
  EXPECT_FALSE(CallTrackingService::instance().pending());
}

// The blanks around the stored address are trimmed in the shown text and in the link. The fake
// launcher records the link even when it refuses, so both passes expect the same one and differ
// only in the snack bar.
TEST_F(ClientPageScreenTest, EmailOpensAMailtoLinkAndReportsAFailure) {
  addClient({{"id", "41"}, {"client_id", "cli_a"}, {"email", " ann@lee.test "},
             {"street", "5 Elm"}});
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse);
    // One launcher serves both passes, and a link left from the first would end the wait below too
    // early.
    launcher_.opened.clear();
    launcher_.refuse = refuse;
    WidgetTester t;
    open(t, "cli_a", 41);
    t.takeErrors();
    EXPECT_TRUE(t.exists(find::text("ann@lee.test")));
    t.tap(byKey("client-email-button"));
    t.pumpUntil([&] { return !launcher_.opened.empty(); }, "the mail link");
    t.pump();
    EXPECT_EQ(launcher_.opened, std::vector<std::string>{"mailto:ann@lee.test"});
    EXPECT_EQ(t.snackBarText(), refuse ? "Could not open email app" : "");
    t.pump(std::chrono::seconds(10));
    t.pumpAndSettle();
  }
}

// Opened without a primary key, the page leaves out the Communication part but still finds 41 from
// the client's row for the call. The pending call takes the company name Acme over Ann and keeps
// the number as it was typed.
TEST_F(ClientPageScreenTest, CallLeavesAPendingCallForTheClient) {
  addClient({{"id", "41"}, {"client_id", "cli_a"}, {"company_name", "Acme"},
             {"first_name", "Ann"}, {"phone", "(555) 010-0199"}});
  const struct {
    std::optional<std::int64_t> route;
    std::optional<std::int64_t> client;
    bool bar;
  } cases[] = {{41, 41, true}, {std::nullopt, 41, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route.value_or(-1));
    launcher_.opened.clear();
    WidgetTester t;
    open(t, "cli_a", c.route);
    t.takeErrors();
    EXPECT_TRUE(t.exists(find::text("(555) 010-0199")));
    EXPECT_EQ(t.exists(find::text("Communication")), c.bar);
    t.tap(byKey("client-call-button"));
    t.pumpUntil([&] { return !launcher_.opened.empty(); }, "the phone link");
    t.pump();
    // Reads the pending call and removes it in one step, so the second pass cannot pick up the
    // call of the first.
    auto call = CallTrackingService::instance().consumePending();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->clientId, c.client);
    EXPECT_EQ(call->clientName, "Acme");
    EXPECT_EQ(call->phone, "(555) 010-0199");
    t.takeErrors();
  }
}

}  // namespace
}  // namespace app
