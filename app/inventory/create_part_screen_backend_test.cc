// The create/edit part screen through the app's routes against the local backend: the route
// arguments, an edit saved here and then on the backend (or left for the push), a part the device
// does not hold, a viewer, the photo, the assembly BOM and hard characters read back exactly.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/custom_code/actions/testing/dead_port.h"
#include "app/inventory/barcode_scanner_screen.h"
#include "app/inventory/create_part_form.h"
#include "app/inventory/cycle_count_screen.h"
#include "app/inventory/order_online_sheet.h"
#include "app/manufacturing/where_used_screen.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/online_lookup/testing/fake_product_databases.h"
#include "app/services/scanning/label_ocr_service.h"
#include "app/services/inventory/cycle_count_service.h"
#include "app/services/parts/part_catalog_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/core/navigator.h"
#include "engine/widgets/buttons.h"
#include "engine/testing/form_sweep.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text_field.h"
#include "platform/http/testing/rounds_counter.h"
#include "platform/images/testing/test_pictures.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using namespace ui;

// Matches a widget whose key is this exact string; the screen's keys listed in its header are
// plain strings, so the tests name them as they stand there.
Finder byKey(const std::string& key) {
  return find::byKey(ValueKey(key));
}
// Adds the screen's key prefix, so field("quantity") finds "create-part-quantity". The key sits on
// the whole field and the text input is a descendant of it, which is why the readers below search
// inside the match for the EditableText.
Finder field(const std::string& name) {
  return byKey("create-part-" + name);
}

