// The invoice editor headless on the app's router, with its loads and saves in the test's hands:
// route ids, the client check and picker, the lump sum and its validation, an edit loaded into
// the form and saved back, what a save sends, a refused save, a second press while saving, the
// device's job flagged after a create, and an edit that never loaded.
#include "app/invoices/create_invoice_widget.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/invoices/create_invoice_services.h"
#include "app/wexloom/nav/router_test_support.h"
#include "base/debug_log.h"
#include "engine/testing/form_sweep.h"
#include "engine/widgets/segmented_button.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Runs the form against a set of replaced services, so a test decides what a read answers, when a
// save finishes and what fails. Builders such as this one make backend and device rows; Fakes
// holds the answers and records the calls; EditorHarness installs it for as long as a test runs. A
// typical test fills the fakes, opens a route, types by key, saves and inspects the recorded
// request, the snack bar and the route stack. Completers left pending hold an answer back, which
// lets a test press, leave or pick again in between. JobDraftHarness adds device jobs with
// different backend links, and the last tests call the text helpers without a form.
InvoicesRow storedInvoice(std::int64_t id, base::Json extra = base::Json::object()) {
  base::Json row = {{"id", id},
                    {"client_id", 3},
                    {"invoice_number", "INV-" + std::to_string(id)},
                    {"status", "draft"},
                    {"amount", 0}};
  row.update(extra);
  return InvoicesRow(row);
}

// The lines belong to invoice 9, the one the edit tests open. extra adds or overrides columns,
// such as a part_id.
InvoiceItemsRow item(std::int64_t id, const std::string& description, double quantity,
                     double unitPrice, base::Json extra = base::Json::object()) {
  base::Json row = {{"id", id},
                    {"invoice_id", 9},
                    {"description", description},
                    {"quantity", quantity},
                    {"unit_price", unitPrice}};
  row.update(extra);
  return InvoiceItemsRow(row);
}

GetClientsRow localClient(std::optional<std::int64_t> id, const std::string& company) {
  sqlite::Row row({{"client_id", sqlite::Value("C-1")},
                   {"first_name", sqlite::Value("Ann")},
                   {"last_name", sqlite::Value("Lee")},
                   {"company_name", sqlite::Value(company)}});
  // The row is built again with an id column rather than given a null one, so a client that is not
  // synced has no id column at all.
  if (id)
    row = sqlite::Row({{"id", sqlite::Value(*id)},
                       {"client_id", sqlite::Value("C-1")},
                       {"first_name", sqlite::Value("Ann")},
                       {"last_name", sqlite::Value("Lee")},
                       {"company_name", sqlite::Value(company)}});
  return GetClientsRow(std::move(row));
}

// What the editor reads and writes, answered by the test.
struct Fakes {
  // The profiles in here also answer the separate read of tax profiles, so the two agree.
  InvoiceTaxDefaults taxDefaults;
  // When set, the defaults stay unanswered until the test completes them, which lets an invoice
  // load first.
  std::shared_ptr<base::Completer<InvoiceTaxDefaults>> pendingTaxDefaults;
  // The ids the form asked for, in order. An empty list proves that a route id counted as absent.
  std::vector<std::int64_t> invoicesRead;
  std::vector<std::int64_t> clientsNamed;
  int pickerOpened = 0;
  // What the client picker hands back; none stands for closing it without a choice.
  std::optional<GetClientsRow> picked;
  // Every request that reached the save service, kept even when the save is then made to fail.
  std::vector<InvoiceSaveRequest> saves;
  std::shared_ptr<base::Completer<InvoicesRow>> pendingSave;  // none: answers at once
  // Checked before pendingSave, so a test that sets both gets the failure.
  std::exception_ptr saveFailure;
  std::exception_ptr readFailure;
  std::vector<std::string> jobsFlagged;
  std::exception_ptr flagFailure;
  // Laid over the plain draft that storedInvoice() builds, so a test names just the columns it
  // cares about.
  base::Json stored = base::Json::object();  // columns of the invoice that is read
  std::vector<InvoiceItemsRow> storedItems;
  std::vector<ServiceItem> pricebook;
  std::vector<PartsRow> parts;
  // Drafting from a job: the jobs on the device, what the picker hands back, and each draft asked
  // for with its answer (pending until the test completes it when `holdDrafts`).
  std::vector<GetJobsRow> jobs;
  std::optional<GetJobsRow> pickedJob;
  // Device ids to backend ids. An id missing from a map means that the job or client is not on the
  // backend.
  std::map<std::string, std::int64_t> backendJobs, backendClients;
  // One request for a draft with the modes it was made for. The completer is shared, so completing
  // the copy in drafts answers the future the form is waiting on.
  struct DraftCall {
    JobLaborBillingMode labor;
    std::string localJobId;
    JobMaterialsInvoiceMode materials;
    std::optional<std::int64_t> backendJobId;
    std::shared_ptr<base::Completer<JobInvoiceDraft>> answer;
  };
  std::vector<DraftCall> drafts;
  // Read when a draft is asked for, so a test can let the first one through and hold the later
  // ones.
  bool holdDrafts = false;
  // When set, the read of the device's jobs waits for the test.
  std::shared_ptr<base::Completer<std::vector<GetJobsRow>>> pendingJobs;
  // By default a draft has one labour line that names its job, so a test can tell whose draft is
  // on the form. The padding around title and notes lets the tests see that it is trimmed.
  std::function<JobInvoiceDraft(const DraftCall&)> draftFor = [](const DraftCall& call) {
    return JobInvoiceDraft{.lines = {{.description = "Labor " + call.localJobId,
                                      .quantity = Money::fromInt(2),
                                      .unitPrice = Money::fromInt(85)}},
                           .jobTitle = "  Water heater swap  ",
                           .jobNotes = "  Shut-off valve is in the crawl space.  ",
                           .workPerformed = "Drained tank\nFitted new unit"};
  };

