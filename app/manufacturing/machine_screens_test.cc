// The machine list, machine history and a build's machine updates headless on the app's router,
// their reads and writes answered by the test: search on Enter, a machine not found, the menu by
// role, the stage filter, the compose dialog and its photo, the ship fields and the status link,
// and a build that identifies no machine.
#include "app/manufacturing/machine_screens.h"

#include <gtest/gtest.h>

#include "app/backend/supabase/supa_loom.h"
#include "app/manufacturing/open_network_for_tests.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/core/clipboard.h"
#include "engine/core/keyboard.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;
using base::Json;

// Goes through fromMap, so a test names columns rather than fields. The status is free for a test
// to change: "shipped" is what the list shows as "Shipped".
MachineRecord machine(std::string id, std::string name, std::string status = "in_build") {
  return MachineRecord::fromMap(
      {{"id", id}, {"organization_id", "o"}, {"display_name", name}, {"status", status}});
}

// Every row made here has the same created_at, so no test can tell two updates apart by time. An
// empty title leaves the column out of the row altogether instead of storing an empty string.
MachineProcessUpdate update(std::string id, std::string stage, std::string process,
                            std::string title = "") {
  Json row{{"id", id},
           {"organization_id", "o"},
           {"lifecycle_stage", stage},
           {"process_type", process},
           {"created_at", "2026-03-01T15:45:00Z"}};
  if (!title.empty()) row["title"] = title;
  return MachineProcessUpdate::fromMap(row);
}

// Gives back a future that is already complete, so a fake answers without a timer or thread and
// settle() is enough to carry the answer to the screen.
template <typename T>
base::Future<T> ready(T v) {
  return base::Future<T>::ready(std::move(v));
}

// Holds what the test wants answered and records what the screens ask for. Tests set the answers,
// open a screen through Harness::show, then look at the recorded calls.
struct Fakes {
  std::vector<MachineRecord> machines;
  std::vector<std::string> searches;
  std::exception_ptr listFailure;
  // An id that is not in here is answered with an empty optional, which is how a machine not found
  // looks to the screen.
  std::map<std::string, MachineRecord> byId;
  std::vector<MachineProcessUpdate> updates;
  std::vector<BuildOrder> builds;
  // Unlike byId, a missing order makes the read fail instead of coming back empty.
  std::map<std::int64_t, BuildOrder> orders;
  // Left empty, it stands for a build that identifies no machine.
  std::optional<MachineRecord> ensured;
  std::vector<MachineProcessUpdate> buildUpdates;
  std::vector<NewMachineUpdate> created;
  // A refusal is a text inside a completed future, not a failed future; empty means the save went
  // through. shipFailure works the same way.
  std::optional<std::string> createFailure;
  OrgWorkflowSettings settings;
  std::exception_ptr settingsFailure;
  struct Ship {
    std::optional<std::int64_t> buildOrderId;
    std::string machineId;
    std::map<std::string, std::string> details;
  };
  std::vector<Ship> shipped;
  std::optional<std::string> shipFailure;
  std::exception_ptr linkFailure;
  std::optional<images::EncodedImage> picked;
  // One entry for each pick, true for the camera and false for the gallery.
  std::vector<bool> picks;
  int historyReads = 0;

