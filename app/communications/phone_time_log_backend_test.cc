// The phone-time log against the local backend: what each call row shows, the default rate's
// checks and a member's save, logging a call by hand with bad and good input, and billing chosen
// calls on one draft invoice to a client of the current organization.
#include "app/communications/phone_time_log_widget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/communications/communications_backend_fixture.h"
#include "app/utils/safe_numbers.h"
#include "engine/core/text_input.h"
#include "engine/testing/form_sweep.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

// Rows are arranged and checked with direct SQL, while the actions go through the widget, so a
// test compares what the screen says with what was stored. Organization and user ids come from the
// base fixture.
class PhoneTimeLog : public testing::CommunicationsBackendTest {
 protected:
  // Returns only after the loading indicator has gone, so finders see the loaded log. Calling it
  // again on the same tester shows the log afresh, which the billing test uses to pick up a new
  // row.
  void open(WidgetTester& t, Brightness b = Brightness::light) {
    show(
        t, [] { return make<PhoneTimeLogWidget>(); }, b);
    t.pumpUntil([&] { return !t.exists(find::byKey(ValueKey("phone-time-loading"))); },
                "the phone log's load");
  }
  // std::to_string(80) gives "80.000000"; the cast to float8 turns it back into a number, so
  // rate() reads "80".
  void setRate(double rate) {
    sql("update public.organizations set default_phone_rate = $2::float8 where id = $1::uuid",
        {orgId_, std::to_string(rate)});
  }
  std::string rate() {
    return sqlValue("select default_phone_rate::text from public.organizations where id = $1::uuid",
                    {orgId_});
  }
  // Empty names are stored as null, and an empty org means the fixture's own. The returned id is
  // also the key of the client's entry in the picker.
  std::int64_t client(const std::string& company, const std::string& first,
                      const std::string& org = "") {
    return std::stoll(sqlValue(
        "insert into public.clients (organization_id, client_id, company_name, first_name) values "
        "($1::uuid, gen_random_uuid()::text, nullif($2, ''), nullif($3, '')) returning id::text",
        {org.empty() ? orgId_ : org, company, first}));
  }
  // The defaults describe a call that can be billed: half an hour at 80, so $40.00, not yet
  // billed. A test names only the members it cares about.
  struct Call {
    double minutes = 30;
    double rate = 80;
    std::string phone = "555-0100";
    std::optional<std::int64_t> client;
    bool billable = true;
    bool billed = false;
    // Also sets the row's place in the log, since newer calls come first.
    int minutesAgo = 60;  // when it started
  };
  // A missing client travels as an empty string and becomes null. The start is counted back from
  // the database's clock, so the test machine's clock does not affect the order.
  std::int64_t call(const Call& c) {
    return std::stoll(
        sqlValue("insert into public.call_logs (organization_id, client_id, phone_number, "
                 "duration_minutes, hourly_rate, billable, billed, started_at) values ($1::uuid, "
                 "nullif($2, '')::bigint, $3, $4::float8, $5::float8, $6::boolean, $7::boolean, "
                 "now() - make_interval(mins => $8::int)) returning id::text",
                 {orgId_, c.client ? std::to_string(*c.client) : "", c.phone,
                  std::to_string(c.minutes), std::to_string(c.rate), c.billable ? "true" : "false",
                  c.billed ? "true" : "false", std::to_string(c.minutesAgo)}));
  }
  std::string callCount() {
    return sqlValue("select count(*)::text from public.call_logs where organization_id = $1::uuid",
                    {orgId_});
  }
  static Finder row(std::int64_t id) {
    return find::byKey(ValueKey("phone-call-" + std::to_string(id)));
  }
  // Looks for the text anywhere on screen, not just in a snack bar, so an old notice still showing
  // would also match.
  static bool snackSays(WidgetTester& t, const std::string& text) {
    return t.exists(find::text(text));
  }
  // Returns right after the tap; the caller waits for the outcome it expects.
  void saveRate(WidgetTester& t, const std::string& typed) {
    t.enterText(find::byKey(ValueKey("phone-time-rate")), typed);
    t.tap(find::byKey(ValueKey("phone-time-rate-save")));
  }
  // Fills the dialog and taps save without waiting for a result. A failed ASSERT here leaves only
  // this helper, not the test that called it.
  void logCall(WidgetTester& t, const std::string& phone, const std::string& minutes) {
    t.tap(find::byKey(ValueKey("phone-time-log-call")));
    t.pumpAndSettle();
    ASSERT_TRUE(t.exists(find::text("Log a call")));
    t.enterText(find::byKey(ValueKey("log-call-phone")), phone);
    t.enterText(find::byKey(ValueKey("log-call-minutes")), minutes);
    t.tap(find::byKey(ValueKey("log-call-save")));
  }
};