  // The lambdas hold a pointer to this object, so fields changed after installing are seen by the
  // next call, and the object has to outlive the installed services.
  CreateInvoiceServices services() {
    // Starts from the app's own services and replaces members one by one; a member not assigned
    // below keeps the app's behaviour.
    CreateInvoiceServices s = CreateInvoiceServices::app();
    s.taxDefaults = [this] {
      if (pendingTaxDefaults) return pendingTaxDefaults->future();
      return base::Future<InvoiceTaxDefaults>::ready(taxDefaults);
    };
    s.taxProfiles = [this] {
      return base::Future<std::vector<TaxProfile>>::ready(taxDefaults.profiles);
    };
    // The shop's locations fail to load in every test here, so each of them also shows that the
    // form works without them.
    s.shopLocations = [] {
      return base::Future<std::vector<OrganizationLocationsRow>>::failed(
          std::make_exception_ptr(std::runtime_error("locations unreachable")));
    };
    s.pricebookItems = [this] { return base::Future<std::vector<ServiceItem>>::ready(pricebook); };
    s.catalogParts = [this] { return base::Future<std::vector<PartsRow>>::ready(parts); };
    s.defaultHourlyRate = [] { return base::Future<Money>::ready(Money::fromInt(85)); };
    // Any id yields the same name, so tests tell clients apart by clientsNamed rather than by the
    // text shown.
    s.localClient = [this](std::int64_t id) {
      clientsNamed.push_back(id);
      return base::Future<std::optional<GetClientsRow>>::ready(localClient(id, "Acme Heating"));
    };
    s.pickClient = [this](BuildContext&) {
      ++pickerOpened;
      return base::Future<std::optional<GetClientsRow>>::ready(picked);
    };
    // The id is recorded before a failure is returned, so a failed read still counts as an
    // attempt.
    s.getInvoice = [this](std::int64_t id) {
      invoicesRead.push_back(id);
      if (readFailure) return base::Future<std::optional<InvoicesRow>>::failed(readFailure);
      return base::Future<std::optional<InvoicesRow>>::ready(storedInvoice(id, stored));
    };
    s.getItems = [this](std::int64_t) {
      return base::Future<std::vector<InvoiceItemsRow>>::ready(storedItems);
    };
    // The order matters: record, then fail, then hold, then answer. A new invoice gets id 43 and
    // an edit keeps its own, which is where the detail routes in the checks come from.
    s.save = [this](InvoiceSaveRequest r) {
      saves.push_back(r);
      if (saveFailure) return base::Future<InvoicesRow>::failed(saveFailure);
      if (pendingSave) return pendingSave->future();
      return base::Future<InvoicesRow>::ready(storedInvoice(r.invoiceId.value_or(43)));
    };
    // The attempt is recorded first, so a test can see that flagging was tried even when it fails.
    s.markJobInvoiced = [this](std::string jobId) {
      jobsFlagged.push_back(jobId);
      if (flagFailure) return base::Future<void>::failed(flagFailure);
      return base::readyFuture();
    };
    s.pickJob = [this](BuildContext&) {
      return base::Future<std::optional<GetJobsRow>>::ready(pickedJob);
    };
    s.localJobs = [this] {
      if (pendingJobs) return pendingJobs->future();
      return base::Future<std::vector<GetJobsRow>>::ready(jobs);
    };
    // Captures nothing and takes the map as an argument, so one function serves jobs and clients.
    const auto lookUp = [](const std::map<std::string, std::int64_t>& ids, const std::string& id) {
      auto it = ids.find(id);
      return base::Future<std::optional<std::int64_t>>::ready(
          it == ids.end() ? std::nullopt : std::optional<std::int64_t>(it->second));
    };
    s.backendJobId = [this, lookUp](std::string id) { return lookUp(backendJobs, id); };
    s.backendClientId = [this, lookUp](std::string id) { return lookUp(backendClients, id); };
    s.buildDraft = [this](JobLaborBillingMode labor, std::string id,
                          JobMaterialsInvoiceMode materials, std::optional<std::int64_t> backend) {
      // The call is stored before it is answered, and the future is handed out even when already
      // completed; a held draft is finished later through drafts.
      DraftCall call{labor, id, materials, backend,
                     std::make_shared<base::Completer<JobInvoiceDraft>>()};
      drafts.push_back(call);
      if (!holdDrafts) call.answer->complete(draftFor(call));
      return call.answer->future();
    };
    return s;
  }
};

struct EditorHarness : testing::RouterHarness {
  Fakes fakes;
  // The app settles on "/invoices" first and the services are swapped in before a test opens the
  // editor, so the form starts with the fakes.
  EditorHarness() : RouterHarness("/invoices") {
    settle();
    CreateInvoiceServices::setForTesting(fakes.services());
  }
  // Withdraws the override in the destructor's body, while fakes still exists, so the next test
  // does not get lambdas pointing at a destroyed object.
  ~EditorHarness() { CreateInvoiceServices::setForTesting(std::nullopt); }

  void save() { tapKey("invoice-save"); }
  std::optional<std::string> errorUnder(const char* key) {
    // Reads the message from the field's decoration. None means no error at all, which differs
    // from an empty message.
    return t.props<EditableTextProps>(descendant(byKey(ValueKey(key)), byKind("EditableText")))
        .decoration.errorText;
  }
  bool saveEnabled() { return enabled("invoice-save"); }
  // The field keys repeat in the lines, so a field is found inside its numbered line; lines count
  // from 0.
  static Finder lineField(int line, const char* key) {
    return descendant(byKey(ValueKey("invoice-line-" + std::to_string(line))),
                      byKey(ValueKey(key)));
  }
  // The switch starts on.
  void toggleLineItems() { tapKey("invoice-use-lines"); }
};

TEST(CreateInvoiceWidgetTest, RouteIdsBelowOneOrNotNumbersCountAsAbsent) {
  // extra is data passed beside the route's address, with nullptr for none. The two id lists state
  // which reads the route should cause.
  struct Case {
    const char* location;
    base::Json extra;
    bool editing;
    std::vector<std::int64_t> invoicesRead;
    std::vector<std::int64_t> clientsNamed;
  } cases[] = {
      {"/create-invoice?clientId=0", nullptr, false, {}, {}},
      {"/create-invoice?clientId=x&invoiceId=x", nullptr, false, {}, {}},
      {"/create-invoice?invoiceId=-2&clientId=-2", nullptr, false, {}, {}},
      {"/create-invoice?clientId=5", nullptr, false, {}, {5}},
      {"/create-invoice", {{"clientId", "6"}}, false, {}, {6}},
      {"/create-invoice?invoiceId=7", nullptr, true, {7}, {3}},
  };
  // A new harness for each case, so the recorded ids belong to that route alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.location) + " " + c.extra.dump());
    EditorHarness h;
    h.open(c.location, c.extra);
    EXPECT_TRUE(h.shows(c.editing ? "Edit Invoice" : "Create Invoice"));
    EXPECT_TRUE(h.shows(c.editing ? "Save Invoice  $0.00" : "Create Invoice  $0.00"));
    EXPECT_EQ(h.fakes.invoicesRead, c.invoicesRead);
    // For invoiceId=7 the client named is 3, taken from the stored invoice since the route gives
    // none.
    EXPECT_EQ(h.fakes.clientsNamed, c.clientsNamed);
    // The expected client text and hint follow from whether any client was looked up, so the table
    // needs no columns for them.
    const bool named = !c.clientsNamed.empty();
    EXPECT_TRUE(h.shows(named ? "Ann Lee: Acme Heating" : "Tap to select client"));
    EXPECT_EQ(h.shows("Select a client to save this invoice"), !named);
    // The failing read of the shop's locations must not come out as an uncaught error either.
    EXPECT_TRUE(h.t.takeErrors().empty());
  }
}

TEST(CreateInvoiceWidgetTest, SavingWithoutAClientOpensThePickerAndAPickDoesNotSave) {
  EditorHarness h;
  h.open("/create-invoice");
  h.toggleLineItems();
  h.type("invoice-amount", "40");
  // Set after the form is open; the picker reads it when it is shown.
  h.fakes.picked = localClient(12, "Lee Farms");
  h.save();
  EXPECT_EQ(h.t.snackBarText(), "Select a client before saving.");
  // The failed save itself opens the picker. The chosen client fills the form, but the user has to
  // press save again.
  EXPECT_EQ(h.fakes.pickerOpened, 1);
  EXPECT_TRUE(h.fakes.saves.empty());
  EXPECT_TRUE(h.shows("Ann Lee: Lee Farms"));
  EXPECT_FALSE(h.shows("Select a client to save this invoice"));
  h.waitOutSnackBar();
  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  EXPECT_EQ(h.fakes.saves.front().clientId, 12);
}

