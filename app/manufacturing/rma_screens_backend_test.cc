// The returns screens headless against the local backend: the list's filter texts and its menu
// on open returns only, the credit and replacement dialogs, and the raise sheet with its warranty
// check: prefilled and checked at once, a machine that is not found, a lookup that fails and a
// double tap that raises one return.
#include <gtest/gtest.h>

#include <string>

#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/manufacturing/rma_screens.h"
#include "app/services/returns/rma_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"

namespace app {
namespace {

using supabase::testing::wait;
using namespace ui;
using Step = app::testing::FaultProxy::Step;

// Finds a widget by the string key it was given, the keys being those listed above the screens'
// classes.
Finder keyNamed(const std::string& key) { return find::byKey(ValueKey(key)); }

// Fixture for the returns screens. A test seeds rows through the helpers, drives a RouterHarness
// and then reads the table itself, so what was recorded is checked apart from what the screen
// shows.
class RmaScreensTest : public app::testing::OwnerBackendTest {
 protected:
  RmaScreensTest() : OwnerBackendTest({.tag = "rma-screens", .organization = "Returns Co"}) {}

  // Gives the base fixture the proxy's address in place of env_->url, so a test can hold or refuse
  // chosen requests through proxy_->policy. proxy_ is created here and nowhere else, and the tests
  // use it without a null check.
  std::string backendUrl() override {
    proxy_ = std::make_unique<app::testing::FaultProxy>(env_->url);
    return proxy_->url();
  }

  // Creates the return through the service, then writes any status other than "open" straight into
  // the row, past the steps of the menu. The returned copy was taken before that update, so rely
  // on its id and number and not on its status.
  Rma newRma(const std::string& part, const std::string& status = "open") {
    const Rma r = wait(RmaService::instance().create({.partNumber = part}));
    if (status != "open")
      sql("update public.rmas set status = $2 where id = $1::bigint",
          {std::to_string(r.id), status});
    return r;
  }
  // `column` is pasted into the statement while the id is bound, which is why callers may pass an
  // expression such as concat(status, '|', credit_amount). A null column is expected to read as
  // "".
  std::string col(std::int64_t id, const std::string& column) {
    return value("select " + column + "::text from public.rmas where id = $1::bigint",
                 {std::to_string(id)});
  }
  // Pumps frames until the finder matches, handing over the finder's description as the name of
  // what is awaited.
  void until(app::testing::RouterHarness& h, const Finder& f) {
    h.t.pumpUntil([&] { return h.t.exists(f); }, f.description);
  }
  // Picks a menu action of the return, answering its dialog with `text` when it has one.
  void advance(app::testing::RouterHarness& h, std::int64_t id, const std::string& action,
               const std::string& status, std::optional<std::string> text = std::nullopt) {
    // After an earlier step the list may still be reading, so the menu button is awaited before it
    // is tapped.
    until(h, keyNamed("rma-menu-" + std::to_string(id)));
    h.tapKey("rma-menu-" + std::to_string(id));
    h.t.tap(find::text(action).last());
    h.settle();
    // Tests whether a text was given, not whether it is blank: "  " is typed and saved like any
    // other answer, and only nullopt skips the dialog.
    if (text) {
      h.type("rma-dialog-field", *text);
      h.tapKey("rma-dialog-save");
    }
    // Polls the row in the database rather than the screen, pumping in between so that the
    // screen's own request can get on.
    h.t.pumpUntil([&] {
      h.t.pump(std::chrono::milliseconds(20));
      return col(id, "status") == status;
    }, "the status");
    // The answer reaches the screen after the row changed; then the list reads again.
    h.settle();
    until(h, keyNamed("rma-row-" + std::to_string(id)));
  }
  // A screen whose one button opens the sheet as the build order detail does.
  void showOpener(app::testing::RouterHarness& h, std::optional<std::string> machineSerial) {
    // The order number holds a random uuid, so openers within one test never clash. The id comes
    // back as text and is parsed, because the sheet takes it as a 64-bit number.
    const std::int64_t build = std::stoll(value(
        "insert into public.build_orders (organization_id, order_number, status) "
        "values ($1::uuid, 'BO-' || gen_random_uuid()::text, 'complete') returning id::text",
        {org_}));
    // The Builder supplies a context that lies below App, which the sheet is opened from. The
    // handler runs after the builder has returned, so it keeps a pointer to that context and
    // copies of the other values.
    h.t.pumpWidget(App({.home = Scaffold({.body = Builder({.builder = [=](BuildContext& c) {
                          BuildContext* ctx = &c;
                          return TextButton({.key = ValueKey("open-sheet"),
                                             .onPressed = [ctx, build, machineSerial] {
                                               // The sheet's true or false is not looked at here;
                                               // tests see that it closed by its submit button
                                               // going away.
                                               base::unawaited(
                                                   showRaiseRmaSheet(*ctx, build, machineSerial));
                                             },
                                             .child = Text("Open")});
                        }})})}));
    h.tapKey("open-sheet");
  }
  // Adds a machine shipped that many days ago. The tests count on 10 days being covered by the
  // warranty and 1000 days being past it.
  std::string machine(const std::string& serial, int shippedDaysAgo) {
    return value(
        "insert into public.machines (organization_id, machine_serial, shipped_at) "
        "values ($1::uuid, $2, now() - make_interval(days => $3::int)) returning id",
        {org_, serial, std::to_string(shippedDaysAgo)});
  }