  // The lambdas hold this and read the fields when they are called, so a field changed after
  // show() counts from the next call on. For the same reason the Fakes object must outlive the
  // installed services.
  MachineScreenServices services() {
    MachineScreenServices s;
    s.listMachines = [this](std::string search) {
      // Recorded before the failure is looked at, so a read that fails is counted too.
      searches.push_back(search);
      if (listFailure) return base::Future<std::vector<MachineRecord>>::failed(listFailure);
      return ready(machines);
    };
    s.getMachine = [this](std::string id) {
      // Counts each read of the machine record, found or not. Tests compare it before and after an
      // action to see whether the history was read again.
      ++historyReads;
      const auto it = byId.find(id);
      return ready(it == byId.end() ? std::optional<MachineRecord>() : it->second);
    };
    s.listForMachine = [this](std::string) { return ready(updates); };
    s.listForBuildOrder = [this](std::int64_t) { return ready(buildUpdates); };
    s.listBuilds = [this](std::string) { return ready(builds); };
    s.getBuildOrder = [this](std::int64_t id) {
      const auto it = orders.find(id);
      if (it == orders.end())
        return base::Future<BuildOrder>::failed(
            std::make_exception_ptr(std::runtime_error("no build order " + std::to_string(id))));
      // The failure above names the id it was asked for, which lets a test see what number a
      // malformed route id was turned into.
      return ready(it->second);
    };
    s.ensureForBuildOrder = [this](BuildOrder) { return ready(ensured); };
    s.createUpdate = [this](NewMachineUpdate u) {
      created.push_back(std::move(u));
      return ready(createFailure);
    };
    s.reloadWorkflowSettings = [this] {
      if (settingsFailure) return base::Future<OrgWorkflowSettings>::failed(settingsFailure);
      return ready(settings);
    };
    s.shipMachine = [this](std::optional<std::int64_t> bo, std::string id,
                           std::map<std::string, std::string> details) {
      // Recorded whatever the answer will be, so a refused shipment still adds an entry and the
      // tests count attempts, not successes.
      shipped.push_back({bo, id, details});
      return ready(shipFailure);
    };
    s.statusLink = [this](std::string id) {
      if (linkFailure) return base::Future<std::string>::failed(linkFailure);
      // The address ends in the id, so a test can tell which machine the link was asked for.
      return ready("https://status.example/machine/tok-" + id);
    };
    s.pickImage = [this](bool camera) {
      picks.push_back(camera);
      return ready(picked);
    };
    return s;
  }
};

// Puts the fakes, an in-memory clipboard, an open network and a role behind the router. All of
// these but the fakes' data are process-wide, so only one harness may live at a time.
struct Harness : testing::RouterHarness {
  Fakes fakes;
  std::shared_ptr<InMemoryClipboard> clipboard = std::make_shared<InMemoryClipboard>();
  // An empty role means no organization context at all, not an organization in which the member
  // has no role.
  explicit Harness(std::optional<std::string> role = "owner") : RouterHarness("/make") {
    Clipboard::install(clipboard);
    NetworkAccessService::instance().setBackend(std::make_shared<testing::OpenNetwork>());
    if (role) {
      AuthService::instance().setOrganizationContext(
          OrganizationContext{.organizationId = "o", .role = role});
    } else {
      AuthService::instance().setOrganizationContext(std::nullopt);
    }
    // Lets whatever the new context set off finish before a test opens its own screen.
    settle();
  }
  // Takes the process-wide settings back so the next test starts without them. The services hold a
  // pointer into fakes, and fakes is destroyed only after this body has run, so they are gone in
  // time.
  ~Harness() {
    MachineScreenServices::setForTesting(std::nullopt);
    NetworkAccessService::instance().setBackend(nullptr);
    AuthService::instance().setOrganizationContext(std::nullopt);
    Clipboard::install(nullptr);
  }
  // Installs the services before the location opens, since the screen's first reads must already
  // reach the fakes. Answers that the first read needs have to be set before this call.
  void show(const std::string& location, Json extra = nullptr) {
    MachineScreenServices::setForTesting(fakes.services());
    open(location, std::move(extra));
  }
  bool has(const std::string& key) { return t.exists(byKey(ValueKey(key))); }
  void menu(const std::string& key, const std::string& item) {
    tapKey(key);
    t.tap(text(item));
    settle();
  }
  // The label of the dialog's chosen entry of a drop-down.
  std::string chosen(const std::string& key) {
    // The drop-down's props hold the position of the choice as text, not its value: "3" in a stage
    // drop-down is stageChoices()[3], Rework. Any key other than "machine-update-process" is
    // looked up among the stages.
    const auto& p = t.props<DropdownProps>(descendant(byKey(ValueKey(key)), byKind("Dropdown")));
    if (!p.value) return "";
    const auto& choices = key == "machine-update-process" ? MachineProcessUpdate::processChoices()
                                                          : MachineProcessUpdate::stageChoices();
    return std::string(choices[std::stoul(*p.value)].label);
  }
  // Calls the handler directly with a position counted from zero, without opening the menu. A
  // reordering of the choices therefore changes what the numbers in the tests below select.
  void choose(const std::string& key, std::size_t index) {
    t.props<DropdownProps>(descendant(byKey(ValueKey(key)), byKind("Dropdown")))
        .onChanged(std::to_string(index));
    settle();
  }
};