TEST(CreateInvoiceWidgetTest, AClientWithoutABackendIdIsNotTaken) {
  EditorHarness h;
  h.fakes.picked = localClient(std::nullopt, "Bo's Bikes");
  h.open("/create-invoice?clientId=4");
  h.tapKey("invoice-client");
  EXPECT_EQ(h.t.snackBarText(),
            "That client is not synced yet. Open Clients, sync, then try again.");
  // Client 4 from the route stays. Taking the picked one would leave the invoice without a backend
  // client to point to.
  EXPECT_TRUE(h.shows("Ann Lee: Acme Heating"));
}

TEST(CreateInvoiceWidgetTest, ALumpSumThatIsNoNumberSendsNothing) {
  // Nothing, a word, a number too large for a double and a malformed one are refused alike.
  for (const char* typed : {"", "abc", "1e999", "12..5"}) {
    SCOPED_TRACE(typed);
    EditorHarness h;
    h.open("/create-invoice?clientId=3");
    h.toggleLineItems();
    h.type("invoice-amount", typed);
    h.save();
    EXPECT_TRUE(h.shows("Enter a valid amount"));
    EXPECT_TRUE(h.fakes.saves.empty());
    // The client is given in the route, so the amount is the sole reason for refusing and no
    // picker opens.
    EXPECT_EQ(h.fakes.pickerOpened, 0);
  }
  // With line items on the amount field is not asked.
  EditorHarness h;
  h.open("/create-invoice?clientId=3");
  h.toggleLineItems();
  // The bad amount is left in the field and line items are switched back on, so the message must
  // be about the missing lines instead.
  h.type("invoice-amount", "abc");
  h.toggleLineItems();
  h.save();
  EXPECT_EQ(h.t.snackBarText(), "Add at least one line item.");
  EXPECT_TRUE(h.fakes.saves.empty());
}

// "two" % used to be saved as no tax at all.
TEST(CreateInvoiceWidgetTest, ACustomRateThatIsNoPercentSendsNothingAndSaysSoUnderTheField) {
  EditorHarness h;
  h.open("/create-invoice?clientId=3");
  h.toggleLineItems();
  h.type("invoice-amount", "100");
  h.tapKey("tax-enabled");
  // The bad rates are typed one after another on the same form, so each error also has to replace
  // the one before it.
  for (const auto& [typed, why] : std::vector<std::pair<std::string, std::string>>{
           {"two", "Enter a number."},
           {"150", "Enter a rate from 0 to 100"},
           {"-5", "Negative numbers are not allowed."},
           {"", "This field is required."}}) {
    h.type("tax-rate", typed);
    h.save();
    EXPECT_EQ(h.errorUnder("tax-rate"), why) << typed;
    // A refused text stays in the field for the user to correct.
    EXPECT_EQ(h.field("tax-rate"), typed);
    EXPECT_TRUE(h.fakes.saves.empty()) << typed;
  }
  // A trailing percent sign is accepted, and 8.25% is sent as the fraction 0.0825.
  h.type("tax-rate", "8.25%");
  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  EXPECT_DOUBLE_EQ(h.fakes.saves.front().taxRate, 0.0825);
  // Cleared so that front() below is the second invoice's request, not this one.
  h.fakes.saves.clear();
  h.open("/create-invoice?clientId=3");
  h.toggleLineItems();
  h.type("invoice-amount", "100");
  h.tapKey("tax-enabled");
  // 100 is the top of the range and still allowed: the tax on 100 is then another 100.
  h.type("tax-rate", "100");
  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  EXPECT_EQ(h.fakes.saves.front().taxAmount, 100.0);
}

// The invoice editor's number fields, each given "ten", "-1", "0" and nothing.
TEST(CreateInvoiceWidgetTest, TheInvoiceFormsStoreANumberAsTypedOrRefuseItUnderItsField) {
  // Held by pointer because the sweep opens a form many times over, and the lambdas below must
  // refer to whichever harness is current.
  std::unique_ptr<EditorHarness> h;
  const auto fresh = [&](bool lines) -> WidgetTester& {
    // The old harness goes before the new one is built. Otherwise its destructor would run after
    // the new constructor and withdraw the services just installed.
    h.reset();
    h = std::make_unique<EditorHarness>();
    h->open("/create-invoice?clientId=3");
    if (!lines) h->toggleLineItems();
    return h->t;
  };
  const auto save = [&](WidgetTester&) { h->save(); };
  // The pointer refers into the current harness, so it is good until fresh() runs again. Null
  // means that nothing was sent, which the sweep takes as a refusal.
  const auto sent = [&]() -> const InvoiceSaveRequest* {
    return h->fakes.saves.empty() ? nullptr : &h->fakes.saves.front();
  };
  using ui::testing::SavedNumber;
  // Tells the sweep which fields to try, how to reach a form where the rest is valid, how to save,
  // and how to read back the number that was sent.
  const ui::testing::SweepScreen lumpSum{
      .name = "lump-sum invoice",
      .fields = {"Amount"},
      .open = [&]() -> WidgetTester& { return fresh(false); },
      .save = save,
      .saved = [&](const std::string&) -> std::optional<SavedNumber> {
        if (!sent()) return std::nullopt;
        return SavedNumber{sent()->amount};
      }};
  // The line gets a valid description, quantity and price first, so replacing one of the numbers
  // is the only thing that can stop the save.
  const ui::testing::SweepScreen line{
      .name = "invoice line",
      .fields = {"Qty", "Unit Price"},
      .open =
          [&]() -> WidgetTester& {
            WidgetTester& t = fresh(true);
            h->type(h->lineField(0, "line-description"), "Service call");
            h->type(h->lineField(0, "line-qty"), "1");
            h->type(h->lineField(0, "line-price"), "50");
            return t;
          },
      .save = save,
      .saved = [&](const std::string& label) -> std::optional<SavedNumber> {
        if (!sent() || sent()->lines.empty()) return std::nullopt;
        // The line under test is the only one filled in, so it is the first one sent.
        const auto& l = sent()->lines.front();
        return SavedNumber{(label == "Qty" ? l.quantity : l.unitPrice).toDouble()};
      }};
  // The amount is a valid 100, which leaves the rate as the one value in question.
  const ui::testing::SweepScreen tax{
      .name = "invoice tax",
      .fields = {"Combined rate"},
      .open =
          [&]() -> WidgetTester& {
            WidgetTester& t = fresh(false);
            h->type("invoice-amount", "100");
            h->tapKey("tax-enabled");
            return t;
          },
      .save = save,
      .saved = [&](const std::string&) -> std::optional<SavedNumber> {
        if (!sent()) return std::nullopt;
        // The request carries a fraction, so it is turned back into the percentage that was typed:
        // 0.0825 gives 8.25.
        return SavedNumber{sent()->taxRate * 100};
      }};
  // A form passes when the sweep's list of problems is empty; comparing lists prints the problems
  // on a failure.
  for (const auto* form : {&lumpSum, &line, &tax})
    EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(*form)),
              std::vector<std::string>{})
        << form->name;
}

