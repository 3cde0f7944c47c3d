// The client picker and the place editor headless: searching the clients on the device, choosing
// by tap or keyboard, leaving without a choice; the editor's fields, the one-off choice, pins and
// the messages that keep it open.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/client_info/create_client/client_sheet_save.h"
#include "app/clients/client_locations_section.h"
#include "app/clients/client_search_index.h"
#include "app/clients/client_selector_sheet.h"
#include "app/clients/client_vehicles_section.h"
#include "app/client_info/create_client/quick_client_service.h"
#include "app/l10n/app_localizations.h"
#include "app/services/clients/pin_drop.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/utils/text_format.h"
#include "base/async.h"
#include "engine/core/asking_state.h"
#include "engine/core/builders.h"
#include "engine/core/clipboard.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"
#include "platform/http/testing/local_server.h"

namespace app {
namespace {

using namespace ui;

// A page with one button that runs `open` with its context.
void pumpOpener(WidgetTester& t, std::function<void(BuildContext&)> open) {
  // The builder's context lies below App and Scaffold, so whatever `open` shows from it can find
  // the localizations and the page above. The context is held as a pointer and used when the
  // button is tapped, which has to happen while this page is still mounted.
  t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                    .home = Scaffold({.body = Builder({.builder = [open](BuildContext& c) {
                                        BuildContext* ctx = &c;
                                        return TextButton({.key = ValueKey("open"),
                                                           .onPressed = [open, ctx] { open(*ctx); },
                                                           .child = Text("Open")});
                                      }})})}));
}

Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// The picker runs against a real local database holding four clients. `open` taps the opener and
// `pick` waits for the picker's answer, which lands in `closed_` and `chosen_`. Tests that need
// the create or edit paths call `fakeCreates` before opening and then steer the outcome through
// `quick_`, `sheetResult_` and `onSheet_`.
class ClientSelectorSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "owner"});
    // Ann has a last name and a phone, while Bob has a company, an e-mail and notes instead. The
    // later expectations on titles, second lines and searches depend on these differences.
    client("C1", "Ann", "Lee", std::nullopt, "555-0199", std::nullopt, std::nullopt);
    client("C2", "Bob", std::nullopt, "Bob's Tires", std::nullopt, "bob@tires.test",
           "gate code 1234");
    // The phone is blank but not NULL, and the e-mail is the four letters "null". Both are stored
    // text that must count as no value, which the "null" query below relies on.
    client("C3", "Cy", "Ray", std::nullopt, "  ", "null", std::nullopt);
    // A set `deleted_at` marks this client as archived. "Abe" would sort before "Ann", so if
    // archived rows were listed the first highlighted row would change as well as the count.
    client("C4", "Abe", "Old", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
           "2026-01-01");
  }
  void TearDown() override {
    // The services and the overrides outlive the fixture, so a group, role or fake left behind
    // would reach the next test. The fakes also capture `this`, which is gone once the fixture is
    // destroyed.
    PermissionGroupService::instance().clear();
    AuthService::instance().setOrganizationContext(std::nullopt);
    ClientSelectorServices::overrides() = {};
  }

  // The create and edit paths, played by the test: each call is recorded; a quick create answers
  // with the completer's row; the sheet with what sheetResult_ says (none: cancelled).
  void fakeCreates() {
    auto& s = ClientSelectorServices::overrides();
    s.quickCreate = [this](std::string text) {
      quickCreates_.push_back(text);
      // Every call makes a new completer, so `quick_` refers to the latest create. The picker
      // stays waiting until the test completes it, which lets a test look at the state in between.
      quick_ = std::make_shared<base::Completer<GetClientsRow>>();
      return quick_->future();
    };
    s.openClientSheet = [this](BuildContext&, std::optional<std::string> prefill,
                               std::optional<GetClientRow> existing) {
      // The record tells the two uses of the sheet apart: a prefill is stored as it is, an
      // existing client as "edit C1", and a sheet opened with neither as an empty string.
      sheetOpenedWith_.push_back(prefill.value_or(existing ? "edit " + existing->clientId() : ""));
      return answerSheet();
    };
  }
  // Answers once the sheet's own write has landed, as the real sheet does.
  base::Future<std::optional<GetClientsRow>> answerSheet() {
    // The write has to finish before the answer is given, or the picker could reload the list and
    // still find the old row. With no `onSheet_` set, the answer comes without any write.
    if (onSheet_) co_await onSheet_();
    co_return sheetResult_;
  }
  static GetClientsRow rowOf(const std::string& id, const std::string& first) {
    // Two columns are enough here, since the tests look at the id of the chosen client and at no
    // other field of this row.
    return GetClientsRow(sqlite::Row({{"client_id", sqlite::Value(id)},
                                      {"first_name", sqlite::Value(first)}}));
  }

  void client(const std::string& id, const std::string& first, std::optional<std::string> last,
              std::optional<std::string> company, std::optional<std::string> phone,
              std::optional<std::string> email, std::optional<std::string> notes,
              std::optional<std::string> deleted = std::nullopt) {
    // An absent value becomes SQL NULL, which keeps it distinct from an empty, blank or "null"
    // string that a test stores on purpose.
    auto value = [](const std::optional<std::string>& v) {
      return v ? sqlite::Value(*v) : sqlite::Value(nullptr);
    };
    // Waiting on the insert with `get` makes sure the row is in the table before a picker is
    // opened to read it.
    local_.db()
        .insert("local_clients", {{"client_id", id},
                                  {"first_name", first},
                                  {"last_name", value(last)},
                                  {"company_name", value(company)},
                                  {"phone", value(phone)},
                                  {"email", value(email)},
                                  {"notes", value(notes)},
                                  {"deleted_at", value(deleted)},
                                  {"synced", 1}})
        .get();
  }

  void open(WidgetTester& t) {
    // The pick cannot be awaited in the button's handler, because it ends when the picker closes
    // and the test must act on the open picker first. Its outcome is read from the fields
    // afterwards.
    pumpOpener(t, [this](BuildContext& c) { base::unawaited(pick(c)); });
    t.tap(key("open"));
    t.pumpAndSettle();
  }
  base::Future<void> pick(BuildContext& c) {
    auto row = co_await ClientSelectorSheet::show(c);
    // `closed_` is kept apart from `chosen_` because an empty choice has two meanings: the picker
    // is still open, or it was left without choosing. Tests that expect no choice check both.
    closed_ = true;
    chosen_ = row ? std::optional(row->clientId()) : std::nullopt;
  }

  // The display names of the rows shown, top to bottom.
  std::vector<std::string> rows(WidgetTester& t) {
    // The ids are looked up in the fixed order C1 to C4. The result therefore tells which of these
    // four clients are listed, not where they stand, and clients added under other ids do not
    // appear in it.
    std::vector<std::string> names;
    for (const char* id : {"C1", "C2", "C3", "C4"}) {
      if (!t.exists(key(std::string("picker-row-") + id))) continue;
      names.push_back(id);
    }
    return names;
  }
  std::string hint(WidgetTester& t) { return t.props<RawTextProps>(key("picker-key-hint")).text; }

  std::string snackText(WidgetTester& t) {
    // The texts inside the snack bar are joined without a separator. With no snack bar the result
    // is empty, so comparing with a full message also proves that one is showing.
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  bool highlighted(WidgetTester& t, const std::string& id) {
    return t.props<ListTilePrimitiveProps>(key("picker-row-" + id)).selected;
  }

  // The test framework builds a new fixture for each test, so the database and the fields below
  // start fresh there. Tests that loop over cases share one fixture and must reset the fields
  // themselves.
  testing::ManagedDatabase local_;
  bool closed_ = false;
  std::optional<std::string> chosen_;
  std::vector<std::string> quickCreates_, sheetOpenedWith_;
  // Null until the first quick create is asked for, so a test may complete it only after the key
  // press or tap that starts the create.
  std::shared_ptr<base::Completer<GetClientsRow>> quick_;
  std::optional<GetClientsRow> sheetResult_;
  std::function<base::Future<void>()> onSheet_;
};