// Fixture for the screen run as part of the whole app: the base class supplies the backend, the
// organization and the signed-in owner, while this one adds a device database, a file chooser, a
// link launcher, product databases and one routed window. Tests usually make parts with made(),
// show a form with open(), act through type(), tap() and save(), and then compare the device's row
// with the backend's. Most waits end on a key or a message appearing, so a message left from an
// earlier step has to be dismissed first.
class CreatePartScreenTest : public testing::OwnerBackendTest {
 protected:
  CreatePartScreenTest() : OwnerBackendTest({.tag = "partform", .organization = "Form Parts Co"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip or fatal failure inside the base SetUp returns from that function only, so both are
    // asked for here. Without this line the set-up would go on against a backend that was not
    // reached.
    if (IsSkipped() || HasFatalFailure()) return;
    local_ = std::make_unique<testing::ManagedDatabase>();
    // The bundled database's sample parts would match as duplicates.
    wait(local_->db().rawDelete("DELETE FROM local_parts"));
    // Answers for the platform's file dialog. An empty chosen_ gives an empty list, as when the
    // user picks nothing; otherwise the list holds that one path. chosen_ is read at the moment of
    // the call, so a test sets it just before tapping and can change it between taps.
    chooser_.setMethodCallHandler([this](const MethodCall& call) -> base::Future<Json> {
      chooserCalls_.push_back(call.method);
      if (chosen_.empty()) co_return Json::array();
      co_return Json::array({chosen_});
    });
    // The process id keeps two test processes running side by side apart, and the test name keeps
    // the tests of one process apart, as in
    // "partform-4711-APhotoIsStoredChangedAndRemovedByTheEdit". TearDown can therefore remove the
    // whole directory.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("partform-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    // From here on the app's platform channels reach hub_, where the chooser and the launcher
    // listen. The endpoint is a plain pointer to a member of this fixture, so TearDown has to
    // clear it before the fixture goes.
    setAppEndpoint(&hub_.app());
  }
  // The window goes first, while the database, the backend session and the hub it works with still
  // exist. googletest calls this after a SetUp that returned early as well; harness_ and local_
  // are null then, and resetting them does nothing.
  void TearDown() override {
    harness_.reset();
    BarcodeScannerScreen::standInForTesting() = nullptr;
    OrderOnlineSheet::standInForTesting() = nullptr;
    LabelOcrService::captureStandInForTesting() = nullptr;
    setAppEndpoint(nullptr);
    OwnerBackendTest::TearDown();
    local_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Shows a route in a new window and waits for its form; extra carries the route's arguments.
  // What was typed but not saved in the previous window is lost, and a WidgetTester reference
  // taken from it dangles. The window is 2400 high so that much of the long form is laid out at
  // once.
  WidgetTester& open(const std::string& location, Json extra = nullptr) {
    // Assigning a new harness alone would not do: make_unique finishes building the new one before
    // the assignment destroys the old, so for a moment two would exist.
    harness_.reset();  // one window at a time
    harness_ = std::make_unique<testing::RouterHarness>();
    harness_->t.setWindowSize({1280, 2400});
    harness_->go(location, std::move(extra));
    settle();
    return harness_->t;
  }
  WidgetTester& t() { return harness_->t; }
  // The wait comes before the settling because the form loads over real requests, and settling
  // follows the test clock without waiting for those. A route that has no loading indicator passes
  // the first line at once.
  void settle() {
    t().pumpUntil([&] { return !t().exists(byKey("create-part-loading")); }, "the form");
    t().pumpAndSettle();
  }
  // Reads what the input shows now, which is not necessarily what a save stores: with the
  // description built automatically, the field and the stored text differ.
  std::string textOf(const std::string& name) {
    return t()
        .props<EditableTextProps>(find::descendant(field(name), find::byKind("EditableText")))
        .text;
  }
  // The error line under a field, or nullopt while the field has none, so a test can tell "no
  // error" from an error with an empty text.
  std::optional<std::string> errorUnder(const std::string& name) {
    return t()
        .props<EditableTextProps>(find::descendant(field(name), find::byKind("EditableText")))
        .decoration.errorText;
  }
  // The field still holds what was typed, says why under itself, and the form is still open.
  void expectRefused(const std::string& name, const std::string& typed, const std::string& why) {
    EXPECT_EQ(errorUnder(name), why) << name;
    EXPECT_EQ(textOf(name), typed) << name;
    EXPECT_TRUE(shows("create-part-save"));
  }
  bool readOnly(const std::string& name) {
    return t()
        .props<EditableTextProps>(find::descendant(field(name), find::byKind("EditableText")))
        .readOnly;
  }
  // Replaces the field's whole text instead of adding to it: typing "N-1" and then "N-12" leaves
  // "N-12". The single pump lets the form react to the change but does not wait for requests the
  // change started.
  void type(const std::string& name, const std::string& text) {
    t().ensureVisible(field(name));
    t().enterText(field(name), text);
    t().pump();
  }
  // Scrolls to the widget first, since a tap needs it in view, and then settles. That covers
  // dialogs and route changes; use tapUntil() where the outcome depends on an answer from the
  // backend.
  void tap(const std::string& key) {
    t().ensureVisible(byKey(key));
    t().tap(byKey(key));
    t().pumpAndSettle();
  }
  // Taps and waits for what the tap leads to, across backend round trips.
  void tapUntil(const std::string& key, const std::function<bool()>& done,
                const std::string& what) {
    // done has to be false before the tap. A condition such as "a message is shown" is already
    // true while an old message stands, and the wait would end before the new answer came; hence
    // the dismissMessages() calls between such steps.
    tap(key);
    t().pumpUntil(done, what);
    t().pumpAndSettle();
  }
  bool shows(const std::string& key) { return t().exists(byKey(key)); }
  // Moves the test clock on by five seconds so that the message's display time runs out, then lets
  // its closing animation end. No real time is spent waiting.
  void dismissMessages() {
    t().pump(std::chrono::seconds(5));
    t().pumpAndSettle();
  }
  // Saves and waits until the form has closed, or until it shows a message.
  void save() {
    // Two endings are accepted because a form opened on top of another screen closes after saving,
    // while one opened alone stays and shows a message. A save refused under a field does neither
    // and would run into the timeout, so the tests of such refusals use tap() instead.
    tap("create-part-save");
    t().pumpUntil(
        [&] { return !t().exists(byKey("create-part-save")) || !t().snackBarText().empty(); },
        "the save");
    t().pumpAndSettle();
  }
  // Searches inside the app bar alone, because a part number used as the title also stands in the
  // part number field.
  bool titled(const std::string& title) {
    return t().exists(find::descendant(find::byKind("AppBar"), find::text(title)));
  }

  // Makes a part through the catalog service, which writes the backend's row and the device's, and
  // returns the local key used in routes. The duplicate check is overridden because several tests
  // need two parts with the same description or barcode.
  std::string made(PartCatalogInput in) {
    in.forceDespiteDuplicates = true;
    return wait(PartCatalogService::instance().createPart(std::move(in))).partId;
  }
  // Null when the organization has no such part. The organization is part of the condition because
  // the same part_id can exist in another one. Values arrive as text: a quantity of 2 reads "2",
  // and a boolean reads "t" or "f".
  Json backendPart(const std::string& key) {
    const Json rows =
        sql("select * from public.parts where part_id = $1 and organization_id = $2::uuid",
            {key, org_});
    return rows.empty() ? Json() : rows.at(0);
  }
  // Expects exactly one row, so an edit that inserted a second copy under the same key fails here
  // as much as a lost row does. After a failure the test goes on with an empty row.
  sqlite::Row localPart(const std::string& key) {
    auto rows = wait(local_->db().rawQuery("SELECT * FROM local_parts WHERE part_id = ?", {key}));
    EXPECT_EQ(rows.size(), 1u) << key;
    return rows.empty() ? sqlite::Row() : rows.front();
  }
  // A second organization the owner belongs to, made on first use.
  std::string otherOrgOfOwner() {
    // secondOrg_ doubles as the marker for "already made", so repeated calls give the same id. The
    // owner becomes a member as well: otherwise being an outsider, and not the form's own filter
    // by organization, could be what keeps that organization's rows out.
    if (secondOrg_.empty()) {
      secondOrg_ =
          value("insert into public.organizations (name) values ('Second Co') returning id::text");
      sql("insert into public.organization_members (organization_id, user_id, role) "
          "values ($1::uuid, $2::uuid, 'owner')",
          {secondOrg_, ownerId_});
    }
    return secondOrg_;
  }
  // Writes the bytes unchanged and returns the path for chosen_. The stream is a temporary,
  // destroyed at the end of its statement, so the file is complete and closed before the path is
  // handed out.
  std::string file(const std::string& name, const std::string& bytes) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // The product databases: no lookup leaves the machine. Plain http: the screen is settled on
  // the test clock, which does not wait for TLS handshakes.
  testing::FakeProductDatabases products_{http::testing::LocalServer::Scheme::http};
  std::unique_ptr<testing::ManagedDatabase> local_;
  // Declared ahead of chooser_ and launcher_ because both are constructed from it. Members are
  // built in this order and destroyed in reverse, so moving hub_ below them would hand them an
  // object that does not exist yet.
  MessageHub hub_;
  MethodChannel chooser_{"baltrune/file_selector", &hub_.platform()};
  plugins::testing::FakeUrlLauncher launcher_{hub_};
  // Null until the first open() or until a test builds its own; t() and the helpers that use it
  // need it set.
  std::unique_ptr<testing::RouterHarness> harness_;
  std::vector<std::string> chooserCalls_;
  std::string chosen_;
  std::filesystem::path dir_;
  std::string secondOrg_;
};

TEST_F(CreatePartScreenTest, TheRoutesHandTheirArgumentsToTheForm) {
  open("/create-part",
       Json{{"barcode", " 0042 "}, {"partNumber", " VB-1 "}, {"description", " brass ball "}});
  EXPECT_TRUE(titled("Create part"));
  // The barcode is shown with its spaces, while the part number and the description arrive
  // trimmed. The lookup trims for itself: the databases are asked for "0042".
  EXPECT_EQ(textOf("barcode"), " 0042 ");
  EXPECT_EQ(textOf("part-number"), "VB-1");
  EXPECT_EQ(textOf("user-description"), "brass ball");
  // The preview fills the empty Description; the lookup at opening finds nothing and says so
  // to no one.
  EXPECT_NE(textOf("description").find("brass ball"), std::string::npos) << textOf("description");
  EXPECT_EQ(t().snackBarText(), "");
  ASSERT_FALSE(products_.asked.empty());
  EXPECT_EQ(products_.asked.front().code, "0042");
  EXPECT_EQ(textOf("quantity"), "0");
  EXPECT_EQ(textOf("status"), "active");

  // Only texts are taken; a blank barcode starts no lookup.
  open("/create-part", Json{{"barcode", 42}, {"partNumber", "  "}, {"description", true}});
  // The argument 42 is a JSON number and true a boolean; neither is turned into text, so both
  // fields start empty. The part number is a text, but two spaces trim to nothing.
  EXPECT_EQ(textOf("barcode"), "");
  EXPECT_EQ(textOf("part-number"), "");
  EXPECT_EQ(t().snackBarText(), "");
  // One lookup of "0042" asked three databases, since none of them knew it. The count still being
  // 3 after the second form shows that a blank barcode added no request.
  EXPECT_EQ(products_.asked.size(), 3u);

  const std::string key = made({.partNumber = "PG-7", .description = "Gauge", .quantity = 5});
  // An absent partIDInfo and one that is a single encoded space both mean a new part. Were the
  // space taken for a key, the form would look for a part that does not exist.
  for (const auto& [location, want] : {std::pair{"/partNumber", "Create part"},
                                       std::pair{"/partNumber?partIDInfo=%20", "Create part"}}) {
    open(location);
    EXPECT_TRUE(titled(want)) << location;
  }
  open("/partNumber?partIDInfo=" + key);
  EXPECT_TRUE(titled("PG-7"));
  // A stored quantity is shown as a decimal, so 5 becomes "5.0", while a new form starts with "0".
  // The cost was not given, and its field stays empty instead of showing a zero.
  EXPECT_EQ(textOf("quantity"), "5.0");
  EXPECT_EQ(textOf("cost"), "");
  EXPECT_EQ(textOf("description"), "Gauge");
  EXPECT_TRUE(t().exists(byKey("create-part-where-used")));
  EXPECT_TRUE(t().exists(byKey("create-part-bom")));
  // The title follows the part number field as it is typed, before any save; blank text falls back
  // to "Part".
  type("part-number", "  ");
  EXPECT_TRUE(titled("Part"));
}

// The rounds of requests between opening a part of the device and its form showing: a request
// added in series shows here. The form waits for the backend's row of the part and the first
// duplicate check, whose search leaves out that row.
TEST_F(CreatePartScreenTest, APartsFormTakesItsRoundsOfRequests) {
  const std::string key = made({.partNumber = "R-1", .description = "Reducer", .quantity = 1});
  const int rounds = http::testing::fewestRounds(3, [&] {
    // The previous window goes before the counter is made, so requests it still had under way do
    // not count toward this one.
    harness_.reset();
    http::testing::ClientRounds counted;
    // Built by hand instead of through open(), which settles before returning: requests made after
    // the form had appeared would then be in the count too.
    harness_ = std::make_unique<testing::RouterHarness>("/partNumber?partIDInfo=" + key);
    harness_->t.setWindowSize({1280, 2400});
    t().pumpUntil([&] { return !t().exists(byKey("create-part-loading")); }, "the form");
    // Read as soon as the loading indicator is gone and before settling, so what the form asks for
    // once it is showing stays out of the number.
    const int shown = counted.rounds();
    t().pumpAndSettle();
    return shown;
  });
  // Two, because the duplicate search needs the first answer to know which row to leave out, so
  // they cannot share a round. A third means that something else was put in series before the form
  // shows.
  EXPECT_EQ(rounds, 2);
  EXPECT_EQ(textOf("part-number"), "R-1");
}

TEST_F(CreatePartScreenTest, AnEditIsSavedHereThenOnTheBackendOrLeftForThePush) {
  const std::string key =
      made({.partNumber = "E-1", .description = "Elbow", .quantity = 2, .price = 19.5});
  // The backend's row and the device's get the same leftovers, so the result does not depend on
  // which one the form reads: the word NULL between spaces and a path of spaces both have to show
  // as empty fields, and no button to open a link may appear.
  sql("update public.parts set website_url = ' NULL ', file_path = '   ' where part_id = $1 "
      "and organization_id = $2::uuid",
      {key, org_});
  wait(local_->db().rawUpdate(
      "UPDATE local_parts SET website_url = ' NULL ', file_path = '   ' WHERE part_id = ?", {key}));
  open("/partNumber?partIDInfo=" + key);
  EXPECT_EQ(textOf("web-link"), "");
  EXPECT_EQ(textOf("file-path"), "");
  EXPECT_FALSE(t().exists(byKey("create-part-open-link")));
  type("description", "Elbow, 90 degree");
  type("location", "Bin 7");
  type("quantity", "abc");
  type("cost", "12.5");
  // A quantity that is no number is refused under its field, not stored as 0.
  tap("create-part-save");
  expectRefused("quantity", "abc", "Enter a number.");
  // The other fields were valid and changed, yet the row still has its old quantity: one refused
  // number stops the save.
  EXPECT_EQ(backendPart(key).at("quantity"), "2");
  // Zero is a real quantity, unlike "abc", and has to be stored as 0.
  type("quantity", "0");
  save();
  EXPECT_EQ(t().snackBarText(), "Part saved.");
  // synced tells the push whether the device's row still has to go to the backend: 1 after a save
  // that reached it, 0 after one that did not.
  EXPECT_EQ(localPart(key)["synced"].asInteger(), 1);
  Json row = backendPart(key);
  EXPECT_EQ(row.at("description"), "Elbow, 90 degree");
  // The Location field is kept in the column "notes", so that is where its text is looked for here
  // and in the tests below.
  EXPECT_EQ(row.at("notes"), "Bin 7");
  EXPECT_EQ(row.at("quantity"), "0");
  EXPECT_EQ(row.at("cost"), "12.5");
  // The form has no field for the price. An edit must leave it as it was instead of writing an
  // empty value over it.
  EXPECT_EQ(row.at("price"), "19.5");

  // Without the backend the edit stays on the device for the push.
  const testing::DeadPort stopped(/*listening=*/false);
  // Points the app's client at a port where nobody answers. The test's own sql() does not go
  // through that client, which is why the backend's row can still be read at the end.
  SupaLoom::reinitialize(env_->anonKey, stopped.url());
  open("/partNumber?partIDInfo=" + key);
  type("description", "Elbow, offline");
  type("cost", "");
  save();
  EXPECT_EQ(t().snackBarText(), "Part saved.");
  const sqlite::Row offline = localPart(key);
  EXPECT_EQ(offline["synced"].asInteger(), 0);
  EXPECT_EQ(offline["description"].asText(), "Elbow, offline");
  // An emptied cost is stored as null, meaning unknown, and not as 0, which would claim that the
  // part costs nothing.
  EXPECT_TRUE(offline["cost"].isNull());
  EXPECT_DOUBLE_EQ(offline["price"].asReal(), 19.5);
  EXPECT_EQ(backendPart(key).at("description"), "Elbow, 90 degree");
}

TEST_F(CreatePartScreenTest, APartTheDeviceLacksIsReadFromTheBackendAndNeverBlanked) {
  const std::string key = made({.partNumber = "R-1",
                                .description = "Remote",
                                .quantity = 3,
                                .price = 7.0,
                                .sourcing = "make"});
  // Empties the device's table and leaves the backend's row, so from here on the form has to get
  // the part from the backend.
  wait(local_->db().rawDelete("DELETE FROM local_parts"));
  // Another organization's part under the same key stays out.
  sql("insert into public.parts (organization_id, part_id, part_number, description) "
      "select id, $1, 'THEIRS', 'Theirs' from public.organizations where id <> $2::uuid limit 1",
      {key, org_});
  open("/partNumber?partIDInfo=" + key);
  EXPECT_TRUE(titled("R-1"));
  EXPECT_EQ(textOf("description"), "Remote");
  EXPECT_EQ(textOf("quantity"), "3.0");
  EXPECT_TRUE(t().exists(byKey("create-part-bom-text")));  // a Make part
  type("location", "Van 2");
  save();
  // Location was the one field typed. The other values checked here, the price and the sourcing
  // among them, must come through the save as they were read.
  const Json row = backendPart(key);
  EXPECT_EQ(row.at("part_number"), "R-1");
  EXPECT_EQ(row.at("description"), "Remote");
  EXPECT_EQ(row.at("notes"), "Van 2");
  EXPECT_EQ(row.at("price"), "7");
  EXPECT_EQ(row.at("sourcing"), "make");

  // Its edit has nowhere to stay without the backend: said, not "Part saved.".
  open("/partNumber?partIDInfo=" + key);
  {
    // The form above loaded while the backend answered; it disappears between opening and saving.
    // The inner scope keeps the dead port in place for just this save.
    const testing::DeadPort stopped(/*listening=*/false);
    SupaLoom::reinitialize(env_->anonKey, stopped.url());
    type("location", "Van 3");
    save();
    // rfind with position 0 tests whether the text starts with the prefix; what follows it is the
    // error's own wording, which the test leaves open.
    EXPECT_EQ(t().snackBarText().rfind("Could not save part: ", 0), 0u) << t().snackBarText();
    EXPECT_TRUE(shows("create-part-save"));
  }
  SupaLoom::reinitialize(env_->anonKey, env_->url);
  // Reinitializing gives the app a new client, so the owner signs in again before the next
  // requests.
  signInOwner();
  dismissMessages();

  // Nowhere at all: the form says so and cannot save.
  open("/partNumber?partIDInfo=PN-1");
  // The key names no part in either place. The form neither turns into "Create part" nor makes a
  // part under that key, which the query below confirms.
  EXPECT_TRUE(titled("Part"));
  EXPECT_TRUE(t().exists(find::text("This part is not on this device yet. Sync, then try again.")));
  EXPECT_FALSE(t().exists(byKey("create-part-where-used")));
  EXPECT_TRUE(
      sql("select 1 from public.parts where part_id = 'PN-1' and organization_id = $1::uuid",
          {org_})
          .empty());

  // Unreadable while the form opens: it says so and cannot save, even once the backend is back.
  {
    // Unlike the block above, the backend is gone while the form loads, so the form holds no data
    // at all. Saving it later would write empty fields over the real part.
    const testing::DeadPort stopped(/*listening=*/false);
    SupaLoom::reinitialize(env_->anonKey, stopped.url());
    open("/partNumber?partIDInfo=" + key);
  }
  SupaLoom::reinitialize(env_->anonKey, env_->url);
  signInOwner();
  EXPECT_TRUE(t().exists(find::text("This part is not on this device yet. Sync, then try again.")));
  tap("create-part-save");
  // Long enough for a save's write to land.
  const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  t().pumpUntil([&] { return std::chrono::steady_clock::now() > later; }, "a second");
  EXPECT_EQ(backendPart(key).at("description"), "Remote");
  EXPECT_EQ(backendPart(key).at("part_number"), "R-1");
}

TEST_F(CreatePartScreenTest, PartsAComparesRetiresAreRetiredBySaveEvenWhenTheFormIsLeft) {
  // Both parts share the description and the barcode, so each is a duplicate of the other. This
  // one has no quantity and the other has 4, which makes the summed stock 4.
  const std::string key =
      made({.partNumber = "ELB-1", .description = "Brass elbow", .barcode = "777"});
  const std::string other =
      made({.partNumber = "ELB-2", .description = "Brass elbow", .barcode = "777", .quantity = 4});
  // open() would show the form alone. Here the part list lies underneath it, so that the back
  // button has a screen to return to while the save is still running.
  harness_ = std::make_unique<testing::RouterHarness>();
  t().setWindowSize({1280, 2400});
  harness_->go("/PartList");
  harness_->open("/partNumber?partIDInfo=" + key);
  settle();
  t().pumpUntil([&] { return shows("part-duplicates-card"); }, "the card");
  tapUntil(
      "part-duplicates-compare", [&] { return shows("part-compare-apply"); }, "the compare");
  tap("part-compare-sum");
  tap("part-compare-retire");
  tap("part-compare-apply");
  t().pumpUntil([&] { return !t().snackBarText().empty(); }, "the compare's answer");
  EXPECT_EQ(textOf("quantity"), "4");
  // Applying the comparison changes the form alone; the other part stays active until the save.
  EXPECT_EQ(backendPart(other).at("is_active"), "t");

  // Back while the save is on its way: the save lands with the summed stock, so the other part
  // must leave the active lists too. The list below reads the parts again once the save is
  // in: its reads would hold the taps' settling until the save had landed.
  std::optional<TableChanges::Batch> listWaits;
  // Held in an optional so that the test can end the batch itself, by reset(), once the save has
  // landed, instead of at the end of the scope.
  listWaits.emplace();
  tap("create-part-save");
  tap("create-part-back");
  EXPECT_FALSE(shows("create-part-save"));
  // Asks the backend again on each turn until the summed quantity is there. The form is already
  // closed, so neither a key nor a message could tell that the save has finished.
  t().pumpUntil([&] { return backendPart(key).at("quantity") == "4"; }, "the save");
  listWaits.reset();
  // Retiring the other part is a write of its own that follows the save, so it is given a second
  // of real time before both copies are checked.
  const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  t().pumpUntil([&] { return std::chrono::steady_clock::now() > later; }, "a second");
  EXPECT_EQ(backendPart(other).at("is_active"), "f");
  EXPECT_EQ(localPart(other)["status"].asText(), "inactive");
}

TEST_F(CreatePartScreenTest, AViewerSeesThePartButChangesNothing) {
  // Both parts are made while the test still acts as the owner; actAs() below then takes the
  // editing rights away.
  const std::string key = made(
      {.partNumber = "V-1", .description = "Valve", .websiteUrl = "http://example.test/valve"});
  const std::string fileLink = made({.partNumber = "V-2", .description = "Local"});
  sql("update public.parts set website_url = 'file:///etc/passwd' where part_id = $1 and "
      "organization_id = $2::uuid",
      {fileLink, org_});
  wait(
      local_->db().rawUpdate("UPDATE local_parts SET website_url = 'file:///etc/passwd' "
                             "WHERE part_id = ?",
                             {fileLink}));
  actAs("technician");
  open("/partNumber?partIDInfo=" + key);
  EXPECT_TRUE(
      t().exists(find::text("View only — an admin can grant edit access in Permission groups.")));
  EXPECT_FALSE(t().exists(byKey("create-part-save")));
  EXPECT_FALSE(t().exists(byKey("create-part-find-online")));
  for (const char* name : {"part-number", "description", "cost", "web-link"})
    EXPECT_TRUE(readOnly(name)) << name;
  // Opening the BOM stays for everyone; making one does not.
  EXPECT_TRUE(t().exists(byKey("create-part-bom")));
  tapUntil(
      "create-part-bom", [&] { return !t().snackBarText().empty(); }, "the answer");
  // A viewer gets a plain answer where someone who may edit would be asked whether to make the
  // BOM. No dialog opens and no row appears.
  EXPECT_EQ(t().snackBarText(), "No assembly BOM is linked to this part yet.");
  EXPECT_FALSE(t().exists(find::text("Create assembly BOM?")));
  dismissMessages();
  EXPECT_TRUE(
      sql("select 1 from public.assembly_boms where organization_id = $1::uuid", {org_}).empty());
  tap("create-part-open-link");
  t().pumpUntil([&] { return !launcher_.opened.empty(); }, "the link");
  EXPECT_EQ(launcher_.opened, std::vector<std::string>{"http://example.test/valve"});

  open("/partNumber?partIDInfo=" + fileLink);
  // The stored address is shown as it is, yet no button is offered to open it: a file: address
  // points into the device's own files and is no web page.
  EXPECT_EQ(textOf("web-link"), "file:///etc/passwd");
  EXPECT_FALSE(t().exists(byKey("create-part-open-link")));

  // A new part can be filled in, but its save is refused before anything is written.
  open("/create-part");
  type("part-number", "NEW-1");
  tap("create-part-save");
  // The form does not lock a new part's fields for a viewer, so the permission is checked when
  // Save is pressed.
  EXPECT_EQ(t().snackBarText(), "Editing parts requires permission from an admin for your group.");
  EXPECT_TRUE(sql("select 1 from public.parts where part_number = 'NEW-1'").empty());
}

TEST_F(CreatePartScreenTest, APhotoIsStoredChangedAndRemovedByTheEdit) {
  const std::string key = made({.partNumber = "PH-1", .description = "Photo part"});
  open("/partNumber?partIDInfo=" + key);
  EXPECT_EQ(
      t().props<RawTextProps>(find::descendant(byKey("create-part-photo"), find::byKind("Text")))
          .text,
      "Add photo");

  // Not a picture: said, and the form kept.
  chosen_ = file("notes.png", "this is text, not a picture");
  // The file is named .png but holds plain text, so the refusal has to come from its content. The
  // part number and the photo button are checked afterwards: a failed pick must not disturb the
  // rest of the form.
  tap("create-part-photo");
  tapUntil(
      "create-part-photo-gallery", [&] { return !t().snackBarText().empty(); }, "the refusal");
  EXPECT_EQ(t().snackBarText().rfind("Could not pick photo: ", 0), 0u) << t().snackBarText();
  EXPECT_EQ(textOf("part-number"), "PH-1");
  EXPECT_FALSE(t().exists(byKey("create-part-remove-photo")));

  dismissMessages();
  chosen_ = file("label.png", images::testing::encodedPicture(2000, 1000, "png"));
  tap("create-part-photo");
  // Here the camera choice gets its picture from chosen_ too. "thumb-picked" marks a photo that
  // exists in the form alone; after the save and a new opening it is "thumb-stored".
  tapUntil(
      "create-part-photo-camera", [&] { return shows("create-part-thumb-picked"); },
      "the picked photo");
  EXPECT_TRUE(t().exists(byKey("create-part-thumb-picked")));
  save();
  // The stored address is built from the part's key and a fixed file name, not from "label.png",
  // the name of the picked file. The device's row has to hold the same address.
  const std::string stored = backendPart(key).at("image_url").get<std::string>();
  EXPECT_NE(stored.find("/parts/" + key + "/photo.png"), std::string::npos) << stored;
  EXPECT_EQ(localPart(key)["image_url"].asText(), stored);

  open("/partNumber?partIDInfo=" + key);
  EXPECT_TRUE(t().exists(byKey("create-part-thumb-stored")));
  tap("create-part-remove-photo");
  EXPECT_FALSE(t().exists(byKey("create-part-thumb-stored")));
  save();
  // Removing the photo leaves null in both rows, not an empty text that could be taken for an
  // address.
  EXPECT_TRUE(backendPart(key).at("image_url").is_null());
  EXPECT_TRUE(localPart(key)["image_url"].isNull());
}

TEST_F(CreatePartScreenTest, TheAssemblyBomIsOpenedOrMadeForTheBackendPart) {
  // This part has neither number nor description, so labels have to come from the fallbacks: the
  // BOM is named "Assembly", and the where-used screen is given "Part". The two updates below
  // empty the fields again in case making the part filled them.
  const std::string buy = made({.partNumber = "", .description = ""});
  sql("update public.parts set part_number = '', description = '' where part_id = $1 and "
      "organization_id = $2::uuid",
      {buy, org_});
  wait(local_->db().rawUpdate(
      "UPDATE local_parts SET part_number = '', description = '' WHERE part_id = ?", {buy}));
  // The key is unique only within an organization: another one's row under it is never this part.
  sql("insert into public.parts (organization_id, part_id, part_number, sourcing) "
      "values ($1::uuid, $2, 'THEIRS', 'make')",
      {otherOrgOfOwner(), buy});
  // The other organization's row under this key is a Make part. A form that took that row by
  // mistake would show the BOM line, and the next check would fail.
  open("/partNumber?partIDInfo=" + buy);
  EXPECT_FALSE(t().exists(byKey("create-part-bom-text")));  // a Buy part
  // Typed and left unsaved on purpose: making the BOM later has to carry this text along to the
  // backend's row.
  type("location", "Unsaved shelf");
  // "Cancel" makes nothing.
  tapUntil(
      "create-part-bom", [&] { return shows("create-part-bom-cancel"); }, "the question");
  tap("create-part-bom-cancel");
  EXPECT_TRUE(
      sql("select 1 from public.assembly_boms where organization_id = $1::uuid", {org_}).empty());
  EXPECT_EQ(backendPart(buy).at("sourcing"), "buy");

  tapUntil(
      "create-part-bom", [&] { return shows("create-part-bom-create"); }, "the question");
  tap("create-part-bom-create");
  t().pumpUntil([&] { return harness_->router->location().rfind("/boms/", 0) == 0; }, "the BOM");
  const Json boms =
      sql("select id::text as id, name, assembly_number from public.assembly_boms "
          "where organization_id = $1::uuid",
          {org_});
  ASSERT_EQ(boms.size(), 1u);
  EXPECT_EQ(boms[0].at("name"), "Assembly");
  // A part without a number gives the BOM null as its assembly number, not an empty text.
  EXPECT_TRUE(boms[0].at("assembly_number").is_null());
  EXPECT_EQ(harness_->router->location(), "/boms/" + boms[0].at("id").get<std::string>());
  // The part is Make at once, with the form's other edits, and its price untouched.
  EXPECT_EQ(backendPart(buy).at("sourcing"), "make");
  EXPECT_EQ(backendPart(buy).at("notes"), "Unsaved shelf");

  // Two active BOMs: the first by name, Z first.
  const std::string id = backendPart(buy).at("id").get<std::string>();
  // "Zeta frame" sorts after "Assembly", so in descending order it comes first. Opening the older
  // BOM instead would mean the order had been turned round or was that of creation.
  const Json zeta =
      sql("insert into public.assembly_boms (organization_id, name, finished_part_id) "
          "values ($1::uuid, 'Zeta frame', $2::bigint) returning id::text as id",
          {org_, id});
  open("/partNumber?partIDInfo=" + buy);
  // The BOM line is shown now because creating the BOM made this a Make part; with a BOM already
  // linked, the tap opens it and asks nothing.
  tap("create-part-bom-text");
  t().pumpUntil([&] { return harness_->router->location().rfind("/boms/", 0) == 0; }, "the BOM");
  EXPECT_EQ(harness_->router->location(), "/boms/" + zeta[0].at("id").get<std::string>());

  // Where used hands on the backend id and the label.
  open("/partNumber?partIDInfo=" + buy);
  tap("create-part-where-used");
  EXPECT_EQ(harness_->router->location(), "/where-used");
  const auto& whereUsed = t().widget<WhereUsedScreen>(ui::find::byType<WhereUsedScreen>()).args;
  EXPECT_EQ(whereUsed.partId, std::stoll(id));
  EXPECT_EQ(whereUsed.partLabel, "Part");
}

TEST_F(CreatePartScreenTest, ADoublePressOnAssemblyBomAsksOnce) {
  const std::string key = made({.partNumber = "DB-1", .description = "Frame"});
  open("/partNumber?partIDInfo=" + key);
  // Tapped on the tester directly, with a single frame in between. The fixture's tap() would
  // settle after the first press, and the second would then arrive in a calmer state than a real
  // double press does.
  t().tap(byKey("create-part-bom"));
  t().pump();
  t().tap(byKey("create-part-bom"));
  t().pumpUntil([&] { return shows("create-part-bom-cancel"); }, "the question");
  // A second dialog would come after a backend answer of its own, so it gets a second of real time
  // to appear before the count.
  const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  t().pumpUntil([&] { return std::chrono::steady_clock::now() > later; }, "a second");
  EXPECT_EQ(t().count(byKey("create-part-bom-dialog")), 1u);
}

TEST_F(CreatePartScreenTest, HardTextIsStoredAndReadBackExactly) {
  // Quotes of both kinds, the two LIKE wildcards, a backslash and a character of four UTF-8 bytes:
  // places where SQL, JSON or a text conversion could change the text.
  const std::string hard = "O'Neil \"quoted\" 100% a_b back\\slash \xF0\x9F\x94\xA9";
  // 100 × 1024 gives 102,400 characters, enough to show a field cut off somewhere along the way.
  const std::string big(100 * 1024, 'x');
  const std::string key = made({.partNumber = "H-1", .description = "Hard"});
  // Every field through the form's save and its reading of the stored rows.
  PartFormValues form;
  // Each entry pairs a field with a prefix of its own, so that two swapped columns would not
  // compare equal. The website's prefix is a real https address, which keeps its value a web link.
  const std::pair<std::string*, std::string> fields[] = {
      {&form.partNumber, "number"}, {&form.mfgPartNumber, "mfg"},
      {&form.partType, "type"},     {&form.description, "description"},
      {&form.location, "location"}, {&form.filePath, "path"},
      {&form.unit, "unit"},         {&form.barcode, "barcode"},
      {&form.status, "status"},     {&form.websiteUrl, "https://example.test/"}};
  for (const auto& [text, name] : fields) *text = name + hard + big;
  // Switched off so that the description stored is the one set here and not one built from the
  // other fields.
  form.autoBuildDescription = false;
  wait(PartCatalogService::instance().updatePart(partCatalogInputFor(form, true, false), key));
  Json stored = backendPart(key);
  sqlite::Row row = localPart(key);
  Json local = Json::object();
  // Gives the device's row the JSON shape that partFormFromRow reads. Only text columns are
  // copied, which is enough for the fields compared below; numbers and nulls are left out.
  for (std::size_t i = 0; i < row.size(); ++i)
    if (row.values()[i].isText()) local[row.columns()[i]] = row.values()[i].asText();
  for (const Json& read : {stored, local}) {
    const PartFormValues back = partFormFromRow(read);
    EXPECT_EQ(back.partNumber, form.partNumber);
    EXPECT_EQ(back.mfgPartNumber, form.mfgPartNumber);
    EXPECT_EQ(back.partType, form.partType);
    EXPECT_EQ(back.description, form.description);
    EXPECT_EQ(back.location, form.location);
    EXPECT_EQ(back.filePath, form.filePath);
    EXPECT_EQ(back.unit, form.unit);
    EXPECT_EQ(back.barcode, form.barcode);
    EXPECT_EQ(back.status, form.status);
    EXPECT_EQ(back.websiteUrl, form.websiteUrl);
  }

  // And typed on the screen: the hard characters everywhere, a long text in two fields.
  const std::string typedKey = made({.partNumber = "H-2", .description = "Typed"});
  open("/partNumber?partIDInfo=" + typedKey);
  const char* names[] = {"part-number", "mfg-part-number", "part-type", "location", "file-path",
                         "unit",        "barcode"};
  for (const char* name : names) type(name, std::string(name) + " " + hard);
  type("description", "description " + hard + big);
  save();
  // An assertion, not an expectation: if the save failed, the comparisons after reopening would
  // say nothing useful.
  ASSERT_EQ(t().snackBarText(), "Part saved.");
  open("/partNumber?partIDInfo=" + typedKey);
  for (const char* name : names) EXPECT_EQ(textOf(name), std::string(name) + " " + hard) << name;
  EXPECT_EQ(textOf("description"), "description " + hard + big);
  EXPECT_EQ(backendPart(typedKey).at("notes"), "location " + hard);
}

// The manufacturer typed used to name the part and then be lost with the save.
TEST_F(CreatePartScreenTest, TheManufacturerTypedIsStoredAndOpensAgain) {
  const auto manufacturerOf = [&](const std::string& number) {
    const Json rows = sql(
        "select part_id, coalesce(manufacturer, '<none>') as manufacturer from public.parts "
        "where part_number = $1 and organization_id = $2::uuid",
        {number, org_});
    return rows.empty() ? std::pair<std::string, std::string>()
                        : std::pair{rows.at(0).at("part_id").get<std::string>(),
                                    rows.at(0).at("manufacturer").get<std::string>()};
  };
  // One new part: the three texts typed, and what the manufacturer column has to hold afterwards.
  struct Case {
    const char* number;
    const char* manufacturer;
    const char* brand;
    const char* stored;  // what the backend keeps
  };
  // The brand names a part without a manufacturer but is not taken for one.
  const Case cases[] = {{"MF-1", "Square D", "", "Square D"},
                        {"MF-2", "Siemens", "Schneider", "Siemens"},
                        {"MF-3", "", "Hubbell", "<none>"}};
  for (const Case& c : cases) {
    open("/create-part");
    type("part-number", c.number);
    type("manufacturer", c.manufacturer);
    type("brand", c.brand);
    save();
    ASSERT_EQ(t().snackBarText(), "Part saved to catalog.") << c.number;
    const auto [key, stored] = manufacturerOf(c.number);
    EXPECT_EQ(stored, c.stored) << c.number;
    const sqlite::Value local = localPart(key)["manufacturer"];
    EXPECT_EQ(local.isText() ? local.asText() : "<none>", c.stored) << c.number;
    dismissMessages();
    open("/partNumber?partIDInfo=" + key);
    EXPECT_EQ(textOf("manufacturer"), c.manufacturer) << c.number;
  }

  // An edit stores the new text, and a cleared field clears it.
  const std::string key = manufacturerOf("MF-1").first;
  for (const char* typed : {"Eaton", ""}) {
    open("/partNumber?partIDInfo=" + key);
    type("manufacturer", typed);
    save();
    ASSERT_EQ(t().snackBarText(), "Part saved.") << typed;
    EXPECT_EQ(manufacturerOf("MF-1").second, *typed ? typed : "<none>");
    dismissMessages();
    open("/partNumber?partIDInfo=" + key);
    EXPECT_EQ(textOf("manufacturer"), typed);
  }
}

TEST_F(CreatePartScreenTest, FastTypingSavesTheDescriptionOfTheLastText) {
  // The template is stored before the form opens. With it the part number F-12 gives "Fitting
  // F-12", so the preview shows exactly which keystroke it belongs to.
  sql("insert into public.organization_part_naming_preferences (organization_id, "
      "description_template, auto_apply_description) values ($1::uuid, 'Fitting {part_number}', "
      "true)",
      {org_});
  const std::string key = made({.partNumber = "F-1", .description = "Kept until saved"});
  open("/partNumber?partIDInfo=" + key);
  // An existing part opened with its stored description; this tap switches the automatic
  // description on, after which the preview is what a save stores.
  tap("create-part-auto-build");
  // Each keystroke's preview and search start before the last one ends.
  for (const char* typed : {"F-12", "F-123", "F-1234", "F-12345"}) {
    t().enterText(field("part-number"), typed);
    t().pump();
  }
  t().pumpAndSettle();
  // Four previews were asked for in quick succession and may be answered in any order. Only the
  // one for the last text may stand, so an earlier one arriving late, such as "Fitting F-12", must
  // not replace it.
  const auto note = find::descendant(field("description"), find::text("Fitting F-12345"));
  EXPECT_TRUE(t().exists(note));
  // The field keeps its text; the preview is what the save stores.
  EXPECT_EQ(textOf("description"), "Kept until saved");
  save();
  EXPECT_EQ(backendPart(key).at("description"), "Fitting F-12345");

  // A new part: the field keeps the first preview it got, the note follows every keystroke.
  open("/create-part");
  // With no part number yet the template leaves "Fitting " and the trailing space is trimmed. That
  // first preview fills the empty field, and later ones go to the note below it.
  EXPECT_EQ(textOf("description"), "Fitting");
  type("part-number", "N-1");
  type("part-number", "N-12");
  EXPECT_EQ(textOf("description"), "Fitting");
  EXPECT_TRUE(t().exists(find::descendant(field("description"), find::text("Fitting N-12"))));
}

TEST_F(CreatePartScreenTest, ASaveStoppedByDuplicatesWarnsAndCreatesOnlyWhenAsked) {
  made({.partNumber = "DUP-1", .description = "Hose clamp"});
  open("/create-part");
  // The number differs from the stored part's, so the match rests on the description alone. The
  // automatic description is switched off next, or the typed "Hose clamp" would not be what is
  // saved.
  type("part-number", "DUP-2");
  tap("create-part-auto-build");
  type("description", "Hose clamp");
  t().pumpUntil([&] { return shows("part-duplicates-card"); }, "the card");
  tapUntil(
      "create-part-save", [&] { return shows("part-duplicates-warning"); }, "the warning");
  // Choosing to edit returns to the same form with the card still showing, and nothing has been
  // created.
  tap("part-duplicates-edit");
  EXPECT_TRUE(shows("create-part-save"));
  EXPECT_TRUE(shows("part-duplicates-card"));
  EXPECT_TRUE(sql("select 1 from public.parts where part_number = 'DUP-2'").empty());

  tapUntil(
      "create-part-save", [&] { return shows("part-duplicates-warning"); }, "the warning");
  // The form was opened alone here, so there is nothing to close to.
  tapUntil(
      "part-duplicates-create", [&] { return !t().snackBarText().empty(); }, "the save");
  EXPECT_EQ(t().snackBarText(), "Part saved to catalog.");
  // Exactly one row: the save that was stopped first must not have left a part of its own beside
  // the one created on request.
  EXPECT_EQ(sql("select 1 from public.parts where part_number = 'DUP-2' and organization_id = "
                "$1::uuid",
                {org_})
                .size(),
            1u);
}

// Save on an empty form used to make a part named by a random key ("4dc413df").
TEST_F(CreatePartScreenTest, AnEmptyFormMakesNoPartAndSaysWhatItNeeds) {
  open("/create-part");
  tap("create-part-save");
  EXPECT_EQ(errorUnder("part-number"), "This field is required.");
  EXPECT_TRUE(shows("create-part-save"));
  EXPECT_TRUE(sql("select 1 from public.parts where organization_id = $1::uuid", {org_}).empty());

  // Any field that names the part will do: here the manufacturer's number.
  type("mfg-part-number", "QO120");
  // The error goes as soon as another naming field is filled, without a second press of Save.
  EXPECT_EQ(errorUnder("part-number"), std::nullopt);
  save();
  EXPECT_EQ(t().snackBarText(), "Part saved to catalog.");
  // The manufacturer's number has become the part number as well, so the part can be found by it.
  EXPECT_EQ(sql("select 1 from public.parts where part_number = 'QO120' and organization_id = "
                "$1::uuid",
                {org_})
                .size(),
            1u);
}

// "ten" in the stock quantity used to be stored as 0 and "abc" in the cost as no cost.
TEST_F(CreatePartScreenTest, WhatTheNumberFieldsCannotReadIsRefusedUnderThem) {
  open("/create-part");
  type("part-number", "W-1");
  type("quantity", "ten");
  type("cost", "abc");
  // Not save(), which waits for a message or for the form to close; this refusal gives neither.
  // Both fields must show their error after a single press, not one after the other.
  tap("create-part-save");
  expectRefused("quantity", "ten", "Enter a number.");
  expectRefused("cost", "abc", "Enter a number.");
  EXPECT_TRUE(sql("select 1 from public.parts where part_number = 'W-1'").empty());
  // The lines under two of the row's fields leave the unit beside them where it was.
  const auto top = [&](const std::string& name) { return laidOutRect(t().findOne(field(name)))->top; };
  // An error line makes its field taller. Equal tops show that the three fields are still aligned
  // at their upper edge and not centred against the taller ones.
  EXPECT_EQ(top("unit"), top("quantity"));
  EXPECT_EQ(top("cost"), top("quantity"));

  type("quantity", "10");
  type("cost", "$1,250.50");
  save();
  EXPECT_EQ(t().snackBarText(), "Part saved to catalog.");
  const Json row = sql("select quantity::text as q, cost::text as c from public.parts where "
                       "part_number = 'W-1' and organization_id = $1::uuid",
                       {org_})
                       .at(0);
  EXPECT_EQ(row.at("q"), "10");
  // The dollar sign and the thousands comma are read away: "$1,250.50" is stored as 1250.5, not
  // refused and not cut at the comma to 1.
  EXPECT_EQ(row.at("c"), "1250.5");
}

// The inventory area's forms, each number field given "ten", "-1", "0" and nothing.
TEST_F(CreatePartScreenTest, TheInventoryFormsStoreANumberAsTypedOrRefuseItUnderItsField) {
  // A counter shared by both forms, so each case gets a number of its own (SW-1, SW-2 and so on,
  // then CC- with the next ones) and its row can be found. Inside this test the name hides the
  // fixture's made().
  int made = 0;
  std::string number;  // the part of the case at hand
  // Two levels of "nothing": an outer nullopt means that no part was stored, so the input was
  // refused; a SavedNumber holding nullopt means that the part was stored with the column null, as
  // an empty cost is.
  const auto stored = [&](const std::string& column) -> std::optional<ui::testing::SavedNumber> {
    const Json rows = sql("select " + column + "::text as v from public.parts where part_number = "
                          "$1 and organization_id = $2::uuid",
                          {number, org_});
    if (rows.empty()) return std::nullopt;
    const Json& v = rows.at(0).at("v");
    return ui::testing::SavedNumber{v.is_null() ? std::nullopt
                                                : std::optional<double>(std::stod(v.get<std::string>()))};
  };
  const ui::testing::SweepScreen partForm{
      .name = "new part",
      .fields = {"Stock qty", "Cost"},
      .open =
          [&]() -> WidgetTester& {
            number = "SW-" + std::to_string(++made);
            WidgetTester& shown = open("/create-part");
            type("part-number", number);
            return shown;
          },
      .save =
          [&](WidgetTester& t) {
            t.ensureVisible(byKey("create-part-save"));
            t.tap(byKey("create-part-save"));
            // Ends on either outcome, a message or an error under one of the two number fields,
            // since the sweep does not know beforehand whether an input will be accepted.
            t.pumpUntil(
                [&] {
                  return !t.snackBarText().empty() || errorUnder("quantity") || errorUnder("cost");
                },
                "the save or its refusal");
            t.pumpAndSettle();
          },
      .saved = [&](const std::string& label) {
        return stored(label == "Stock qty" ? "quantity" : "cost");
      }};

  // The cycle count's "Fix qty", on a line of its own each case.
  const std::string location = value(
      "insert into public.storage_locations (organization_id, name) values ($1::uuid, 'Shelf') "
      "returning id::text",
      {org_});
  // The cycle count is shown in a bare App without the router, so it has a tester of its own
  // instead of harness_.
  std::unique_ptr<WidgetTester> counting;
  std::string line;
  const ui::testing::SweepScreen cycleCount{
      .name = "cycle count",
      .fields = {"Counted quantity"},
      .open =
          [&]() -> WidgetTester& {
            number = "CC-" + std::to_string(++made);
            // A new part for each case, with 5 pieces on the shelf being counted, so that the
            // count started below holds a line not yet touched by an earlier case. The line refers
            // to the shelf by its name, which therefore has to match the storage location's.
            const std::string part = value(
                "insert into public.parts (organization_id, part_number, quantity) values "
                "($1::uuid, $2, 5) returning id::text",
                {org_, number});
            sql("insert into public.part_locations (organization_id, part_id, location_name, "
                "quantity) values ($1::uuid, $2::bigint, 'Shelf', 5)",
                {org_, part});
            const auto started =
                wait(CycleCountService::instance().startDailyCount(std::stoll(location)));
            // The newest line of this part is the one from the count just started; its id is part
            // of the widget keys used below.
            line = value("select max(id)::text from public.cycle_count_lines where part_id = "
                         "$1::bigint",
                         {part});
            harness_.reset();  // one tester at a time
            counting.reset();
            counting = std::make_unique<WidgetTester>();
            counting->setWindowSize({900, 1600});
            counting->pumpWidget(App({.home = std::make_shared<CycleCountScreen>(started.sessionId)}));
            counting->pumpUntil([&] { return counting->exists(byKey("cycle-fix-" + line)); },
                                "the line");
            counting->pumpAndSettle();
            counting->tap(byKey("cycle-fix-" + line));
            counting->pumpAndSettle();
            return *counting;
          },
      .save =
          [&](WidgetTester& t) {
            t.tap(byKey("cycle-fix-save"));
            t.pumpUntil([&] { return !t.exists(byKey("cycle-busy")); }, "the count");
            t.pumpAndSettle();
          },
      .saved = [&](const std::string&) -> std::optional<ui::testing::SavedNumber> {
        const Json rows = sql("select status, counted_quantity::text as v from "
                              "public.cycle_count_lines where id = $1::bigint",
                              {line});
        // A line still pending has not been counted, so the input was refused; otherwise the
        // counted quantity is what was stored.
        if (rows.empty() || rows.at(0).at("status") == "pending") return std::nullopt;
        return ui::testing::SavedNumber{std::stod(rows.at(0).at("v").get<std::string>())};
      }};

  // The list of problems is compared with an empty one instead of just testing for emptiness, so a
  // failure prints the problems themselves.
  for (const auto* form : {&partForm, &cycleCount})
    EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(*form)),
              std::vector<std::string>{})
        << form->name;
}

}  // namespace
}  // namespace app

