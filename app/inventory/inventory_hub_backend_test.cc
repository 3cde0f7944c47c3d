// The inventory hub headless against the local backend: the first load, receipts with their
// lot, serial and quantity dialogs, transfers, tools found or registered, unknown codes, new
// locations, the links, reads that fail, Spanish, and pictures in light and dark.
#include "app/inventory/inventory_hub_widget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/inventory/barcode_scanner_screen.h"
#include "app/inventory/stock_screens_fixture.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text_field.h"
#include "platform/http/testing/rounds_counter.h"

namespace app {
namespace hub_test {

using namespace ui;
using testing::keyed;

// Drives the hub with a scanner that answers from scanned_ instead of a camera. A test normally
// calls open(), then scanWith() to start an action, answers its dialogs with choose() and
// quantity(), and ends with done() before it looks at the database.
class InventoryHubTest : public testing::StockScreenTest {
 protected:
  void SetUp() override {
    StockScreenTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    BarcodeScannerScreen::standInForTesting() = [this](const std::string& title,
                                                       const BarcodeScanOptions&) {
      titles_.push_back(title);
      return scanned_;
    };
  }
  void TearDown() override {
    BarcodeScannerScreen::standInForTesting() = nullptr;
    StockScreenTest::TearDown();
  }

  // The hub under a router with a page for every path it opens, showing that path.
  void open(Brightness brightness = Brightness::light, std::optional<Locale> locale = {}) {
    std::vector<RouteEntry> routes = {
        {"InventoryHub", "/inventory-scan",
         [](BuildContext&, const RouterState&) { return make<InventoryHubWidget>(); }}};
    // Each page shows its own path, and each builder keeps its own copy of it, since the builders
    // run after this loop has ended.
    for (const char* path :
         {"/parts-counter", "/cycle-count", "/material-handler", "/material-handler/labels",
          "/maintenance", "/expense-receipts", "/mileage"})
      routes.push_back({path, path, [path = std::string(path)](BuildContext&, const RouterState&) {
                          return Scaffold({.body = Center(Text("page " + path))});
                        }});
    show("/inventory-scan", std::move(routes), brightness, std::move(locale));
    // The tests act on the lists and cards, so they get the screen only when the first load is
    // over, whether it succeeded or failed.
    t_.pumpUntil([&] { return !t_.exists(keyed("hub-loading")); }, "the first load");
  }

  // Adds a tool without naming a location and returns its id, so a location found on it later
  // comes from the hub's move.
  std::int64_t tool(const std::string& name, const std::string& barcode) {
    return insertId(
        "insert into public.tool_assets (organization_id, barcode, name) values ($1::uuid, $2, "
        "$3)",
        {org_, barcode, name});
  }

  // Taps a card with the scanner answering the code; waits until a dialog or the action's end.
  void scanWith(const std::string& card, const std::string& code) {
    scanned_ = code;
    t_.tap(keyed("hub-card-" + card));
    t_.pumpAndSettle();
    // Waiting for the busy mark alone would not do: an action that stops to ask something may
    // still be busy while its dialog is open.
    t_.pumpUntil([&] { return !t_.exists(keyed("hub-busy")) || dialogOpen(); }, "the lookup");
  }
  bool dialogOpen() { return t_.exists(find::byKind("Dialog")); }
  // Location options read "name (type)", as in "Warehouse (warehouse)". Settling after the tap
  // lets this dialog close, which matters in a transfer, where the next one offers the same texts.
  void choose(const std::string& option) {
    t_.pumpUntil([&] { return t_.exists(find::text(option)); }, option);
    t_.tap(find::text(option));
    t_.pumpAndSettle();
  }
  // Returns right after the tap without waiting, as what follows differs: a message, a lot or
  // serial dialog, or an error inside this same dialog.
  void quantity(const std::string& text) {
    t_.pumpUntil([&] { return t_.exists(keyed("hub-qty")); }, "the quantity dialog");
    t_.enterText(keyed("hub-qty"), text);
    t_.tap(keyed("hub-ok"));
  }
  // Waits for the action to end and the lists to be read again.
  void done() {
    // Both have to be over: an open dialog means that the action still waits for an answer.
    t_.pumpUntil([&] { return !t_.exists(keyed("hub-busy")) && !dialogOpen(); }, "the action");
  }
  // The newest move as type, quantity, lot, serial, expiry and barcode, for example "receive 2 A-7
  // - 2027-03-01 L1". The nulls become "-" because in SQL one null would make the whole joined
  // text null.
  std::string lastMove() {
    return one(
        "select move_type || ' ' || quantity::text || ' ' || coalesce(lot_number, '-') || ' ' || "
        "coalesce(serial_number, '-') || ' ' || coalesce(expiry_date::text, '-') || ' ' || "
        "coalesce(barcode_scanned, '-') as v from public.inventory_moves where organization_id "
        "= $1::uuid order by id desc limit 1",
        {org_});
  }

