// The client form headless, signed out (the local table only): creating a person and a company,
// "Required", editing with the stored values shown, a refused edit, picking a picture, a failed
// local write, and the page "/CreateClient".
#include "app/client_info/create_client/create_client_sheet.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/client_info/create_client/create_client_sheet_harness.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "engine/core/navigator.h"
#include "engine/testing/sample_images.h"
#include "engine/testing/widget_tester.h"

namespace app {
namespace {

using namespace ui;

// Runs the form against a real local table and checks both what is on screen and what was written.
// The tests share one pattern: store a client if needed, open the form, type, save, then compare
// the returned row or the table. Sign-in state and permission groups are process-wide, so they are
// reset around each test.
class CreateClientSheetTest : public testing::ClientSheetTestBase {
 protected:
  // Signed out, a save stays in the local table. The table is emptied so that the row counts below
  // start from zero.
  void SetUp() override {
    AuthService::instance().setOrganizationContext(std::nullopt);
    AuthService::instance().setCurrentUser(std::nullopt);
    db().rawDelete("DELETE FROM local_clients").get();
  }
  // The groups outlive the test object; without this reset a view-only group would refuse the
  // saves of later tests.
  void TearDown() override { PermissionGroupService::instance().setGroups({}, std::nullopt); }

  sqlite::Database& db() { return db_.db(); }

  sqlite::Rows localRows() { return db().rawQuery("SELECT * FROM local_clients").get(); }
  // Inserts a row and reads it back as the form receives it. The first column given must be
  // client_id, because its value serves as the lookup key.
  GetClientRow stored(sqlite::ColumnValues values) {
    db().insert("local_clients", values).get();
    return wait(values.front().second.asText());
  }
  // Turns the main loop by hand until the query is answered, as no tester is running yet to do it.
  // front() needs the row to exist.
  GetClientRow wait(const std::string& key) {
    auto f = SQLiteManager::instance().getClient(key);
    while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
    return f.get().front();
  }

  testing::ManagedDatabase db_;
};

// Follows a new person from typing to the stored row, including what the formatters change on the
// way and what the save changes afterwards.
TEST_F(CreateClientSheetTest, APersonIsSavedHereAndHandedBack) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("New Client")));
  EXPECT_TRUE(t.exists(find::text("Save Client")));
  EXPECT_TRUE(t.exists(find::text("First name *")));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("company-field"))));
  type(t, "first-name-field", "ann");
  type(t, "last-name-field", "de la cruz");
  type(t, "phone-field", "+");
  // A lone "+" is completed to the country code and an open bracket at once.
  EXPECT_EQ(fieldText(t, "phone-field"), "+1 (");
  type(t, "phone-field", "+1 555 123 4567");
  EXPECT_EQ(fieldText(t, "phone-field"), "+1 (555) 123-4567");
  type(t, "state-field", "tx");
  EXPECT_EQ(fieldText(t, "state-field"), "TX");
  type(t, "zip-field", "75201-4410");
  save(t);
  waitForClose(t);
  ASSERT_TRUE(result_->value().has_value());
  const GetClientsRow& row = *result_->value();
  // Typed as "ann" and "de la cruz": the capitals are added by the save, not by the fields.
  EXPECT_EQ(row.firstName(), "Ann");
  EXPECT_EQ(row.lastName(), "De La Cruz");
  EXPECT_EQ(row.phone(), "+1 (555) 123-4567");
  const auto rows = localRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["client_type"], sqlite::Value("individual"));
  // The row is marked as not synced because there is no signed-in user.
  EXPECT_EQ(rows[0]["synced"], sqlite::Value(0));
  EXPECT_EQ(rows[0]["state"], sqlite::Value("TX"));
  EXPECT_EQ(rows[0]["zip"], sqlite::Value("75201-4410"));
}

