// The change order screens headless against the local backend: the list and the new-change
// dialog with its refusals and part search, the detail's actions by status, lines and the
// effectivity pickers.
#include <gtest/gtest.h>

#include <string>

#include "app/manufacturing/eco_list_screen.h"
#include "app/services/engineering/eco_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/testing/widget_tester.h"

namespace app {
namespace {

using supabase::testing::wait;
using namespace ui;

// Matches the string keys listed above the screens' classes, so renaming a key there breaks these
// tests.
Finder keyed(const std::string& key) { return find::byKey(ValueKey(key)); }

// The helpers pass org_ into their SQL, so BOMs, parts and counts stay within this fixture's
// organization. Setup rows are written straight to the tables, which keeps the screens out of the
// preparation.
class EcoScreensTest : public app::testing::OwnerBackendTest {
 protected:
  EcoScreensTest() : OwnerBackendTest({.tag = "eco-screens", .organization = "Change Co"}) {}

  // The id is read back as text and turned into the number that EcoService::createEco takes. The
  // BOM gets no lines here, which the cut-in test relies on when it later expects just the line it
  // added.
  std::int64_t newBom(const std::string& name) {
    return std::stoll(value(
        "insert into public.assembly_boms (organization_id, name, is_active) values ($1::uuid, $2, "
        "true) returning id::text",
        {org_, name}));
  }
  void newPart(const std::string& number, const std::string& description) {
    sql("insert into public.parts (organization_id, part_number, description, is_active) values "
        "($1::uuid, $2, $3, true)",
        {org_, number, description});
  }
  std::string ecoCount() {
    return value("select count(*)::text from public.engineering_change_orders where "
                 "organization_id = $1::uuid",
                 {org_});
  }
  // The screens load from a real backend, so a widget can appear some frames after the tap that
  // causes it. Pumping until the finder matches waits for that answer, and its description labels
  // the wait.
  void until(app::testing::RouterHarness& h, const Finder& f) {
    h.t.pumpUntil([&] { return h.t.exists(f); }, f.description);
  }
  void openDialog(app::testing::RouterHarness& h) {
    h.tapKey("eco-add");
    until(h, keyed("eco-title"));
  }
  // The search is limited to the target control because a label such as "Part" may also stand
  // elsewhere in the dialog.
  void chooseTarget(app::testing::RouterHarness& h, const std::string& label) {
    h.t.tap(find::descendant(keyed("eco-target"), find::text(label)));
    h.settle();
  }
  // The entry's text can match more than once while the menu is open, so the last match is the one
  // tapped.
  void chooseBom(app::testing::RouterHarness& h, const std::string& entry) {
    h.tapKey("eco-bom");
    h.t.tap(find::text(entry).last());
    h.settle();
  }
};

// Runs the dialog from refusal to success: a blank title, three missing targets, a part found by
// search, then a machine named by its BOM alone. The database is read after each stage to prove
// what was or was not stored.
TEST_F(EcoScreensTest, TheDialogRefusesIncompleteTargetsAndCreatesWhatItNames) {
  const std::int64_t bom = newBom("Hoist");
  newPart("HX-100", "Hex bolt");
  app::testing::RouterHarness h;
  h.go("/engineering-changes");
  until(h, find::text("No ECOs yet."));

  // A blank title is said under it; the dialog stays and nothing is created.
  openDialog(h);
  h.type("eco-title", "   ");
  h.tapKey("eco-create");
  EXPECT_TRUE(h.t.exists(keyed("eco-title")));
  EXPECT_TRUE(h.t.exists(find::text("This field is required.")));
  h.tapKey("eco-cancel");
  EXPECT_FALSE(h.t.exists(keyed("eco-title")));

  struct Refusal {
    const char* target;
    const char* text;
  } refusals[] = {{"Assembly", "Pick the assembly it changes."},
                  {"Part", "Pick the part it changes."},
                  {"Machine", "Name the machine, or pick its BOM."}};
  // The loop opens the dialog again without cancelling the last one, so it relies on Create
  // closing it even when the target is refused. Waiting out the snack bar keeps one round's
  // message from lingering into the next.
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.target);
    openDialog(h);
    h.type("eco-title", "Stronger hinge");
    chooseTarget(h, r.target);
    h.tapKey("eco-create");
    EXPECT_TRUE(h.shows(r.text));
    h.waitOutSnackBar();
  }
  // Covers the blank title as well as the three refused targets, since nothing has been created
  // before this point.
  EXPECT_EQ(ecoCount(), "0");