TEST(MachineScreenHelpers, PhotoExtensionAndShipFields) {
  // Only the part after the last dot counts, in either case: "a.png.jpg" is jpg, and "png" has no
  // dot, so it is jpg as well. Every other ending, such as HEIC, and the empty name also give jpg.
  const std::pair<const char*, const char*> names[] = {
      {"IMG_1.PNG", "png"}, {"a.png", "png"}, {"a.jpg", "jpg"},  {"a.HEIC", "jpg"},
      {"png", "jpg"},       {"a.png.jpg", "jpg"}, {"", "jpg"}};
  for (const auto& [name, ext] : names) EXPECT_EQ(machinePhotoExtension(name), ext) << name;

  OrgWorkflowSettings settings;
  std::exception_ptr settingsFailure;
  EXPECT_EQ(shipDialogFields(settings),
            (std::vector<std::string>{"carrier", "tracking_number", "ship_date", "destination",
                                      "notes"}));
  // Required fields lead in the order they are set, followed by carrier, destination and notes.
  // tracking_number is not repeated, and ship_date, offered above without required fields, is
  // absent.
  settings.requiredShippingFields = {"bol_number", "tracking_number"};
  EXPECT_EQ(shipDialogFields(settings),
            (std::vector<std::string>{"bol_number", "tracking_number", "carrier", "destination",
                                      "notes"}));
}

// The number of recorded searches shows which gestures read: one on opening, two after F5, and
// still two after typing.
TEST(MachineList, SearchesOnEnterOrRefreshAndOpensAMachine) {
  Harness h;
  h.fakes.machines = {machine("m1", "Dump body 7"), machine("m2", "Trailer", "shipped")};
  h.show("/machines");
  EXPECT_TRUE(h.shows("Machines"));
  EXPECT_TRUE(h.shows("Dump body 7"));
  EXPECT_TRUE(h.shows("Shipped"));
  // Opening reads once, with an empty search.
  ASSERT_EQ(h.fakes.searches, std::vector<std::string>{""});
  EXPECT_EQ(h.t.sendKey(LogicalKey::f5), KeyEventResult::handled);
  h.settle();
  ASSERT_EQ(h.fakes.searches.size(), 2u) << "F5 reads again";

  h.type("machines-search", "  1ftx ");
  h.settle();
  EXPECT_EQ(h.fakes.searches.size(), 2u) << "typing alone does not read";
  h.fakes.machines.clear();
  // Enter sends the typed text without its outer spaces, so "  1ftx " is read as "1ftx". The fake
  // list is empty by now, which brings up the empty note.
  h.t.sendKey(LogicalKey::enter);
  h.settle();
  EXPECT_EQ(h.fakes.searches.back(), "1ftx");
  EXPECT_TRUE(h.has("machines-empty"));

  // A failed read keeps the list and says why.
  h.fakes.machines = {machine("m1", "Dump body 7")};
  // Fills the list again, so that the failure that follows has something to keep.
  h.tapKey("machines-refresh");
  EXPECT_TRUE(h.shows("Dump body 7"));
  h.fakes.listFailure = std::make_exception_ptr(std::runtime_error("offline"));
  MachineScreenServices::setForTesting(h.fakes.services());
  h.t.sendKey(LogicalKey::enter);
  h.settle();
  EXPECT_EQ(h.t.snackBarText(), "Failed to load machines: offline");
  EXPECT_TRUE(h.shows("Dump body 7"));

  h.waitOutSnackBar();
  h.tapKey("machine-m1");
  EXPECT_EQ(h.stack().back(), "/machines/m1");
}

TEST(MachineHistory, AMachineNotFoundKeepsTheLinkButton) {
  Harness h;
  // byId is empty, so any id is unknown. The link is asked for with the id from the route, which
  // is why it still works without a record.
  h.show("/machines/elsewhere");
  EXPECT_TRUE(h.has("machine-history-not-found"));
  EXPECT_TRUE(h.shows("Machine history"));
  ASSERT_TRUE(h.has("machine-history-link"));
  h.tapKey("machine-history-link");
  EXPECT_EQ(h.t.snackBarText(),
            "Customer status link copied:\nhttps://status.example/machine/tok-elsewhere");
  // The clipboard gets the bare address; the words before it belong to the message only.
  EXPECT_EQ(h.clipboard->text, "https://status.example/machine/tok-elsewhere");

  // Lets the first message go away, so the text read next can only be the new one.
  h.waitOutSnackBar();
  h.fakes.linkFailure = std::make_exception_ptr(std::runtime_error("Must be signed in to generate "
                                                                   "machine status links."));
  MachineScreenServices::setForTesting(h.fakes.services());
  h.menu("machine-history-menu", "Copy customer status link");
  EXPECT_EQ(h.t.snackBarText(),
            "Could not create status link: Must be signed in to generate machine status links.");
}