// Each case is one call, inserted from newest to oldest, so the index in cases is also the row's
// place from the top.
TEST_F(PhoneTimeLog, RowsShowMoneyMinutesNamesAndWhichCanBeTicked) {
  setRate(80);
  const auto acme = client("Acme Plumbing", "");
  const auto dana = client("", "Dana");
  struct Case {
    const char* what;
    Call call;
    std::string title;
    std::string subtitle;
    bool tickable;
    bool billedChip;
  };
  // The amount is minutes / 60 * rate from the exact minutes, while the title rounds them: 7.5
  // minutes at 60 is $7.50 but reads "8 min", and 5 minutes at 80 is $6.67. Without a client, the
  // phone number moves up into the title and the subtitle holds just the amount.
  const std::vector<Case> cases = {
      {"45 minutes at 80",
       {.minutes = 45, .phone = "555-0101", .client = acme, .minutesAgo = 10},
       "Acme Plumbing · 45 min",
       "555-0101 · $60.00",
       true,
       false},
      {"7.5 minutes, first name only",
       {.minutes = 7.5, .rate = 60, .phone = "555-0102", .client = dana, .minutesAgo = 20},
       "Dana · 8 min",
       "555-0102 · $7.50",
       true,
       false},
      {"no client",
       {.minutes = 10, .rate = 30, .phone = "555-0103", .minutesAgo = 30},
       "555-0103 · 10 min",
       "$5.00",
       true,
       false},
      {"billed",
       {.minutes = 60, .phone = "555-0104", .billed = true, .minutesAgo = 40},
       "555-0104 · 60 min",
       "$80.00",
       false,
       true},
      {"not billable",
       {.minutes = 5, .phone = "555-0105", .billable = false, .minutesAgo = 50},
       "555-0105 · 5 min",
       "$6.67",
       false,
       false},
  };
  std::vector<std::int64_t> ids;
  for (const auto& c : cases) ids.push_back(call(c.call));

  {
    // The block ends this tester before the dark one is created.
    WidgetTester t({.size = {900, 800}});
    open(t);
    // The field shows the stored 80 with two decimals.
    EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("phone-time-rate"))).text, "80.00");
    // Newest first.
    EXPECT_LT(laidOutRect(t.findOne(row(ids[0])))->top, laidOutRect(t.findOne(row(ids[4])))->top);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].what);
      const Finder r = row(ids[i]);
      ASSERT_TRUE(t.exists(r));
      EXPECT_TRUE(t.exists(find::descendant(r, find::text(cases[i].title))));
      EXPECT_TRUE(t.exists(find::descendant(r, find::text(cases[i].subtitle))));
      EXPECT_EQ(t.exists(find::descendant(r, find::text("Billed"))), cases[i].billedChip);
      // The invoice action appears only while something is ticked, so its presence shows whether
      // the tap counted. On a billed or non-billable row the tap must change nothing.
      t.tap(r);
      t.pump();
      EXPECT_EQ(t.exists(find::text("Add to invoice")), cases[i].tickable);
      if (cases[i].tickable) {
        // The next case has to start with nothing ticked, or the action left over from this one
        // would decide its check.
        t.tap(r);  // untick
        t.pump();
        EXPECT_FALSE(t.exists(find::text("Add to invoice")));
      }
    }
    // Ticked again so that the picture includes the selected state and the invoice action.
    t.tap(row(ids[0]));
    picture(t, "phone-time-light");
  }
  WidgetTester dark({.size = {900, 800}, .brightness = Brightness::dark});
  open(dark, Brightness::dark);
  dark.tap(row(ids[0]));
  picture(dark, "phone-time-dark");
}

TEST_F(PhoneTimeLog, AnEmptyLogSaysHowToStart) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text(kPhoneTimeEmpty)));
  // With no rate set by the test, the field shows zero rather than staying blank.
  EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("phone-time-rate"))).text, "0.00");
}