TEST(CreateInvoiceWidgetTest, QuickAddAddsSeveralLinesAndTheBlankOneIsNotSent) {
  EditorHarness h;
  // One flat fee and one item priced by the hour, since the two take their quantity from different
  // places.
  h.fakes.pricebook = {ServiceItem::fromMap({{"id", 1},
                                             {"organization_id", "org"},
                                             {"category", "Fees"},
                                             {"name", "Trip charge"},
                                             {"base_price", 49}}),
                       ServiceItem::fromMap({{"id", 2},
                                             {"organization_id", "org"},
                                             {"category", "Plumbing"},
                                             {"name", "Water heater install"},
                                             {"unit_type", "per_hour"},
                                             {"base_price", 95},
                                             {"labor_hours", 3}})};
  h.open("/create-invoice?clientId=3");
  h.tapKey("invoice-quick-add");
  h.tapKey("quick-add-0");
  h.tapKey("quick-add-1");
  // Adding the same item again makes a second line instead of raising the quantity of the first.
  h.tapKey("quick-add-0");
  h.tapKey("quick-add-done");
  // 49 + 3 × 95 + 49 = 383.
  EXPECT_TRUE(h.shows("Create Invoice  $383.00"));
  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  const auto& lines = h.fakes.saves.front().lines;
  // Three items were added. The empty line that the form starts with is dropped rather than sent
  // as a fourth.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].description, "Trip charge");
  EXPECT_EQ(lines[1].description, "Water heater install");
  // For the item billed by the hour, the labour hours become the quantity.
  EXPECT_EQ(lines[1].quantity, Money::fromInt(3));
  EXPECT_EQ(lines[2].description, "Trip charge");
}

TEST(CreateInvoiceWidgetTest, APartsSearchWithoutAMatchSaysSo) {
  EditorHarness h;
  h.fakes.parts = {PartsRow(base::Json{{"id", 11},
                                       {"part_number", "WH-40G"},
                                       {"description", "40 gal water heater"},
                                       {"price", 689}})};
  h.open("/create-invoice?clientId=3");
  h.tapKey("line-search-parts");
  h.type("parts-search", "zzz-none");
  h.settle();
  EXPECT_TRUE(h.shows("No parts match."));
  // Matches on the part number, whereas the line then shows the part's description.
  h.type("parts-search", "WH-40");
  h.settle();
  h.tapKey("parts-row-0");
  EXPECT_EQ(h.field(h.lineField(0, "line-description")), "40 gal water heater");
  EXPECT_EQ(h.field(h.lineField(0, "line-price")), "689.00");
  // The quantity was not touched, so the total of 689.00 shows that the picked part counts once.
  EXPECT_TRUE(h.shows("Create Invoice  $689.00"));
}

TEST(CreateInvoiceWidgetTest, ANewLumpSumIsSentWithItsTermsNotesAndNoLines) {
  EditorHarness h;
  // jobId is the backend's own id for a job, so it goes into the request without any draft or
  // device job.
  h.open("/create-invoice?clientId=3&jobId=70");
  h.toggleLineItems();
  h.type("invoice-amount", " 250.5 ");
  h.type("invoice-notes", "  Thanks for the \"quick\" call  ");
  EXPECT_TRUE(h.shows("Create Invoice  $250.50"));
  // Taken before the press, so the due date cannot come out earlier than thirty days from it.
  const auto before = base::DateTime::now();
  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  const InvoiceSaveRequest& r = h.fakes.saves.front();
  EXPECT_FALSE(r.invoiceId);
  EXPECT_EQ(r.clientId, 3);
  EXPECT_TRUE(r.lines.empty());
  // The spaces around the typed amount are dropped, and 250.5 is sent as a number while the button
  // shows $250.50.
  EXPECT_EQ(r.amount, 250.5);
  EXPECT_EQ(r.jobId, 70);
  EXPECT_EQ(r.notes, "Thanks for the \"quick\" call");
  EXPECT_EQ(r.paymentTerms, "net_30");
  // Without tax the rate and amount are sent as zeros and the breakdown as an empty list, while
  // the location columns are left absent.
  EXPECT_EQ(r.taxRate, 0);
  EXPECT_EQ(r.taxAmount, 0);
  EXPECT_EQ(r.taxBreakdown, base::Json::array());
  EXPECT_FALSE(r.taxLocationBasis);
  EXPECT_FALSE(r.organizationLocationId);
  // Thirty days on from the press.
  const auto days = (r.dueDate.microsecondsSinceEpoch() - before.microsecondsSinceEpoch()) /
                    (24LL * 3600 * 1000000);
  EXPECT_EQ(days, 30);
  EXPECT_TRUE(h.fakes.jobsFlagged.empty()) << "no device job was given";
  // The editor is replaced together with the list under it, so going back does not return to a
  // filled form.
  EXPECT_EQ(h.stack(), std::vector<std::string>{"/invoice-detail?invoiceId=43"});
}

// A default profile with a single rate of 6.25%, chosen to differ from the 8.25% used as a custom
// rate so that a mix-up shows.
TaxProfile stateProfile() {
  TaxProfile state;
  state.id = 21;
  state.name = "State";
  state.isDefault = true;
  state.rates = {{.name = "State", .rate = *Money::parse("0.0625")}};
  return state;
}

TEST(CreateInvoiceWidgetTest, AStoredLumpSumWithACustomRateComesBackAsTyped) {
  EditorHarness h;
  // The organization's default would be on; the invoice's own custom rate stands.
  h.fakes.taxDefaults = {.profiles = {stateProfile()}, .defaultProfile = stateProfile()};
  h.fakes.stored = {{"amount", 108.25},          {"tax_amount", 8.25},
                    {"tax_rate", 0.0825},        {"notes", "Spring service"},
                    {"payment_terms", "net_15"}, {"due_date", "2027-03-01T00:00:00Z"}};
  h.open("/create-invoice?invoiceId=9");
  // The stored total includes the tax: 108.25 − 8.25 = 100.00.
  EXPECT_EQ(h.field("invoice-amount"), "100.00");
  EXPECT_EQ(h.field("invoice-notes"), "Spring service");
  EXPECT_EQ(h.field("tax-rate"), "8.250");
  // A rate that is fine shows no error, not even an empty one that outlines the field in red.
  EXPECT_EQ(
      h.t.props<EditableTextProps>(descendant(byKey(ValueKey("tax-rate")), byKind("EditableText")))
          .decoration.errorText,
      std::nullopt);
  EXPECT_TRUE(h.shows("Custom rate"));
  // Either caption is accepted; what matters is that the stored due date is sent back, checked
  // further down.
  EXPECT_TRUE(h.shows("Based on Net 15") || h.shows("Custom date"));
  EXPECT_TRUE(h.shows("Save Invoice  $108.25"));
  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  const InvoiceSaveRequest& r = h.fakes.saves.front();
  EXPECT_EQ(r.invoiceId, 9);
  EXPECT_TRUE(r.lines.empty());
  // The request holds the amount before tax with the tax beside it, unlike the stored row, whose
  // amount has both.
  EXPECT_EQ(r.amount, 100.0);
  EXPECT_EQ(r.taxAmount, 8.25);
  EXPECT_EQ(r.taxRate, 0.0825);
  EXPECT_FALSE(r.taxProfileId);
  // With a custom rate no profile is named, and the basis still says "customer".
  EXPECT_EQ(r.taxLocationBasis, "customer");
  EXPECT_EQ(r.paymentTerms, "net_15");
  // The stored date is kept as it is rather than counted afresh from the payment terms.
  EXPECT_EQ(r.dueDate, base::DateTime::parse("2027-03-01T00:00:00Z"));
  ASSERT_EQ(r.taxBreakdown.size(), 1u);
  EXPECT_EQ(r.taxBreakdown[0]["amount"], 8.25);
  EXPECT_TRUE(h.fakes.jobsFlagged.empty());
  EXPECT_EQ(h.stack(), std::vector<std::string>{"/invoice-detail?invoiceId=9"});
}