TEST(MachineHistory, OnlyMembersWithARoleMayPostOrShip) {
  // A viewer and someone without an organization lose both the menu and the add button, while the
  // link button stays in every case.
  const std::pair<std::optional<std::string>, bool> roles[] = {
      {"owner", true}, {"manager", true}, {"technician", true}, {"member", true},
      {"viewer", false}, {std::nullopt, false}};
  for (const auto& [role, poster] : roles) {
    // The role is set in the constructor, so each one needs a harness of its own.
    Harness h(role);
    h.fakes.byId.emplace("m1", machine("m1", "Dump body 7"));
    h.show("/machines/m1");
    SCOPED_TRACE(role.value_or("no organization"));
    EXPECT_EQ(h.has("machine-history-menu"), poster);
    EXPECT_EQ(h.has("machine-history-add"), poster);
    EXPECT_TRUE(h.has("machine-history-link"));
  }
}

TEST(MachineHistory, ShowsBuildsAndFiltersTheLifeHistoryByStage) {
  Harness h;
  // The row has no status and a lower-case VIN, yet the screen is expected to show "In build" and
  // "1FTX".
  Json row{{"id", "m1"},          {"organization_id", "o"},   {"display_name", "Dump body 7"},
           {"chassis_vin", "1ftx"}, {"chassis_year", 2021},   {"chassis_make", "Ford"},
           {"chassis_model", "F-550"}};
  h.fakes.byId.emplace("m1", MachineRecord::fromMap(row));
  // Each build lacks something: the first has no BOM name and falls back to "BOM #4", the second
  // has no status and shows as "Draft".
  h.fakes.builds = {BuildOrder{.id = 9, .bomId = 4, .orderNumber = "BO-9", .status = "complete"},
                    BuildOrder{.id = 5, .bomId = 4, .orderNumber = "BO-5", .bomName = "Dump body"}};
  // The third update has a stage the filter test never selects. It must be listed while no filter
  // is set and disappear under any of the two chosen below.
  h.fakes.updates = {update("u1", "rework", "welding", "Weld crack"),
                     update("u2", "service", "service", "Oil"),
                     update("u3", "scrapyard", "other", "Odd stage")};
  h.show("/machines/m1");
  EXPECT_TRUE(h.shows("Dump body 7"));
  EXPECT_TRUE(h.shows("VIN 1FTX · In build"));
  EXPECT_TRUE(h.shows("2021 Ford F-550"));
  EXPECT_TRUE(h.shows("BOM #4 · Complete"));
  EXPECT_TRUE(h.shows("Dump body · Draft"));
  EXPECT_TRUE(h.shows("Weld crack"));
  EXPECT_TRUE(h.shows("Odd stage"));
  // Only the difference is checked, so the test does not depend on how many reads opening the
  // screen took.
  const int reads = h.fakes.historyReads;
  EXPECT_EQ(h.t.sendKey(LogicalKey::f5), KeyEventResult::handled);
  h.settle();
  EXPECT_EQ(h.fakes.historyReads, reads + 1) << "F5 reads again";

  h.choose("machine-history-stage-filter", 3);  // Rework
  EXPECT_TRUE(h.shows("Weld crack"));
  EXPECT_FALSE(h.shows("Oil"));
  EXPECT_FALSE(h.shows("Odd stage"));
  h.choose("machine-history-stage-filter", 2);  // Final inspection: none
  EXPECT_TRUE(h.has("machine-history-no-updates"));
  // Clears the filter. choose() can only send a position, so the handler is called here with no
  // value.
  h.t.props<DropdownProps>(descendant(byKey(ValueKey("machine-history-stage-filter")),
                                      byKind("Dropdown")))
      .onChanged(std::nullopt);
  h.settle();
  EXPECT_TRUE(h.shows("Odd stage"));

  h.tapKey("machine-build-5");
  EXPECT_EQ(h.stack().back(), "/build-orders/5");
}