// The same form asks for a different name depending on the type, and a refused save writes
// nothing.
TEST_F(CreateClientSheetTest, RequiredFieldsFollowTheClientType) {
  WidgetTester t;
  open(t);
  save(t);
  t.pump();
  // One message, for the first name; a person's other fields may be empty.
  EXPECT_EQ(t.count(find::text("Required")), 1u);
  EXPECT_TRUE(localRows().empty());

  // A company needs its name, not a contact's first name; typed values stay on switching.
  type(t, "first-name-field", "   ");
  tapOn(t, "type-business");
  EXPECT_TRUE(t.exists(find::text("Contact first name")));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("type-business-check"))));
  save(t);
  t.pump();
  // Again a single message, now at the company name. The first name holds spaces alone and is no
  // longer checked.
  EXPECT_EQ(t.count(find::text("Required")), 1u);
  EXPECT_TRUE(localRows().empty());
  type(t, "company-field", "acme supply LLC");
  save(t);
  waitForClose(t);
  const auto rows = localRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["company_name"], sqlite::Value("Acme Supply LLC"));
  // The three spaces typed earlier are trimmed away and stored as an empty text, not as null.
  EXPECT_EQ(rows[0]["first_name"], sqlite::Value(""));
  EXPECT_EQ(rows[0]["client_type"], sqlite::Value("business"));
}

// A message must disappear without another save, either because the field was filled or because
// the type no longer asks for it.
TEST_F(CreateClientSheetTest, RequiredGoesOnceFilledOrNoLongerRequired) {
  WidgetTester t;
  open(t);
  save(t);
  t.pump();
  ASSERT_EQ(t.count(find::text("Required")), 1u);
  type(t, "first-name-field", "Ann");
  EXPECT_EQ(t.count(find::text("Required")), 0u) << "filled";

  type(t, "first-name-field", "");
  save(t);
  t.pump();
  ASSERT_EQ(t.count(find::text("Required")), 1u);
  // The company field appears here for the first time, after the failed save, so it has no message
  // yet.
  tapOn(t, "type-business");
  EXPECT_EQ(t.count(find::text("Required")), 0u)
      << "a company's contact first name is optional; its name is not asked yet";
  EXPECT_TRUE(localRows().empty());
}

// Every case saves twice: first with the wrong text, which must be refused at its own field, then
// with that field emptied, which must go through because these fields are optional.
TEST_F(CreateClientSheetTest, AWrongEmailPhoneOrZipIsRefusedAtItsFieldWithTheTypingKept) {
  struct Case {
    const char* name;
    const char* field;
    const char* typed;
    const char* shown;  // what the field holds after its formatter
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no domain ending", "email-field", "ann@example", "ann@example",
       "Please enter a valid email address."},
      {"no at sign", "email-field", "ann.example.com", "ann.example.com",
       "Please enter a valid email address."},
      {"part of a number", "phone-field", "555", "(555", "Enter a valid phone number."},
      {"letters for a ZIP", "zip-field", "ABCDE", "ABCDE", "Enter a valid ZIP code."},
      {"a ZIP with a stray sign", "zip-field", "75201!", "75201!", "Enter a valid ZIP code."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole loop, so the row saved by the case before has to be removed
    // here.
    db().rawDelete("DELETE FROM local_clients").get();
    WidgetTester t;
    open(t);
    type(t, "first-name-field", "Ann");
    type(t, c.field, c.typed);
    save(t);
    t.pump();
    // Looked for inside the field itself, so a message at the wrong field would not pass.
    EXPECT_TRUE(t.exists(find::descendant(find::byKey(ValueKey(c.field)), find::text(c.message))));
    EXPECT_EQ(fieldText(t, c.field), c.shown);
    EXPECT_TRUE(localRows().empty());
    EXPECT_FALSE(result_->has_value()) << "the sheet stays open";
    // Emptying the field already clears its message, before the next save is tried.
    type(t, c.field, "");
    EXPECT_FALSE(t.exists(find::text(c.message)));
    save(t);
    waitForClose(t);
    EXPECT_EQ(localRows().size(), 1u);
    // A fresh holder; with the old one the next case would seem closed from the start.
    result_ = std::make_shared<Result>();
  }
}

