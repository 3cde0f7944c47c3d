// The approved-suppliers sheet headless against the local backend: links saved and marked
// preferred from the form, the numbers it reads from the inputs, the names and numbers it falls
// back to, the web search of a supplier part number, a technician's read-only list, and failed
// loads, saves and removals.
#include "app/inventory/part_suppliers_sheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/services/foundation/testing/signed_in_member.h"
#include "app/services/parts/part_suppliers_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/core/builders.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/form_sweep.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app {
namespace {

using supabase::testing::wait;
using testing::FaultProxy;
using testing::ProxyRequest;
using namespace ui;

Finder keyed(const std::string& key) {
  return find::byKey(ValueKey(key));
}

// Runs the sheet against a real backend through a proxy. Tests read the result from the screen and
// from the database, and use the proxy to count, refuse or hold requests.
class PartSuppliersSheetTest : public testing::SignedInMemberTest {
 protected:
  // Hands the base class the proxy's address in place of the backend's own, so the app's requests
  // pass through proxy_.
  std::string backendUrl() override {
    proxy_ = std::make_unique<FaultProxy>(env_->url);
    return proxy_->url();
  }
  void SetUp() override {
    SignedInMemberTest::SetUp();
    // A skipped or failed base setup still returns here, so the rest must be left out explicitly.
    if (IsSkipped() || HasFatalFailure()) return;
    // Connects the app's plugin channels to hub_, where launcher_ records the addresses that would
    // open in a browser.
    setAppEndpoint(&hub_.app());
  }
  void TearDown() override {
    setAppEndpoint(nullptr);
    SignedInMemberTest::TearDown();
    // The proxy goes last, because the base class was given its address and has to finish tearing
    // down first.
    proxy_.reset();
  }

  std::int64_t part(const std::string& number) {
    return insertId("insert into public.parts (organization_id, part_number) values ($1, $2)",
                    {org_, number});
  }
  // An empty name is stored as null, which is how a test gets an unnamed supplier.
  std::int64_t supplier(const std::string& name) {
    return insertId(
        "insert into public.supplier (organization_id, supplier_name) values ($1, nullif($2, ''))",
        {org_, name});
  }
  // "number:lead:min:preferred:source" of the part's link to the supplier, "~" for null.
  std::string linkOf(std::int64_t partId, std::int64_t supplierId) {
    // concat_ws leaves nulls out, so each column is replaced by "~" first to keep the five places
    // fixed. A link with just a lead time of 7 starts "~:7:~". Without a link the result is an
    // empty string, which tests use to check that nothing is stored.
    return value(
        "select concat_ws(':', coalesce(supplier_part_number, '~'), "
        "coalesce(lead_time_days::text, '~'), coalesce(min_order_qty::text, '~'), "
        "coalesce(preferred::text, '~'), coalesce(price_source, '~')) from public.part_suppliers "
        "where part_id = $1::bigint and supplier_id = $2::bigint",
        {s(partId), s(supplierId)});
  }
  std::int64_t linkId(std::int64_t partId, std::int64_t supplierId) {
    // The link must exist: std::stoll throws on the empty string that a missing row gives.
    return std::stoll(value(
        "select id::text from public.part_suppliers where part_id = $1::bigint and supplier_id = "
        "$2::bigint",
        {s(partId), s(supplierId)}));
  }