// Runs in three stages on one organization: refused input leaves 80 in place, valid input is
// stored, and a plain member's save is turned down.
TEST_F(PhoneTimeLog, TheRateIsCheckedSavedAndRefusedForAMember) {
  setRate(80);
  {
    WidgetTester t;
    open(t);
    // "1e999" is too large for a double, and an empty field is refused rather than read as zero.
    // Each time the typed text stays in the field with the reason under it.
    for (const char* bad : {"-5", "abc", "1e999", ""}) {
      SCOPED_TRACE(bad);
      saveRate(t, bad);
      t.pumpUntil([&] { return snackSays(t, kPhoneRateInvalid); }, "the notice");
      EXPECT_EQ(rate(), "80");
      const auto& field = t.props<EditableTextProps>(find::byKey(ValueKey("phone-time-rate")));
      EXPECT_EQ(field.text, bad);
      EXPECT_EQ(field.decoration.errorText, std::optional<std::string>(kPhoneRateInvalid));
      // Without this wait the next value could be matched by the notice from the one before.
      t.pump(std::chrono::seconds(5));  // the notice goes
    }
    // Zero is a valid rate, and the spaces around it are ignored.
    saveRate(t, " 0 ");
    t.pumpUntil([&] { return snackSays(t, kPhoneRateSaved); }, "the saved rate");
    EXPECT_EQ(rate(), "0");
    // Lets the first success notice go, so that the wait after the next save can only be met by a
    // new one.
    t.pump(std::chrono::seconds(5));
    saveRate(t, "42.5");
    t.pumpUntil([&] { return snackSays(t, kPhoneRateSaved); }, "the saved rate");
    EXPECT_EQ(rate(), "42.5");
  }

  // A member may open the log but not change the organization's row.
  const auto bo = member("Bo");
  // Signing in changes whose session the requests carry; the organization context set next gives
  // the app the matching role. Both are needed to act as the member.
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signInWithPassword(bo.email, kPassword)).session);
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = orgId_, .role = "member"});
  WidgetTester t;
  open(t);
  EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("phone-time-rate"))).text, "42.50");
  saveRate(t, "99");
  t.pumpUntil([&] { return snackSays(t, kPhoneRateAdminsOnly); }, "the refusal");
  // The refusal must not come together with a success notice, and the stored 42.5 must survive.
  EXPECT_FALSE(snackSays(t, kPhoneRateSaved));
  EXPECT_EQ(rate(), "42.5");
  // A refused save must leave the button ready for another try.
  EXPECT_TRUE(t.props<ButtonProps>(find::byKey(ValueKey("phone-time-rate-save"))).enabled);
}

TEST_F(PhoneTimeLog, ARateSaveThatFailsSaysWhyAndLeavesSaveUsable) {
  setRate(80);
  WidgetTester t;
  open(t);
  // The backend goes away after the log has loaded.
  SupaLoom::reinitialize(env_->anonKey, "http://127.0.0.1:9");
  saveRate(t, "95");
  t.pumpUntil([&] { return t.exists(find::byKind("SnackBar")); }, "the failure's notice");
  // A failed connection must not be reported as success, missing rights or bad input. The check
  // after the loop asks only that the notice has some text and leaves the wording open.
  for (const char* text : {kPhoneRateSaved, kPhoneRateAdminsOnly, kPhoneRateInvalid})
    EXPECT_FALSE(snackSays(t, text)) << text;
  EXPECT_FALSE(t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))).empty());
  EXPECT_TRUE(t.props<ButtonProps>(find::byKey(ValueKey("phone-time-rate-save"))).enabled);
  // The label must be back to "Save", not left in a busy state.
  EXPECT_TRUE(t.exists(
      find::descendant(find::byKey(ValueKey("phone-time-rate-save")), find::text("Save"))));
  EXPECT_EQ(rate(), "80");
}