TEST_F(ClientSelectorSheetTest, SearchFindsClientsByAnyOfTheirDetails) {
  WidgetTester t;
  open(t);
  ASSERT_TRUE(t.exists(find::text("Select Client")));
  // Archived clients are left out; ordered by first name.
  EXPECT_EQ(rows(t), (std::vector<std::string>{"C1", "C2", "C3"}));
  EXPECT_TRUE(t.exists(find::text("Ann Lee")));
  EXPECT_TRUE(t.exists(find::text("555-0199")));
  EXPECT_TRUE(t.exists(find::text("Bob: Bob's Tires")));
  EXPECT_TRUE(t.exists(find::text("bob@tires.test")));
  EXPECT_EQ(hint(t), "↑↓ to move · Enter to select · pencil edits without selecting");

  // The first query comes down to the digits 55501, which stand within 5550199, the digits of
  // Ann's phone. "TIRES" checks that case is ignored, and the blank query that spaces alone do not
  // narrow the list.
  const struct {
    const char* query;
    std::vector<std::string> shown;
  } cases[] = {
      {"(555) 01", {"C1"}},  // the digits of the query within the phone's digits
      {"gate", {"C2"}},      // notes are searched though not shown
      {"TIRES", {"C2"}},          {"c3", {"C3"}},  // the business id
      {"  ", {"C1", "C2", "C3"}}, {"null", {}},    // a stored "null" is no e-mail
  };
  // One picker takes the queries in turn, so the cases also check that the list grows again: after
  // "c3" has left one row, the blank query must bring back all three.
  for (const auto& c : cases) {
    t.enterText(key("picker-search"), c.query);
    t.pumpAndSettle();
    EXPECT_EQ(rows(t), c.shown) << c.query;
  }
}

// Typed text is matched as it is: no character is a wildcard or an escape.
TEST_F(ClientSelectorSheetTest, SearchTakesPercentUnderscoreBackslashAndEmojiLiterally) {
  client("S1", "Zoe", std::nullopt, "50% Off_Shop \\ \"Q\" 🐕", std::nullopt, std::nullopt,
         std::nullopt);
  // This client is the trap for pattern matching. If % and _ were wildcards, "50%" would match
  // "5000" and "off_" would match "Offi". Read literally, neither occurs in this name.
  client("S2", "Zak", std::nullopt, "5000 Offices", std::nullopt, std::nullopt, std::nullopt);
  WidgetTester t;
  open(t);
  // "o_f" and "5%" must find neither client. As wildcards they would match "Off" and "50", but the
  // first client's name has the underscore after "Off" and a 0 between the 5 and the percent sign.
  const struct {
    const char* query;
    bool s1, s2;
  } cases[] = {
      {"50%", true, false}, {"o_f", false, false}, {"off_", true, false},
      {"\\ \"q\"", true, false}, {"🐕", true, false}, {"5%", false, false},
  };
  for (const auto& c : cases) {
    t.enterText(key("picker-search"), c.query);
    t.pumpAndSettle();
    EXPECT_EQ(t.exists(key("picker-row-S1")), c.s1) << c.query;
    EXPECT_EQ(t.exists(key("picker-row-S2")), c.s2) << c.query;
  }
}