  void open(std::int64_t partId, std::optional<std::string> number,
            Brightness brightness = Brightness::light) {
    // The sheet needs a context inside the app, so a page with one button opens it. The future is
    // not awaited, since it completes only when the sheet closes.
    t_.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(brightness).toThemeData(),
        .home = Scaffold({.body = Builder({.builder =
                                               [partId, number](BuildContext& context) {
                                                 BuildContext* c = &context;
                                                 return TextButton(
                                                     {.key = ValueKey("open-sheet"),
                                                      .onPressed =
                                                          [c, partId, number] {
                                                            base::unawaited(
                                                                PartSuppliersSheet::show(*c, partId,
                                                                                         number));
                                                          },
                                                      .child = Text("Suppliers")});
                                               }})}),
    }));
    t_.tap(keyed("open-sheet"));
    t_.pump();
    settle();
  }
  // A failed load ends the spinner as well, so this serves the error tests too.
  void settle() {
    t_.pumpUntil([&] { return !t_.exists(keyed("suppliers-loading")); }, "the links");
    t_.pumpAndSettle();
  }
  bool shows(const std::string& text) { return t_.exists(find::text(text)); }
  // The sheet's reload comes after the save's answer: waits until it shows the text.
  bool comesUp(const std::string& text) {
    // The wait is the real check. The true it returns lets the call stand inside EXPECT_TRUE.
    t_.pumpUntil([&] { return shows(text); }, text);
    return true;
  }
  // Reads the inner Dropdown, whose values are places in the list written as text: "0" is the
  // first supplier, whatever its id.
  const DropdownProps& supplierField() {
    return t_.props<DropdownProps>(
        find::descendant(keyed("suppliers-supplier"), find::byKind("Dropdown")));
  }
  // Chooses the supplier at that place of the list (Z to A).
  void choose(int place) {
    // Calls the callback directly without opening the menu. With Zed, Bolt and Acme in the list,
    // choose(1) picks Bolt.
    supplierField().onChanged(std::to_string(place));
    t_.pumpAndSettle();
  }
  std::string textOf(const std::string& key) {
    return t_.props<EditableTextProps>(find::descendant(keyed(key), find::byKind("EditableText")))
        .text;
  }
  // The message under a field, or none when the field was accepted.
  std::optional<std::string> errorOf(const std::string& key) {
    return t_.props<EditableTextProps>(find::descendant(keyed(key), find::byKind("EditableText")))
        .decoration.errorText;
  }
  bool switchOn() {
    return t_.props<ToggleProps>(
                 find::descendant(keyed("suppliers-preferred"), find::byKind("Toggle")))
               .value == true;
  }
  bool saveEnabled() { return t_.props<ButtonProps>(keyed("suppliers-save")).enabled; }
  // Fills the form and saves; waits until the sheet has reloaded or shows an error.
  void save(const std::string& number, const std::string& lead, const std::string& minQty,
            bool preferred) {
    t_.enterText(keyed("suppliers-part-number"), number);
    t_.enterText(keyed("suppliers-lead-time"), lead);
    t_.enterText(keyed("suppliers-min-qty"), minQty);
    // Taps the switch only if it differs, so preferred names the state wanted and not a toggle.
    if (switchOn() != preferred) t_.tap(keyed("suppliers-preferred"));
    t_.pumpAndSettle();
    // Counted before the tap, so that requests made while opening the sheet do not count towards
    // the three awaited below.
    const auto before = proxy_->seen().size();
    t_.ensureVisible(keyed("suppliers-save"));
    t_.tap(keyed("suppliers-save"));
    // Seeing the requests does not prove that their answers are drawn, so tests follow up with
    // comesUp for text that the reload brings.
    t_.pumpUntil(
        [&] {
          // The save, the links and the suppliers read again; or the refusal shown.
          return t_.exists(keyed("suppliers-error")) || proxy_->seen().size() >= before + 3;
        },
        "the save");
    t_.pumpAndSettle();
  }
  // Replaces the whole policy, so an earlier refusal ends here. A condition that is always false
  // lets everything through again.
  void refuse(std::function<bool(const ProxyRequest&)> which) {
    proxy_->policy = [which](const ProxyRequest& r) {
      return which(r) ? FaultProxy::Step::kRefuse : FaultProxy::Step::kForward;
    };
  }

  std::unique_ptr<FaultProxy> proxy_;
  MessageHub hub_;
  // Built from hub_, so it must be declared after it.
  plugins::testing::FakeUrlLauncher launcher_{hub_};
  // Tall enough to give the long form room; tests still scroll to the save button before most
  // taps.
  WidgetTester t_{{.size = {900, 1400}}};
};