// Goes through refused input first, with no call stored, then logs one valid call and checks its
// columns.
TEST_F(PhoneTimeLog, ACallIsLoggedOnlyWithAPhoneAndMinutesAboveZero) {
  setRate(80);
  WidgetTester t;
  open(t);
  // The dialog stays open with the reason under the field that holds what was typed (it used
  // to close, losing the call, and take "call me" as a phone).
  struct Bad {
    // field is the key of the input that must carry the reason; the other one only has to keep its
    // text.
    const char* phone;
    const char* minutes;
    const char* field;
    const char* reason;
  };
  // The first two fail on the phone with valid minutes, the rest on the minutes with a valid
  // phone. "1e999" does not fit a double, while 100000000 is a proper number that is refused for
  // its size.
  for (const Bad& c : std::vector<Bad>{
           {"  ", "15", "log-call-phone", kPhoneCallIncomplete},
           {"call me", "15", "log-call-phone", "Enter a valid phone number."},
           {"555-0199", "0", "log-call-minutes", kPhoneCallIncomplete},
           {"555-0199", "-3", "log-call-minutes", kPhoneCallIncomplete},
           {"555-0199", "abc", "log-call-minutes", kPhoneCallIncomplete},
           {"555-0199", "1e999", "log-call-minutes", kPhoneCallIncomplete},
           {"555-0199", "100000000", "log-call-minutes", kPhoneCallIncomplete}}) {
    SCOPED_TRACE(std::string(c.phone) + "/" + c.minutes);
    logCall(t, c.phone, c.minutes);
    t.pumpAndSettle();
    // The dialog must still be open, or the field checks below would have nothing to read.
    ASSERT_TRUE(t.exists(find::text("Log a call")));
    EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("log-call-phone"))).text, c.phone);
    EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("log-call-minutes"))).text,
              c.minutes);
    EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey(c.field))).decoration.errorText,
              std::optional<std::string>(c.reason));
    // Closes the refused dialog so that the next logCall starts from a new one.
    t.tap(find::byKey(ValueKey("log-call-cancel")));
    t.pumpAndSettle();
    EXPECT_EQ(callCount(), "0");
  }
  // The rate field's unsaved edit is not what the call gets, and the reload puts the saved rate
  // back.
  t.enterText(find::byKey(ValueKey("phone-time-rate")), "120");
  // Opened with 120 typed but not saved in the rate field, then cancelled after the picture;
  // cancelling must store nothing.
  t.tap(find::byKey(ValueKey("phone-time-log-call")));
  picture(t, "phone-time-log-call-light");
  t.tap(find::byKey(ValueKey("log-call-cancel")));
  t.pumpAndSettle();
  EXPECT_EQ(callCount(), "0");
  // The spaces around both values must be dropped before they are checked and stored.
  logCall(t, " 555-0199 ", " 7.5 ");
  // 7.5 minutes show as 8 in the title, and the number stands there because the call has no
  // client.
  t.pumpUntil([&] { return t.exists(find::text("555-0199 · 8 min")); }, "the logged call");
  const auto stored =
      sql("select phone_number, duration_minutes, hourly_rate, billable, direction, "
          "extract(epoch from ended_at - started_at)::int as seconds, notes from public.call_logs "
          "where organization_id = $1::uuid",
          {orgId_});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["phone_number"], "555-0199");
  EXPECT_EQ(stored[0]["duration_minutes"], "7.5");
  // The saved 80 and not the 120 still being edited.
  EXPECT_EQ(stored[0]["hourly_rate"], "80");
  EXPECT_EQ(stored[0]["billable"], "t");
  EXPECT_EQ(stored[0]["direction"], "outbound");
  // The end time is set from whole minutes: 7.5 rounds up to 8, and 8 * 60 = 480 seconds, though
  // the duration column keeps 7.5.
  EXPECT_EQ(stored[0]["seconds"], "480");
  // A call without notes stores null, not an empty string.
  EXPECT_TRUE(stored[0]["notes"].is_null());
  // 7.5 / 60 * 80 = 10, from the exact minutes; the rounded 8 would give $10.67.
  EXPECT_TRUE(t.exists(find::text("$10.00")));
  EXPECT_EQ(t.props<EditableTextProps>(find::byKey(ValueKey("phone-time-rate"))).text, "80.00");
}