TEST(CreateInvoiceWidgetTest, AnInvoicesOwnTaxStandsOverTheDefaultsWhicheverArrivesFirst) {
  const TaxProfile state = stateProfile();
  // The last three columns are the expected request. In the two custom cases the 0.0825 must
  // survive, while a new invoice and one stored without tax take the default: 100 × 0.0625 = 6.25.
  struct Case {
    const char* name;
    const char* location;
    base::Json stored;
    bool defaultsLate;
    std::optional<std::int64_t> profileId;
    double rate;
    double tax;
  } cases[] = {
      {"new", "/create-invoice?clientId=3", {}, false, 21, 0.0625, 6.25},
      {"custom rate, defaults first",
       "/create-invoice?invoiceId=9",
       {{"amount", 108.25}, {"tax_amount", 8.25}, {"tax_rate", 0.0825}},
       false,
       {},
       0.0825,
       8.25},
      {"custom rate, defaults late",
       "/create-invoice?invoiceId=9",
       {{"amount", 108.25}, {"tax_amount", 8.25}, {"tax_rate", 0.0825}},
       true,
       {},
       0.0825,
       8.25},
      {"no tax stored, defaults late",
       "/create-invoice?invoiceId=9",
       {{"amount", 100}},
       true,
       21,
       0.0625,
       6.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h;
    h.fakes.taxDefaults = {.profiles = {state}, .taxLabel = "Sales tax", .defaultProfile = state};
    // The completer has to be in place before open(), as the form asks for the defaults when it
    // starts.
    if (c.defaultsLate)
      h.fakes.pendingTaxDefaults = std::make_shared<base::Completer<InvoiceTaxDefaults>>();
    // The case for a new invoice has no stored row, so the fakes keep their own empty object.
    if (c.stored.is_object()) h.fakes.stored = c.stored;
    h.open(c.location);
    if (c.defaultsLate) {
      // The invoice has already filled the form here, so this is where late defaults could
      // overwrite its rate.
      h.fakes.pendingTaxDefaults->complete(h.fakes.taxDefaults);
      h.settle();
    }
    // Just the new invoice needs an amount typed. The stored ones have no items, so they already
    // load as a lump sum.
    if (std::string(c.location).find("clientId") != std::string::npos) {
      h.toggleLineItems();
      h.type("invoice-amount", "100");
    }
    h.save();
    ASSERT_EQ(h.fakes.saves.size(), 1u);
    const InvoiceSaveRequest& r = h.fakes.saves.front();
    EXPECT_EQ(r.taxProfileId, c.profileId);
    EXPECT_EQ(r.taxRate, c.rate);
    EXPECT_EQ(r.taxAmount, c.tax);
    EXPECT_EQ(r.amount, 100.0);
  }
}

TEST(CreateInvoiceWidgetTest, AnEditWithItemsSendsThemBackInOrderOrNoneWithLineItemsOff) {
  for (bool off : {false, true}) {
    SCOPED_TRACE(off ? "line items off" : "kept");
    EditorHarness h;
    h.fakes.stored = {{"amount", 150}, {"job_id", 70}};
    // The ids run 5 then 2, so a form that sorted by id would turn the lines round. 1.5 × 80 + 2 ×
    // 15 = 150 matches the stored amount.
    h.fakes.storedItems = {item(5, "Diagnostics", 1.5, 80),
                           item(2, "Filter", 2, 15, {{"part_id", 44}})};
    h.open("/create-invoice?invoiceId=9");
    EXPECT_TRUE(h.shows("Save Invoice  $150.00"));
    EXPECT_EQ(h.field(h.lineField(0, "line-description")), "Diagnostics");
    // A fractional quantity is shown with two decimals and a whole one with none.
    EXPECT_EQ(h.field(h.lineField(0, "line-qty")), "1.50");
    EXPECT_EQ(h.field(h.lineField(1, "line-qty")), "2");
    EXPECT_EQ(h.field(h.lineField(1, "line-price")), "15.00");
    if (off) {
      h.toggleLineItems();
      h.type("invoice-amount", "90");
    }
    h.save();
    ASSERT_EQ(h.fakes.saves.size(), 1u);
    const InvoiceSaveRequest& r = h.fakes.saves.front();
    EXPECT_EQ(r.jobId, 70) << "the stored job stays linked";
    if (off) {
      // No lines go out, and the amount is the 90 that was typed, not the 150 the hidden lines add
      // up to.
      EXPECT_TRUE(r.lines.empty());
      EXPECT_EQ(r.amount, 90.0);
      continue;
    }
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].description, "Diagnostics");
    EXPECT_EQ(r.lines[0].quantity, Money::parse("1.5"));
    EXPECT_EQ(r.lines[1].description, "Filter");
    // The link to the catalog part survives the trip through the form, although the checks see no
    // field for it.
    EXPECT_EQ(r.lines[1].partId, 44);
    EXPECT_EQ(r.amount, 150.0);
  }
}

TEST(CreateInvoiceWidgetTest, OnlyDraftsASaveKeepsAreSentAndCounted) {
  EditorHarness h;
  h.open("/create-invoice?clientId=3");
  h.type(h.lineField(0, "line-description"), "  Diagnostics ");
  h.type(h.lineField(0, "line-qty"), "2");
  h.type(h.lineField(0, "line-price"), "40");
  h.tapKey("invoice-add-line");
  // Priced but without a description: dropped by the save, so not in the total either.
  h.type(h.lineField(1, "line-price"), "15");
  // 2 × 40 = 80. The total shown has to match what will be sent, so the 15 is left out here too.
  EXPECT_TRUE(h.shows("Create Invoice  $80.00"));
  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  const InvoiceSaveRequest& r = h.fakes.saves.front();
  ASSERT_EQ(r.lines.size(), 1u);
  // Spaces around a description are trimmed in the request.
  EXPECT_EQ(r.lines[0].description, "Diagnostics");
  EXPECT_EQ(r.lines[0].amount(), Money::fromInt(80));
  EXPECT_EQ(r.amount, 80.0);
}

TEST(CreateInvoiceWidgetTest, ARefusedSaveKeepsEverythingTyped) {
  {
    EditorHarness h;
    h.fakes.saveFailure = std::make_exception_ptr(
        std::runtime_error("Cannot create invoice: choose a client first."));
    h.open("/create-invoice?clientId=3");
    h.toggleLineItems();
    h.type("invoice-amount", "75");
    h.type("invoice-notes", "Call first");
    h.save();
    EXPECT_EQ(h.t.snackBarText(),
              "Failed to create invoice: Cannot create invoice: choose a client first.");
    // The editor is still on top of the list, so the user can correct the form and press again.
    EXPECT_EQ(h.stack(), (std::vector<std::string>{"/invoices", "/create-invoice?clientId=3"}));
    EXPECT_EQ(h.field("invoice-amount"), "75");
    EXPECT_EQ(h.field("invoice-notes"), "Call first");
    // The button must come back after a failure, or the typed form could not be saved any more.
    EXPECT_TRUE(h.saveEnabled());
    EXPECT_TRUE(h.shows("Create Invoice  $75.00"));
  }
  {
    EditorHarness h;
    h.fakes.saveFailure = std::make_exception_ptr(std::runtime_error("connection reset"));
    h.open("/create-invoice?clientId=3");
    // The same check with line items on, since lines are kept apart from the lump sum.
    h.type(h.lineField(0, "line-description"), "Filter \"HEPA\"");
    h.type(h.lineField(0, "line-price"), "12.5");
    h.save();
    EXPECT_EQ(h.t.snackBarText(), "Failed to create invoice: connection reset");
    EXPECT_EQ(h.field(h.lineField(0, "line-description")), "Filter \"HEPA\"");
    EXPECT_EQ(h.field(h.lineField(0, "line-price")), "12.5");
    // No quantity was typed, so 12.50 shows that a new line starts with a quantity of 1.
    EXPECT_TRUE(h.shows("Create Invoice  $12.50"));
  }
  // An edit says so in its own words.
  EditorHarness edit;
  edit.fakes.saveFailure =
      std::make_exception_ptr(std::runtime_error("Invoice 9 not found after update."));
  edit.fakes.stored = {{"amount", 20}};
  edit.open("/create-invoice?invoiceId=9");
  edit.save();
  EXPECT_EQ(edit.t.snackBarText(), "Failed to update invoice: Invoice 9 not found after update.");
  EXPECT_TRUE(edit.shows("Save Invoice  $20.00"));
}