TEST(MachineHistory, OtherUpdateComposesAtServiceLikeAddUpdate) {
  Harness h;
  h.fakes.byId.emplace("m1", machine("m1", "Dump body 7"));
  h.show("/machines/m1");
  // Both ways in must open the same dialog with the same presets. Each round ends with Cancel, so
  // the second one starts from a closed dialog.
  for (const bool fromMenu : {false, true}) {
    SCOPED_TRACE(fromMenu ? "Other update" : "Add update");
    if (fromMenu) {
      h.menu("machine-history-menu", "Other update");
    } else {
      h.tapKey("machine-history-add");
    }
    ASSERT_TRUE(h.shows("Add machine update"));
    EXPECT_EQ(h.chosen("machine-update-stage"), "Service");
    EXPECT_EQ(h.chosen("machine-update-process"), "Service");
    EXPECT_FALSE(h.shows("Photo selected"));
    h.tapKey("machine-update-cancel");
    EXPECT_FALSE(h.shows("Add machine update"));
  }
  EXPECT_TRUE(h.fakes.created.empty()) << "a cancelled dialog sends nothing";

  // A stage sets its process; "Other" keeps it; an upper-case PNG goes as png.
  h.fakes.picked = images::EncodedImage{.bytes = "png-bytes", .fileName = "IMG_4.PNG"};
  // The menu entry presets the stage, and the dialog takes the suggested process from it.
  h.menu("machine-history-menu", "Final / after-build inspection");
  EXPECT_EQ(h.chosen("machine-update-process"), "Inspection");
  // The order of these choices matters. Welding is picked by hand, Other suggests no process and
  // so leaves it, and Rework suggests one and replaces it.
  h.choose("machine-update-process", 2);  // Welding
  h.choose("machine-update-stage", 6);    // Other
  EXPECT_EQ(h.chosen("machine-update-process"), "Welding");
  h.choose("machine-update-stage", 3);  // Rework
  EXPECT_EQ(h.chosen("machine-update-process"), "Rework");
  // A title of spaces only is sent as no title, and the notes lose their outer spaces.
  h.type("machine-update-title", "  ");
  h.type("machine-update-notes", " Re-welded seam ");
  h.tapKey("machine-update-photo");
  h.t.tap(text("Choose from gallery"));
  h.settle();
  EXPECT_TRUE(h.shows("Photo selected"));
  EXPECT_EQ(h.fakes.picks, std::vector<bool>{false});
  // The switch starts on, so one tap turns it off, and false is expected in what is sent.
  h.tapKey("machine-update-visible");
  const int reads = h.fakes.historyReads;
  h.tapKey("machine-update-confirm");
  ASSERT_EQ(h.fakes.created.size(), 1u);
  // This refers to an element of created, which another send may move. All checks through it come
  // before the second confirm below.
  const NewMachineUpdate& sent = h.fakes.created[0];
  EXPECT_EQ(sent.lifecycleStage, "rework");
  EXPECT_EQ(sent.processType, "rework");
  EXPECT_EQ(sent.machineId, "m1");
  EXPECT_EQ(sent.title, std::nullopt);
  EXPECT_EQ(sent.notes, "Re-welded seam");
  EXPECT_EQ(sent.photoBytes, "png-bytes");
  EXPECT_EQ(sent.photoExtension, "png");
  EXPECT_FALSE(sent.visibleToCustomer);
  EXPECT_EQ(sent.buildOrderId, std::nullopt);
  EXPECT_GT(h.fakes.historyReads, reads) << "the history reads again";

  // A refused save says why and reads nothing more.
  h.fakes.createFailure = "Could not save update: offline";
  MachineScreenServices::setForTesting(h.fakes.services());
  h.show("/machines/m1");
  h.tapKey("machine-history-add");
  // Nothing was typed or picked, so the presets alone are enough for the dialog to send.
  h.tapKey("machine-update-confirm");
  EXPECT_EQ(h.t.snackBarText(), "Could not save update: offline");
}