// Covers a billing in which one ticked call has dropped out, then one in which the only ticked
// call no longer exists.
TEST_F(PhoneTimeLog, TickedCallsAreBilledOnOneDraftInvoiceOfAClientOfThisOrganization) {
  const auto acme = client("Acme Plumbing", "");
  // The user is also in another organization, whose clients the picker must not offer.
  const std::string other =
      sqlValue("insert into public.organizations (name) values ('Other Co') returning id::text");
  // As an owner there, the user has a real tie to the other organization, so the picker has to
  // narrow its list to the current one and cannot count on missing membership to do it.
  sql("insert into public.organization_members (organization_id, user_id, role) values "
      "($1::uuid, $2::uuid, 'owner')",
      {other, self_});
  const auto foreign = client("Elsewhere Inc", "", other);
  // Three calls without a client, so the client picked later is what ties them to an invoice.
  const auto a = call({.minutes = 30, .phone = "555-0111", .minutesAgo = 10});
  const auto b = call({.minutes = 45, .phone = "555-0112", .minutesAgo = 20});
  const auto c = call({.minutes = 15, .phone = "555-0113", .minutesAgo = 30});

  WidgetTester t;
  open(t);
  t.tap(row(a));
  t.tap(row(b));
  t.tap(row(c));
  t.pump();
  // One of them is billed elsewhere meanwhile: the rest still go.
  sql("update public.call_logs set billed = true where id = $1::bigint", {std::to_string(c)});
  // Opens the client picker; billing starts only when a client is tapped.
  t.tap(find::text("Add to invoice"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Bill to client")));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey(std::to_string(acme)))));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey(std::to_string(foreign)))));
  t.tap(find::byKey(ValueKey(std::to_string(acme))));
  t.pumpUntil([&] { return snackSays(t, kPhoneTimeBilled); }, "the billing");
  // Success clears the selection, and the action goes with it.
  EXPECT_FALSE(t.exists(find::text("Add to invoice")));

  // Reads the client's invoices with their line counts. Exactly one draft with two lines is right:
  // a and b are on it, c is left out.
  const auto invoices =
      sql("select id, status, (select count(*) from public.invoice_items i where i.invoice_id = "
          "v.id)::int as lines from public.invoices v where client_id = $1::bigint",
          {std::to_string(acme)});
  ASSERT_EQ(invoices.size(), 1u);
  EXPECT_EQ(invoices[0]["status"], "draft");
  EXPECT_EQ(invoices[0]["lines"], "2");
  // The success notice can show before the log has been read again, so the chip is waited for. One
  // reload brings both rows, which is why b is checked without a wait.
  t.pumpUntil([&] { return t.exists(find::descendant(row(a), find::text("Billed"))); },
              "the reload");
  EXPECT_TRUE(t.exists(find::descendant(row(b), find::text("Billed"))));

  // Calls that are gone by the time of billing: the service's sentence, the selection kept.
  const auto d = call({.minutes = 20, .phone = "555-0114", .minutesAgo = 5});
  // Lets the earlier notice go; the log is then opened again because d was inserted behind its
  // back.
  t.pump(std::chrono::seconds(5));
  open(t);
  t.tap(row(d));
  t.pump();
  // Deleted after it was ticked, so the widget still holds an id that the database no longer has.
  sql("delete from public.call_logs where id = $1::bigint", {std::to_string(d)});
  t.tap(find::text("Add to invoice"));
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey(std::to_string(acme))));
  t.pumpUntil([&] { return snackSays(t, "Calls not found."); }, "the refusal");
  // Unlike after a success, the action stays, so the user does not lose the selection.
  EXPECT_TRUE(t.exists(find::text("Add to invoice")));
}

// Plain functions tested without the fixture, so no backend is involved.
TEST(PhoneTimeLogInput, NumbersAndClientLabels) {
  struct Number {
    const char* text;
    std::optional<double> want;
  };
  // The parser accepts signs and surrounding spaces but needs the whole text to be one finite
  // number: "12abc" and "1,5" give nothing rather than 12 or 1. "-5" does parse, so refusing
  // negative values is left to the forms.
  for (const Number& c : std::vector<Number>{{"15", 15},
                                             {" 7.5 ", 7.5},
                                             {"-5", -5},
                                             {"+2", 2},
                                             {"0", 0},
                                             {"abc", std::nullopt},
                                             {"", std::nullopt},
                                             {"1e999", std::nullopt},
                                             {"inf", std::nullopt},
                                             {"nan", std::nullopt},
                                             {"1,5", std::nullopt},
                                             {"+-1", std::nullopt},
                                             {"12abc", std::nullopt}})
    EXPECT_EQ(parseTypedNumber(c.text), c.want) << c.text;

  struct Label {
    base::Json row;
    const char* want;
  };
  // A company name that is not blank wins; otherwise first and last name are joined with a space
  // and only the ends are trimmed. " Dana " and " Ruiz " therefore keep three spaces between them.
  // A null or absent client gives an empty label.
  for (const Label& c : std::vector<Label>{
           {{{"clients", {{"company_name", " Acme "}, {"first_name", "Dana"}}}}, "Acme"},
           {{{"clients", {{"company_name", "  "}, {"first_name", "Dana"}}}}, "Dana"},
           {{{"clients", {{"first_name", " Dana "}, {"last_name", " Ruiz "}}}}, "Dana   Ruiz"},
           {{{"clients", {{"last_name", "Ruiz"}}}}, "Ruiz"},
           {{{"clients", nullptr}}, ""},
           {base::Json::object(), ""}})
    EXPECT_EQ(phoneCallClientLabel(c.row), c.want) << c.row.dump();
}