namespace app {
namespace {

using Db = testing::FakeProductDatabases::Database;
using Products = testing::FakeProductDatabases;

// Adds canned product answers and scanning helpers to the fixture above. A test tells products_
// what a database knows about a code; a code nobody was told about is unknown to the three
// databases, which are then asked one after another.
class CreatePartLookupTest : public CreatePartScreenTest {
 protected:
  // A wrench UPCitemdb knows, with two offers and a picture.
  void knowWrench(const std::string& code = "012345678905") {
    // The values are raw JSON, hence the quotes inside the texts. The offers are given as 19.9,
    // 9.5 and 40, not in order of price, so a test can see whether a list was sorted.
    products_.answer(
        Db::upcItemDb, code,
        {.body = Products::upcItem(
             {{"title", R"("RIDGE pipe wrench 14 in")"},
              {"brand", R"("Ridge")"},
              {"model", R"("PW-14")"},
              {"category", R"("Tools > Wrenches")"},
              {"images", R"(["https://img.example/w.jpg"])"},
              {"offers", "[" + offer("Home Depot", "/p/1", 19.9) + "," +
                             offer("Lowe's", "/pd/2", 9.5) + "," + offer("Amazon", "/dp/3", 40) +
                             "]"}})});
  }
  // A store offer whose page the fake serves; checked, it comes back cleaned and tagged.
  std::string offer(const std::string& store, const std::string& path, double price) {
    // The link carries a query of its own, "?src=upc", so that a test can see it removed from the
    // address that reaches the form.
    return Json{{"merchant", store},
                {"link", products_.pageUrl(path) + "?src=upc"},
                {"price", price}}
        .dump();
  }
  std::string checked(const std::string& path) {
    // The address expected after the check: the offer's page without its original query and with
    // the app's own tags in its place.
    return products_.pageUrl(path) +
           "?utm_source=baltrune_app&utm_medium=affiliate&utm_campaign=baltrune&ref=baltrune#";
  }
  void wedgeScan(const std::string& code) {
    // Acts like a scanner that works as a keyboard: the code typed into the scan box and then
    // Enter. It does not settle, so the caller waits for whatever the scan leads to.
    t().ensureVisible(byKey("create-part-scan"));
    t().enterText(byKey("create-part-scan"), code);
    t().sendKey(LogicalKey::enter);
  }
  void waitForSnack(const std::string& what) {
    // An earlier message would end this wait at once, so it has to be dismissed before the step
    // that leads here.
    t().pumpUntil([&] { return !t().snackBarText().empty(); }, what);
    t().pumpAndSettle();
  }
  // The line naming where the filled values came from, or an empty text when the form does not
  // show it.
  std::string prefillLine() {
    const Finder line = byKey("create-part-prefill-source");
    return t().exists(line) ? t().props<RawTextProps>(find::descendant(line, find::byKind("Text"))).text
                            : "";
  }
};

TEST_F(CreatePartLookupTest, AWedgeScanLooksUpByItselfAndFillsOnlyEmptyFields) {
  knowWrench();
  open("/create-part");
  // Brand and maker's number are typed before the scan, and the database knows other values for
  // both. They have to survive the fill.
  type("brand", "Bosch");
  type("mfg-part-number", "M-1");
  wedgeScan(" 012345678905 ");
  waitForSnack("the automatic lookup");
  // A scan fills the form directly, without a sheet to choose from, and takes the offer at 19.90
  // although one at 9.50 exists; the message tells how to compare them.
  EXPECT_EQ(t().snackBarText(),
            "Filled from UPCitemdb (Home Depot \u00b7 $19.90). Tap Lookup online to compare "
            "listings.");
  EXPECT_EQ(textOf("barcode"), "012345678905");
  EXPECT_EQ(textOf("brand"), "Bosch");
  EXPECT_EQ(textOf("mfg-part-number"), "M-1");
  // The product's brand fills the empty Manufacturer field as well, while the Brand field keeps
  // the typed text. The title is put into title case, and of the category "Tools > Wrenches" the
  // last part becomes the type.
  EXPECT_EQ(textOf("manufacturer"), "Ridge");
  EXPECT_EQ(textOf("user-description"), "Ridge Pipe Wrench 14 In");
  EXPECT_EQ(textOf("part-type"), "Wrenches");
  EXPECT_EQ(textOf("web-link"), checked("/p/1"));
  EXPECT_EQ(textOf("cost"), "19.90");
  EXPECT_EQ(prefillLine(),
            "Prefill source: Home Depot via UPCitemdb \u2014 edit anything before saving.");
  EXPECT_TRUE(shows("create-part-thumb-stored"));

  // With the five catalog fields filled a scan asks nobody.
  dismissMessages();
  products_.asked.clear();
  type("part-type", "Wrench");
  wedgeScan("036000291452");
  t().pumpAndSettle();
  // A scan's lookup starts by itself, so a little more test time is let pass; a delayed request
  // would then show up in asked.
  t().pump(std::chrono::milliseconds(300));
  EXPECT_EQ(textOf("barcode"), "036000291452");
  EXPECT_TRUE(products_.asked.empty());
  EXPECT_EQ(t().snackBarText(), "");
}

TEST_F(CreatePartLookupTest, ALookupByHandOffersTheListingsOrTheProductOnly) {
  knowWrench();
  open("/create-part");
  tap("create-part-lookup");
  // The button needs a barcode, so an empty field is answered with a hint instead of a lookup.
  EXPECT_EQ(t().snackBarText(), "Enter or scan a barcode first.");
  dismissMessages();

  type("barcode", "012345678905");
  tapUntil("create-part-lookup", [&] { return shows("offers-sheet"); }, "the offers sheet");
  EXPECT_TRUE(t().exists(find::text("Online matches")));
  EXPECT_TRUE(t().exists(find::text("UPCitemdb \u00b7 Ridge")));
  EXPECT_TRUE(shows("offers-section-store"));
  EXPECT_FALSE(shows("offers-section-maker"));
  // Cheapest first; "Open" leaves the sheet up and opens the page.
  tap("offer-open-0");
  t().pumpUntil([&] { return !launcher_.opened.empty(); }, "the offer's page");
  // Position 0 is the offer at 9.50, which the database listed second: the sheet sorts by price.
  EXPECT_EQ(launcher_.opened, std::vector<std::string>{checked("/pd/2")});
  EXPECT_TRUE(shows("offers-sheet"));
  tap("offer-0");
  EXPECT_FALSE(shows("offers-sheet"));
  waitForSnack("the fill");
  EXPECT_EQ(t().snackBarText(), "Filled from Lowe's. Review and edit before saving.");
  EXPECT_EQ(textOf("web-link"), checked("/pd/2"));
  EXPECT_EQ(textOf("cost"), "9.50");
  EXPECT_EQ(prefillLine(),
            "Prefill source: Lowe's via UPCitemdb \u2014 edit anything before saving.");

  // The product only: names and the suggested price, the link already there kept.
  dismissMessages();
  // Emptied so that the next fill has something to do. The web link stays filled and must keep the
  // address of the store chosen before.
  type("cost", "");
  type("brand", "");
  tapUntil("create-part-lookup", [&] { return shows("offers-sheet"); }, "the offers sheet");
  tap("offers-product-only");
  waitForSnack("the fill");
  EXPECT_EQ(t().snackBarText(), "Filled product info. Review and edit before saving.");
  EXPECT_EQ(textOf("brand"), "Ridge");
  // The suggested price of 19.90 is filled in, not the 9.50 of the listing chosen earlier. The
  // source line names just the database, since no store was chosen.
  EXPECT_EQ(textOf("cost"), "19.90");
  EXPECT_EQ(textOf("web-link"), checked("/pd/2"));
  EXPECT_EQ(prefillLine(), "Prefill source: UPCitemdb \u2014 edit anything before saving.");
}

TEST_F(CreatePartLookupTest, NoHitOffersTheLabelAndAPlaceholderKeepsOnlyLinkPhotoAndPrice) {
  open("/create-part");
  type("barcode", "4006381333931");
  tapUntil("create-part-lookup", [&] { return !t().snackBarText().empty(); }, "the lookup");
  // The message, then its action.
  EXPECT_EQ(t().snackBarText(),
            "No catalog lists this barcode. Photograph the label to read its details instead."
            "Scan label");
  EXPECT_EQ(products_.asked.size(), 3u);
  // "Scan label" opens the label reader.
  int captures = 0;
  LabelOcrService::captureStandInForTesting() =
      [&captures]() -> base::Future<std::optional<ScannedLabel>> {
    ++captures;
    co_return std::nullopt;
  };
  t().tap(find::text("Scan label"));
  t().pumpAndSettle();
  EXPECT_EQ(captures, 1);
  // Closes the label reader from inside its own screen, which returns to the form below.
  Navigator::pop(t().findOne(byKey("label-scan-empty")));
  t().pumpAndSettle();

  // A placeholder title from a database: the description made from the barcode goes, the
  // link, photo and price stay, the prefill source does not change.
  const std::string code = "0123456789";
  // The title just repeats the barcode and so names no product, but the answer still holds a
  // picture and a lowest price of 4, which is shown as "4.00".
  products_.answer(Db::upcItemDb, code,
                   {.body = Products::upcItem({{"title", R"("Barcode 0123456789")"},
                                               {"lowest_recorded_price", "4"},
                                               {"images", R"(["https://img.example/p.jpg"])"}})});
  open("/create-part", Json{{"description", "Barcode 0123456789"}, {"barcode", code}});
  waitForSnack("the automatic lookup");
  EXPECT_EQ(t().snackBarText(),
            "No catalog match for this barcode. On the phone, photograph the printed label to "
            "read the manufacturer and part number.");
  EXPECT_EQ(textOf("user-description"), "");
  EXPECT_EQ(textOf("cost"), "4.00");
  EXPECT_EQ(prefillLine(), "");
  EXPECT_TRUE(shows("create-part-thumb-stored"));
}

TEST_F(CreatePartLookupTest, OneLookupAtATimeAndASlowDatabaseIsGivenUp) {
  const std::string code = "4006381333931";
  // This database takes the request and does not answer, so the lookup stays busy until its time
  // limit ends it.
  products_.answer(Db::upcItemDb, code, {.hold = true});
  open("/create-part");
  type("barcode", code);
  tap("create-part-lookup");
  EXPECT_TRUE(shows("create-part-lookup-busy"));
  EXPECT_FALSE(t().props<ButtonProps>(byKey("create-part-read-label")).enabled);
  // Enter in the Barcode field asks for another one meanwhile: nothing more is sent.
  t().enterText(field("barcode"), code);
  t().sendKey(LogicalKey::enter);
  t().pump(std::chrono::milliseconds(200));
  // Still the first request: Enter did not start a second lookup, and the next database is not
  // asked before the first is given up.
  EXPECT_EQ(products_.asked.size(), 1u);
  // Past the 8-second limit the other databases are asked and know nothing either.
  t().pumpUntil([&] { return !shows("create-part-lookup-busy"); }, "the lookup to give up");
  t().pumpAndSettle();
  // The held request and one for each of the other two databases. A second lookup started by Enter
  // would have made it more.
  EXPECT_EQ(products_.asked.size(), 3u);
  EXPECT_EQ(t().snackBarText(),
            "No catalog lists this barcode. Photograph the label to read its details instead."
            "Scan label");
  // Giving up has to release the form again; a busy state left behind would keep the label button
  // disabled for good.
  EXPECT_TRUE(t().props<ButtonProps>(byKey("create-part-read-label")).enabled);
}

TEST_F(CreatePartLookupTest, TheCameraScanLooksUpAndAnEmptyOneSaysHowToGoOn) {
  knowWrench();
  std::optional<std::string> answer;
  std::string asked;
  // Replaces the camera screen and returns whatever answer holds at that moment: first nullopt, as
  // when the scanner is closed without a code, and then a barcode. It also records the title it
  // was opened with.
  BarcodeScannerScreen::standInForTesting() = [&](const std::string& title,
                                                  const BarcodeScanOptions&) {
    asked = title;
    return answer;
  };
  open("/create-part");
  tap("create-part-photograph-label");
  EXPECT_EQ(asked, "Scan part barcode");
  EXPECT_EQ(t().snackBarText(),
            "Photographing the printed label works on the phone. Enter the barcode to look it up.");
  dismissMessages();
  answer = "012345678905";
  tap("create-part-photograph-label");
  waitForSnack("the automatic lookup");
  EXPECT_EQ(textOf("barcode"), "012345678905");
  EXPECT_EQ(textOf("brand"), "Ridge");
}

TEST_F(CreatePartLookupTest, AReceiptReadEarlierPricesTheItemOnceItsBarcodeIsKnown) {
  std::deque<ScannedLabel> shots;
  LabelOcrService::captureStandInForTesting() =
      [&shots]() -> base::Future<std::optional<ScannedLabel>> {
    // Photos are handed out in order, and an empty queue means that the user took none.
    if (shots.empty()) co_return std::nullopt;
    ScannedLabel next = shots.front();
    shots.pop_front();
    co_return next;
  };
  // The first photo is taken as the reader opens, each other one by "add".
  const auto readLabel = [&](std::deque<ScannedLabel> photos) {
    // Taken before the move, since a moved-from deque's size can no longer be relied on. The loop
    // below starts at 1 because opening the reader has already used the first photo.
    const std::size_t count = photos.size();
    shots = std::move(photos);
    tap("create-part-read-label");
    for (std::size_t i = 1; i < count; ++i) tap("label-scan-add");
    tap("label-scan-use");
    waitForSnack("the label's report");
  };
  open("/create-part");
  readLabel({{std::nullopt,
              "HARDWARE CO\nWIDGET 10.00\n0012345678905\nGADGET 30.00\nSUBTOTAL 40.00\nTAX 3.20\n"
              "TOTAL 43.20",
              1}});
  EXPECT_EQ(t().snackBarText(), "Filled description from the photo. Check it before saving.");
  // The receipt's lines up to the subtotal become the description; the subtotal, tax and total
  // lines are left out.
  EXPECT_EQ(textOf("user-description"),
            "HARDWARE CO \u00b7 WIDGET 10.00 \u00b7 0012345678905 \u00b7 GADGET 30.00");
  // The receipt lists two items, and without a barcode nothing tells which of them this part is,
  // so no price is filled in yet.
  EXPECT_EQ(textOf("cost"), "");
  EXPECT_EQ(prefillLine(), "Prefill source: Label photo \u2014 edit anything before saving.");
  // Nothing is looked up by a label read.
  EXPECT_TRUE(products_.asked.empty());
  dismissMessages();

  type("barcode", "012345678905");
  // The receipt prints the code with one more leading zero, 0012345678905, and it still matches.
  // Its line belongs to the item above, at 10.00. The tax of 3.20 on a subtotal of 40.00 is 8
  // percent, and 10.00 × 1.08 gives 10.80.
  EXPECT_EQ(textOf("cost"), "10.80");

  // A second read with every field it could fill taken.
  readLabel({{std::nullopt, "Hex bolt", 1}, {std::nullopt, "Zinc plated", 1}});
  EXPECT_EQ(t().snackBarText(), "Read 2 photos but every matching field was already filled.");
}

TEST_F(CreatePartLookupTest, FindOnlineSearchesByTheNumbersAndKeepsOnlyAProductPage) {
  std::vector<OrderOnlineSheet::Opened> opened;
  // Spaces around the address show that it is trimmed before it goes into the field, where it also
  // replaces the older link.
  std::optional<std::string> picked = "  https://www.homedepot.com/p/123  ";
  OrderOnlineSheet::standInForTesting() = [&](const OrderOnlineSheet::Opened& o) {
    opened.push_back(o);
    return picked;
  };
  open("/create-part");
  tap("create-part-find-online");
  EXPECT_EQ(t().snackBarText(), "Enter a part number or description first.");
  // With nothing to search for, the sheet is not opened at all.
  EXPECT_TRUE(opened.empty());
  dismissMessages();

  // No part number: the barcode is searched, the sheet gets no part number.
  type("barcode", " 0042 ");
  type("brand", "Ridge");
  type("user-description", "Pipe wrench 14 in");
  type("web-link", "https://old.example/p");
  tap("create-part-find-online");
  ASSERT_EQ(opened.size(), 1u);
  // The query joins the trimmed barcode, the brand and the description in lower case without its
  // last word, "in". The title keeps the description as typed, and the barcode is passed
  // separately so that it is not taken for a part number.
  EXPECT_EQ(opened[0].query, "0042 Ridge pipe wrench 14");
  EXPECT_EQ(opened[0].partNumber, "");
  EXPECT_EQ(opened[0].title, "Pipe wrench 14 in");
  EXPECT_EQ(opened[0].extras.barcode, "0042");
  EXPECT_EQ(opened[0].extras.brand, "Ridge");
  EXPECT_EQ(textOf("web-link"), "https://www.homedepot.com/p/123");

  // A search page, or no web link, changes nothing.
  for (const char* refused : {"https://www.google.com/search?q=wrench", "www.example.com/p"}) {
    picked = refused;
    tap("create-part-find-online");
    EXPECT_EQ(textOf("web-link"), "https://www.homedepot.com/p/123") << refused;
  }
}

}  // namespace
}  // namespace app
