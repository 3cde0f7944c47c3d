// The load-out sheet against the local backend: the default places made on a first opening, when a
// cart is made and which places are chosen, the same place as source and destination, a line short
// of stock with the other moved and a second press that moves only the line that failed, a
// fractional quantity that keeps the part's total, and a transfer that fails inside the backend
// moving nothing.
#include "app/widgets/job_loadout_sheet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/widgets/job_cards_backend_fixture.h"
#include "engine/core/builders.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;

constexpr const char* kJob = "J-LOAD";

class LoadoutSheetTest : public testing::JobCardsBackendTest {
 protected:
  void SetUp() override {
    JobCardsBackendTest::SetUp();
    if (env_.url.empty()) return;
    backendJobId_ = backendJob(kJob);
  }

  std::int64_t id(const std::string& insert, const std::vector<std::string>& params) {
    return std::stoll(sqlValue(insert + " returning id::text", params));
  }
  std::int64_t place(const std::string& name, const std::string& type) {
    return id(
        "insert into public.storage_locations (organization_id, name, location_type) "
        "values ($1::uuid, $2, $3)",
        {org_, name, type});
  }
  // A catalog part with `stock` at the Warehouse; gives its backend id.
  std::int64_t part(const std::string& number, int stock) {
    const auto p =
        id("insert into public.parts (organization_id, part_number, quantity) values "
           "($1::uuid, $2, $3::float8)",
           {org_, number, std::to_string(stock)});
    sql("insert into public.part_locations (organization_id, part_id, location_name, quantity) "
        "values ($1::uuid, $2::bigint, 'Warehouse', $3::bigint)",
        {org_, std::to_string(p), std::to_string(stock)});
    return p;
  }
  // A material line of the job on this device, newer lines listed first.
  void line(const std::string& jobPartId, std::int64_t partId, const std::string& number,
            double quantity) {
    db_.db()
        .rawInsert(
            "INSERT INTO local_job_parts (job_part_id, local_job_id, part_id, part_number, "
            "description, quantity, price_at_time, created_at, synced) "
            "VALUES (?, ?, ?, ?, ?, ?, 5, ?, 1)",
            {jobPartId, kJob, partId, number, "Item " + number, quantity, ++created_})
        .get();
  }
  // "name=quantity" of the part's stock rows by name, then its total.
  std::string stockOf(std::int64_t partId) {
    std::string out;
    for (const auto& r : sql("select location_name || '=' || quantity as v from "
                             "public.part_locations where part_id = $1::bigint order by "
                             "location_name",
                             {std::to_string(partId)}))
      out += r["v"].get<std::string>() + " ";
    return out + "total " +
           sqlValue("select quantity::text from public.parts where id = $1::bigint",
                    {std::to_string(partId)});
  }
  std::vector<std::string> moves() {
    std::vector<std::string> out;
    for (const auto& r :
         sql("select p.part_number || ' ' || m.quantity || ' ' || coalesce(m.notes, '-') || ' ' "
             "|| coalesce((m.job_id = $2::bigint)::text, 'no job') as v "
             "from public.inventory_moves m join public.parts p on p.id = m.part_id "
             "where m.organization_id = $1::uuid order by m.id",
             {org_, std::to_string(backendJobId_)}))
      out.push_back(r["v"].get<std::string>());
    return out;
  }