  // The code the next scan answers with; scanWith() sets it.
  std::optional<std::string> scanned_;
  // The titles of all the scans in order, which show the card each one was started from.
  std::vector<std::string> titles_;
};

TEST_F(InventoryHubTest, TheFirstLoadMakesTheDefaultLocationsAndTheLinksOpenTheirPages) {
  open();
  for (const char* text :
       {"Inventory & Tools", "Receive stock", "Transfer", "Warehouse ↔ truck", "Tool location",
        "Parts counter", "USB scanner", "Cycle count", "Daily audit", "Material handler",
        "Pick, confirm, drop off", "Bin labels", "QR + purchase barcode", "Locations",
        "Recent moves", "No moves yet — scan a barcode to get started."})
    EXPECT_TRUE(t_.exists(find::text(text))) << text;
  // Searched inside a list row, so that the name appearing in a card's text would not count.
  EXPECT_TRUE(t_.exists(find::descendant(find::byKind("ListTile"), find::text("Warehouse"))));
  EXPECT_TRUE(t_.exists(find::descendant(find::byKind("ListTile"), find::text("Service Truck"))));
  EXPECT_TRUE(t_.exists(find::text("truck")));
  // The two defaults are really stored, and nothing besides them.
  EXPECT_EQ(one("select count(*)::text as v from public.storage_locations where "
                "organization_id = $1::uuid",
                {org_}),
            "2");
  const struct {
    const char* key;
    const char* path;
  } links[] = {{"hub-card-counter", "/parts-counter"},
               {"hub-card-cycle", "/cycle-count"},
               {"hub-card-handler", "/material-handler"},
               {"hub-card-labels", "/material-handler/labels"},
               {"hub-maintenance", "/maintenance"},
               {"hub-expenses", "/expense-receipts"},
               {"hub-mileage", "/mileage"}};
  for (const auto& link : links) {
    SCOPED_TRACE(link.key);
    // The links lie on a page longer than the window, and a tap needs its target in view.
    t_.ensureVisible(keyed(link.key));
    t_.tap(keyed(link.key));
    t_.pumpAndSettle();
    EXPECT_EQ(router_->location(), link.path);
    // Back to the hub, where the next key is to be found.
    router_->pop();
    t_.pumpAndSettle();
  }
}

// The rounds of requests between opening the hub and its lists showing: a request added in series
// shows here. The first opening writes the two default locations, one after the other.
TEST_F(InventoryHubTest, ItsListsTakeTheirRoundsOfRequests) {
  // The first opening makes the locations, the next finds them.
  for (const int expected : {4, 1}) {
    SCOPED_TRACE(expected);
    // The previous hub is taken down before the counter starts, so that none of its requests are
    // counted and the next one has to load anew.
    t_.pumpWidget(SizedBox({}));
    http::testing::ClientRounds rounds;
    open();
    // A single round on the second opening means that no read waits for the answer to another. The
    // 4 of the first include its two writes.
    EXPECT_EQ(rounds.rounds(), expected) << rounds.requests() << " requests";
    EXPECT_TRUE(t_.exists(find::descendant(find::byKind("ListTile"), find::text("Warehouse"))));
  }
}

TEST_F(InventoryHubTest, ReceivingThreeOfAnUntrackedPartSaysSoAndListsTheMove) {
  const auto elbow = partWith("EL-1", "Brass elbow", "0036000291452");
  // This part has an empty description, for the fallback to the part number further down.
  const auto bare = partWith("BARE-2", "", "555");
  open();
  scanWith("receive", "0036000291452");
  choose("Warehouse (warehouse)");
  // The spaces are typed on purpose; the quantity is read without them.
  quantity(" 3 ");
  snackIs("Received 3.0 × Brass elbow");
  t_.pumpUntil([&] { return t_.exists(find::textContaining("receive · qty 3")); }, "the move");
  EXPECT_EQ(stockOf(elbow), "Warehouse=3 total 3");
  // An untracked part is asked for no details, so lot, serial and expiry stay empty, while the
  // scanned code is kept with the move.
  EXPECT_EQ(lastMove(), "receive 3 - - - 0036000291452");
  EXPECT_FALSE(t_.exists(find::text("No moves yet — scan a barcode to get started.")));
  // Without a description the part number names it; 2.5 is received as a whole number.
  scanWith("receive", "555");
  choose("Service Truck (truck)");
  // Done by hand instead of through quantity(), because here the Enter key confirms and not the
  // button.
  t_.pumpUntil([&] { return t_.exists(keyed("hub-qty")); }, "the quantity dialog");
  t_.enterText(keyed("hub-qty"), "2.5");
  t_.sendKey(LogicalKey::enter);  // as "OK"
  snackIs("Received 2.5 × BARE-2");
  done();
  EXPECT_EQ(stockOf(bare), "Service Truck=3 total 3");
  EXPECT_EQ(titles_, std::vector<std::string>(2, "Scan to receive"));
}

TEST_F(InventoryHubTest, LotAndSerialPartsAskTheirDetailsAndTheServiceJudgesThem) {
  const auto lot = partWith("LOT-1", "Sealant", "L1", "lot");
  partWith("SER-1", "Meter", "S1", "serial");
  open();
  // An empty lot number is sent as none, which the service refuses.
  scanWith("receive", "L1");
  choose("Warehouse (warehouse)");
  quantity("1");
  t_.pumpUntil([&] { return t_.exists(find::text("Lot receive")); }, "the lot dialog");
  // Tapped with the lot number left blank. The dialog lets it through, and the refusal comes back
  // as a message.
  t_.tap(keyed("hub-receive"));
  snackIs("Lot number is required for this part.");
  done();
  EXPECT_EQ(stockOf(lot), "total 0");
  // A date with a time keeps its date, and the spaces around it go. Text that is no date is stored
  // as no expiry, just like an empty field, and the receipt still goes through.
  const struct {
    const char* typed;
    const char* stored;
  } expiries[] = {{"2027-03-01", "2027-03-01"},
                  {" 2027-04-02T10:30:00 ", "2027-04-02"},
                  {"next spring", "-"},
                  {"", "-"}};
  for (const auto& e : expiries) {
    SCOPED_TRACE(e.typed);
    scanWith("receive", "L1");
    choose("Warehouse (warehouse)");
    quantity("2");
    t_.pumpUntil([&] { return t_.exists(keyed("hub-lot")); }, "the lot dialog");
    // Typed with spaces and stored as "A-7", as the check on the last move shows.
    t_.enterText(keyed("hub-lot"), " A-7 ");
    t_.enterText(keyed("hub-expiry"), e.typed);
    t_.tap(keyed("hub-receive"));
    snackIs("Received 2.0 × Sealant");
    done();
    EXPECT_EQ(lastMove(), std::string("receive 2 A-7 - ") + e.stored + " L1");
  }
  // Cancel ends the receipt without a word.
  scanWith("receive", "S1");
  choose("Warehouse (warehouse)");
  quantity("1");
  t_.pumpUntil([&] { return t_.exists(find::text("Serial receive")); }, "the serial dialog");
  EXPECT_TRUE(t_.exists(find::text("Serial number")));
  EXPECT_FALSE(t_.exists(keyed("hub-expiry")));
  // The receipts above already left moves behind, so cancelling is checked against the count just
  // before it and not against zero.
  const auto before = moves();
  t_.tap(keyed("hub-cancel"));
  done();
  EXPECT_EQ(moves(), before);
}

// The quantity dialog used to close on these and end the receive without a word.
TEST_F(InventoryHubTest, AQuantityNotAboveZeroIsRefusedInItsDialog) {
  const auto elbow = partWith("EL-1", "Brass elbow", "E1");
  open();
  const std::pair<const char*, const char*> refused[] = {
      {"0", "Zero is not allowed."},
      {"-1", "Negative numbers are not allowed."},
      {"abc", "Enter a number."},
      {"", "This field is required."}};
  for (const auto& [typed, why] : refused) {
    SCOPED_TRACE(typed);
    // Each round scans anew, because Cancel ends the receipt and not just the dialog.
    scanWith("receive", "E1");
    choose("Warehouse (warehouse)");
    quantity(typed);
    t_.pumpAndSettle();
    const auto& field =
        t_.props<EditableTextProps>(find::descendant(keyed("hub-qty"), find::byKind("EditableText")));
    EXPECT_EQ(field.decoration.errorText, why);
    // The typed text stays in the field beside its error, so it can be corrected there.
    EXPECT_EQ(field.text, typed);
    t_.tap(keyed("hub-cancel"));
    done();
    EXPECT_EQ(t_.snackBarText(), "");
  }
  // Closing the location choice ends it quietly.
  scanWith("receive", "E1");
  t_.pumpUntil([&] { return t_.exists(find::text("Receive into")); }, "the location choice");
  // A tap outside the dialog closes it without a choice.
  t_.tapBarrier();
  done();
  EXPECT_EQ(t_.snackBarText(), "");
  // Checked once for all the rounds: no refused quantity and no closed dialog stored a move.
  EXPECT_EQ(moves(), 0);
  EXPECT_EQ(stockOf(elbow), "total 0");
}

TEST_F(InventoryHubTest, TransfersMoveStockAndTheServiceRefusesOneLocationTwice) {
  const auto elbow = partWith("EL-1", "Brass elbow", "E1");
  open();
  // Stocked after open(), since the first opening makes the Warehouse that the stock goes into.
  stock(elbow, "Warehouse", 5);
  scanWith("transfer", "E1");
  // The first choice is the source and the second the destination. The dialogs offer the same
  // place twice, and the refusal comes only after the quantity is given.
  choose("Warehouse (warehouse)");
  choose("Warehouse (warehouse)");
  quantity("1");
  snackIs("Source and destination must differ.");
  done();
  scanWith("transfer", "E1");
  choose("Warehouse (warehouse)");
  // Both dialogs list the same places, so the title is awaited to be sure that the next choice is
  // the destination.
  t_.pumpUntil([&] { return t_.exists(find::text("Move to")); }, "the destination");
  choose("Service Truck (truck)");
  quantity("2");
  snackIs("Transferred 2.0 × Brass elbow");
  done();
  // The refused transfer took nothing: 5 - 2 leaves 3 in the Warehouse, the truck has 2, and the
  // total is still 5.
  EXPECT_EQ(stockOf(elbow), "Service Truck=2 Warehouse=3 total 5");
  EXPECT_EQ(titles_, std::vector<std::string>(2, "Scan to transfer"));
}

TEST_F(InventoryHubTest, AToolIsMovedFromAnyCardAndANewCodeIsRegistered) {
  const auto drill = tool("Drill", "T-100");
  partWith("EL-1", "Brass elbow", "E1");
  open();
  // A tool's code while receiving moves the tool.
  scanWith("receive", "T-100");
  t_.pumpUntil([&] { return t_.exists(find::text("Move tool to")); }, "the tool's location");
  choose("Service Truck (truck)");
  snackIs("Moved Drill");
  done();
  // Read through a join, so it proves which location the tool's row points to and not merely that
  // a message appeared.
  EXPECT_EQ(one("select l.name as v from public.tool_assets t join public.storage_locations l on "
                "l.id = t.current_location_id where t.id = $1::bigint",
                {s(drill)}),
            "Service Truck");
  // A part's code in tool mode is offered as a new tool; a blank name ends it.
  scanWith("tool", "E1");
  t_.pumpUntil([&] { return t_.exists(find::text("Tool name")); }, "the name prompt");
  // Only spaces, which count as no name: done() returns without a location being asked for.
  t_.enterText(keyed("hub-prompt"), "   ");
  t_.tap(keyed("hub-ok"));
  done();
  scanWith("tool", "E1");
  t_.pumpUntil([&] { return t_.exists(keyed("hub-prompt")); }, "the name prompt");
  t_.enterText(keyed("hub-prompt"), " Impact driver ");
  t_.tap(keyed("hub-ok"));
  t_.pumpUntil([&] { return t_.exists(find::text("Initial location")); }, "the first place");
  choose("Warehouse (warehouse)");
  snackIs("Registered Impact driver");
  done();
  // E1 is now the code of a part and of a tool at once, so the query looks in the tools table
  // only. The name is stored without the spaces typed around it.
  EXPECT_EQ(
      one("select t.name || ' @ ' || l.name as v from public.tool_assets t join "
          "public.storage_locations l on l.id = t.current_location_id where t.organization_id = "
          "$1::uuid and t.barcode = 'E1'",
          {org_}),
      "Impact driver @ Warehouse");
  // The title follows the tapped card and not what was found, so the moved drill was scanned under
  // "Scan to receive".
  EXPECT_EQ(titles_, (std::vector<std::string>{"Scan to receive", "Scan tool", "Scan tool"}));
}

TEST_F(InventoryHubTest, AnUnknownCodeCreatesAPartThroughTheEditorOrRegistersATool) {
  open();
  scanWith("receive", "NEW-CODE");
  t_.pumpUntil([&] { return t_.exists(find::text("No part or tool found for NEW-CODE.")); },
               "the unknown code");
  EXPECT_TRUE(t_.exists(find::text("Unknown barcode")));
  t_.tap(keyed("hub-create"));
  t_.pumpUntil([&] { return t_.exists(keyed("create-part-save")); }, "the part editor");
  // The scanned code is handed to the editor as JSON, so it needn't be typed again.
  EXPECT_EQ(handedOver_, std::vector<std::string>{R"({"barcode":"NEW-CODE"})"});
  // The hub reads its lists again once the editor closed.
  location("Bay 9");
  t_.tap(keyed("create-part-save"));
  done();
  // Bay 9 was added while the editor was open, so it can show up only through a reload after the
  // editor closed.
  t_.pumpUntil([&] { return t_.exists(find::text("Bay 9")); }, "the reload");
  EXPECT_EQ(router_->location(), "/inventory-scan");
  EXPECT_EQ(one("select barcode as v from public.parts where organization_id = $1::uuid", {org_}),
            "NEW-CODE");

  // Registering is offered from the transfer card too; an unknown code leads to the same question
  // there.
  scanWith("transfer", "TOOL-CODE");
  t_.pumpUntil([&] { return t_.exists(keyed("hub-register")); }, "the unknown code");
  t_.tap(keyed("hub-register"));
  t_.pumpUntil([&] { return t_.exists(keyed("hub-prompt")); }, "the name prompt");
  t_.enterText(keyed("hub-prompt"), "Ladder");
  t_.tap(keyed("hub-ok"));
  choose("Bay 9 (other)");
  snackIs("Registered Ladder");
  done();
  // Cancel does nothing.
  scanWith("receive", "OTHER-CODE");
  t_.pumpUntil([&] { return t_.exists(keyed("hub-cancel")); }, "the unknown code");
  t_.tap(keyed("hub-cancel"));
  done();
  // Still the one entry from the first code: neither registering the ladder nor cancelling opened
  // the part editor.
  EXPECT_EQ(handedOver_.size(), 1u);
}

TEST_F(InventoryHubTest, NewLocationsTakeTheChosenTypeOrOther) {
  open();
  // Stops at the question for the type, so that each use below can answer it in its own way.
  const auto add = [&](const std::string& name) {
    t_.tap(keyed("hub-add-location"));
    t_.pumpUntil([&] { return t_.exists(find::text("New location")); }, "the name prompt");
    t_.enterText(keyed("hub-prompt"), name);
    t_.tap(keyed("hub-ok"));
    t_.pumpUntil([&] { return t_.exists(find::text("Location type")); }, "the types");
  };
  add("Truck 2");
  EXPECT_TRUE(t_.exists(find::text("job site")));
  // Closing the type question doesn't give up the location. It is added as "other", even with
  // "Truck" in its name.
  t_.tapBarrier();
  t_.pumpUntil([&] { return t_.exists(find::text("Truck 2")); }, "the new location");
  add("North yard");
  // The choice shows "job site" with a space, while the stored value and the list row have
  // "job_site".
  choose("job site");
  t_.pumpUntil([&] { return t_.exists(find::text("North yard")); }, "the new location");
  EXPECT_TRUE(t_.exists(find::text("job_site")));
  // Sorted by name, so the result doesn't depend on the order of the inserts; the two defaults are
  // among the four.
  EXPECT_EQ(one("select string_agg(name || '=' || location_type, ' ' order by name) as v from "
                "public.storage_locations where organization_id = $1::uuid",
                {org_}),
            "North yard=job_site Service Truck=truck Truck 2=other Warehouse=warehouse");
  // An empty name adds nothing.
  t_.tap(keyed("hub-add-location"));
  t_.pumpUntil([&] { return t_.exists(keyed("hub-prompt")); }, "the name prompt");
  // Confirmed with nothing typed, so the type is not asked for.
  t_.tap(keyed("hub-ok"));
  t_.pumpAndSettle();
  EXPECT_FALSE(t_.exists(find::text("Location type")));
}

TEST_F(InventoryHubTest, MoveRowsShowTheirTypeQuantityAndIcon) {
  const auto elbow = partWith("EL-1", "Brass elbow", "E1");
  const auto warehouse = location("Warehouse");
  // Written straight into the table, because no action of the hub would give exactly these two
  // moves. They need the id of a location, so the Warehouse is made before the hub opens.
  sql("insert into public.inventory_moves (organization_id, part_id, move_type, to_location_id, "
      "quantity, created_at) values ($1::uuid, $2::bigint, 'tool_move', $3::bigint, 1, "
      "'2026-03-05T14:07:00Z'), ($1::uuid, $2::bigint, 'transfer', $3::bigint, 2.5, now())",
      {org_, s(elbow), s(warehouse)});
  open();
  // Goes from the title up to its list row and down again to the icon, so each icon is checked
  // against its own move.
  const auto iconIn = [&](const std::string& title) {
    const Finder row = find::ancestor(find::text(title), find::byKind("ListTile"));
    return t_.props<IconProps>(find::descendant(row, find::byKind("Icon"))).icon.codePoint;
  };
  // A whole quantity is listed without decimals, 1 as "1", while 2.5 keeps its half.
  EXPECT_EQ(iconIn("tool_move · qty 1"), 0xe869u);
  EXPECT_EQ(iconIn("transfer · qty 2.5"), 0xe8d4u);
}

TEST_F(InventoryHubTest, FailedReadsSayWhyAndLeaveTheScreenUsable) {
  // Set before open(), so that the very first read of the locations fails.
  failReads("storage_locations");
  open();
  EXPECT_FALSE(t_.exists(keyed("hub-loading")));
  // Only asks for some message, as its wording comes from the failure and not from the hub.
  EXPECT_NE(t_.snackBarText(), "");
  EXPECT_TRUE(t_.exists(find::text("Receive stock")));
  // With no locations read there is nowhere to receive into.
  partWith("EL-1", "Brass elbow", "E1");
  // The part itself is found; the receipt ends because there is no location to offer.
  scanWith("receive", "E1");
  snackIs("Add a storage location first.");
  done();
  EXPECT_EQ(moves(), 0);
  // A lookup whose tool query fails ends with its error, not busy.
  tool("Saw", "NOTHING-HERE");
  // The tool with this code exists, but the query that would find it fails.
  failReads("tool_assets");
  scanWith("receive", "NOTHING-HERE");
  t_.pumpUntil([&] { return !t_.exists(keyed("hub-busy")) && t_.snackBarText() != ""; },
               "the failed lookup");
  // A failed lookup must not pass for an unknown code, or the hub would offer to create something
  // that may be there already.
  EXPECT_FALSE(dialogOpen());
}

TEST_F(InventoryHubTest, SpanishTextsComeFromTheStringTable) {
  open(Brightness::light, Locale{.languageCode = "es"});
  for (const char* text :
       {"Inventario y herramientas",
        "Escanea códigos de barras para recibir stock, mover "
        "inventario entre almacén y camiones, o rastrear herramientas.",
        "Recibir stock", "Transferir", "Almacén ↔ camión", "Ubicación de herramienta",
        "Mostrador de partes", "Escáner USB", "Conteo cíclico", "Auditoría diaria", "Ubicaciones",
        "Movimientos recientes", "Aún no hay movimientos — escanea un código para empezar.",
        "Crear parte del catálogo", "Mantenimiento de herramientas y camiones", "Recibos de gastos",
        "Registro de kilometraje"})
    EXPECT_TRUE(t_.exists(find::text(text))) << text;
  // The cards the string table does not hold stay English.
  EXPECT_TRUE(t_.exists(find::text("Material handler")));
  // The tooltip is read from the button's properties, since it is not a text on the page.
  EXPECT_EQ(t_.props<ButtonProps>(keyed("hub-add-location")).tooltip, "Agregar ubicación");
}

TEST_F(InventoryHubTest, PicturesInLightAndDark) {
  const auto elbow = partWith("EL-1", "Brass elbow", "E1");
  open();
  stock(elbow, "Warehouse", 4);
  // One transfer first, so that the pictures show a recent move besides the locations.
  scanWith("transfer", "E1");
  choose("Warehouse (warehouse)");
  choose("Service Truck (truck)");
  quantity("2");
  done();
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    // A tall window, to bring more of the long page into one picture.
    t_.setWindowSize({900, 1100});
    // The hub is opened anew for each theme, and settles before its picture is taken.
    open(b);
    t_.pumpAndSettle();
    picture("inventory-hub-" + name);
  }
}

}  // namespace hub_test
}  // namespace app