TEST_F(ClientSelectorSheetTest, KeyboardMovesTheHighlightAndEnterChooses) {
  WidgetTester t;
  open(t);
  auto selected = [&](const char* id) {
    return t.props<ListTilePrimitiveProps>(key(std::string("picker-row-") + id)).selected;
  };
  EXPECT_TRUE(selected("C1"));
  // Empty text leaves the full list in place, so the key presses below start from three rows with
  // the first highlighted.
  t.enterText(key("picker-search"), "");
  t.sendKey(LogicalKey::arrowUp);  // stays on the first
  EXPECT_TRUE(selected("C1"));
  // The three presses come without a pump between them, so each has to move on from where the one
  // before left the highlight, not from what was last drawn: C1 to C2, C2 to C3, then no further.
  t.sendKey(LogicalKey::arrowDown);
  t.sendKey(LogicalKey::arrowDown);
  t.sendKey(LogicalKey::arrowDown);  // stays on the last
  t.pumpAndSettle();
  EXPECT_TRUE(selected("C3"));
  EXPECT_FALSE(selected("C1"));
  // Narrowing the list clamps the highlight into it.
  t.enterText(key("picker-search"), "b");
  // The highlight was on the third row and one row is left, so it has to fall back to the first. A
  // position kept past the end would leave Enter with nothing to choose.
  t.pumpAndSettle();
  EXPECT_EQ(rows(t), (std::vector<std::string>{"C2"}));
  EXPECT_TRUE(selected("C2"));
  t.sendKey(LogicalKey::enter);
  t.pumpAndSettle();
  EXPECT_TRUE(closed_);
  EXPECT_EQ(chosen_, "C2");
  EXPECT_FALSE(t.exists(find::text("Select Client")));
}

// A client saved by the client sheet while the picker is open is offered in it at once, and the
// highlight stays on the client it was on.
TEST_F(ClientSelectorSheetTest, AClientSavedElsewhereIsOfferedAndTheHighlightStays) {
  WidgetTester t;
  open(t);
  t.enterText(key("picker-search"), "");
  t.sendKey(LogicalKey::arrowDown);
  t.pumpAndSettle();
  ASSERT_TRUE(highlighted(t, "C2"));
  // This goes through the real save and not a fake, because the test is about the open picker
  // noticing a write made outside it. "Aaron" sorts before "Ann", so the new row pushes the
  // highlighted client down by one.
  const auto saved = base::runUntil(
      saveClientSheet({}, {.input = {.firstName = "Aaron", .lastName = "Ash"}}, {}));
  ASSERT_TRUE(saved);
  // The list reloads some time after the save has finished, so the test pumps until the row
  // appears. The new client's id is not known beforehand and is taken from the save's result.
  t.pumpUntil([&] { return t.exists(key("picker-row-" + saved->clientId())); }, "the new client");
  // C2 has moved from the second row to the third. A highlight remembered by its position would
  // now be on C1.
  EXPECT_TRUE(highlighted(t, "C2"));
}

TEST_F(ClientSelectorSheetTest, MovingBelowTheVisibleRowsScrollsTheHighlightIntoView) {
  // Twenty clients make the list longer than the space for it. The two-digit numbers keep the
  // order by first name the same as the order by number, which the count of key presses below
  // depends on.
  for (int i = 10; i < 30; ++i)
    client("Z" + std::to_string(i), "Zed " + std::to_string(i), std::nullopt, std::nullopt,
           std::nullopt, std::nullopt, std::nullopt);
  WidgetTester t;
  open(t);
  t.enterText(key("picker-search"), "zed");
  t.pumpAndSettle();
  // The highlight starts on Z10, the first match, so fifteen steps down bring it to Z25. That row
  // comes into view only if the list has scrolled along with the highlight.
  for (int i = 0; i < 15; ++i) t.sendKey(LogicalKey::arrowDown);
  t.pumpAndSettle();
  // A strict tap lands only on a row that shows.
  t.tap(key("picker-row-Z25"));
  t.pumpAndSettle();
  EXPECT_EQ(chosen_, "Z25");
}

TEST_F(ClientSelectorSheetTest, ATapChoosesAndLeavingChoosesNothing) {
  const struct {
    const char* what;
    std::function<void(WidgetTester&)> act;
    std::optional<std::string> chosen;
  } cases[] = {
      {"tap a row", [](WidgetTester& t) { t.tap(key("picker-row-C2")); }, "C2"},
      {"close button", [](WidgetTester& t) { t.tap(key("picker-close")); }, std::nullopt},
      {"tap outside", [](WidgetTester& t) { t.tapBarrier(); }, std::nullopt},
  };
  // The fixture is shared by the cases, so the outcome of the one before is cleared first.
  // Otherwise an old `closed_` would make a picker that never closed look finished.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    closed_ = false;
    chosen_.reset();
    WidgetTester t;
    open(t);
    c.act(t);
    t.pumpAndSettle();
    // Two of the cases expect no choice, and `chosen_` is empty from the start. This check is what
    // shows that the picker really returned.
    EXPECT_TRUE(closed_);
    EXPECT_EQ(chosen_, c.chosen);
  }
}