  void open(WidgetTester& t) {
    show(t, Builder({.builder = [this](BuildContext& c) {
           return TextButton({.key = ValueKey("open"),
                              .onPressed = [this, &c] { result_ = JobLoadoutSheet::show(c, kJob); },
                              .child = Text("Load")});
         }}));
    t.tap(find::byKey(ValueKey("open")));
    t.pumpUntil([&] { return t.exists(find::byKey(ValueKey("loadout-transfer"))); },
                "the sheet's load");
  }
  void press(WidgetTester& t) {
    t.tap(find::byKey(ValueKey("loadout-transfer")));
    t.pumpUntil(
        [&] {
          return !t.exists(find::text("Transferring…")) &&
                 (!t.snackBarText().empty() || result_.isReady() || !t.errors().empty());
        },
        "the transfer run");
    t.pumpAndSettle();
  }
  // The place a drop-down shows, by name.
  // The place a drop-down shows, its own label left out.
  static std::string shown(WidgetTester& t, const char* key) {
    const std::string label =
        t.props<DropdownProps>(find::descendant(find::byKey(ValueKey(key)), find::byKind("Dropdown")))
            .decoration.labelText;
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKey(ValueKey(key)), find::byKind("Text"))))
      if (const auto& s = static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text; s != label)
        text += s;
    return text;
  }
  // Picks the place at `index` of the listed places (by name, latest first).
  static void choose(WidgetTester& t, const char* key, int index) {
    t.props<DropdownProps>(find::descendant(find::byKey(ValueKey(key)), find::byKind("Dropdown")))
        .onChanged(std::to_string(index));
    t.pumpAndSettle();
  }
  static bool ticked(WidgetTester& t, const std::string& jobPartId) {
    return t
        .props<ToggleProps>(find::descendant(find::byKey(ValueKey("loadout-line-" + jobPartId)),
                                             find::byKind("Toggle")))
        .value.value_or(false);
  }
  void dismissSnack(WidgetTester& t) {
    t.pump(std::chrono::seconds(5));
    t.pumpAndSettle();
  }

  std::int64_t backendJobId_ = 0;
  int created_ = 0;
  base::Future<std::optional<bool>> result_;
};

TEST_F(LoadoutSheetTest, AFirstOpeningMakesTheShopsPlacesAndMovesEveryTickedLine) {
  const auto valve = part("PN-V", 5), tape = part("PN-T", 2);
  line("v", valve, "PN-V", 1);
  line("t", tape, "PN-T", 2);
  WidgetTester t;
  open(t);
  EXPECT_EQ(sqlValue("select string_agg(name || ':' || location_type, ', ' order by id) from "
                     "public.storage_locations where organization_id = $1::uuid",
                     {org_}),
            "Warehouse:warehouse, Service Truck:truck, Cart:other");
  EXPECT_EQ(shown(t, "loadout-from"), "Warehouse");
  EXPECT_EQ(shown(t, "loadout-to"), "Service Truck");
  EXPECT_TRUE(ticked(t, "v") && ticked(t, "t"));
  EXPECT_TRUE(t.exists(find::text("Qty 1.0")));
  EXPECT_TRUE(t.exists(find::text("Qty 2.0")));

  press(t);
  ASSERT_TRUE(result_.isReady()) << t.snackBarText();
  EXPECT_EQ(result_.get(), std::optional<bool>(true));
  EXPECT_EQ(t.snackBarText(), "Materials transferred.");
  EXPECT_EQ(stockOf(valve), "Service Truck=1 Warehouse=4 total 5");
  EXPECT_EQ(stockOf(tape), "Service Truck=2 Warehouse=0 total 2");
  EXPECT_EQ(moves(), (std::vector<std::string>{"PN-T 2 Job load-out J-LOAD true",
                                               "PN-V 1 Job load-out J-LOAD true"}));
}

TEST_F(LoadoutSheetTest, ACartOfAnyNameOrTypeIsNotMadeAgainAndTheDefaultsFollowTheList) {
  const auto valve = part("PN-V", 5);
  line("v", valve, "PN-V", 1);
  const auto placesNow = [&] {
    return sqlValue(
        "select string_agg(name, ', ' order by id) from public.storage_locations "
        "where organization_id = $1::uuid and is_active",
        {org_});
  };
  // A place of the type "cart" keeps a "Cart" from being made but is no cart by its name: the
  // destination is the second listed place.
  place("Warehouse", "warehouse");
  place("Van", "cart");
  {
    WidgetTester t;
    open(t);
    EXPECT_EQ(placesNow(), "Warehouse, Van");
    EXPECT_EQ(shown(t, "loadout-from"), "Warehouse");
    EXPECT_EQ(shown(t, "loadout-to"), "Van");
  }
  // Only a "CART": it is both ends, and a press says they must differ.
  sql("update public.storage_locations set is_active = false where organization_id = $1::uuid",
      {org_});
  place("CART", "other");
  WidgetTester t;
  open(t);
  EXPECT_EQ(placesNow(), "CART");
  EXPECT_EQ(shown(t, "loadout-from"), "CART");
  EXPECT_EQ(shown(t, "loadout-to"), "CART");
  press(t);
  EXPECT_EQ(t.snackBarText(), "PN-V: Source and destination must differ.");
  EXPECT_TRUE(moves().empty());
}