TEST_F(PartSuppliersSheetTest, TheFormSavesLinksAndThePreferredOneTakesTheMark) {
  const auto valve = part("VLV-2");
  const auto acme = supplier("Acme"), bolt = supplier("Bolt"), zed = supplier("Zed");
  open(valve, "VLV-2");
  EXPECT_TRUE(shows("Suppliers · VLV-2"));
  EXPECT_TRUE(shows("No suppliers linked yet."));
  EXPECT_EQ(supplierField().value, "0") << "the first supplier of the list, Zed, is chosen";

  save(" ZD 1/2&3 ", " 12 ", "5", true);
  // The spaces around the part number and the lead time are gone, and the source is "confirmed"
  // although the sheet passes none.
  EXPECT_EQ(linkOf(valve, zed), "ZD 1/2&3:12:5:true:confirmed");
  EXPECT_TRUE(comesUp("Approved · Preferred · Lead: 12 days"));
  EXPECT_EQ(textOf("suppliers-part-number"), "");
  EXPECT_EQ(textOf("suppliers-lead-time"), "");
  EXPECT_EQ(textOf("suppliers-min-qty"), "");
  EXPECT_FALSE(switchOn());
  EXPECT_EQ(supplierField().value, "0") << "the supplier stays chosen";

  // Bolt becomes the preferred one; Zed stays approved. Blank numbers are stored as none.
  choose(1);
  save("", "", "", true);
  EXPECT_EQ(linkOf(valve, bolt), "~:~:~:true:confirmed");
  // Only the preferred mark of Zed's link changes; its number, lead time and minimum must survive
  // the save of another link.
  EXPECT_EQ(linkOf(valve, zed), "ZD 1/2&3:12:5:false:confirmed");
  EXPECT_TRUE(comesUp("Approved · Preferred · Lead: — days"));
  EXPECT_TRUE(comesUp("Approved · Lead: 12 days"));
  // What is no whole number of days or no smallest order is refused under its field, as typed,
  // and nothing is sent (it used to be stored as none).
  struct Refused {
    const char *lead, *minQty;
    std::optional<std::string> leadError, minQtyError;
  };
  // Each row pairs a lead time and a minimum with the message expected under each. "1.5" is a
  // number but not whole, while "1e9" is not accepted as a number at all. Twenty nines exceed the
  // 64-bit limit of 9223372036854775807 and get the same message as letters. In the first row the
  // blank minimum passes while the lead time is refused.
  const Refused refused[] = {
      {"1.5", "", "Enter a whole number.", std::nullopt},
      {"-3", "-3", "Negative numbers are not allowed.", "Negative numbers are not allowed."},
      {"ten", "0", "Enter a number.", "Zero is not allowed."},
      {"1e9", "99999999999999999999", "Enter a number.", "Enter a number."}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.lead);
    t_.enterText(keyed("suppliers-lead-time"), r.lead);
    t_.enterText(keyed("suppliers-min-qty"), r.minQty);
    // An unchanged count after the tap shows that validation stopped the save before a request
    // left.
    const auto before = proxy_->seen().size();
    t_.ensureVisible(keyed("suppliers-save"));
    t_.tap(keyed("suppliers-save"));
    t_.pumpAndSettle();
    EXPECT_EQ(errorOf("suppliers-lead-time"), r.leadError);
    EXPECT_EQ(errorOf("suppliers-min-qty"), r.minQtyError);
    EXPECT_EQ(textOf("suppliers-lead-time"), r.lead);
    EXPECT_EQ(proxy_->seen().size(), before);
  }
  // Bolt is still chosen, so this changes its existing link. "+7" and " 7 " are both read as 7,
  // and the messages left by the last refused row do not block valid input.
  save("", "+7", " 7 ", true);
  EXPECT_EQ(linkOf(valve, bolt), "~:7:7:true:confirmed");

  // The web search only for a link with a supplier part number, the number encoded.
  const auto zedLink = linkId(valve, zed), boltLink = linkId(valve, bolt);
  EXPECT_FALSE(t_.exists(keyed("suppliers-buy-" + s(boltLink))));
  EXPECT_EQ(t_.props<ButtonProps>(keyed("suppliers-buy-" + s(zedLink))).tooltip, "Buy (affiliate)");
  t_.tap(keyed("suppliers-buy-" + s(zedLink)));
  t_.pumpUntil([&] { return !launcher_.opened.empty(); }, "the browser");
  // The space became %20, the slash %2F and the ampersand %26, which is followed by the number's
  // own 3.
  EXPECT_EQ(launcher_.opened.back(), "https://www.google.com/search?q=ZD%201%2F2%263");

  t_.tap(keyed("suppliers-delete-" + s(boltLink)));
  // The row leaves the screen only after the removal and the reload, so the database can be
  // checked right after this wait.
  t_.pumpUntil([&] { return !t_.exists(keyed("suppliers-link-" + s(boltLink))); }, "the removal");
  EXPECT_EQ(linkOf(valve, bolt), "");
  // Acme never had a link, so this shows that the saves went to the chosen suppliers alone.
  EXPECT_EQ(linkOf(valve, acme), "");
  EXPECT_TRUE(t_.exists(keyed("suppliers-link-" + s(zedLink))));
}