// The spaces around "  acme " are dropped; a name of several words is split after the first, so
// "ann de la" gives the last name "de la".
TEST_F(CreateClientSheetTest, ATypedNameOpensAsACompanyOrAPerson) {
  {
    WidgetTester t;
    open(t, std::nullopt, "  acme ");
    EXPECT_TRUE(t.exists(find::byKey(ValueKey("type-business-check"))));
    EXPECT_EQ(fieldText(t, "company-field"), "acme");
  }
  {
    WidgetTester t;
    open(t, std::nullopt, "ann de la");
    EXPECT_TRUE(t.exists(find::byKey(ValueKey("type-individual-check"))));
    EXPECT_EQ(fieldText(t, "first-name-field"), "ann");
    EXPECT_EQ(fieldText(t, "last-name-field"), "de la");
  }
}

// Opens a stored row, changes its type and city, and checks that the same row is updated with the
// untouched values kept.
TEST_F(CreateClientSheetTest, AnEditShowsTheStoredClientAndWritesItBack) {
  const GetClientRow existing = stored({{"client_id", "cli_edit00000001"},
                                        {"id", 42},
                                        {"client_type", "residential"},
                                        {"company_name", "Lee Homes"},
                                        {"first_name", "Ann"},
                                        {"phone", "5551234567"},
                                        {"city", "Riga"},
                                        {"notes", "Dog in yard"},
                                        {"image_url", "https://example.invalid/a.png"},
                                        {"synced", 1}});
  WidgetTester t;
  open(t, existing);
  EXPECT_TRUE(t.exists(find::text("Edit Client")));
  EXPECT_TRUE(t.exists(find::text("Save Changes")));
  // "residential" with a company name opens as a business.
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("type-business-check"))));
  EXPECT_EQ(fieldText(t, "company-field"), "Lee Homes");
  EXPECT_EQ(fieldText(t, "phone-field"), "(555) 123-4567");
  EXPECT_EQ(fieldText(t, "notes-field"), "Dog in yard");
  EXPECT_TRUE(t.exists(find::text("Change photo")));
  EXPECT_TRUE(t.exists(find::text("Tap the photo to replace it.")));

  // Switched to a person, the company is no longer stored.
  tapOn(t, "type-individual");
  type(t, "city-field", "tallinn");
  save(t);
  waitForClose(t);
  ASSERT_TRUE(result_->value().has_value());
  // The same key and a single row in the table show that the edit did not add a second client.
  EXPECT_EQ(result_->value()->clientId(), "cli_edit00000001");
  const auto rows = localRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["city"], sqlite::Value("Tallinn"));
  // The company text was still in its controller when saved; it is the type that makes the save
  // store null.
  EXPECT_TRUE(rows[0]["company_name"].isNull());
  EXPECT_EQ(rows[0]["client_type"], sqlite::Value("individual"));
  // No new picture was picked, so the stored address comes back unchanged.
  EXPECT_EQ(rows[0]["image_url"], sqlite::Value("https://example.invalid/a.png"));
  // The row was stored with 1; a local edit marks it as waiting to be synced again.
  EXPECT_EQ(rows[0]["synced"], sqlite::Value(0));
}

// The form still opens and can be typed into. The refusal comes on saving, as a message, and the
// sheet stays open.
TEST_F(CreateClientSheetTest, AUserWhoMayNotEditClientsIsToldAndNothingIsSaved) {
  const GetClientRow existing =
      stored({{"client_id", "cli_gate00000001"}, {"first_name", "Ann"}, {"synced", 1}});
  // View access lets the user see clients but not change them.
  PermissionGroupService::instance().setGroups(
      {}, PermissionGroup{.id = "g", .levels = {{AppArea::navClients, AreaAccessLevel::view}}});
  WidgetTester t;
  open(t, existing);
  type(t, "first-name-field", "Bea");
  save(t);
  t.pump();
  EXPECT_EQ(snackText(t), "Editing clients requires permission from an admin for your group.");
  EXPECT_FALSE(result_->has_value());
  EXPECT_EQ(localRows()[0]["first_name"], sqlite::Value("Ann"));
}