// The communications area's number fields, swept against what the backend stored: the call's
// minutes and the default hourly rate each store what was typed or refuse it under themselves.
TEST_F(PhoneTimeLog, TheCommunicationsFormsStoreANumberAsTypedOrRefuseItUnderItsField) {
  // Shared by both forms: each open replaces the tester, so the reference it returns is valid only
  // until the next open.
  std::unique_ptr<WidgetTester> t;
  // Reads one column back as a number. Table and column names cannot be bound as parameters, so
  // they are joined into the statement and must stay literals from this test; the id is bound.
  auto stored = [&](const char* column, const char* table, const char* by)
      -> std::optional<ui::testing::SavedNumber> {
    const std::string text = sqlValue(std::string("select ") + column + "::text from public." +
                                          table + " where " + by + " = $1::uuid",
                                      {orgId_});
    // Empty text means nothing was stored, which is how a refused value shows up.
    if (text.empty()) return std::nullopt;
    return ui::testing::SavedNumber{std::stod(text)};
  };
  const ui::testing::SweepScreen logACall{
      .name = "log a call",
      .fields = {"Minutes"},
      .open =
          [&]() -> WidgetTester& {
        // Clearing the calls first means that a row found after saving can only come from this
        // attempt.
        sql("delete from public.call_logs where organization_id = $1::uuid", {orgId_});
        // The old tester is destroyed before the new one is built, so the two never exist
        // together.
        t.reset();
        t = std::make_unique<WidgetTester>();
        open(*t);
        t->tap(find::byKey(ValueKey("phone-time-log-call")));
        t->pumpAndSettle();
        // A valid phone leaves the minutes as the only reason for a refusal.
        t->enterText(find::byKey(ValueKey("log-call-phone")), "555-0199");
        return *t;
      },
      .save =
          [&](WidgetTester& w) {
            w.tap(find::byKey(ValueKey("log-call-save")));
            w.pumpAndSettle();
            // A dialog still open means the value was refused and nothing more will come. Once it
            // has closed, the insert may still be running, so the row or the notice is waited for.
            if (!w.exists(find::text("Log a call")))
              w.pumpUntil([&] { return callCount() != "0" || snackSays(w, kPhoneCallIncomplete); },
                          "the call's outcome");
          },
      .saved = [&](const std::string&) {
        return stored("duration_minutes", "call_logs", "organization_id");
      }};
  const ui::testing::SweepScreen defaultRate{
      .name = "default phone rate",
      .fields = {"Hourly rate ($)"},
      .open =
          [&]() -> WidgetTester& {
        // Cleared to null, so a refused save reads back as nothing stored and not as the rate from
        // an earlier attempt.
        sql("update public.organizations set default_phone_rate = null where id = $1::uuid",
            {orgId_});
        t.reset();
        t = std::make_unique<WidgetTester>();
        open(*t);
        return *t;
      },
      .save =
          [&](WidgetTester& w) {
            w.tap(find::byKey(ValueKey("phone-time-rate-save")));
            // Any of the three notices ends the wait; the comparison with the stored value decides
            // whether it was right.
            w.pumpUntil([&] {
              return snackSays(w, kPhoneRateSaved) || snackSays(w, kPhoneRateInvalid) ||
                     snackSays(w, kPhoneRateAdminsOnly);
            }, "the rate's outcome");
          },
      .saved = [&](const std::string&) {
        return stored("default_phone_rate", "organizations", "id");
      }};
  // Comparing with an empty list makes a failure print the problems themselves, with the form's
  // name after them.
  for (const auto* form : {&logACall, &defaultRate})
    EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(*form)),
              std::vector<std::string>{})
        << form->name;
}

}  // namespace
}  // namespace app