// The sheet's number fields given "ten", "-1", "0" and nothing: refused under the field, or stored
// as typed.
TEST_F(PartSuppliersSheetTest, TheNumberFieldsStoreAsTypedOrRefuseUnderThemselves) {
  const auto valve = part("VLV-9");
  const auto zed = supplier("Zed");
  std::string lastLink;
  // The sweep drives the sheet through these callbacks: open a fresh one, type into a field found
  // by its label, save, then read back what was stored.
  const ui::testing::SweepScreen sheet{
      .name = "part suppliers",
      .fields = {"Lead time (days)", "Min order qty"},
      .open =
          [&]() -> WidgetTester& {
            // Removes the link of the round before. Otherwise an old row would look like a
            // successful save.
            sql("delete from public.part_suppliers where part_id = $1::bigint", {s(valve)});
            // Takes the previous sheet down, so that the next one starts with new inputs.
            t_.pumpWidget(SizedBoxShrink());
            open(valve, "VLV-9");
            // Both fields start valid, so a refusal can come only from the value the sweep puts
            // into one of them.
            t_.enterText(keyed("suppliers-lead-time"), "3");
            t_.enterText(keyed("suppliers-min-qty"), "2");
            return t_;
          },
      .save =
          [&](WidgetTester& t) {
            t.ensureVisible(keyed("suppliers-save"));
            t.tap(keyed("suppliers-save"));
            t.pumpUntil(
                [&] {
                  // A round ends with a message under either field or with a stored link,
                  // whichever the value leads to.
                  return errorOf("suppliers-lead-time") || errorOf("suppliers-min-qty") ||
                         !linkOf(valve, zed).empty();
                },
                "the save or its refusal");
            t.pumpAndSettle();
          },
      .saved = [&](const std::string& label) -> std::optional<ui::testing::SavedNumber> {
        const std::string link = linkOf(valve, zed);  // "number:lead:min:..."
        // No link means that nothing was saved. That differs from a saved link whose number is
        // null, returned below as a SavedNumber without a value.
        if (link.empty()) return std::nullopt;
        // For "~:3:2:..." the first colon is at 1, so lead is 2; the next is at 3, so min is 4.
        // The lead time is then the 4 - 1 - 2 = 1 character at 2, "3", and the minimum runs from 4
        // to the colon at 5, "2". The part number is left blank, so it adds no colon of its own.
        const auto lead = link.find(':') + 1, min = link.find(':', lead) + 1;
        const std::string v = label == "Lead time (days)"
                                  ? link.substr(lead, min - 1 - lead)
                                  : link.substr(min, link.find(':', min) - min);
        return ui::testing::SavedNumber{v == "~" ? std::nullopt
                                                 : std::optional<double>(std::stod(v))};
      }};
  EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(sheet)),
            std::vector<std::string>{});
}

TEST_F(PartSuppliersSheetTest, NamesAndNumbersFallBack) {
  const auto p = part("NO-NUMBER");
  const auto unnamed = supplier("");
  // Inserted directly with just the ids, so the row has no part number, lead time or minimum and
  // the sheet has to fall back.
  sql("insert into public.part_suppliers (organization_id, part_id, supplier_id) values ($1, "
      "$2::bigint, $3::bigint)",
      {org_, s(p), s(unnamed)});
  open(p, std::nullopt);
  EXPECT_TRUE(shows("Suppliers · Part #" + s(p)));
  EXPECT_TRUE(shows("Supplier #" + s(unnamed)));
  EXPECT_TRUE(shows("Approved · Lead: — days"));
  ASSERT_EQ(supplierField().items.size(), 1u);
  // The dropdown names an unnamed supplier plainly "Supplier", while its row in the list adds the
  // id.
  EXPECT_TRUE(t_.exists(find::descendant(keyed("suppliers-supplier"), find::text("Supplier"))));
}

TEST_F(PartSuppliersSheetTest, WithoutSuppliersThereIsNothingToSave) {
  open(part("LONE"), "LONE");
  EXPECT_TRUE(shows("No suppliers linked yet."));
  EXPECT_TRUE(supplierField().items.empty());
  // With an empty list nothing gets chosen on load, and that alone keeps the button off.
  EXPECT_FALSE(saveEnabled());
}

TEST_F(PartSuppliersSheetTest, ATechnicianSeesTheListOnly) {
  const auto p = part("VLV-9");
  const auto acme = supplier("Acme");
  // Saved before the technician signs in, while the fixture's own member is still the one signed
  // in.
  wait(PartSuppliersService::instance().upsert(p, acme, "AC-1", 4, std::nullopt, true));
  const auto link = linkId(p, acme);
  signInMember("tech", "technician");
  open(p, "VLV-9");
  EXPECT_TRUE(shows("Acme"));
  EXPECT_TRUE(shows("Approved · Preferred · Lead: 4 days"));
  // The web search stays, as it does not depend on the right to edit.
  EXPECT_TRUE(t_.exists(keyed("suppliers-buy-" + s(link))));
  for (const char* key :
       {"suppliers-supplier", "suppliers-part-number", "suppliers-preferred", "suppliers-save"})
    EXPECT_FALSE(t_.exists(keyed(key))) << key;
  EXPECT_FALSE(t_.exists(keyed("suppliers-delete-" + s(link))));
}