// Goes through the four outcomes in turn: a dismissed choice, a picked picture, a failed pick, and
// a save with the picture still waiting.
TEST_F(CreateClientSheetTest, APickedPictureShowsAtOnceAndAFailedPickIsSaid) {
  int picks = 0;
  bool fail = false;
  // The picker is replaced so that no file chooser opens. It captures the counter and the flag by
  // reference, so the test can change its behaviour between picks.
  CreateClientSheetActions actions{
      .pickPhoto = [&](PhotoSource source) -> base::Future<std::optional<images::EncodedImage>> {
        ++picks;
        if (fail) throw std::runtime_error("not a readable image");
        // Reached by the camera pick alone; the later gallery pick throws before it.
        EXPECT_EQ(source, PhotoSource::camera);
        const auto& png = ui::testing::onePixelPng();
        co_return images::EncodedImage{std::string(png.begin(), png.end()), "shot.png"};
      }};
  WidgetTester t;
  // The page is used because show() takes no actions, while CreateClientWidget passes them on.
  t.pumpWidget(app(make<CreateClientWidget>(actions)));
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Add photo")));
  EXPECT_TRUE(t.exists(find::text("Add a photo so your team recognizes this client.")));
  // Dismissing the choice picks nothing.
  tapOn(t, "photo-button");
  t.pumpUntil([&] { return t.exists(find::text("Take a photo")); }, "the choice");
  EXPECT_TRUE(t.exists(find::text("Choose from gallery")));
  // A tap outside the choice dismisses it.
  t.tapBarrier();
  t.pump(std::chrono::milliseconds(400));
  EXPECT_EQ(picks, 0);
  EXPECT_TRUE(t.exists(find::text("Add photo")));

  tapOn(t, "photo-avatar");
  t.pumpUntil([&] { return t.exists(find::text("Take a photo")); }, "the choice");
  t.tap(find::byKey(ValueKey("pick-camera")));
  t.pumpUntil([&] { return t.exists(find::text("Change photo")); }, "the picture");
  EXPECT_EQ(picks, 1);
  EXPECT_TRUE(t.exists(find::byKind("Image")));

  fail = true;
  tapOn(t, "photo-button");
  t.pumpUntil([&] { return t.exists(find::text("Take a photo")); }, "the choice");
  t.tap(find::byKey(ValueKey("pick-gallery")));
  t.pumpUntil([&] { return !snackText(t).empty(); }, "the message");
  EXPECT_EQ(snackText(t), "Could not pick photo: not a readable image");
  // The first picture survived the failed pick.
  EXPECT_TRUE(t.exists(find::text("Change photo")));

  // Signed out the picture is not stored; the client is.
  type(t, "first-name-field", "Cy");
  save(t);
  // Waits for the row, not for a close: this page is the first screen and stays open after saving.
  t.pumpUntil([&] { return !localRows().empty(); }, "the save");
  EXPECT_TRUE(localRows()[0]["image_url"].isNull());
}