TEST(CreateInvoiceWidgetTest, ASecondPressWhileSavingCreatesNothingMore) {
  EditorHarness h;
  h.fakes.pendingSave = std::make_shared<base::Completer<InvoicesRow>>();
  // The %20s put spaces around the job id, which must be gone by the time the job is flagged.
  h.open("/create-invoice?clientId=3&localJobId=%20JOB007%20");
  EXPECT_TRUE(h.shows("Tap to select a job")) << "JOB007 is not on the device";
  h.toggleLineItems();
  h.type("invoice-amount", "10");
  h.save();
  EXPECT_TRUE(h.shows("Creating…"));
  // While a save is under way the label changes and the button is disabled; that is what stops the
  // second press.
  EXPECT_FALSE(h.saveEnabled());
  h.save();
  EXPECT_EQ(h.fakes.saves.size(), 1u);
  // Until now the save has had no answer. Completing it lets the form flag the job and move on.
  h.fakes.pendingSave->complete(storedInvoice(50));
  h.settle();
  EXPECT_EQ(h.fakes.saves.size(), 1u);
  // The id from the route is flagged even though the form found no such job to show.
  EXPECT_EQ(h.fakes.jobsFlagged, std::vector<std::string>{"JOB007"});
  EXPECT_EQ(h.stack(), std::vector<std::string>{"/invoice-detail?invoiceId=50"});
}

// The invoice is made whether or not the editor is still open when the backend answers; the
// device's job is flagged with it.
TEST(CreateInvoiceWidgetTest, LeavingWhileSavingStillFlagsTheDevicesJob) {
  EditorHarness h;
  h.fakes.pendingSave = std::make_shared<base::Completer<InvoicesRow>>();
  h.open("/create-invoice?clientId=3&localJobId=JOB007");
  h.toggleLineItems();
  h.type("invoice-amount", "10");
  h.save();
  // Leaves the editor with its save still unanswered, so the answer arrives when the form is gone.
  h.go("/invoices");
  h.settle();
  h.fakes.pendingSave->complete(storedInvoice(50));
  h.settle();
  EXPECT_EQ(h.fakes.saves.size(), 1u);
  EXPECT_EQ(h.fakes.jobsFlagged, std::vector<std::string>{"JOB007"});
  // The late answer must not pull the user away to the detail screen.
  EXPECT_EQ(h.stack(), std::vector<std::string>{"/invoices"});
}

TEST(CreateInvoiceWidgetTest, TheDevicesJobIsFlaggedAfterACreateOnlyAndItsFailureIsNoFailure) {
  {
    EditorHarness h;
    h.fakes.flagFailure = std::make_exception_ptr(std::runtime_error("database is locked"));
    std::vector<std::string> logged;
    // Collects what is logged, because a failed flag shows up there and not on the screen.
    base::setDebugConsoleSink([&](std::string_view line) { logged.emplace_back(line); });
    h.open("/create-invoice?clientId=3&localJobId=JOB007");
    h.toggleLineItems();
    h.type("invoice-amount", "10");
    h.save();
    // Put back before logged goes out of scope, since the sink refers to it.
    base::setDebugConsoleSink({});
    EXPECT_EQ(h.fakes.jobsFlagged, std::vector<std::string>{"JOB007"});
    // The invoice exists by then, so the form goes on to its detail screen in spite of the failed
    // flag.
    EXPECT_EQ(h.stack(), std::vector<std::string>{"/invoice-detail?invoiceId=43"});
    EXPECT_NE(
        std::find(logged.begin(), logged.end(), "CreateInvoiceWidget._save: database is locked"),
        logged.end());
  }
  // The second half opens an existing invoice with a device job in the route; saving an edit must
  // leave that job alone.
  EditorHarness h;
  h.fakes.stored = {{"amount", 20}};
  h.open("/create-invoice?invoiceId=9&localJobId=JOB007");
  h.save();
  EXPECT_EQ(h.fakes.saves.size(), 1u);
  EXPECT_TRUE(h.fakes.jobsFlagged.empty());
}

TEST(CreateInvoiceWidgetTest, AnEditThatDidNotLoadRefusesToSave) {
  EditorHarness h;
  h.fakes.readFailure = std::make_exception_ptr(std::runtime_error("backend unreachable"));
  h.open("/create-invoice?invoiceId=9");
  // The loading sign has to go after a failed read too, or the form would seem to be waiting
  // still.
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("invoice-loading"))));
  h.save();
  EXPECT_EQ(h.t.snackBarText(),
            "This invoice did not load, so saving would overwrite it. Go back and open it again.");
  // The form is blank because nothing was read. Sending it would replace invoice 9 with empty
  // values.
  EXPECT_TRUE(h.fakes.saves.empty());
  EXPECT_EQ(h.fakes.pickerOpened, 0);
}

GetJobsRow localJob(const std::string& id, const std::string& client, const std::string& title) {
  return GetJobsRow(sqlite::Row({{"job_Id", id}, {"client_id", client}, {"title", title}}));
}

// Three device jobs for three situations: JOB007 and its client are on the backend, JOB008 and its
// client are not, and the last has a blank id.
struct JobDraftHarness : EditorHarness {
  JobDraftHarness() {
    fakes.jobs = {localJob("JOB007", "C-7", "Heater"), localJob("JOB008", "C-8", "Boiler"),
                  localJob("  ", "C-7", "Unsynced")};
    fakes.backendJobs = {{"JOB007", 70}};
    fakes.backendClients = {{"C-7", 7}};
    CreateInvoiceServices::setForTesting(fakes.services());
  }
  void chooseMaterials(const char* value) {
    // Calls the segmented button's handler directly, as a tap on that segment would, then lets the
    // resulting draft settle.
    t.props<SegmentedButtonProps>(byKey(ValueKey("invoice-materials-mode")))
        .onSelectionChanged({value});
    settle();
  }
  void chooseLabor(const char* value) {
    t.props<SegmentedButtonProps>(byKey(ValueKey("invoice-labor-mode")))
        .onSelectionChanged({value});
    settle();
  }
  std::string notes() { return field("invoice-notes"); }
  std::string firstLine() { return field(lineField(0, "line-description")); }
};