TEST(MachineHistory, ShipAsksForTheFieldsInOrderAndPassesTheBuild) {
  Harness h;
  Json row{{"id", "m1"}, {"organization_id", "o"}, {"display_name", "Dump body 7"}};
  h.fakes.byId.emplace("m1", MachineRecord::fromMap(row));
  // The record names no current build, so the first one listed, 9, is the one that ships.
  h.fakes.builds = {BuildOrder{.id = 9, .bomId = 4, .orderNumber = "BO-9"},
                    BuildOrder{.id = 5, .bomId = 4, .orderNumber = "BO-5"}};
  h.fakes.settings.requiredShippingFields = {"bol_number", "tracking_number"};
  h.show("/machines/m1");

  h.menu("machine-history-menu", "Ship machine…");
  ASSERT_TRUE(h.shows("Ship machine"));
  EXPECT_TRUE(h.shows("Quality inspection stops must be signed off first. Enter shipping details "
                      "required by admin."));
  const Finder fields = descendant(byKey(ValueKey("machine-ship-dialog")), byKind("EditableText"));
  // Labels are gathered in the order of the fields on screen, so the comparison proves their order
  // as well as their presence.
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < h.t.count(fields); ++i)
    labels.push_back(h.t.props<EditableTextProps>(fields.at(i)).decoration.labelText);
  EXPECT_EQ(labels, (std::vector<std::string>{"BOL / freight #", "Tracking number", "Carrier",
                                              "Destination / ship-to", "Shipping notes"}));
  // Only one field is filled. It arrives trimmed, while the ones left blank are still sent, as
  // empty strings under their keys.
  h.type("machine-ship-tracking_number", " 1Z99 ");
  h.fakes.shipFailure = "Shipping requires: BOL / freight #";
  MachineScreenServices::setForTesting(h.fakes.services());
  h.tapKey("machine-ship-confirm");
  EXPECT_EQ(h.t.snackBarText(), "Shipping requires: BOL / freight #");
  ASSERT_EQ(h.fakes.shipped.size(), 1u);
  EXPECT_EQ(h.fakes.shipped[0].buildOrderId, 9) << "the newest linked build";
  EXPECT_EQ(h.fakes.shipped[0].machineId, "m1");
  EXPECT_EQ(h.fakes.shipped[0].details.at("tracking_number"), "1Z99");
  EXPECT_EQ(h.fakes.shipped[0].details.at("carrier"), "");

  // The machine's own build goes first; success says so and reads again.
  h.waitOutSnackBar();
  // Build 9 is still first in the list, but the record now names 5, and that one must win.
  row["current_build_order_id"] = 5;
  h.fakes.byId.at("m1") = MachineRecord::fromMap(row);
  h.fakes.shipFailure.reset();
  MachineScreenServices::setForTesting(h.fakes.services());
  h.show("/machines/m1");
  h.menu("machine-history-menu", "Ship machine…");
  EXPECT_EQ(h.field("machine-ship-tracking_number"), "") << "typed values are not kept";
  const int reads = h.fakes.historyReads;
  h.tapKey("machine-ship-confirm");
  ASSERT_EQ(h.fakes.shipped.size(), 2u);
  EXPECT_EQ(h.fakes.shipped[1].buildOrderId, 5);
  EXPECT_EQ(h.t.snackBarText(), "Machine shipped · customer update posted");
  EXPECT_GT(h.fakes.historyReads, reads);

  // Without any build the machine ships with no quality check.
  h.waitOutSnackBar();
  // A build id can come from the record or from the linked builds, so both have to be emptied to
  // get a shipment without one.
  h.fakes.byId.at("m1") = machine("m1", "Dump body 7");
  h.fakes.builds.clear();
  MachineScreenServices::setForTesting(h.fakes.services());
  h.show("/machines/m1");
  h.menu("machine-history-menu", "Ship machine…");
  h.tapKey("machine-ship-confirm");
  ASSERT_EQ(h.fakes.shipped.size(), 3u);
  EXPECT_EQ(h.fakes.shipped[2].buildOrderId, std::nullopt);

  // Settings that cannot be read open no dialog and go on to the global error handler.
  h.waitOutSnackBar();
  std::vector<std::string> unhandled;
  base::setUnhandledErrorHandler(
      [&](std::exception_ptr e) { unhandled.push_back(base::describeError(e)); });
  h.fakes.settingsFailure = std::make_exception_ptr(std::runtime_error("settings offline"));
  MachineScreenServices::setForTesting(h.fakes.services());
  h.show("/machines/m1");
  h.menu("machine-history-menu", "Ship machine…");
  // The handler refers to the local vector, so it is taken out before the checks and well before
  // the vector goes away.
  base::setUnhandledErrorHandler(nullptr);
  EXPECT_FALSE(h.has("machine-ship-dialog"));
  EXPECT_EQ(h.t.snackBarText(), "");
  EXPECT_EQ(unhandled, std::vector<std::string>{"settings offline"});
}