// A trigger makes the database refuse the insert, which sends a real failure through the form's
// error path.
TEST_F(CreateClientSheetTest, AFailedLocalWriteIsShownAndTheSheetKeepsTheTyping) {
  db().execute(
          "CREATE TRIGGER refuse_clients BEFORE INSERT ON local_clients "
          "BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
      .get();
  WidgetTester t;
  open(t);
  type(t, "first-name-field", "Ann");
  save(t);
  t.pumpUntil([&] { return !snackText(t).empty(); }, "the message");
  EXPECT_NE(snackText(t).find("Failed to save: "), std::string::npos);
  EXPECT_NE(snackText(t).find("disk is full"), std::string::npos);
  EXPECT_FALSE(result_->has_value());
  EXPECT_EQ(fieldText(t, "first-name-field"), "Ann");
  // The button works again, so the same typing can be saved once more.
  EXPECT_TRUE(t.props<ButtonProps>(find::byKey(ValueKey("sheet-save"))).enabled);
  t.takeErrors();
}

// Covers both ways the page can be opened: pushed from another screen, where a save closes it with
// a result, and as the first screen, where there is nothing to return to.
TEST_F(CreateClientSheetTest, ThePageHandsTheSavedClientBackAndStaysWhenItIsTheFirstScreen) {
  // Kept outside the block and shared with the pushed coroutine. As in the harness, the outer
  // value says that the page closed and the inner one whether it gave a client.
  auto pageResult = std::make_shared<std::optional<std::optional<GetClientsRow>>>();
  {
    WidgetTester t;
    t.pumpWidget(app(Builder({.builder = [pageResult](BuildContext& c) {
      BuildContext* ctx = &c;
      return Scaffold({.body = ElevatedButton(
                           {.key = ValueKey("open"),
                            .onPressed =
                                [ctx, pageResult] {
                                  (void)[](BuildContext & context, auto out)->base::Future<void> {
                                    *out = co_await Navigator::push<GetClientsRow>(
                                        context, PageRoute([](BuildContext&) {
                                          return make<CreateClientWidget>();
                                        }));
                                  }
                                  (*ctx, pageResult);
                                },
                            .child = Text("Open")})});
    }})));
    t.tap(find::byKey(ValueKey("open")));
    t.pumpUntil([&] { return t.exists(find::byKey(ValueKey("sheet-save"))); }, "the page");
    type(t, "first-name-field", "Ann");
    save(t);
    t.pumpUntil([&] { return pageResult->has_value(); }, "the page to close");
    ASSERT_TRUE(pageResult->value().has_value());
    EXPECT_EQ(pageResult->value()->firstName(), "Ann");
  }

  // Opened as the first screen, the page stays after a save and can save again.
  WidgetTester first;
  first.pumpWidget(app(make<CreateClientWidget>()));
  first.pump();
  type(first, "first-name-field", "Bo");
  save(first);
  // Two rows: "Ann" from the pushed page above and "Bo" from this one.
  first.pumpUntil([&] { return localRows().size() == 2; }, "the save");
  first.pump();
  // saving_ was cleared although the page did not close; otherwise the button would stay disabled.
  EXPECT_TRUE(first.props<ButtonProps>(find::byKey(ValueKey("sheet-save"))).enabled);
  // Its close button has nowhere to go and leaves it open.
  first.tap(find::byKey(ValueKey("sheet-close")));
  first.pump();
  EXPECT_TRUE(first.exists(find::byKey(ValueKey("sheet-save"))));
}

// Opened with "acme" so that the form is a business and the company field, the first in the order,
// is there.
TEST_F(CreateClientSheetTest, TheNextKeyWalksTheFieldsInOrder) {
  WidgetTester t;
  open(t, std::nullopt, "acme");
  const char* order[] = {"company-field", "first-name-field", "last-name-field", "phone-field",
                         "email-field",   "street-field",     "city-field",      "state-field",
                         "zip-field",     "notes-field"};
  // Puts the focus in the first field; from then on it moves by the Enter key alone.
  t.showKeyboard(find::descendant(find::byKey(ValueKey(order[0])), find::byKind("EditableText")));
  // Stops before notes: Enter there would drop the focus, so notes is checked after the loop
  // without pressing it.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    SCOPED_TRACE(order[i]);
    EXPECT_TRUE(t.props<EditableTextProps>(find::descendant(find::byKey(ValueKey(order[i])),
                                                            find::byKind("EditableText")))
                    .focused);
    t.sendKey(LogicalKey::enter);
  }
  EXPECT_TRUE(t.props<EditableTextProps>(find::descendant(find::byKey(ValueKey("notes-field")),
                                                          find::byKind("EditableText")))
                  .focused);
}

// Typed text does not count as a client: the sheet reports that it closed, with an empty inner
// value, and the table stays empty.
TEST_F(CreateClientSheetTest, TheCloseButtonReturnsNothing) {
  WidgetTester t;
  open(t);
  type(t, "first-name-field", "Ann");
  t.tap(find::byKey(ValueKey("sheet-close")));
  waitForClose(t);
  EXPECT_FALSE(result_->value().has_value());
  EXPECT_TRUE(localRows().empty());
}

}  // namespace
}  // namespace app