TEST_F(PartSuppliersSheetTest, FailuresShowTheirErrorAndKeepTheInputs) {
  const auto p = part("VLV-3");
  const auto acme = supplier("Acme");
  // Matches the read of the links but not the save, whose target contains "part_supplier_link"
  // without the s.
  refuse(
      [](const ProxyRequest& r) { return r.target.find("part_suppliers") != std::string::npos; });
  open(p, "VLV-3");
  EXPECT_TRUE(t_.exists(keyed("suppliers-load-error")));
  // Nothing has loaded yet, so the form is missing along with the list.
  EXPECT_FALSE(t_.exists(keyed("suppliers-save")));
  refuse([](const ProxyRequest&) { return false; });
  t_.tap(keyed("suppliers-retry"));
  settle();
  EXPECT_FALSE(t_.exists(keyed("suppliers-load-error")));
  EXPECT_TRUE(shows("No suppliers linked yet."));

  // A refused save keeps what was typed and reloads nothing.
  refuse([](const ProxyRequest& r) {
    return r.target.find("save_part_supplier_link") != std::string::npos;
  });
  // The wait inside ends on the error, since a refused save is not followed by the two reads.
  save("AC-7", "3", "", true);
  EXPECT_TRUE(t_.exists(keyed("suppliers-error")));
  EXPECT_EQ(textOf("suppliers-part-number"), "AC-7");
  EXPECT_EQ(textOf("suppliers-lead-time"), "3");
  EXPECT_TRUE(switchOn());
  EXPECT_EQ(linkOf(p, acme), "");

  // The button is off while a save is under way.
  proxy_->policy = [](const ProxyRequest& r) {
    return r.target.find("save_part_supplier_link") != std::string::npos
               ? FaultProxy::Step::kHold
               : FaultProxy::Step::kForward;
  };
  // The inputs still hold what the refused save left, so a tap is enough to send them again.
  t_.tap(keyed("suppliers-save"));
  // Once the proxy holds the request, the save is certainly under way and cannot finish, so the
  // state of the button can be checked without a race.
  t_.pumpUntil([&] { return proxy_->heldCount() == 1; }, "the save to leave");
  t_.pump();
  EXPECT_FALSE(saveEnabled());
  EXPECT_FALSE(t_.exists(keyed("suppliers-error"))) << "the old error goes with a new save";
  proxy_->policy = nullptr;
  proxy_->releaseHeld();
  EXPECT_TRUE(comesUp("Approved · Preferred · Lead: 3 days"));
  t_.pumpAndSettle();
  EXPECT_TRUE(saveEnabled());
  EXPECT_EQ(linkOf(p, acme), "AC-7:3:~:true:confirmed");

  // A refused removal shows its error and keeps the link.
  const auto link = linkId(p, acme);
  // Refuses by method, so the removal fails while reads would still pass.
  refuse([](const ProxyRequest& r) { return r.method == "DELETE"; });
  t_.tap(keyed("suppliers-delete-" + s(link)));
  t_.pumpUntil([&] { return t_.exists(keyed("suppliers-error")); }, "the refusal");
  // The row remains because a failed removal returns before the reload.
  EXPECT_TRUE(t_.exists(keyed("suppliers-link-" + s(link))));
  EXPECT_EQ(linkOf(p, acme), "AC-7:3:~:true:confirmed");
}

// Pictures of the sheet with links and its form, in both themes, for a developer to look at
// (BALTRUNE_SHOTS_DIR, else the test's temporary folder).
TEST_F(PartSuppliersSheetTest, PicturesOfTheSheet) {
  const auto p = part("VLV-2");
  const auto acme = supplier("Acme Valves"), bolt = supplier("Bolt & Nut Supply");
  supplier("Zed Industrial");
  wait(PartSuppliersService::instance().upsert(p, acme, "AV-220", 5, 10, true));
  // A link without number, lead time or minimum puts a row with a dash and no web search into the
  // picture.
  wait(PartSuppliersService::instance().upsert(p, bolt, std::nullopt, std::nullopt, std::nullopt,
                                               false));
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // An empty variable counts as unset.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    open(p, "VLV-2", b);
    EXPECT_TRUE(shows("Approved · Preferred · Lead: 5 days"));
    const std::string path =
        folder + "/part-suppliers-sheet-" + (b == Brightness::dark ? "dark" : "light") + ".png";
    // Checks that the picture could be written; its content is not compared with anything.
    EXPECT_TRUE(EngineLayout::of(t_.binding())->tree().writePng(path)) << path;
  }
}

}  // namespace
}  // namespace app