TEST(CreateInvoiceJobDraftTest, OpeningForAJobDraftsItsLinesAndTheNotesWaitForTheSwitches) {
  JobDraftHarness h;
  // Holding the draft makes the loading text visible and lets the request be checked before any
  // answer.
  h.fakes.holdDrafts = true;
  h.open("/create-invoice?localJobId=JOB007");
  EXPECT_TRUE(h.shows("Loading job…"));
  ASSERT_EQ(h.fakes.drafts.size(), 1u);
  const auto& call = h.fakes.drafts[0];
  // The modes a form starts with: labour combined at the shop rate and materials itemized.
  EXPECT_EQ(call.labor, JobLaborBillingMode::combinedShopRate);
  EXPECT_EQ(call.materials, JobMaterialsInvoiceMode::itemized);
  EXPECT_EQ(call.localJobId, "JOB007");
  EXPECT_EQ(call.backendJobId, 70);
  // call refers into drafts, which is fine as long as no further draft is asked for before this
  // line.
  call.answer->complete(h.fakes.draftFor(call));
  h.settle();
  EXPECT_FALSE(h.shows("Loading job…"));
  EXPECT_TRUE(h.shows("Water heater swap"));
  EXPECT_TRUE(h.shows("Line items and notes are filled from this job when available."));
  EXPECT_TRUE(h.shows("Labor billing"));
  EXPECT_EQ(h.firstLine(), "Labor JOB007");
  EXPECT_TRUE(h.shows("Ann Lee: Acme Heating")) << "the job's client";
  // The route gave no client, so 7 can only come from the job's C-7.
  EXPECT_EQ(h.fakes.clientsNamed, std::vector<std::int64_t>{7});
  // The draft brought notes and work steps, but both switches start off and the field stays empty.
  EXPECT_EQ(h.notes(), "");

  h.tapKey("invoice-include-notes");
  EXPECT_EQ(h.notes(), "Shut-off valve is in the crawl space.");
  h.tapKey("invoice-include-stages");
  EXPECT_EQ(h.notes(), "Shut-off valve is in the crawl space.\n\nDrained tank\nFitted new unit");
  h.type("invoice-notes", "Typed by hand");
  h.tapKey("invoice-include-notes");  // forced: replaces what was typed
  // This second tap turns the job's notes off, so just the work steps remain in the field.
  EXPECT_EQ(h.notes(), "Drained tank\nFitted new unit");

  // The save links the backend job and flags the device's.
  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  // The request names the backend's row 70, whereas the flag below uses the device's id.
  EXPECT_EQ(h.fakes.saves[0].jobId, 70);
  EXPECT_EQ(h.fakes.saves[0].clientId, 7);
  EXPECT_EQ(h.fakes.jobsFlagged, std::vector<std::string>{"JOB007"});
}

TEST(CreateInvoiceJobDraftTest, AModeChangeDraftsAgainAndKeepsTypedNotes) {
  JobDraftHarness h;
  h.open("/create-invoice?localJobId=JOB007");
  h.tapKey("invoice-include-notes");
  // The field no longer equals the last automatic text, so the next draft must leave it alone.
  h.type("invoice-notes", "My own words");
  h.chooseMaterials("omit");
  // The first draft came from opening the form and the second from the new mode.
  ASSERT_EQ(h.fakes.drafts.size(), 2u);
  EXPECT_EQ(h.fakes.drafts[1].materials, JobMaterialsInvoiceMode::omit);
  EXPECT_EQ(h.notes(), "My own words");
  EXPECT_TRUE(
      h.shows("Left off this invoice. The materials stay on the job for your records, "
              "and the customer does not see them."));
  EXPECT_TRUE(h.shows("Combined labor at shop rate. Materials stay off this invoice."));

  // A draft without lines (materials only, left off) keeps the lines on the form.
  h.fakes.draftFor = [](const Fakes::DraftCall&) { return JobInvoiceDraft{}; };
  CreateInvoiceServices::setForTesting(h.fakes.services());
  h.chooseLabor("splitByStages");
  // The empty draft is ignored, so the line from the draft before it is still on the form.
  EXPECT_EQ(h.firstLine(), "Labor JOB007");
  EXPECT_TRUE(
      h.shows("Billing by stage already lists each step as its own line. Turn this on "
              "only if you also want those steps in the notes."));
}

TEST(CreateInvoiceJobDraftTest, OnlyTheDraftOfTheModesShownIsTaken) {
  JobDraftHarness h;
  h.open("/create-invoice?localJobId=JOB007");
  // Set after opening, so the first draft was answered at once and just the two that follow stay
  // pending.
  h.fakes.holdDrafts = true;
  h.fakes.draftFor = [](const Fakes::DraftCall& call) {
    return JobInvoiceDraft{
        .lines = {{.description = call.materials == JobMaterialsInvoiceMode::totalOnly
                                      ? "Materials total"
                                      : "Materials listed",
                   .quantity = Money::fromInt(1),
                   .unitPrice = Money::fromInt(5)}}};
  };
  CreateInvoiceServices::setForTesting(h.fakes.services());
  // Two changes without an answer in between leave two drafts open, the older for a mode no longer
  // shown.
  h.chooseMaterials("listNoCost");
  h.chooseMaterials("totalOnly");
  ASSERT_EQ(h.fakes.drafts.size(), 3u);
  EXPECT_TRUE(h.shows("Loading job…"));
  // The newer draft is answered first, and that alone ends the loading state.
  h.fakes.drafts[2].answer->complete(h.fakes.draftFor(h.fakes.drafts[2]));
  h.settle();
  EXPECT_FALSE(h.shows("Loading job…"));
  // The older answer comes last. Taking it would put the listed materials under a button that says
  // total only.
  h.fakes.drafts[1].answer->complete(h.fakes.draftFor(h.fakes.drafts[1]));
  h.settle();
  EXPECT_EQ(h.firstLine(), "Materials total");
  EXPECT_TRUE(
      h.shows("One Materials line with the combined cost. Item names stay off the invoice."));
}

TEST(CreateInvoiceJobDraftTest, PickingAndClearingAJob) {
  JobDraftHarness h;
  h.open("/create-invoice?clientId=3");
  EXPECT_TRUE(h.shows("Tap to select a job"));
  EXPECT_FALSE(h.shows("Labor billing"));

  // A job not on the backend yet cannot be drafted from.
  h.fakes.pickedJob = h.fakes.jobs[2];
  CreateInvoiceServices::setForTesting(h.fakes.services());
  h.tapKey("invoice-job");
  EXPECT_EQ(h.t.snackBarText(), "That job has no local id yet.");
  EXPECT_TRUE(h.fakes.drafts.empty());
  h.waitOutSnackBar();

  // A job whose client has no backend id keeps the client chosen before.
  h.fakes.pickedJob = h.fakes.jobs[1];
  CreateInvoiceServices::setForTesting(h.fakes.services());
  h.tapKey("invoice-job");
  EXPECT_EQ(h.fakes.drafts.size(), 1u);
  EXPECT_EQ(h.fakes.drafts[0].backendJobId, std::nullopt);
  EXPECT_TRUE(h.shows("Water heater swap"));
  h.tapKey("invoice-include-notes");

  // Clearing removes the link to the job, but lines and notes already filled in stay, as the user
  // may have worked on them.
  h.tapKey("invoice-job-clear");
  EXPECT_TRUE(h.shows("Tap to select a job"));
  EXPECT_FALSE(h.shows("Labor billing"));
  EXPECT_EQ(h.firstLine(), "Labor JOB008");
  EXPECT_EQ(h.notes(), "Shut-off valve is in the crawl space.");
  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  // Client 3 from the route stood throughout, since C-8 leads to no backend client.
  EXPECT_EQ(h.fakes.saves[0].clientId, 3);
  EXPECT_EQ(h.fakes.saves[0].jobId, std::nullopt);
  // A cleared job is not marked as invoiced on the device, although its lines are on the invoice.
  EXPECT_TRUE(h.fakes.jobsFlagged.empty());
}