TEST_F(LoadoutSheetTest, TheSamePlaceAsSourceAndDestinationMovesNothing) {
  place("Warehouse", "warehouse");
  place("Service Truck", "truck");
  const auto valve = part("PN-V", 5), tape = part("PN-T", 5);
  line("v", valve, "PN-V", 1);
  line("t", tape, "PN-T", 1);
  WidgetTester t;
  open(t);
  choose(t, "loadout-to", 0);  // Warehouse
  EXPECT_EQ(shown(t, "loadout-to"), "Warehouse");
  press(t);
  EXPECT_EQ(t.snackBarText(), "PN-T: Source and destination must differ.");
  EXPECT_FALSE(result_.isReady()) << "the sheet closed";
  EXPECT_TRUE(ticked(t, "v") && ticked(t, "t"));
  EXPECT_TRUE(moves().empty());
}

TEST_F(LoadoutSheetTest, ALineShortOfStockStaysTickedAndASecondPressMovesOnlyThatLine) {
  const auto valve = part("PN-V", 5), tape = part("PN-T", 2);
  line("v", valve, "PN-V", 1);
  line("t", tape, "PN-T", 3);
  WidgetTester t;
  open(t);
  press(t);
  EXPECT_EQ(t.snackBarText(), "PN-T: Only 2.0 available at Warehouse.");
  EXPECT_FALSE(result_.isReady()) << "the sheet closed";
  EXPECT_FALSE(ticked(t, "v")) << "a moved line stayed ticked";
  EXPECT_TRUE(ticked(t, "t"));
  EXPECT_EQ(stockOf(valve), "Service Truck=1 Warehouse=4 total 5");
  EXPECT_EQ(stockOf(tape), "Warehouse=2 total 2");
  dismissSnack(t);

  // The shop finds another tape; the second press moves it and nothing else.
  sql("update public.part_locations set quantity = 3 where part_id = $1::bigint",
      {std::to_string(tape)});
  press(t);
  ASSERT_TRUE(result_.isReady()) << t.snackBarText();
  EXPECT_EQ(t.snackBarText(), "Materials transferred.");
  EXPECT_EQ(stockOf(valve), "Service Truck=1 Warehouse=4 total 5");
  EXPECT_EQ(stockOf(tape), "Service Truck=3 Warehouse=0 total 3");
  EXPECT_EQ(moves(), (std::vector<std::string>{"PN-V 1 Job load-out J-LOAD true",
                                               "PN-T 3 Job load-out J-LOAD true"}));
}

TEST_F(LoadoutSheetTest, AFractionalQuantityMovesWholeUnitsAndKeepsThePartsTotal) {
  const auto sealant = part("PN-S", 5);
  line("s", sealant, "PN-S", 1.5);
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Qty 1.5")));
  press(t);
  ASSERT_TRUE(result_.isReady()) << t.snackBarText();
  EXPECT_EQ(stockOf(sealant), "Service Truck=2 Warehouse=3 total 5");
  EXPECT_EQ(moves(), (std::vector<std::string>{"PN-S 2 Job load-out J-LOAD true"}));
}

TEST_F(LoadoutSheetTest, ATransferThatFailsInsideTheBackendMovesNothingAndEndsTheRun) {
  const auto valve = part("PN-V", 5), tape = part("PN-T", 5);
  line("v", valve, "PN-V", 1);
  line("t", tape, "PN-T", 1);
  WidgetTester t;
  open(t);
  // The job is deleted on the backend just as the first line's transfer goes out: the journal
  // row cannot name it, after the stock rows had changed.
  proxy_->policy = [this](const testing::ProxyRequest& r) {
    if (r.target.find("rpc/transfer_inventory") != std::string::npos)
      sql("delete from public.jobs where id = $1::bigint", {std::to_string(backendJobId_)});
    return testing::FaultProxy::Step::kForward;
  };
  press(t);
  const auto errors = t.takeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("23503"), std::string::npos) << errors[0];
  EXPECT_EQ(t.snackBarText(), "");
  EXPECT_TRUE(t.exists(find::text("Transfer selected")));
  EXPECT_FALSE(result_.isReady()) << "the sheet closed";
  EXPECT_EQ(stockOf(valve), "Warehouse=5 total 5");
  EXPECT_EQ(stockOf(tape), "Warehouse=5 total 5");
  EXPECT_TRUE(moves().empty());
  EXPECT_TRUE(ticked(t, "v") && ticked(t, "t"));
}

}  // namespace
}  // namespace app