// What the typed text offers: the key hint, the empty view's line, the quick-create button and
// what Enter then does. Field start follows the right to edit jobs: the owner has it, a group that
// may edit clients but only view jobs does not.
TEST_F(ClientSelectorSheetTest, TheTypedTextDecidesTheHintTheOfferAndWhatEnterDoes) {
  const struct {
    const char* typed;
    bool fieldStart;
    const char* hint;
    const char* emptyLine;  // none: rows are listed
    bool offered;
    const char* enter;  // "select C…", "quick <text>", "sheet <prefill>" or "nothing"
  } cases[] = {
      {"", true, "↑↓ to move · Enter to select · pencil edits without selecting", nullptr, false,
       "select C1"},
      {" New Person ", true, "Enter to create \"New Person\"",
       "Press Enter to create this client, or add a full client below.", true,
       "quick New Person"},
      {" New Person ", false, "Enter to add \"New Person\" as a new client",
       "Press Enter to add this name, or use the button below.", false, "sheet New Person"},
      // A listed client's display name or company name, in any case, is not offered again.
      {"ANN LEE", true, "↑↓ to move · Enter to select · pencil edits without selecting", nullptr,
       false, "select C1"},
      {"bob's tires", true, "↑↓ to move · Enter to select · pencil edits without selecting",
       nullptr, false, "select C2"},
      // A part of a name lists the client and still offers the whole typed name.
      {"ann", true, "↑↓ to move · Enter to select · pencil edits without selecting", nullptr, true,
       "select C1"},
  };
  // Records, fakes and groups are set anew for each case. The quick create is never completed in
  // this test, so what is compared is the request Enter made, not its result.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.fieldStart ? " (field start)" : ""));
    closed_ = false;
    chosen_.reset();
    quickCreates_.clear();
    sheetOpenedWith_.clear();
    fakeCreates();
    PermissionGroupService::instance().clear();
    if (!c.fieldStart) {
      // The role remains owner in these cases, so it is the group's view level on jobs that takes
      // the field start away. Its edit level on clients keeps adding a client allowed, which is
      // why Enter opens the sheet instead of being refused.
      PermissionGroup office{.levels = {{AppArea::navClients, AreaAccessLevel::edit},
                                        {AppArea::navJobs, AreaAccessLevel::view}}};
      PermissionGroupService::instance().setGroups({office}, office);
    }
    WidgetTester t;
    open(t);
    t.enterText(key("picker-search"), c.typed);
    t.pumpAndSettle();
    EXPECT_EQ(hint(t), c.hint);
    if (c.emptyLine) {
      // The typed text has a space at both ends and the message shows it without them. The
      // button's label and the text handed to the create or the sheet are trimmed in the same way.
      EXPECT_TRUE(t.exists(find::text("No clients match \"New Person\".")));
      EXPECT_TRUE(t.exists(find::text(c.emptyLine)));
    }
    EXPECT_EQ(t.exists(key("picker-quick-create")), c.offered);
    EXPECT_EQ(t.exists(find::text("Create \"" + trimmedText(c.typed) + "\"")), c.offered);
    t.sendKey(LogicalKey::enter);
    t.pumpAndSettle();
    // A later check replaces an earlier one, so a sheet opened beside a choice or a quick create
    // would be reported as the sheet. "nothing" remains when Enter left no trace in any of the
    // three records.
    std::string did = "nothing";
    if (chosen_) did = "select " + *chosen_;
    if (!quickCreates_.empty()) did = "quick " + quickCreates_.front();
    if (!sheetOpenedWith_.empty()) did = "sheet " + sheetOpenedWith_.front();
    EXPECT_EQ(did, c.enter);
  }
}

TEST_F(ClientSelectorSheetTest, EnterWithNothingTypedAndNoClientsDoesNothing) {
  // The seeded clients are removed before the picker opens, so it meets an empty list on its first
  // read. The fakes are in place to record a create or a sheet that Enter should not have started.
  local_.db().rawDelete("DELETE FROM local_clients").get();
  fakeCreates();
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("No clients yet.")));
  EXPECT_TRUE(t.exists(find::text("Use the button below to add one.")));
  EXPECT_TRUE(t.exists(find::text("Add New Client")));
  t.sendKey(LogicalKey::enter);
  t.pumpAndSettle();
  EXPECT_TRUE(quickCreates_.empty());
  EXPECT_TRUE(sheetOpenedWith_.empty());
  EXPECT_TRUE(t.exists(find::text("Select Client")));
}

TEST_F(ClientSelectorSheetTest, AQuickCreateReturnsTheNewClientAndADoubleEnterCreatesOnce) {
  fakeCreates();
  WidgetTester t;
  open(t);
  // The two spaces between the words are deliberate: the picker hands the name on with its inner
  // spacing, and the expected record below has both spaces too.
  t.enterText(key("picker-search"), "dana  west");
  t.pumpAndSettle();
  t.sendKey(LogicalKey::enter);
  t.sendKey(LogicalKey::enter);
  t.tap(key("picker-quick-create"));  // disabled while the first create runs
  t.pumpAndSettle();
  EXPECT_EQ(quickCreates_, (std::vector<std::string>{"dana  west"}));
  EXPECT_FALSE(closed_);
  // Until this point the create is still running, and the checks above show one request and an
  // open picker. The picker closes with the new client once the create has answered.
  quick_->complete(rowOf("cli_new", "Dana"));
  t.pumpAndSettle();
  EXPECT_TRUE(closed_);
  EXPECT_EQ(chosen_, "cli_new");
}