// The job is looked up on the device before a draft starts; what was cleared or picked meanwhile
// stays.
TEST(CreateInvoiceJobDraftTest, AJobLookedUpAfterItWasClearedOrReplacedIsNotTaken) {
  {
    JobDraftHarness h;
    // The lookup of JOB007 is still waiting when the job is cleared, so its answer comes for a job
    // no longer wanted.
    h.fakes.pendingJobs = std::make_shared<base::Completer<std::vector<GetJobsRow>>>();
    h.open("/create-invoice?localJobId=JOB007");
    EXPECT_TRUE(h.shows("Loading job…"));
    h.tapKey("invoice-job-clear");
    h.fakes.pendingJobs->complete(h.fakes.jobs);
    h.settle();
    EXPECT_TRUE(h.shows("Tap to select a job"));
    // A late lookup must not even ask for a draft, let alone fill the form.
    EXPECT_TRUE(h.fakes.drafts.empty());
  }
  {
    JobDraftHarness h;
    h.open("/create-invoice?localJobId=JOB007");
    ASSERT_EQ(h.fakes.drafts.size(), 1u);
    // Held after the first draft is done, so it is the lookup started by the mode change that is
    // left waiting.
    h.fakes.pendingJobs = std::make_shared<base::Completer<std::vector<GetJobsRow>>>();
    h.chooseMaterials("omit");
    h.tapKey("invoice-job-clear");
    h.fakes.pendingJobs->complete(h.fakes.jobs);
    h.settle();
    EXPECT_TRUE(h.shows("Tap to select a job"));
    // Still the one draft from opening; the redraft for the new mode was dropped with the job.
    EXPECT_EQ(h.fakes.drafts.size(), 1u);
  }
  {
    JobDraftHarness h;
    h.open("/create-invoice?localJobId=JOB007");
    h.fakes.pendingJobs = std::make_shared<base::Completer<std::vector<GetJobsRow>>>();
    h.chooseMaterials("omit");  // drafts JOB007 again once the jobs are read
    h.fakes.pickedJob = h.fakes.jobs[1];
    // The picker hands over the whole job, so JOB008 is drafted at once while the lookup for
    // JOB007 still waits.
    h.tapKey("invoice-job");
    EXPECT_EQ(h.firstLine(), "Labor JOB008");
    h.fakes.pendingJobs->complete(h.fakes.jobs);
    h.settle();
    EXPECT_EQ(h.firstLine(), "Labor JOB008");
    // The last draft asked for is JOB008's, so the late lookup did not start another for JOB007.
    EXPECT_EQ(h.fakes.drafts.back().localJobId, "JOB008");
  }
}

TEST(CreateInvoiceJobDraftTest, AnotherJobPickedTakesNoBackendIdOfTheFormerOne) {
  JobDraftHarness h;
  h.open("/create-invoice?localJobId=JOB007");
  ASSERT_EQ(h.fakes.drafts.size(), 1u);
  // The form now holds 70 as the backend's job id, which must go when another job is picked.
  EXPECT_EQ(h.fakes.drafts[0].backendJobId, 70);
  // JOB008 is not on the backend yet: the invoice must not name JOB007's row instead.
  h.fakes.pickedJob = h.fakes.jobs[1];
  h.tapKey("invoice-job");
  EXPECT_EQ(h.firstLine(), "Labor JOB008");
  h.save();
  ASSERT_EQ(h.fakes.saves.size(), 1u);
  EXPECT_EQ(h.fakes.saves[0].jobId, std::nullopt);
  // The device's flag follows the job now shown, even though the invoice links no backend job.
  EXPECT_EQ(h.fakes.jobsFlagged, std::vector<std::string>{"JOB008"});
}

TEST(CreateInvoiceJobDraft, ModeExplanations) {
  using L = JobLaborBillingMode;
  using M = JobMaterialsInvoiceMode;
  // The combined labour texts depend on materials just by whether they are left off, so totalOnly
  // reads like itemized. With splitByStages the text is the same for both materials modes tried
  // here.
  const struct {
    L labor;
    M materials;
    const char* text;
  } cases[] = {
      {L::combinedShopRate, M::itemized, "Combined labor at shop rate. Parts listed separately."},
      {L::combinedShopRate, M::omit,
       "Combined labor at shop rate. Materials stay off this invoice."},
      {L::combinedFlatRate, M::totalOnly,
       "Combined flat labor charge (edit the amount). Parts listed separately."},
      {L::combinedFlatRate, M::omit,
       "Combined flat labor charge (edit the amount). Materials stay off this invoice."},
      {L::splitByStages, M::omit, "Separate labor lines from Next step / completed tasks."},
      {L::splitByStages, M::listNoCost, "Separate labor lines from Next step / completed tasks."},
  };
  for (const auto& c : cases) EXPECT_EQ(invoiceLaborModeExplanation(c.labor, c.materials), c.text);
  EXPECT_EQ(invoiceMaterialsModeExplanation(M::itemized),
            "Each material is its own line, including ones with no price.");
  EXPECT_EQ(invoiceMaterialsModeExplanation(M::listNoCost),
            "Each material is listed. Prices stay at $0.");
}

TEST(CreateInvoiceJobDraft, AutomaticNotesAndWhenTheyAreWritten) {
  // The spaces at the ends are there to be trimmed; the line break inside the stages has to stay.
  const std::optional<std::string> notes = " Gate code 4411 ", stages = "Step one\nStep two ";
  EXPECT_EQ(composeInvoiceAutoNotes(notes, true, stages, true),
            "Gate code 4411\n\nStep one\nStep two");
  EXPECT_EQ(composeInvoiceAutoNotes(notes, false, stages, true), "Step one\nStep two");
  // A missing part adds neither text nor a blank line, even with its switch on.
  EXPECT_EQ(composeInvoiceAutoNotes(notes, true, std::nullopt, true), "Gate code 4411");
  // Notes made of blanks count as missing, so the result is empty rather than a space.
  EXPECT_EQ(composeInvoiceAutoNotes(" ", true, stages, false), "");
  EXPECT_EQ(composeInvoiceAutoNotes(notes, false, stages, false), "");

  // field is what the notes hold now and last is the last automatic text; no value in written
  // means that the field is left as it is.
  const struct {
    const char* field;
    const char* last;
    bool force;
    std::optional<std::string> written;
  } cases[] = {
      {"", "", false, "new"},                      // an empty field is filled
      {"old auto", "old auto", false, "new"},      // the last automatic text is replaced
      {"typed", "old auto", false, std::nullopt},  // typed notes stay
      {"typed", "old auto", true, "new"},          // a switch replaces them
  };
  for (const auto& c : cases)
    EXPECT_EQ(invoiceAutoNotesToWrite("new", c.field, c.last, c.force), c.written) << c.field;
}

}  // namespace
}  // namespace app