  // One character empties the results; a second one searches. A pick then an edit drops it.
  openDialog(h);
  h.type("eco-title", "Longer bolt");
  // A BOM is chosen while the target is still the assembly, and then the target moves to a part.
  // The 'none' expected in the stored row shows that this earlier choice is not sent along.
  chooseBom(h, "Hoist (rev A)");
  chooseTarget(h, "Part");
  h.type("eco-part", "H");
  h.settle();
  EXPECT_FALSE(h.t.exists(find::text("HX-100")));
  h.type("eco-part", "HX");
  h.t.pumpUntil([&] { return h.t.exists(find::text("Hex bolt")); }, "the search's results");
  h.t.tap(find::text("Hex bolt"));
  h.settle();
  EXPECT_TRUE(h.t.exists(keyed("eco-part-clear")));
  h.tapKey("eco-create");
  until(h, find::text("Lines"));
  // rfind with position 0 can match just at the start, so this checks that the top route begins
  // with the detail path, whatever id the new order received.
  EXPECT_EQ(h.stack().back().rfind("/engineering-changes/", 0), 0u);
  const auto rows = sql(
      "select target_type, coalesce(bom_id::text, 'none') as bom, target_label from "
      "public.engineering_change_orders where organization_id = $1::uuid",
      {org_});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("target_type"), "part");
  EXPECT_EQ(rows[0].at("bom"), "none") << "a part change never sends a BOM";
  EXPECT_EQ(rows[0].at("target_label"), "HX-100");

  // A machine with only its BOM is accepted and gets that BOM.
  h.go("/engineering-changes");
  until(h, keyed("eco-add"));
  openDialog(h);
  h.type("eco-title", "Guard rail");
  chooseTarget(h, "Machine");
  chooseBom(h, "Hoist (rev A)");
  h.tapKey("eco-create");
  until(h, find::text("Lines"));
  EXPECT_EQ(value("select bom_id::text from public.engineering_change_orders where title = "
                  "'Guard rail' and organization_id = $1::uuid",
                  {org_}),
            std::to_string(bom));
}

// Walks one order through statuses and roles and compares the three action buttons. For example,
// an owner may cut in a draft or an approved order but not one in review, while a member may add
// lines to a draft and neither approve nor cut in.
TEST_F(EcoScreensTest, TheDetailOffersWhatTheStatusAllows) {
  auto& ecos = EcoService::instance();
  const std::int64_t bom = newBom("Crane");
  const auto draft = wait(ecos.createEco("Draft one", std::nullopt, bom));
  wait(ecos.addLine("add", draft.id, "P-1", 2));
  // Has neither part number nor quantity, so the detail must show it as "remove · ?".
  wait(ecos.addLine("remove", draft.id, std::nullopt, std::nullopt, {.sequence = 5}));
  struct Case {
    const char* status;
    const char* role;
    bool approve, cutIn, addLine;
  } cases[] = {{"draft", "owner", true, true, true},
               {"draft", "admin", true, true, true},
               {"draft", "member", false, false, true},
               {"approved", "owner", false, true, true},
               {"in_review", "owner", false, false, true},
               {"applied", "owner", false, false, false}};  // last: applied is final
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + c.role);
    actAs(c.role);
    // The status is set by SQL rather than through the service, so a row such as in_review needs
    // no workflow steps to reach it. A new harness then loads the detail afresh under the current
    // role.
    sql("update public.engineering_change_orders set status = $2 where id = $1::bigint",
        {std::to_string(draft.id), c.status});
    app::testing::RouterHarness h;
    h.go("/engineering-changes/" + std::to_string(draft.id));
    until(h, find::text("Draft one"));
    EXPECT_EQ(h.t.exists(keyed("eco-approve")), c.approve);
    EXPECT_EQ(h.t.exists(keyed("eco-cut-in")), c.cutIn);
    EXPECT_EQ(h.t.exists(keyed("eco-add-line")), c.addLine);
    EXPECT_TRUE(h.shows("add · P-1"));
    EXPECT_TRUE(h.shows("Qty 2.00"));
    EXPECT_TRUE(h.shows("remove · ?"));
  }

  actAs("owner");
  app::testing::RouterHarness h;
  h.go("/engineering-changes/999999999");
  until(h, find::text("ECO not found"));
}