TEST(MachineProcessUpdates, APhotoThatCannotBeLoadedShowsABrokenImage) {
  // Only the photo's address is formed from the client; nothing is fetched from it here.
  SupaLoom::reinitialize("anon", "http://127.0.0.1:9");
  {
    // The harness lives in an inner block so that its screens are gone before the client they take
    // photo addresses from is disposed.
    Harness h;
    h.fakes.orders[12] = BuildOrder{.id = 12, .bomId = 4, .orderNumber = "BO-12"};
    h.fakes.ensured = machine("m7", "Dump body 7");
    MachineProcessUpdate withPhoto = update("u1", "build", "paint", "Primer");
    withPhoto.photoPath = "process_updates/o/a.jpg";
    h.fakes.updates = {withPhoto, update("u2", "build", "paint", "No photo")};
    h.show("/build-orders/12/process-updates");
    // The image fails in its own time, so the test pumps until the broken icon appears instead of
    // settling once.
    h.t.pumpUntil([&] { return h.has("process-update-u1-broken"); }, "the broken image");
    EXPECT_FALSE(h.has("process-update-u2-photo"));
  }
  SupaLoom::dispose();
}

TEST(MachineProcessUpdates, ABuildWithoutAMachineKeepsItsOwnUpdates) {
  Harness h;
  h.fakes.orders[12] = BuildOrder{.id = 12, .bomId = 4, .orderNumber = "BO-12"};
  // The order number passed along with the route ends up in the title. The next test passes none
  // and expects the plain "Machine updates".
  h.show("/build-orders/12/process-updates", Json{{"orderNumber", "BO-12"}});
  EXPECT_TRUE(h.shows("Machine updates · BO-12"));
  EXPECT_FALSE(h.has("process-updates-history"));
  EXPECT_TRUE(h.has("process-updates-empty"));

  h.tapKey("process-updates-send");
  ASSERT_TRUE(h.shows("Send machine update"));
  EXPECT_EQ(h.chosen("machine-update-stage"), "During build");
  EXPECT_EQ(h.chosen("machine-update-process"), "Assembly");
  h.type("machine-update-title", " Station 3 ");
  h.tapKey("machine-update-confirm");
  ASSERT_EQ(h.fakes.created.size(), 1u);
  // With no machine found, the update is tied to the build alone, and the order itself is sent
  // along with its id.
  EXPECT_EQ(h.fakes.created[0].machineId, std::nullopt);
  EXPECT_EQ(h.fakes.created[0].buildOrderId, 12);
  ASSERT_TRUE(h.fakes.created[0].buildOrder);
  EXPECT_EQ(h.fakes.created[0].buildOrder->orderNumber, "BO-12");
  EXPECT_EQ(h.fakes.created[0].title, "Station 3");
  EXPECT_EQ(h.fakes.created[0].photoBytes, std::nullopt);
  EXPECT_EQ(h.t.snackBarText(), "Update saved to machine history");

  // The menu presets its stage.
  h.waitOutSnackBar();
  h.menu("process-updates-menu", "Final / after-build inspection");
  EXPECT_EQ(h.chosen("machine-update-stage"), "Final / after-build inspection");
  EXPECT_EQ(h.chosen("machine-update-process"), "Inspection");
}

TEST(MachineProcessUpdates, AFoundMachineListsItsHistoryAndABadIdFailsToLoad) {
  {
    // Closed off in a block because the destructor clears process-wide settings: run later, it
    // would wipe those of the second harness.
    Harness h;
    h.fakes.orders[12] = BuildOrder{.id = 12, .bomId = 4, .orderNumber = "BO-12"};
    h.fakes.ensured = machine("m7", "Dump body 7");
    // Put in updates, not buildUpdates, so seeing it proves that the list was read by machine once
    // one was found.
    h.fakes.updates = {update("u1", "warranty", "warranty", "Hinge replaced")};
    h.show("/build-orders/12/process-updates");
    EXPECT_TRUE(h.shows("Machine updates"));
    EXPECT_TRUE(h.shows("Hinge replaced"));
    h.tapKey("process-updates-history");
    EXPECT_EQ(h.stack().back(), "/machines/m7");
  }
  Harness bad(std::nullopt);
  // "abc" is not a number and reaches the fake as 0, which is the id named in the message.
  bad.show("/build-orders/abc/process-updates");
  EXPECT_EQ(bad.t.snackBarText(), "Failed to load updates: no build order 0");
  EXPECT_FALSE(bad.has("process-updates-send"));
  EXPECT_FALSE(bad.has("process-updates-menu"));
}

}  // namespace
}  // namespace app