  std::string count() {
    return value("select count(*)::text from public.rmas where organization_id = $1::uuid", {org_});
  }
  // The one return of the organization, as those columns joined by "|".
  std::string raised(const std::string& columns) {
    // concat_ws leaves nulls out, separator included, so a column that may be null needs a
    // coalesce: without it a missing flag gives "SN-OLD" instead of "SN-OLD|none". A bare boolean
    // joins as "t", one cast to text as "true". The query expects a single return, so tests that
    // raise several delete the earlier ones.
    return value("select concat_ws('|', " + columns + ") from public.rmas where organization_id = $1::uuid",
                 {org_});
  }

  // Made by backendUrl(). A test sets its policy to choose a step per request and resets it to
  // nullptr to let requests through again.
  std::unique_ptr<app::testing::FaultProxy> proxy_;
};

TEST_F(RmaScreensTest, TheFilterTextsAndTheMenuOnOpenReturnsOnly) {
  {
    // The block ends this harness before the next one is built, so the second starts with a fresh
    // list.
    app::testing::RouterHarness h;
    h.go("/rmas");
    until(h, find::text("Nothing has been sent back."));
    h.tapKey("rma-filter");
    // With no returns at all the text stays the same whichever way the filter stands.
    EXPECT_TRUE(h.shows("Nothing has been sent back."));
  }
  const Rma credited = newRma("PUMP-1", "credited");
  const Rma rejected = newRma("PUMP-2", "rejected");
  const Rma closed = newRma("PUMP-3", "closed");
  app::testing::RouterHarness h;
  h.go("/rmas");
  // Three returns exist now but none is open, so the default filter has nothing to show and says
  // so in other words than for an empty organization.
  until(h, find::text("Nothing open."));
  h.tapKey("rma-filter");
  until(h, keyNamed("rma-row-" + std::to_string(closed.id)));
  for (const Rma* r : {&credited, &rejected, &closed}) {
    EXPECT_TRUE(h.t.exists(keyNamed("rma-row-" + std::to_string(r->id))));
    // A return that was credited, rejected or closed has no next status, so its row carries no
    // menu.
    EXPECT_FALSE(h.t.exists(keyNamed("rma-menu-" + std::to_string(r->id)))) << r->status;
  }
  EXPECT_TRUE(h.shows(credited.rmaNumber + " · PUMP-1"));
  EXPECT_TRUE(h.t.exists(find::textContaining("Failed in test\nCredited · ")));

  // These two are added while the list is already on screen, so they appear only after the refresh
  // below.
  const Rma authorised = newRma("VALVE-1", "authorised");
  const Rma replaced = newRma("", "replaced");
  h.tapKey("rma-refresh");
  until(h, keyNamed("rma-row-" + std::to_string(replaced.id)));
  EXPECT_TRUE(h.t.exists(keyNamed("rma-menu-" + std::to_string(authorised.id))));
  EXPECT_TRUE(h.t.exists(keyNamed("rma-menu-" + std::to_string(replaced.id))));
  // An empty part number falls back to the word "Part" in the title.
  EXPECT_TRUE(h.shows(replaced.rmaNumber + " · Part"));
  h.tapKey("rma-filter");
  // Checked with no wait for a load: the filter works on the rows the list already holds.
  EXPECT_FALSE(h.t.exists(keyNamed("rma-row-" + std::to_string(closed.id))));
  EXPECT_TRUE(h.t.exists(keyNamed("rma-row-" + std::to_string(authorised.id))));
}

TEST_F(RmaScreensTest, CreditsAndReplacementsRecordOnlyWhatWasTyped) {
  const Rma a = newRma("A-1"), b = newRma("B-1"), c = newRma("C-1"), d = newRma("D-1"),
            e = newRma("E-1");
  app::testing::RouterHarness h;
  h.go("/rmas");
  until(h, keyNamed("rma-row-" + std::to_string(a.id)));
  h.tapKey("rma-filter");  // closed ones stay in view

  // `typed` goes into the dialog and `credit` is what the column must then read as. "$120" is
  // stored as 120 and " 1,250 " as 1250, while blanks still move the status but leave the amount
  // null.
  const struct {
    const Rma* rma;
    const char* action;
    const char* typed;
    const char* status;
    const char* credit;
  } cases[] = {{&a, "Credited", "$120", "credited", "120"},
               {&b, "Credited", "  ", "credited", ""},
               {&c, "Credited", " 1,250 ", "credited", "1250"},
               {&d, "Replacement received", "  ", "replaced", ""}};
  for (const auto& x : cases) {
    advance(h, x.rma->id, x.action, x.status, x.typed);
    EXPECT_EQ(col(x.rma->id, "status"), x.status) << x.typed;
    EXPECT_EQ(col(x.rma->id, "credit_amount"), x.credit) << x.typed;
  }
  // concat() turns nulls into nothing, so "" proves that neither replacement column was written.
  EXPECT_EQ(col(d.id, "concat(replacement_serial, replacement_received_at)"), "");
  EXPECT_TRUE(h.t.exists(find::textContaining("Credited · $1,250.00 credited · ")));
  EXPECT_TRUE(h.t.exists(find::textContaining("Credited · $120.00 credited · ")));
  // The space and the small "c" make this match only subtitles that name an amount. Three returns
  // were credited, but only "$120" and " 1,250 " gave one, hence 2.
  EXPECT_EQ(h.t.findAll(find::textContaining(" credited · ")).size(), 2u)
      << "a blank credit shows none";
  // Crediting ends a return and takes its menu away, while a replaced one keeps it and can still
  // be credited, as the last step of this test tries.
  EXPECT_FALSE(h.t.exists(keyNamed("rma-menu-" + std::to_string(a.id))));
  EXPECT_TRUE(h.t.exists(keyNamed("rma-menu-" + std::to_string(d.id))));

  // A credit that reads as no number is refused in the dialog: nothing is recorded.
  h.tapKey("rma-menu-" + std::to_string(e.id));
  h.t.tap(find::text("Credited").last());
  h.settle();
  // Four ways to be no amount: words, a number too large for a double, a comma that does not part
  // off three digits, and a negative.
  for (const char* typed : {"ten dollars", "1e999", "1,25", "-5"}) {
    h.type("rma-dialog-field", typed);
    h.tapKey("rma-dialog-save");
    h.settle();
    EXPECT_TRUE(h.shows("Enter an amount like 1250.50.")) << typed;
    EXPECT_TRUE(h.t.exists(keyNamed("rma-dialog-field"))) << "the dialog stays open";
  }
  h.tapKey("rma-dialog-cancel");
  h.settle();
  // Nothing after the bar means the amount is still null, so neither the refusals nor the cancel
  // left a trace.
  EXPECT_EQ(col(e.id, "concat(status, '|', credit_amount)"), "open|");

  // Cancelling a dialog records nothing.
  h.tapKey("rma-menu-" + std::to_string(d.id));
  h.t.tap(find::text("Credited").last());
  h.settle();
  h.tapKey("rma-dialog-cancel");
  EXPECT_EQ(col(d.id, "status"), "replaced");
}

TEST_F(RmaScreensTest, TheSheetFromTheListRaisesOneReturnOnADoubleTap) {
  app::testing::RouterHarness h;
  h.go("/rmas");
  until(h, find::text("Nothing has been sent back."));
  h.tapKey("rma-new");
  // Opened from the list the sheet gets no serial, so there is nothing to check and no warranty
  // box.
  EXPECT_EQ(h.field("rma-machine"), "");
  EXPECT_FALSE(h.t.exists(keyNamed("rma-warranty")));
  h.tapKey("rma-submit");
  EXPECT_TRUE(h.shows("Which part is going back?"));
  EXPECT_EQ(count(), "0");
  // The refusal's message has to be gone before the one for the raised return is awaited.
  h.waitOutSnackBar();

  // The spaces around the part must not be stored, and a detail of blanks must be stored as null;
  // the row read at the end shows both.
  h.type("rma-part", " PUMP-9 ");
  h.type("rma-detail", "  ");
  // Holds just the insert, so the sheet can be looked at while its request is under way; other
  // requests pass.
  proxy_->policy = [](const app::testing::ProxyRequest& r) {
    return r.method == "POST" && r.target.starts_with("/rest/v1/rmas") ? Step::kHold
                                                                       : Step::kForward;
  };
  // Tapped twice with no wait in between, so the second tap comes before the first has an answer.
  h.t.tap(keyNamed("rma-submit"));
  h.t.tap(keyNamed("rma-submit"));
  h.t.pumpUntil([&] { return proxy_->heldCount() > 0; }, "the insert");
  h.settle();
  EXPECT_FALSE(h.enabled("rma-submit"));
  EXPECT_FALSE(h.enabled("rma-cancel"));
  // The policy goes first, so that the list's reads after the insert are not caught by it.
  proxy_->policy = nullptr;
  proxy_->releaseHeld();
  // The organization is new, so its first return is number 0001. The row turns up with no tap on
  // refresh, which shows that the list reads again once the sheet closes with true.
  until(h, find::text("RMA-0001 raised."));
  until(h, find::text("RMA-0001 · PUMP-9"));
  EXPECT_EQ(count(), "1");
  EXPECT_EQ(raised("part_number, direction, failure_reason, coalesce(under_warranty::text, "
                   "'none'), coalesce(failure_detail, 'none'), coalesce(machine_serial, 'none'), "
                   "coalesce(build_order_id::text, 'none')"),
            "PUMP-9|to_vendor|failed_in_test|none|none|none|none");
}

TEST_F(RmaScreensTest, AMachineSerialIsCheckedAtOnceAndItsFlagSent) {
  // Only this serial gets a machine, so the lookup of "SN-UNKNOWN" finds none: no box is shown and
  // the flag stays null rather than false.
  machine("SN-COVERED", 10);
  const struct {
    std::optional<std::string> serial;
    bool box;
    const char* summary;
    const char* flag;
  } cases[] = {{"SN-COVERED", true, "Under warranty until ", "true"},
               {"SN-UNKNOWN", false, nullptr, "none"}};
  for (const auto& c : cases) {
    // raised() reads one row, so the return of the case before has to go.
    sql("delete from public.rmas where organization_id = $1::uuid", {org_});
    app::testing::RouterHarness h;
    showOpener(h, c.serial);
    EXPECT_EQ(h.field("rma-machine"), *c.serial);
    if (c.box) {
      until(h, keyNamed("rma-warranty"));
      EXPECT_TRUE(h.t.exists(find::textContaining(c.summary)));
    } else {
      // An absence cannot be awaited, so the lookup is given time to settle before the box is
      // looked for.
      h.settle();
      EXPECT_FALSE(h.t.exists(keyNamed("rma-warranty"))) << *c.serial;
    }
    h.type("rma-part", "PUMP-1");
    h.tapKey("rma-submit");
    h.t.pumpUntil([&] { return !h.t.exists(keyNamed("rma-submit")); }, "the sheet to close");
    EXPECT_EQ(raised("build_order_id is not null, machine_serial, coalesce(under_warranty::text, "
                     "'none')"),
              "t|" + *c.serial + "|" + c.flag);
  }
}

TEST_F(RmaScreensTest, AFailedFirstLoadSaysSoAndRetries) {
  const Rma r = newRma("PUMP-9");
  // Set before the screen opens, so that its very first read is refused.
  proxy_->policy = [](const app::testing::ProxyRequest& req) {
    return req.method == "GET" && req.target.starts_with("/rest/v1/rmas") ? Step::kRefuse
                                                                           : Step::kForward;
  };
  app::testing::RouterHarness h;
  h.go("/rmas");
  until(h, keyNamed("rma-retry"));
  EXPECT_TRUE(h.t.exists(find::textContaining("Could not load the returns.\n")));
  // A failed load must not pass for an empty list.
  EXPECT_FALSE(h.shows("Nothing has been sent back."));
  proxy_->policy = nullptr;
  h.tapKey("rma-retry");
  until(h, keyNamed("rma-row-" + std::to_string(r.id)));
}

TEST_F(RmaScreensTest, AFailedWarrantyLookupSaysSoAndSendsNoFlag) {
  machine("SN-COVERED", 10);
  proxy_->policy = [](const app::testing::ProxyRequest& r) {
    return r.target.starts_with("/rest/v1/rpc/machine_warranty_status") ? Step::kRefuse
                                                                         : Step::kForward;
  };
  app::testing::RouterHarness h;
  showOpener(h, "SN-COVERED");
  until(h, keyNamed("rma-warranty"));
  EXPECT_TRUE(h.t.exists(find::textContaining("Could not check the warranty: ")));
  // A lookup that failed must not read as an answer that there is no warranty.
  EXPECT_FALSE(h.t.exists(find::textContaining("No warranty recorded")));

  // A later check that succeeds replaces the message.
  proxy_->policy = nullptr;
  h.tapKey("rma-check");
  until(h, find::textContaining("Under warranty until "));
  EXPECT_FALSE(h.t.exists(find::textContaining("Could not check the warranty: ")));

  // And one that fails again takes the status away before the return is raised.
  proxy_->policy = [](const app::testing::ProxyRequest& r) {
    return r.target.starts_with("/rest/v1/rpc/machine_warranty_status") ? Step::kRefuse
                                                                         : Step::kForward;
  };
  h.tapKey("rma-check");
  until(h, find::textContaining("Could not check the warranty: "));
  // The refusal is still in force here, so a check repeated by the submit would fail too, and the
  // earlier "Under warranty" must not be sent in its place.
  h.type("rma-part", "PUMP-1");
  h.tapKey("rma-submit");
  h.t.pumpUntil([&] { return !h.t.exists(keyNamed("rma-submit")); }, "the sheet to close");
  EXPECT_EQ(raised("coalesce(under_warranty::text, 'none')"), "none");
}

// The flag sent belongs to the serial submitted: a status shown for a serial edited since sends
// none, and a submit while the check of its serial runs waits for a fresh answer.
TEST_F(RmaScreensTest, TheFlagSentBelongsToTheSerialSubmitted) {
  // The two machines have opposite answers, so a flag left over from the first would show up as
  // true beside SN-OLD.
  machine("SN-COVERED", 10);
  machine("SN-OLD", 1000);
  const auto closed = [](app::testing::RouterHarness& h) {
    h.t.pumpUntil([&] { return !h.t.exists(keyNamed("rma-submit")); }, "the sheet to close");
  };
  {
    app::testing::RouterHarness h;
    showOpener(h, "SN-COVERED");
    until(h, find::textContaining("Under warranty until "));
    h.type("rma-machine", " SN-OLD ");
    h.type("rma-part", "PUMP-1");
    h.tapKey("rma-submit");
    closed(h);
    // The serial edited after its check is checked again on submit, never sent with the old flag.
    EXPECT_EQ(raised("machine_serial, coalesce(under_warranty::text, 'none')"), "SN-OLD|false");
  }
  sql("delete from public.rmas where organization_id = $1::uuid", {org_});
  {
    app::testing::RouterHarness h;
    showOpener(h, "SN-COVERED");
    until(h, find::textContaining("Under warranty until "));
    // Set only after the first check was answered, or that one would be held as well.
    proxy_->policy = [](const app::testing::ProxyRequest& r) {
      return r.target.starts_with("/rest/v1/rpc/machine_warranty_status") ? Step::kHold
                                                                           : Step::kForward;
    };
    h.type("rma-machine", "SN-OLD");
    h.tapKey("rma-check");
    h.t.pumpUntil([&] { return proxy_->heldCount() == 1; }, "the check");
    h.type("rma-part", "PUMP-1");
    h.t.tap(keyNamed("rma-submit"));
    // A second held request proves that the submit asks anew instead of taking the answer of the
    // check already running.
    h.t.pumpUntil([&] { return proxy_->heldCount() == 2; }, "the check asked again");
    proxy_->policy = nullptr;
    proxy_->releaseHeld();
    closed(h);
    EXPECT_EQ(raised("machine_serial, coalesce(under_warranty::text, 'none')"), "SN-OLD|false");
  }
}

}  // namespace
}  // namespace app
