// The client list headless against a local database: the address lines its directions use, the
// client page's query, searching after a pause, clearing, the empty and failed states per role,
// directions and the lazy rows of a large list.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/client_info/client_list/client_list_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/foundation/app_state.h"
#include "app/services/foundation/table_changes.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

TEST(ClientListAddressTest, StreetUnitCityStateAndZip) {
  // Parts are trimmed, and blank text or the word null in any case shown here counts as missing. A
  // unit that is just the word unit is dropped, while "Unit 7" stays. With only state and zip the
  // result is "OR 97301", with no comma left over from the missing city.
  const struct {
    OptText street, unit, city, state, zip;
    const char* address;
  } cases[] = {
      {"12 Oak St", "Apt 4", "Salem", "OR", "97301", "12 Oak St Apt 4, Salem, OR 97301"},
      {" 12 Oak St ", std::nullopt, " Salem ", "OR", std::nullopt, "12 Oak St, Salem, OR"},
      {std::nullopt, "Unit", std::nullopt, std::nullopt, std::nullopt, ""},
      {"12 Oak St", "UNIT", std::nullopt, std::nullopt, std::nullopt, "12 Oak St"},
      {"12 Oak St", "Unit 7", std::nullopt, std::nullopt, std::nullopt, "12 Oak St Unit 7"},
      {"null", "NULL", "Salem", std::nullopt, "97301", "Salem 97301"},
      {std::nullopt, std::nullopt, std::nullopt, "OR", "97301", "OR 97301"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "97301", "97301"},
      {"  ", "", " ", "null", "  ", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clientListAddress(c.street, c.unit, c.city, c.state, c.zip), c.address)
        << c.address;
}

TEST(ClientListAddressTest, ClientPageQueryLeavesOutAMissingKey) {
  GetClientsRow both(sqlite::Row({{"id", sqlite::Value(std::int64_t{42})},
                                  {"client_id", sqlite::Value("C-9")}}));
  // The client id comes first and the primary key second; the row test further down relies on the
  // same order when it compares the whole location.
  EXPECT_EQ(clientInfoQuery(both),
            (QueryParams{{"clientIDInfo", "C-9"}, {"clientPrimaryID", "42"}}));
  // A null id drops its own parameter only; the client id is still passed.
  GetClientsRow noId(sqlite::Row({{"id", sqlite::Value(nullptr)},
                                  {"client_id", sqlite::Value("C-9")}}));
  EXPECT_EQ(clientInfoQuery(noId), (QueryParams{{"clientIDInfo", "C-9"}}));
}

// Runs the list against a real local database, with the role check, directions and create sheet
// replaced by hooks that a test can steer or read back. The loader is left unset, so the list's
// usual query runs unless a test replaces it.
class ClientListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = ClientListServices::overrides();
    // Reads canEdit_ at each call, so a test can change the role between two openings.
    s.canEditClients = [this] { return canEdit_; };
    s.openDirections = [this](BuildContext&, std::string address, std::string label) {
      directions_.push_back(label + " @ " + address);
    };
    // Answers at once with no client, as when the sheet is closed without saving, so the list does
    // not reload afterwards.
    s.openCreateSheet = [this](BuildContext&) {
      ++sheets_;
      return base::Future<std::optional<GetClientsRow>>::ready(std::nullopt);
    };
    // Offline, the refresh after the first frame skips the sync and goes on to a second local
    // read.
    WxAppState::instance().isOnline = false;
  }
  // The overrides are shared by the whole process and these hooks capture the fixture, so they
  // must go before it is destroyed.
  void TearDown() override { ClientListServices::overrides() = {}; }

  // Inserts a client straight into the local table and returns the new row's primary key. Optional
  // arguments left out are stored as null, and a value for deleted marks the client as deleted.
  std::int64_t client(const std::string& id, const std::string& first, OptText last = {},
                      OptText street = {}, OptText city = {}, OptText deleted = {}) {
    auto value = [](const OptText& v) { return v ? sqlite::Value(*v) : sqlite::Value(nullptr); };
    return local_.db()
        .insert("local_clients", {{"client_id", id},
                                  {"first_name", first},
                                  {"last_name", value(last)},
                                  {"street", value(street)},
                                  {"city", value(city)},
                                  {"deleted_at", value(deleted)},
                                  {"synced", 1}})
        .get();
  }

  // Shows the list inside a router with two routes. The client page only prints its location,
  // which lets a test check the query it was opened with. Settling covers both the first read and
  // the refresh that follows the first frame.
  void open(WidgetTester& t) {
    auto list = [](BuildContext&, const RouterState&) -> Widget {
      return std::make_shared<ClientListWidget>();
    };
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"ClientList", "/", list},
                   {"ClientInfo", "/ClientInfo",
                    [](BuildContext&, const RouterState& s) -> Widget {
                      return Scaffold({.body = Text("client page " + s.location)});
                    }}},
        .initialLocation = "/"});
    // The builder gets its own shared pointer and so does not depend on the fixture's member.
    auto r = router_;
    t.pumpWidget(
        App({.localizationsDelegates = AppLocalizations::delegates(),
             .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t.pumpAndSettle();
  }

  // The labels of the rows built, top to bottom.
  static std::vector<std::string> shown(WidgetTester& t) {
    std::vector<std::string> out;
    for (Element* e : t.findAll(find::descendant(find::byKind("ListView"), find::byKind("Text"))))
      out.push_back(static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text);
    return out;
  }
  // Joins all the text found in snack bars; the result is empty when none is showing.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }

  testing::ManagedDatabase local_;
  std::shared_ptr<Router> router_;
  bool canEdit_ = true;
  std::vector<std::string> directions_;
  // Counts how often the create sheet was asked for.
  int sheets_ = 0;
};

TEST_F(ClientListTest, SearchRunsAfterAPauseAndClearingShowsEveryClientAtOnce) {
  client("C1", "Ann", "Lee");
  client("C2", "bob", "Ray", "9 Elm Rd", "Salem");
  // The deletion date keeps this client out of every result expected below.
  client("C3", "Cy", "Old", std::nullopt, std::nullopt, "2026-01-01");
  // With an empty first name the label is just "Biz", and the row sorts ahead of Ann.
  client("C4", "", "Biz");
  WidgetTester t;
  open(t);
  EXPECT_EQ(shown(t), (std::vector<std::string>{"Biz", "Ann Lee", "bob Ray"}));

  // The word matches only Bob's city, and in another case, so the search must look beyond names.
  t.enterText(key("client-list-search"), "SALEM");
  t.pump(std::chrono::milliseconds(200));
  t.enterText(key("client-list-search"), "salem");
  t.pump(std::chrono::milliseconds(200));
  // The second edit restarted the wait: nothing was searched yet.
  EXPECT_EQ(shown(t), (std::vector<std::string>{"Biz", "Ann Lee", "bob Ray"}));
  // The second edit came at 200 ms, so its 300 ms wait ends at 500 ms. The check above ran at 400
  // ms, and this step moves the clock to 550 ms.
  t.pump(std::chrono::milliseconds(150));
  t.pumpAndSettle();
  EXPECT_EQ(shown(t), (std::vector<std::string>{"bob Ray"}));

  // Clearing reads again directly instead of waiting for the search pause, and the clear icon goes
  // with the text.
  t.tap(key("client-list-search-clear"));
  t.pumpAndSettle();
  EXPECT_EQ(shown(t), (std::vector<std::string>{"Biz", "Ann Lee", "bob Ray"}));
  EXPECT_FALSE(t.exists(key("client-list-search-clear")));
}

TEST_F(ClientListTest, EmptyListsPerRoleAndAFailedRead) {
  // The title depends on whether there is search text, not on the role. The button inside the
  // empty list needs both an editing role and an empty search.
  const struct {
    bool canEdit;
    const char* search;
    const char* title;
    bool action;
  } cases[] = {
      {true, "", "No clients yet.", true},
      {false, "", "No clients yet.", false},
      {true, "zzz", "No clients match that search.", false},
      {false, "zzz", "No clients match that search.", false},
  };
  client("C1", "Ann", "Lee");
  for (const auto& c : cases) {
    canEdit_ = c.canEdit;
    if (std::string(c.search).empty())
      local_.db().execute("DELETE FROM local_clients").get();
    WidgetTester t;
    open(t);
    if (*c.search) {
      t.enterText(key("client-list-search"), c.search);
      // Exactly the length of the search pause, so the read is due when this returns.
      t.pump(std::chrono::milliseconds(300));
      t.pumpAndSettle();
    }
    EXPECT_TRUE(t.exists(find::text(c.title))) << c.title;
    EXPECT_EQ(t.exists(find::text("Add a customer so you can schedule jobs and send invoices.")),
              !*c.search);
    EXPECT_EQ(t.exists(find::text("Try a different name, phone, or email.")), *c.search != 0);
    // Looked up under the empty list's key because the floating button carries the same label.
    EXPECT_EQ(t.exists(find::descendant(find::byKey(ValueKey("client-list-empty")),
                                        find::text("Add Client"))),
              c.action)
        << c.title << " " << c.canEdit;
    // The floating button follows the role alone and stays while a search finds nothing.
    EXPECT_EQ(t.exists(key("client-list-add")), c.canEdit);
    if (c.action) {
      t.tap(find::descendant(find::byKey(ValueKey("client-list-empty")), find::text("Add Client")));
      t.pumpAndSettle();
      EXPECT_EQ(sheets_, 1);
      // Reset so that the next case starts counting from zero.
      sheets_ = 0;
    }
  }

  // Both reads made while opening fail with this error. The list shows its text under a fixed
  // first line.
  ClientListServices::overrides().loadClients = [](std::string) {
    return base::Future<std::vector<GetClientsRow>>::failed(
        std::make_exception_ptr(std::runtime_error("disk I/O error")));
  };
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Could not load clients.\ndisk I/O error")));
  // The search field stays usable after a failure, and a new search starts a new read.
  EXPECT_TRUE(t.exists(key("client-list-search")));
}

// The pull on opening raises the clients notice for what it wrote, as any write does; the list
// reads those rows once, after the pull, and a pull that failed after saving some still shows them.
TEST_F(ClientListTest, WhatTheOpeningPullWritesIsReadOnceAfterIt) {
  client("C1", "Ann", "Lee");
  WxAppState::instance().isOnline = true;
  int reads = 0;
  auto& s = ClientListServices::overrides();
  // Counts the reads but still runs the real query, so the rows on screen come from the database.
  s.loadClients = [&reads](std::string search) {
    ++reads;
    return SQLiteManager::instance().getClients(search);
  };
  for (const bool fails : {false, true}) {
    const std::string pulled = fails ? "Cy" : "Bo";
    // Writes a row and raises the notice while the pull is still running, then either succeeds or
    // fails.
    s.syncClients = [this, pulled, fails] {
      client("P-" + pulled, pulled, "Pulled");
      TableChanges::raise("clients");
      return fails ? base::Future<void>::failed(
                         std::make_exception_ptr(std::runtime_error("connection reset")))
                   : base::readyFuture();
    };
    reads = 0;
    WidgetTester t;
    open(t);
    EXPECT_TRUE(t.exists(find::text(pulled + " Pulled"))) << fails;
    // The first read starts with the widget and the second follows the pull. A third would mean
    // that the notice raised during the pull had started a read of its own.
    EXPECT_EQ(reads, 2) << "the opening read and one after the pull; fails " << fails;
    // The failure reaches the error hooks, while the list goes on showing the rows that were
    // saved.
    if (fails) EXPECT_EQ(t.takeErrors(), std::vector<std::string>{"connection reset"});
  }
  // TearDown resets only the overrides, so the app state is put back here.
  WxAppState::instance().isOnline = false;
}

TEST_F(ClientListTest, RowsOpenTheClientPageOrDirections) {
  client("C1", "Ann", "Lee");
  const auto id = client("C2", "Bob", "Ray", "9 Elm Rd", "Salem");
  // A unit holding just the word unit adds nothing to the address, so C1 still has none to open.
  local_.db().execute("UPDATE local_clients SET unit = 'Unit' WHERE client_id = 'C1'").get();
  WidgetTester t;
  open(t);
  t.tap(key("client-directions-C1"));
  t.pump();
  EXPECT_EQ(snackText(t), "No address on file for this client");
  EXPECT_TRUE(directions_.empty());
  t.tap(key("client-directions-C2"));
  t.pump();
  EXPECT_EQ(directions_, (std::vector<std::string>{"Bob Ray @ 9 Elm Rd, Salem"}));

  t.tap(key("client-open-C2"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("client page /ClientInfo?clientIDInfo=C2&clientPrimaryID=" +
                                  std::to_string(id))));
}

TEST_F(ClientListTest, ALargeListBuildsOnlyTheRowsInView) {
  // One recursive statement adds 50,000 clients, K00000 to K49999. Rows are 96 pixels high, so row
  // 100 begins at least 9,600 pixels down, far outside the view.
  local_.db()
      .execute(
          "INSERT INTO local_clients (client_id, first_name, synced) "
          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999) "
          "SELECT printf('K%05d', i), printf('Name K%05d', i), 1 FROM n")
      .get();
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(key("client-row-K00000")));
  EXPECT_FALSE(t.exists(key("client-row-K00100")));
  EXPECT_FALSE(t.exists(key("client-row-K49999")));
}

}  // namespace
}  // namespace app