TEST_F(ClientSelectorSheetTest, AFailedQuickCreateSaysWhyAndKeepsThePickerReady) {
  // A QuickClientError is turned into a message of its own. Any other exception is reported with a
  // general sentence followed by the exception's text, as with "disk I/O error".
  const struct {
    std::exception_ptr error;
    const char* says;
  } cases[] = {
      {std::make_exception_ptr(QuickClientError(QuickClientService::kNoName)),
       "Type a name to create the client."},
      {std::make_exception_ptr(std::runtime_error("disk I/O error")),
       "Could not create that client. disk I/O error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    quickCreates_.clear();
    closed_ = false;
    fakeCreates();
    WidgetTester t;
    open(t);
    t.enterText(key("picker-search"), "Dana");
    t.pumpAndSettle();
    t.sendKey(LogicalKey::enter);
    // There is no pump after the key press, so the create must already have been asked for when
    // `sendKey` returns. Otherwise `quick_` would be null in the first case and hold the finished
    // completer of the case before in the second.
    quick_->completeError(c.error);
    t.pumpAndSettle();
    EXPECT_EQ(snackText(t), c.says);
    EXPECT_FALSE(closed_);
    EXPECT_EQ(t.props<EditableTextProps>(key("picker-search")).text, "Dana");
    // Enter works again.
    t.sendKey(LogicalKey::enter);
    t.pumpAndSettle();
    // The second entry shows that the failure released the guard against double creates. `quick_`
    // now refers to the second request, which is the one completed next.
    EXPECT_EQ(quickCreates_, (std::vector<std::string>{"Dana", "Dana"}));
    quick_->complete(rowOf("cli_new", "Dana"));
    t.pumpAndSettle();
    EXPECT_EQ(chosen_, "cli_new");
  }
}

TEST_F(ClientSelectorSheetTest, TheFullCreateSheetReturnsItsClientOrLeavesThePickerOpen) {
  fakeCreates();
  // The cancelled round comes first and the saved one second, with the sheet's answer as the
  // difference between them. The picker must close exactly when the sheet returned a client.
  for (bool saved : {false, true}) {
    SCOPED_TRACE(saved ? "saved" : "cancelled");
    sheetResult_ = saved ? std::optional(rowOf("cli_full", "Eve")) : std::nullopt;
    sheetOpenedWith_.clear();
    closed_ = false;
    WidgetTester t;
    open(t);
    t.enterText(key("picker-search"), "Eve");
    t.pumpAndSettle();
    t.tap(key("picker-add"));
    t.pumpAndSettle();
    // The typed text goes to the sheet as its prefill, so the user does not have to enter the name
    // again.
    EXPECT_EQ(sheetOpenedWith_, (std::vector<std::string>{"Eve"}));
    EXPECT_EQ(closed_, saved);
    if (saved) EXPECT_EQ(chosen_, "cli_full");
    if (!saved) EXPECT_TRUE(t.exists(find::text("Select Client")));
  }
}

TEST_F(ClientSelectorSheetTest, ThePencilEditsWithoutChoosingAndHighlightsTheSavedClient) {
  fakeCreates();
  // The sheet saves a new first name, which moves the client to the end of the list.
  onSheet_ = [this]() -> base::Future<void> {
    co_await local_.db().update("local_clients", {{"first_name", "Zoe"}}, "client_id = ?", {"C1"});
  };
  sheetResult_ = rowOf("C1", "Zoe");
  WidgetTester t;
  open(t);
  EXPECT_TRUE(highlighted(t, "C1"));
  t.tap(key("picker-edit-C1"));
  t.pumpAndSettle();
  // "edit C1" means that the sheet got the existing client and no prefill.
  EXPECT_EQ(sheetOpenedWith_, (std::vector<std::string>{"edit C1"}));
  EXPECT_FALSE(closed_);
  EXPECT_TRUE(t.exists(find::text("Select Client")));
  EXPECT_TRUE(t.exists(find::text("Zoe Lee")));
  // The list is now Bob, Cy, Zoe, so the client has moved from the first row to the last. The
  // highlight must follow the saved client's id, as its old position now belongs to C2.
  EXPECT_TRUE(highlighted(t, "C1"));
  EXPECT_FALSE(highlighted(t, "C2"));
  // Back in the search field, Enter chooses the edited client.
  t.enterText(key("picker-search"), "");
  t.sendKey(LogicalKey::enter);
  t.pumpAndSettle();
  EXPECT_EQ(chosen_, "C1");
}

TEST_F(ClientSelectorSheetTest, ThePencilOnAClientGoneMeanwhileSaysSo) {
  fakeCreates();
  WidgetTester t;
  open(t);
  // The row is deleted behind the open picker and nothing is pumped before the tap, so the pencil
  // is still on screen for a client that is no longer stored. Editing therefore depends on a fresh
  // read, which finds nothing.
  local_.db().rawDelete("DELETE FROM local_clients WHERE client_id = 'C2'").get();
  t.tap(key("picker-edit-C2"));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Could not load that client to edit.");
  EXPECT_TRUE(sheetOpenedWith_.empty());
  EXPECT_FALSE(closed_);
}

TEST_F(ClientSelectorSheetTest, AFailedReadOfTheClientsShowsTheErrorAndRetries) {
  // With the table renamed, the picker's read fails inside SQLite with an error that names the
  // missing table. The test looks for that name to see that the cause is shown along with the
  // general message.
  local_.db().execute("ALTER TABLE local_clients RENAME TO local_clients_away").get();
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Could not load the clients.")));
  EXPECT_TRUE(t.exists(find::textContaining("local_clients")));
  EXPECT_FALSE(t.exists(find::byKind("Progress")));
  // The table has to be back before the retry is tapped. The rows were kept under the other name,
  // so the retry is expected to list the same three clients.
  local_.db().execute("ALTER TABLE local_clients_away RENAME TO local_clients").get();
  t.tap(key("picker-retry"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Could not load the clients.")));
  EXPECT_EQ(rows(t), (std::vector<std::string>{"C1", "C2", "C3"}));
}

TEST_F(ClientSelectorSheetTest, WithoutEditRightsNoEditingAndEnterOnANewNameIsRefused) {
  // The owner role set up by the fixture is replaced with an ordinary member, so the viewer group
  // settles what is allowed. Viewing is enough to list and choose clients, but not to add or edit
  // them.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "org-1", .role = "member"});
  PermissionGroup viewer{.levels = {{AppArea::navClients, AreaAccessLevel::view}}};
  PermissionGroupService::instance().setGroups({viewer}, viewer);
  fakeCreates();
  WidgetTester t;
  open(t);
  EXPECT_EQ(rows(t), (std::vector<std::string>{"C1", "C2", "C3"}));
  EXPECT_FALSE(t.exists(key("picker-edit-C1")));
  EXPECT_FALSE(t.exists(key("picker-add")));
  t.enterText(key("picker-search"), "New Person");
  // Enter follows the typing without a pump, so the picker has to work from the new text and not
  // from the rows last drawn. With the old rows it would have chosen C1 here.
  t.sendKey(LogicalKey::enter);
  t.pumpAndSettle();
  EXPECT_TRUE(
      t.exists(find::text("Editing clients requires permission from an admin for your group.")));
  EXPECT_TRUE(quickCreates_.empty());
  EXPECT_TRUE(sheetOpenedWith_.empty());
  // The list and the keyboard still work.
  t.enterText(key("picker-search"), "ann");
  t.sendKey(LogicalKey::enter);
  t.pumpAndSettle();
  EXPECT_EQ(chosen_, "C1");
}

// Rows whose columns come in other orders (rows made by hand, not by one read) are each read by
// their own columns.
TEST(ClientSearchIndexTest, RowsWithTheirOwnColumnOrdersAreSearchedByTheirOwnFields) {
  // Columns are stored in the order given and the ones not named are missing altogether, which a
  // single query would not produce. An index that took column positions from the first row would
  // read the wrong fields from the others.
  auto row = [](std::vector<std::pair<const char*, const char*>> fields) {
    sqlite::ColumnValues values;
    for (auto [name, value] : fields) values.emplace_back(name, value);
    return GetClientsRow(sqlite::Row(values));
  };
  ClientSearchIndex index;
  index.add(row({{"client_id", "A"}, {"first_name", "Ann"}, {"city", "Mesa"}}));
  index.add(row({{"city", "Tempe"}, {"client_id", "B"}, {"phone", "555-0199"}}));
  index.add(row({{"first_name", "  NULL "}, {"notes", " Gate 12 "}, {"client_id", "C"}}));
  // The results are positions in the order of adding. "gate 12 c" shows that a query may span
  // fields, here the notes and the id. "  NULL " counts as no name despite its spaces and
  // capitals, and an empty query finds every row.
  const struct {
    const char* query;
    std::vector<std::size_t> found;
  } cases[] = {
      {"mesa", {0}}, {"tempe", {1}}, {"ann mesa a", {0}}, {"(555) 01", {1}},
      {"null", {}},  {"gate 12 c", {2}}, {"", {0, 1, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(index.filter(c.query), c.found) << c.query;
}

TEST(ClientPickerEnterTest, WhatEnterDoes) {
  // Listed rows come first: Enter selects even when a create is on offer. Without rows, an offer
  // leads to a quick create unless the text is blank, and typed text without an offer goes to
  // adding a new client.
  const struct {
    bool rows, offer;
    const char* typed;
    ClientPickerEnter action;
  } cases[] = {
      {true, true, "Ann", ClientPickerEnter::select},
      {true, false, "", ClientPickerEnter::select},
      {false, true, "   ", ClientPickerEnter::ignore},
      {false, true, "Ann", ClientPickerEnter::quickCreate},
      {false, false, "Ann", ClientPickerEnter::addAsNew},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clientPickerEnterAction(c.rows, c.offer, c.typed), c.action) << c.typed;
}

// The editor's answer is kept in `result_` and the fact that it returned in `closed_`, since
// cancelling also gives an empty result. Tests type into the fields by key, save or leave, and
// then inspect the two.
class PlaceEditorTest : public ::testing::Test {
 protected:
  void open(WidgetTester& t, bool usual, LocationEditorOptions options) {
    // The options are captured by value because the editor is opened later, from the button's
    // handler.
    pumpOpener(
        t, [this, usual, options](BuildContext& c) { base::unawaited(edit(c, usual, options)); });
    t.tap(key("open"));
    t.pumpAndSettle();
  }
  base::Future<void> edit(BuildContext& c, bool usual, LocationEditorOptions options) {
    result_ = co_await ClientLocationsSection::showEditor(c, usual, std::move(options));
    closed_ = true;
  }
  static bool switchOn(WidgetTester& t, const char* k) {
    // The key belongs to the whole row, so the toggle is looked up inside it. A toggle without a
    // value counts as off.
    return t.props<ToggleProps>(find::descendant(key(k), find::byKind("Toggle")))
        .value.value_or(false);
  }
  static std::string fieldText(WidgetTester& t, const char* k) {
    return t.props<EditableTextProps>(key(k)).text;
  }
  void save(WidgetTester& t) {
    t.tap(key("place-save"));
    t.pumpAndSettle();
  }
  // The switches sit at the end of the scrolling body.
  static void flip(WidgetTester& t, const char* k) {
    t.ensureVisible(key(k));
    t.tap(key(k));
  }

  std::optional<LocationEditorResult> result_;
  bool closed_ = false;
};

TEST_F(PlaceEditorTest, ANewPlaceStartsUsualWhenSuggestedAndOffersNoOneOffByDefault) {
  WidgetTester t;
  open(t, /*usual=*/true, {});
  EXPECT_TRUE(t.exists(find::text("Add a place")));
  EXPECT_FALSE(t.exists(key("place-job-only")));
  EXPECT_TRUE(switchOn(t, "place-usual"));
  EXPECT_TRUE(t.exists(find::text("New jobs start here instead of the customer address.")));
  for (const char* label :
       {"Name", "Pin drop", "Street", "Unit", "City", "State", "ZIP", "Where to find them"})
    EXPECT_TRUE(t.exists(find::text(label))) << label;

  t.enterText(key("place-name"), "  Cabin ");
  t.enterText(key("place-street"), "12 Oak Rd");
  t.enterText(key("place-city"), " Mesa ");
  t.enterText(key("place-pin"), "33.9686, -112.7298");
  EXPECT_TRUE(t.exists(find::text("Pin 33.96860, -112.72980")));
  save(t);
  ASSERT_TRUE(result_);
  EXPECT_EQ(result_->place.name, "Cabin");
  EXPECT_EQ(result_->place.city, " Mesa ");  // as typed; the writers trim
  // Comparing doubles for equality works here because the typed text and the literal are the same
  // decimal number and convert to the same value. The five decimals in the status line are for
  // display.
  EXPECT_EQ(result_->place.latitude, 33.9686);
  EXPECT_EQ(result_->place.longitude, -112.7298);
  EXPECT_EQ(result_->place.clientLocationId, std::nullopt);
  EXPECT_TRUE(result_->isPrimary);
  EXPECT_FALSE(result_->jobOnly);
  EXPECT_FALSE(result_->place.temporary);
}

TEST_F(PlaceEditorTest, TheOneOffChoiceHidesTheUsualSwitchAndNamesARoadsideStop) {
  WidgetTester t;
  // The usual place is suggested as well, so this also checks that the one-off default wins over
  // it.
  open(t, /*usual=*/true, {.allowJobOnly = true, .defaultJobOnly = true});
  EXPECT_TRUE(switchOn(t, "place-job-only"));
  EXPECT_FALSE(t.exists(key("place-usual")));
  EXPECT_TRUE(
      t.exists(find::text("A roadside stop stays on the job and is not added to the client.")));
  EXPECT_EQ(t.props<EditableTextProps>(key("place-name")).decoration.hintText, "Roadside");

  // Off shows the usual switch, off as well: it was turned off with the one-off choice.
  flip(t, "place-job-only");
  ASSERT_TRUE(t.exists(key("place-usual")));
  EXPECT_FALSE(switchOn(t, "place-usual"));
  // The usual switch is turned on first and the one-off choice after it, so the saved result shows
  // whether the later choice really clears the earlier one.
  flip(t, "place-usual");
  flip(t, "place-job-only");
  t.enterText(key("place-note"), "Mile 40 by the gate");
  save(t);
  ASSERT_TRUE(result_);
  // No name was typed, and the hint text became the name. The note alone is enough to describe the
  // place, with no street or pin given.
  EXPECT_EQ(result_->place.name, "Roadside");
  EXPECT_TRUE(result_->jobOnly);
  EXPECT_TRUE(result_->place.temporary);
  EXPECT_FALSE(result_->isPrimary) << "a one-off stop never becomes the usual place";
}

TEST_F(PlaceEditorTest, EditingKeepsTheSavedPlaceUnlessItBecomesAOneOff) {
  // The id ties this place to one already saved for the client. The loop saves it once untouched
  // and once as a one-off, and that id is what tells the two results apart.
  const ServicePlace cabin{.name = "Cabin",
                           .street = "12 Oak Rd",
                           .zip = "85201",
                           .note = "Gate",
                           .latitude = 33.9686,
                           .longitude = -112.7298,
                           .clientLocationId = 42};
  for (bool makeOneOff : {false, true}) {
    SCOPED_TRACE(makeOneOff ? "made a one-off" : "kept");
    result_.reset();
    WidgetTester t;
    open(t, /*usual=*/false, {.allowJobOnly = true, .existing = cabin});
    EXPECT_TRUE(t.exists(find::text("Edit place")));
    EXPECT_EQ(fieldText(t, "place-name"), "Cabin");
    EXPECT_EQ(fieldText(t, "place-zip"), "85201");
    EXPECT_EQ(fieldText(t, "place-pin"), "33.96860, -112.72980");
    EXPECT_FALSE(switchOn(t, "place-job-only"));
    EXPECT_FALSE(switchOn(t, "place-usual"));
    if (makeOneOff) flip(t, "place-job-only");
    save(t);
    ASSERT_TRUE(result_);
    // A one-off loses the link to the saved place, so the stop counts as a place of its own and no
    // longer stands for number 42. The pin is carried over either way.
    EXPECT_EQ(result_->place.clientLocationId,
              makeOneOff ? std::nullopt : std::optional<std::int64_t>(42));
    EXPECT_EQ(result_->place.latitude, 33.9686);
    EXPECT_EQ(result_->jobOnly, makeOneOff);
  }
}

TEST_F(PlaceEditorTest, InputThatMakesNoPlaceKeepsTheDialogOpenWithItsMessage) {
  // Apart from the thing its message names, the input of each case would do. In the second case
  // the city is filled in, which shows that a city alone does not locate a place.
  const struct {
    const char* name;
    const char* street;
    const char* city;
    const char* pin;
    const char* error;
  } cases[] = {
      {"  ", "12 Oak Rd", "", "", "Name this place, for example Main home or Cabin."},
      {"Cabin", "", "Mesa", "", "Add a street, a note, or a pin the customer sent."},
      {"Cabin", "12 Oak Rd", "", "by the big tree",
       "That is not a pin. Paste a maps link or coordinates like 33.96860, -112.72980."},
      {"Cabin", "12 Oak Rd", "", "https://maps.example.test/place/abc",
       "Could not read a pin from that link. Paste the coordinates, or the full maps link."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    closed_ = false;
    WidgetTester t;
    open(t, false, {});
    t.enterText(key("place-name"), c.name);
    t.enterText(key("place-street"), c.street);
    t.enterText(key("place-city"), c.city);
    t.enterText(key("place-pin"), c.pin);
    save(t);
    EXPECT_FALSE(closed_);
    EXPECT_EQ(t.props<RawTextProps>(key("place-error")).text, c.error);
  }
}

TEST_F(PlaceEditorTest, PasteReadsThePinAndClearingItDropsThePin) {
  WidgetTester t;
  open(t, false, {});
  base::unawaited(Clipboard::setText("  (33.9686 -112.7298) "));
  t.tap(key("place-paste"));
  t.pumpAndSettle();
  // The spaces around the copied text are dropped and the parentheses stay, since the field keeps
  // what was pasted. The pin is read from it although there is no comma between the numbers.
  EXPECT_EQ(fieldText(t, "place-pin"), "(33.9686 -112.7298)");
  EXPECT_EQ(t.props<RawTextProps>(key("place-pin-status")).text, "Pin 33.96860, -112.72980");

  t.enterText(key("place-pin"), "");
  EXPECT_FALSE(t.exists(key("place-pin-status")));
  t.enterText(key("place-name"), "Cabin");
  t.enterText(key("place-city"), "Mesa");
  // A name and a city do not make a place without a street, note or pin. The error therefore
  // proves that clearing the field dropped the pin itself and not just its status line.
  save(t);
  EXPECT_EQ(t.props<RawTextProps>(key("place-error")).text,
            "Add a street, a note, or a pin the customer sent.");
}

TEST_F(PlaceEditorTest, AShortLinkIsReadWhileSaveWaits) {
  SoupServerMessage* held = nullptr;
  http::testing::LocalServer maps([&](SoupServerMessage* msg, const std::string&) {
    // Pausing the message holds the answer back until the test releases it, so the state while the
    // link is being read can be checked without depending on timing.
    soup_server_message_pause(msg);
    held = msg;
  });
  // Requests for the short link's host are sent to the local server, so the test needs no network.
  // The map is shared by the whole process and has to be emptied again before the test ends.
  PinDrop::hostAddresses()["maps.app.goo.gl"] = maps.url();
  WidgetTester t;
  open(t, false, {});
  t.enterText(key("place-name"), "Cabin");
  // The link stands within a sentence, as in a forwarded message, so it first has to be picked out
  // of the text around it.
  t.enterText(key("place-pin"), "See https://maps.app.goo.gl/Ab12");
  t.pumpUntil([&] { return held != nullptr; }, "the short link is asked for");
  EXPECT_EQ(t.props<RawTextProps>(key("place-pin-status")).text, "Reading the pin…");
  // Saving now would store the place without its pin, so the button stays disabled until the link
  // has been read.
  EXPECT_FALSE(t.props<ButtonProps>(key("place-save")).enabled);

  // The headers are filled in before the message is released, since they go out with the response.
  // The target address carries the coordinates, which is where the pin comes from.
  soup_message_headers_replace(soup_server_message_get_response_headers(held), "Location",
                               "https://www.google.com/maps/place/33.9686,-112.7298/");
  http::testing::LocalServer::respond(held, 302, "text/plain", "");
  soup_server_message_unpause(held);
  t.pumpUntil([&] { return t.props<ButtonProps>(key("place-save")).enabled; },
              "the pin is read");
  EXPECT_EQ(t.props<RawTextProps>(key("place-pin-status")).text, "Pin 33.96860, -112.72980");
  save(t);
  // The map is cleared before the assertion below, because a failed ASSERT leaves the test at once
  // and would skip any cleanup after it.
  PinDrop::hostAddresses().clear();
  ASSERT_TRUE(result_);
  EXPECT_EQ(result_->place.latitude, 33.9686);
  EXPECT_EQ(result_->place.longitude, -112.7298);
}

TEST_F(PlaceEditorTest, CancelAndDismissGiveNothing) {
  for (bool viaBarrier : {false, true}) {
    closed_ = false;
    // The result starts out filled, so finding it empty at the end proves that the editor returned
    // nothing. An empty start would pass even if no answer had been stored.
    result_ = LocationEditorResult{};
    WidgetTester t;
    open(t, false, {});
    t.enterText(key("place-name"), "Cabin");
    t.enterText(key("place-street"), "12 Oak Rd");
    if (viaBarrier)
      t.tapBarrier();
    else
      t.tap(key("place-cancel"));
    t.pumpAndSettle();
    EXPECT_TRUE(closed_);
    EXPECT_FALSE(result_);
  }
}

class VehicleEditorEntryTest : public ::testing::Test {
 protected:
  // A task of the page around the button, left to it as the app's pages leave theirs.
  void add(BuildContext& c) {
    // The editor is started for the state that belongs to the button's context. That state is held
    // weakly and locked here, so it must still be alive when the button is tapped.
    auto f = ClientVehiclesSection::showEditor(*askingState(c).lock(), 7, true).future();
    // The callback keeps its own copy of the future so that it can move the result out once it is
    // there. After an error it returns early and `closed_` stays false, which makes the test fail
    // at its first check on the outcome.
    f.onComplete([this, f]() mutable {
      if (f.error()) return;
      saved_ = std::move(f).get();
      closed_ = true;
    });
  }
  bool closed_ = false;
  std::optional<ClientVehiclesRow> saved_;
};

TEST_F(VehicleEditorEntryTest, OpensTheEditorAndACancelSavesNothing) {
  WidgetTester t;
  pumpOpener(t, [this](BuildContext& c) { add(c); });
  t.tap(key("open"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Add vehicle")));
  t.tap(key("vehicle-cancel"));
  t.pumpAndSettle();
  EXPECT_TRUE(closed_);
  // `saved_` is empty from the start, so this means something only together with the check before
  // it, which shows that the editor has finished.
  EXPECT_FALSE(saved_);
}

}  // namespace
}  // namespace app