TEST_F(EcoScreensTest, LinesCutInAndEffectivityFromTheDetail) {
  auto& ecos = EcoService::instance();
  const std::int64_t bom = newBom("Loader");
  const auto eco = wait(ecos.createEco("Add a pin", std::nullopt, bom));
  const std::string id = std::to_string(eco.id);
  // Both dates are stored directly so that the pickers open on an order that already has a range.
  // Cancelling the first picker still leads to the second, hence the two separate waits below.
  sql("update public.engineering_change_orders set effectivity_start = '2025-01-05', "
      "effectivity_end = '2036-02-01' where id = $1::bigint",
      {id});
  app::testing::RouterHarness h;
  h.go("/engineering-changes/" + id);
  until(h, find::text("Add a pin"));
  EXPECT_TRUE(h.shows("draft · Loader · Effectivity Jan 5, 2025 → Feb 1, 2036"));

  // Both pickers cancelled: the dates stay. (The tester's clock reads 1 January 2026.)
  h.tapKey("eco-effectivity");
  until(h, find::text("Effectivity start"));
  h.t.tap(find::text("Cancel"));
  h.settle();
  until(h, find::text("Effectivity end (optional)"));
  h.t.tap(find::text("Cancel"));
  h.settle();
  until(h, find::text("Add a pin"));
  EXPECT_EQ(value("select effectivity_start::text || ' ' || effectivity_end::text from "
                  "public.engineering_change_orders where id = $1::bigint",
                  {id}),
            "2025-01-05 2036-02-01");

  h.tapKey("eco-add-line");
  // The spaces around the number are deliberate: the exact text "add · PIN-4" expected below
  // appears only if they are trimmed.
  h.type("eco-line-part", " PIN-4 ");
  h.type("eco-line-qty", "3");
  h.tapKey("eco-line-add");
  until(h, find::text("add · PIN-4"));

  // The order is still a draft here, so this also covers an owner cutting in without approving
  // first. The quantity 3 typed above must arrive in the BOM as "PIN-4 x3".
  h.tapKey("eco-cut-in");
  h.t.pumpUntil([&] { return !h.t.snackBarText().empty(); }, "the cut-in's answer");
  EXPECT_EQ(h.t.snackBarText(), "ECO applied to BOM.");
  until(h, find::text("applied · Loader · Effectivity Jan 5, 2025 → Feb 1, 2036"));
  EXPECT_FALSE(h.t.exists(keyed("eco-cut-in")));
  EXPECT_EQ(value("select part_number || ' x' || quantity::text from public.assembly_bom_lines "
                  "where bom_id = $1::bigint",
                  {std::to_string(bom)}),
            "PIN-4 x3");
}

// Each screen is first loaded against an unreachable address, then retried after the client is
// restored. The order is created beforehand, while the backend still answers. Id 0 stands for a
// missing record, so those cases also prove that a failed load and a record not found are told
// apart.
TEST_F(EcoScreensTest, AFailedLoadShowsWhyAndRetries) {
  wait(EcoService::instance().createEco("Reachable", std::nullopt, newBom("Frame")));
  struct Case {
    const char* location;
    const char* retry;
    const char* loaded;
  } cases[] = {{"/engineering-changes", "eco-retry", "ECO-0001 · Reachable"},
               {"/engineering-changes/0", "eco-detail-retry", "ECO not found"},
               {"/engineering-change-requests", "ecr-retry", "No change requests yet."},
               {"/engineering-change-requests/0", "ecr-detail-retry", "Not found."},
               {"/cad-import", "cad-retry", "Upload CAD export"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    SupaLoom::reinitialize(env_->anonKey, "http://127.0.0.1:9");
    app::testing::RouterHarness h;
    h.go(c.location);
    until(h, keyed(c.retry));
    EXPECT_TRUE(h.t.exists(find::textContaining("Could not load the ")));
    // Restoring the client comes first, then the sign-in, then the retry, because the retried load
    // has to run against the real backend as the owner.
    SupaLoom::reinitialize(env_->anonKey, env_->url);
    signInOwner();
    h.tapKey(c.retry);
    until(h, find::text(c.loaded));
  }
}

}  // namespace
}  // namespace app
