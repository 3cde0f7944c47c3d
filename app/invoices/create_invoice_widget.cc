/*
 * Builds the invoice form, fills it from a stored invoice or a job draft, and saves it. On start
 * it requests catalogs and tax defaults, then either loads the invoice being edited or drafts from
 * the job it was opened with. The line editor and the tax terms are shared objects that the form's
 * sections change in place, and an empty setState then redraws the totals computed from them. Job
 * drafts can overlap, so a counter decides which one may touch the form. Saving checks the form
 * step by step, sends one request, and opens the invoice's detail page.
 */
#include "app/invoices/create_invoice_widget.h"

#include <chrono>
#include <exception>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/invoices/create_invoice_services.h"
#include "app/invoices/invoice_line_cards.h"
#include "app/invoices/invoice_line_editor.h"
#include "app/invoices/invoice_tax_section.h"
#include "app/invoices/invoice_tax_terms.h"
#include "app/services/documents/document_navigation.h"
#include "app/utils/failure_text.h"
#include "app/utils/field_numbers.h"
#include "app/utils/line_numbers.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/document_editor.h"
#include "base/debug_log.h"
#include "engine/core/binding.h"
#include "engine/core/focus.h"
#include "engine/core/media_query.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/form.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

constexpr const char* kSelectClientFirst = "Select a client before saving.";
constexpr const char* kAddALine = "Add at least one line item.";
constexpr const char* kEnterAValidAmount = "Enter a valid amount.";
constexpr const char* kJobHasNoLocalId = "That job has no local id yet.";
// An edit whose invoice never arrived would write the empty form over the stored one.
constexpr const char* kInvoiceNotLoaded =
    "This invoice did not load, so saving would overwrite it. Go back and open it again.";

// The amount reaches the formatter as text, not as a double, and the currency is fixed to US
// dollars.
std::string currency(Money amount) {
  return intl::formatCurrency(amount.toString(), "USD");
}

// Folds missing, empty and blank text into one "no value" case, so callers test a single
// condition: "  A1 " gives "A1", while "   " gives nullopt.
std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = trimmedText(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

// Must be called from inside a catch block: it reads the exception being handled, and outside a
// handler std::current_exception() is null.
void logFailure(const char* where) {
  base::debugConsole(std::string("CreateInvoiceWidget.") + where + ": " +
                     base::describeError(std::current_exception()));
}

// The save and then the flag of the device's job, when one is given, run to their end even when
// the editor is left before the backend answers. The flag's failure is no failure of the save.
base::Future<InvoicesRow> saveAndFlagJob(CreateInvoiceServices services, InvoiceSaveRequest request,
                                         std::optional<std::string> localJobId) {
  // This await stands outside the try, so a failed save reaches the caller and the job is left
  // unflagged. The parameters are taken by value, so the coroutine owns its copies and does not
  // depend on the form's state object while it waits.
  InvoicesRow saved = co_await services.save(std::move(request));
  if (localJobId) {
    try {
      co_await services.markJobInvoiced(*localJobId);
    } catch (...) {
      logFailure("_save");
    }
  }
  co_return saved;
}

// Turns a stored row into the editor's input. Quantity and unit price are required numbers, while
// list price and discount may be missing and must stay missing rather than become zero.
DocumentLineInput lineOf(const InvoiceItemsRow& item) {
  const auto money = [](std::optional<double> v) -> std::optional<Money> {
    if (!v) return std::nullopt;
    return Money::fromDouble(*v);
  };
  return {.description = item.description(),
          .quantity = Money::fromDouble(item.quantity()),
          .unitPrice = Money::fromDouble(item.unitPrice()),
          .partId = item.partId(),
          .listPrice = money(item.listPrice()),
          .discountPercent = money(item.discountPercent()),
          .serviceItemId = item.getField<std::int64_t>("service_item_id"),
          .unit = item.unit()};
}

// Ties one billing mode to its button. The value string is the key the segmented button hands back
// on a choice, so it must differ from row to row; label and tooltip are display text.
struct LaborModeText {
  JobLaborBillingMode mode;
  const char* value;
  const char* label;
  const char* tooltip;
};
// billingChoices builds its buttons from this table and finds the chosen mode in it again, so a
// mode without a row here could be neither shown nor picked. Row order is button order.
constexpr LaborModeText kLaborModes[] = {
    {JobLaborBillingMode::combinedShopRate, "combinedShopRate", "Shop rate",
     "One labor line: hours × shop rate"},
    {JobLaborBillingMode::combinedFlatRate, "combinedFlatRate", "Flat rate",
     "One labor line with a flat amount"},
    {JobLaborBillingMode::splitByStages, "splitByStages", "By stage",
     "One labor line per timed step"},
};

// Same scheme as LaborModeText, plus the sentence shown under the buttons while the mode is
// selected.
struct MaterialsModeText {
  JobMaterialsInvoiceMode mode;
  const char* value;
  const char* label;
  const char* tooltip;
  const char* explanation;
};
constexpr MaterialsModeText kMaterialsModes[] = {
    {JobMaterialsInvoiceMode::itemized, "itemized", "Each item",
     "One line per material, with its price",
     "Each material is its own line, including ones with no price."},
    {JobMaterialsInvoiceMode::listNoCost, "listNoCost", "List, no charge",
     "List every material and leave the price at zero",
     "Each material is listed. Prices stay at $0."},
    {JobMaterialsInvoiceMode::totalOnly, "totalOnly", "One total",
     "A single Materials line with the combined cost",
     "One Materials line with the combined cost. Item names stay off the invoice."},
    {JobMaterialsInvoiceMode::omit, "omit", "Leave off",
     "Keep materials on the job and leave them off the invoice",
     "Left off this invoice. The materials stay on the job for your records, and the customer "
     "does not see them."},
};

}  // namespace

// Looks the sentence up in kMaterialsModes, so the buttons and their explanation come from the
// same row. A mode without a row gives an empty string.
std::string invoiceMaterialsModeExplanation(JobMaterialsInvoiceMode mode) {
  for (const auto& m : kMaterialsModes)
    if (m.mode == mode) return m.explanation;
  return "";
}

// Omitted materials change the wording for the two combined labor modes; billing by stage reads
// the same either way. For example, combinedShopRate with omit says that materials stay off, and
// with itemized that parts are listed separately.
std::string invoiceLaborModeExplanation(JobLaborBillingMode labor,
                                        JobMaterialsInvoiceMode materials) {
  const bool omitted = materials == JobMaterialsInvoiceMode::omit;
  switch (labor) {
    case JobLaborBillingMode::combinedShopRate:
      return omitted ? "Combined labor at shop rate. Materials stay off this invoice."
                     : "Combined labor at shop rate. Parts listed separately.";
    case JobLaborBillingMode::combinedFlatRate:
      return omitted ? "Combined flat labor charge (edit the amount). Materials stay off this "
                       "invoice."
                     : "Combined flat labor charge (edit the amount). Parts listed separately.";
    case JobLaborBillingMode::splitByStages:
      return "Separate labor lines from Next step / completed tasks.";
  }
  // Reached when the value matches none of the cases. The switch has no default, which lets
  // compilers that check enum switches point out a newly added mode.
  return "";
}

// Joins the chosen texts, notes before stages, with a blank line between them. Notes " Fix tap "
// and stages "Drain" with both switches on give "Fix tap", a blank line, then "Drain"; with both
// switches off the result is empty.
std::string composeInvoiceAutoNotes(const std::optional<std::string>& jobNotes, bool includeNotes,
                                    const std::optional<std::string>& stages, bool includeStages) {
  std::vector<std::string> parts;
  if (includeNotes && jobNotes) parts.push_back(trimmedText(*jobNotes));
  if (includeStages && stages) parts.push_back(trimmedText(*stages));
  std::string out;
  for (auto& part : parts) {
    // Skipping blank parts before the separator is added keeps a blank text from leaving a stray
    // gap at the start or the end.
    if (part.empty()) continue;
    if (!out.empty()) out += "\n\n";
    out += part;
  }
  return out;
}

// Decides whether the notes field may be overwritten; nullopt means leave it alone. An empty
// composed text is still a value to write, and it clears the field.
std::optional<std::string> invoiceAutoNotesToWrite(const std::string& composed,
                                                   const std::string& fieldText,
                                                   const std::string& lastAutoNotes, bool force) {
  // Text that differs from the last automatic text counts as the user's own. With last "A" and
  // field "A, call first", an unforced call returns nullopt and a forced one returns the composed
  // text. With field "A" or an empty field, both return it.
  if (!force && !fieldText.empty() && fieldText != lastAutoNotes) return std::nullopt;
  return composed;
}

namespace {

// Holds everything the form needs between rebuilds. The coroutines below start from it and write
// their results back through setState, so after each await the fields may differ from what they
// were before it.
class CreateInvoiceState : public State<CreateInvoiceWidget> {
 public:
  // Starts the loads without awaiting them, so they overlap and may finish in any order. services_
  // has to be set first, because each load reads it as soon as it begins.
  void initState() override {
    services_ = CreateInvoiceServices::current();
    clientId_ = positiveId(widget().clientId);
    jobId_ = positiveId(widget().jobId);
    localJobId_ = trimmedOrNone(widget().localJobId);
    _loadTaxDefaults();
    _loadPricebook();
    _loadParts();
    if (clientId_) _resolveClientLabel(*clientId_);
    if (_isEditing()) {
      _loadExistingInvoice(*positiveId(widget().invoiceId));
      // Leaving here keeps the job autofill away from an edit, where a draft would replace the
      // stored lines.
      return;
    }
    if (localJobId_) _autofillFromJob(*localJobId_);
  }

  // While the stored invoice loads, the page gets an empty body, so nobody can type into fields
  // that fillFrom is about to overwrite.
  Widget build(BuildContext& context) override {
    return DocumentEditorPage({.title = _isEditing() ? "Edit Invoice" : "Create Invoice",
                               .keyPrefix = "invoice",
                               .loading = loadingInvoice_,
                               .body = loadingInvoice_ ? Widget() : form(context)});
  }

 private:
  // The widget's invoice id alone decides this. An invoice created from this form sets
  // createdInvoiceId_ and still counts as "not editing", which keeps the create wording and the
  // job flag for a repeated save.
  bool _isEditing() const { return positiveId(widget().invoiceId).has_value(); }
  void showSnack(const std::string& text) { showEditorSnack(context(), text); }

  // ---- what the totals count

  std::vector<DocumentLineInput> keptLines() const {
    // Turning line items off hides the lines without discarding them: lines_ keeps its contents,
    // so turning the switch back on brings them back.
    if (!useLineItems_) return {};
    return lines_->linesToSave();
  }
  // Recomputed on each call and not cached, so the tax section, the save button and the request
  // all start from the current lines or amount text.
  Money subtotal() const {
    return invoiceSubtotal(useLineItems_, *lines_, amountController_->text());
  }
  // The same hints go to the shown totals and to the tax being saved, so both work from the same
  // view of which lines are taxable.
  std::vector<TaxableLineHint> taxableLineHints() const {
    return invoiceTaxableHints(useLineItems_, *lines_);
  }
  // Gives the message for a custom rate that cannot be used, or nullopt when the custom rate does
  // not matter because tax is off or a profile supplies the rates.
  std::optional<std::string> customRateError() const {
    if (!tax_->taxEnabled) return std::nullopt;
    const TaxProfile* profile = tax_->selectedTaxProfile();
    // A profile without rates has nothing to charge with, so it falls through and the custom rate
    // is checked as if no profile were chosen.
    if (profile && !profile->rates.empty()) return std::nullopt;
    return tax_->customRateError();
  }
  InvoiceTotals totals() const { return tax_->totals(subtotal(), taxableLineHints()); }

  // ---- loading

  Task<> _loadTaxDefaults() {
    try {
      auto defaults = co_await services_.taxDefaults();
      setState([&] { tax_->applyDefaults(std::move(defaults)); });
    } catch (...) {
      // A failure is logged and goes no further: the form stays usable with the tax terms it
      // already has.
      logFailure("_loadTaxDefaults");
    }
  }

  // A catalog load that fails leaves its list empty.
  template <typename T, typename Apply>
  Task<> loadCatalog(const char* where, std::function<base::Future<T>()> load, Apply apply) {
    // load is taken by value, so the coroutine still owns it after the caller has returned. where
    // is a bare pointer that is read after the await, so it has to be a string literal or
    // something that lives as long.
    try {
      auto value = co_await load();
      setState([&] { apply(std::move(value)); });
    } catch (...) {
      logFailure(where);
    }
  }
  // The returned task is not awaited: the form shows at once and the price book reaches the line
  // editor when it arrives.
  void _loadPricebook() {
    loadCatalog<std::vector<ServiceItem>>(
        "_loadPricebook", services_.pricebookItems,
        [this](auto items) { lines_->setPricebook(std::move(items)); });
  }
  void _loadParts() {
    loadCatalog<std::vector<PartsRow>>("_loadParts", services_.catalogParts,
                                       [this](auto parts) { lines_->setParts(std::move(parts)); });
  }

  // Fetches the invoice with its items, tax profiles and shop locations, and touches the form's
  // fields once all of them are in. An error in a required read leaves the fields unfilled and
  // blocks saving.
  Task<> _loadExistingInvoice(std::int64_t invoiceId) {
    setState([&] { loadingInvoice_ = true; });
    try {
      auto profiles = co_await services_.taxProfiles();
      auto row = co_await services_.getInvoice(invoiceId);
      if (!row) {
        setState([&] { loadingInvoice_ = false; });
        co_return;
      }
      auto items = co_await services_.getItems(invoiceId);
      std::vector<OrganizationLocationsRow> locations;
      // The locations have their own try because the invoice can be shown without them. A failure
      // here leaves the list empty instead of failing the whole load.
      try {
        locations = co_await services_.shopLocations();
      } catch (...) {
        logFailure("_loadExistingInvoice");
      }
      // One setState after the last fetch moves the form from empty to filled in a single step,
      // with no half-loaded state between awaits.
      setState([&] { fillFrom(*row, items, std::move(profiles), std::move(locations)); });
      // Awaited while loadingInvoice_ is still true, so the form first appears with the client's
      // name if it can be found.
      if (clientId_) co_await _resolveClientLabel(*clientId_);
    } catch (...) {
      logFailure("_loadExistingInvoice");
      // Makes _save refuse. Nothing in this class sets it back to false, so the invoice has to be
      // opened again before it can be saved.
      invoiceLoadFailed_ = true;
    }
    setState([&] { loadingInvoice_ = false; });
  }

  // Runs inside setState and has no await, so no other coroutine sees a partly filled form. The
  // profiles and locations are put in place before applyStoredInvoice, which receives ids that
  // refer to them.
  void fillFrom(const InvoicesRow& row, const std::vector<InvoiceItemsRow>& items,
                std::vector<TaxProfile> profiles, std::vector<OrganizationLocationsRow> locations) {
    tax_->taxProfiles = std::move(profiles);
    tax_->shopLocations = std::move(locations);
    clientId_ = row.clientId();
    jobId_ = row.jobId();
    // lastAutoNotes_ is not updated here, so stored notes count as the user's own text: an
    // unforced write from a job draft leaves them alone unless they are empty.
    notesController_->setText(row.notes().value_or(""));
    tax_->dueDate = row.dueDate();
    // Missing or empty terms leave the value that tax_ already holds.
    if (auto terms = row.paymentTerms(); terms && !terms->empty()) tax_->paymentTerms = *terms;
    tax_->applyStoredInvoice({.rate = Money::fromDouble(row.taxRate().value_or(0)),
                              .profileId = row.taxProfileId(),
                              .locationBasis = row.taxLocationBasis(),
                              .organizationLocationId = row.organizationLocationId()});
    // An invoice stored without items was saved as a single amount, so the form opens with line
    // items off.
    if (items.empty()) {
      useLineItems_ = false;
      const Money amount = Money::fromDouble(row.amount().value_or(0));
      const Money taxAmount = Money::fromDouble(row.taxAmount().value_or(0));
      // The field holds the amount before tax, so stored tax is taken off first: an amount of 108
      // with tax 8 shows 100, and with no tax or zero tax it shows 108. Otherwise the tax would be
      // charged again on the next save.
      amountController_->setText((taxAmount > Money() ? amount - taxAmount : amount).toString(2));
    } else {
      std::vector<DocumentLineInput> inputs;
      inputs.reserve(items.size());
      for (const auto& item : items) inputs.push_back(lineOf(item));
      // The inputs replace the editor's lines as a whole, so opening an invoice cannot mix its
      // lines with earlier ones.
      lines_->replaceLines(inputs);
      useLineItems_ = true;
    }
  }

  // Looks the name up among the client records on the device. The id stays valid without a name,
  // so a missing row or an error leaves the label as it was.
  Task<> _resolveClientLabel(std::int64_t clientId) {
    try {
      auto row = co_await services_.localClient(clientId);
      if (!row) co_return;
      setState([&] {
        clientLabel_ = clientListLabel(row->companyName(), row->firstName(), row->lastName());
      });
    } catch (...) {
      // The field keeps saying which client to pick.
    }
  }

  // ---- client

  Task<> _pickClient() {
    auto row = co_await services_.pickClient(context());
    // The picker can stay open for a long time and the form may be gone when it answers. The
    // context is used on the next line, so this check has to come first.
    if (!mounted()) co_return;
    auto client = takePickedClient(context(), row);
    // No client taken means the earlier choice stays, both id and label.
    if (!client) co_return;
    // Id and label change in the same setState, so a rebuild cannot show one client's name with
    // another's id.
    setState([&] {
      clientId_ = client->id;
      clientLabel_ = std::move(client->label);
    });
  }

  // ---- drafting from a job

  base::Future<std::optional<GetJobsRow>> findJobRow(std::string localJobId) {
    // Reads the whole local list and returns the first row whose job id matches exactly, or
    // nullopt if none does. The list is read again on each call, so a rebuilt draft sees the job
    // as it is now.
    auto rows = co_await services_.localJobs();
    for (auto& row : rows)
      if (row.jobId() == localJobId) co_return std::move(row);
    co_return std::nullopt;
  }

  // Lets the user choose a job and drafts from it. Closing the picker without a choice changes
  // nothing.
  Task<> _pickJob() {
    auto row = co_await services_.pickJob(context());
    if (!row) co_return;
    // Drafting looks the job up by this id, so a row without one is refused with a message and the
    // current job stays.
    if (trimmedText(row->jobId()).empty()) {
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.content = Text(kJobHasNoLocalId), .duration = std::chrono::seconds(4)})));
      co_return;
    }
    co_await _applyJob(std::move(*row));
  }

  Task<> _autofillFromJob(std::string localJobId) {
    // Remembers the counter so the end can tell whether another draft began. From 0, this job's
    // own draft makes it 1, and 1 <= 0 + 1 clears the loading flag. A mode changed meanwhile makes
    // it 2, and the flag is left to that newer draft.
    const int start = drafts_;
    setState([&] { loadingJob_ = true; });
    try {
      // The job may have been cleared or changed while the rows were read. Comparing the ids again
      // keeps a late answer from bringing back the old job.
      if (auto row = co_await findJobRow(localJobId); row && localJobId_ == localJobId)
        co_await _applyJob(std::move(*row));
    } catch (...) {
      base::reportUnhandledError(std::current_exception());
    }
    // Unless a later draft (a mode chosen meanwhile) is still being built.
    if (drafts_ <= start + 1) setState([&] { loadingJob_ = false; });
  }

  // Rebuilds the draft of the current job after a billing mode has changed. Without a job there is
  // nothing to rebuild, and the new mode waits for the next one picked.
  Task<> _reloadSelectedJobDraft() {
    if (!localJobId_) co_return;
    // A copy, because localJobId_ may change during the await and the comparison below needs the
    // id this call began with.
    const std::string localJobId = *localJobId_;
    try {
      // A job cleared or picked while the rows were read stays as the user left it.
      if (auto row = co_await findJobRow(localJobId); row && localJobId_ == localJobId)
        co_await _applyJob(std::move(*row));
    } catch (...) {
      base::reportUnhandledError(std::current_exception());
    }
  }

  // Builds invoice lines, notes, label and client from one job and puts them into the form. Slow
  // lookups come first and the fields are written at the end, each stage guarded by the draft
  // number so that overlapping calls cannot mix their results.
  Task<> _applyJob(GetJobsRow row) {
    const std::string businessId = trimmedText(row.jobId());
    // Leaves before the counter moves, so a row without an id does not cancel a draft that is
    // still being built.
    if (businessId.empty()) co_return;
    // A later draft (a mode chosen meanwhile) wins; an earlier one finishing after it is dropped.
    const int draft = ++drafts_;
    setState([&] { loadingJob_ = true; });
    try {
      // This may come back empty for a job the backend does not know yet; the draft is still built
      // from the local id.
      const auto backendJobId = co_await services_.backendJobId(businessId);
      JobInvoiceDraft result =
          co_await services_.buildDraft(laborMode_, businessId, materialsMode_, backendJobId);
      // Starts from the client already in the form. The job's client takes its place if it has a
      // local id that resolves to a positive backend id, so a failed match does not clear the
      // user's choice.
      std::optional<std::int64_t> client = clientId_;
      if (const std::string localClient = trimmedText(row.clientId()); !localClient.empty()) {
        const auto resolved = co_await services_.backendClientId(localClient);
        if (resolved && *resolved > 0) client = resolved;
      }
      if (draft == drafts_) {
        // No field may be editing a line while the list is replaced.
        if (auto* node = Binding::instance().focusManager().primaryFocus()) node->unfocus();
        // Waiting a turn lets the focus change take effect before the lines are replaced. The
        // draft number is tested again below because a newer draft may begin during this wait.
        co_await base::nextTurn();
      }
      if (draft == drafts_) {
        setState([&] {
          // An unresolved id keeps the one known for this same job, never another job's.
          if (backendJobId) {
            jobId_ = backendJobId;
          } else if (localJobId_ != businessId) {
            // Job A known as 7, then job B unresolved: the 7 is dropped. Job A again, unresolved
            // this time: the 7 stays. The test needs the previous localJobId_, so it must run
            // before that field is overwritten below.
            jobId_.reset();
          }
          localJobId_ = businessId;
          const std::string title = trimmedText(result.jobTitle);
          const std::string rowTitle = trimmedText(std::optional<std::string>(row.title()));
          // Takes the first title that is not blank: the draft's, then the row's, then the job id.
          // The label therefore has text whenever a job was applied.
          jobLabel_ = !title.empty() ? title : !rowTitle.empty() ? rowTitle : businessId;
          if (client) clientId_ = client;
          // The old line drafts are shared with the cards still on screen, which let them go
          // once the next frame no longer shows them.
          if (!result.lines.empty()) {
            // A draft without lines leaves the editor and the line-item switch as they are, so
            // lines typed by hand survive choosing an empty job.
            lines_->replaceLines(result.lines);
            useLineItems_ = true;
          }
          jobNotesText_ = trimmedOrNone(result.jobNotes);
          jobStagesText_ = trimmedOrNone(result.workPerformed);
        });
        // Unforced, so picking a job does not replace notes the user typed. It follows the
        // setState above because it composes from the job texts stored there.
        _writeAutoNotes(false);
        if (client) co_await _resolveClientLabel(*client);
      }
    } catch (...) {
      base::reportUnhandledError(std::current_exception());
    }
    // A superseded draft leaves the flag alone, since the newer one is still loading and will
    // clear it itself.
    if (draft == drafts_) setState([&] { loadingJob_ = false; });
  }

  std::string _composedNotes() const {
    return composeInvoiceAutoNotes(jobNotesText_, includeJobNotes_, jobStagesText_,
                                   includeStagesInNotes_);
  }

  // Puts the composed job texts into the notes field if invoiceAutoNotesToWrite allows it. Job
  // drafts call it with force off, the two notes switches with force on.
  void _writeAutoNotes(bool force) {
    const std::string composed = _composedNotes();
    const auto text =
        invoiceAutoNotesToWrite(composed, notesController_->text(), lastAutoNotes_, force);
    if (!text) return;
    notesController_->setText(*text);
    // Remembers what was written, so the next unforced call can tell untouched automatic text,
    // which it may replace, from text the user has edited.
    lastAutoNotes_ = *text;
  }

  // Removes the link to the job but keeps what was drafted from it: lines, notes and client stay
  // in the form.
  void _clearJob() {
    setState([&] {
      // A draft still being built would bring the job back.
      ++drafts_;
      // Has to be reset here: raising drafts_ makes a running _applyJob outdated, and it then no
      // longer clears the flag itself.
      loadingJob_ = false;
      localJobId_.reset();
      jobId_.reset();
      jobLabel_.reset();
    });
  }

  // ---- save

  InvoiceSaveRequest request(std::vector<DocumentLineInput> lines, Money amount) const {
    InvoiceSaveRequest r;
    // Empty on the first attempt to create, which makes a new invoice. After a save that was
    // stored it holds the new id, so a repeated press updates that invoice.
    r.invoiceId = _isEditing() ? positiveId(widget().invoiceId) : createdInvoiceId_;
    // The caller must have checked that a client is chosen, as _save does; dereferencing an empty
    // optional is undefined behavior.
    r.clientId = *clientId_;
    r.lines = std::move(lines);
    r.amount = amount.toDouble();
    r.dueDate = tax_->effectiveDueDate(base::DateTime::now());
    r.jobId = jobId_ ? jobId_ : positiveId(widget().jobId);
    // Notes made up of blanks are sent as no notes.
    r.notes = trimmedOrNone(notesController_->text());
    r.paymentTerms = tax_->paymentTerms;
    // The tax is worked out from the same amount that goes into the request, so the two figures
    // agree. The amount itself is sent without tax, which travels in its own fields.
    InvoiceTaxToSave tax = tax_->toSave(amount, taxableLineHints());
    r.taxRate = tax.taxRate.toDouble();
    r.taxAmount = tax.taxAmount.toDouble();
    r.taxProfileId = tax.taxProfileId;
    r.taxBreakdown = std::move(tax.taxBreakdown);
    r.taxLocationBasis = std::move(tax.taxLocationBasis);
    r.organizationLocationId = tax.organizationLocationId;
    return r;
  }

  // Runs its checks in order and stops at the first that fails, with a message or the form's own
  // field errors. Nothing is sent until all of them have passed.
  Task<> _save() {
    // Stops a second press from sending a second request. From the line collection below to the
    // point where saving_ is set there is no await, so two calls cannot both get through.
    if (saving_) co_return;
    if (invoiceLoadFailed_) {
      showSnack(kInvoiceNotLoaded);
      co_return;
    }
    if (!formKey_.currentState()->validate()) co_return;
    if (!clientId_ || *clientId_ < 1) {
      showSnack(kSelectClientFirst);
      // Opens the picker straight away but does not go on to save afterwards; the user presses the
      // button again with the client in view.
      co_await _pickClient();
      co_return;
    }
    auto lines = keptLines();
    // Asks about the lines that would be saved, not the cards on screen, so cards that linesToSave
    // leaves out do not count.
    if (useLineItems_ && lines.empty()) {
      showSnack(kAddALine);
      co_return;
    }
    Money amount = subtotal();
    if (!useLineItems_) {
      // Parses the amount field directly, so text that gives no number stops the save with a
      // message instead of going out as some default amount.
      const auto parsed = fieldNumber(amountController_->text(), NumberKind::money);
      if (!parsed) {
        showSnack(kEnterAValidAmount);
        co_return;
      }
      amount = *parsed;
    }
    // A custom rate out of range would be stored as no tax at all.
    if (const auto rateError = customRateError()) {
      showSnack(*rateError);
      co_return;
    }
    setState([&] { saving_ = true; });
    // Read before the await, so the messages and the handling of the new id below follow the mode
    // the save began in.
    const bool editing = _isEditing();
    try {
      // The local job goes along for a new invoice only, so saving an edit does not flag a job as
      // invoiced.
      InvoicesRow saved = co_await saveAndFlagJob(
          services_, request(std::move(lines), amount), editing ? std::nullopt : localJobId_);
      // Stored: should anything below fail, another press updates it rather than adding one.
      if (!editing) createdInvoiceId_ = saved.id();
      // The new id above is recorded before this check; from here on the code needs a live context
      // for the rebuild and the navigation.
      if (!mounted()) co_return;
      setState([&] { saving_ = false; });
      DocumentNavigation::goDocument(context(), "/invoice-detail", {{"invoiceId", saved.id()}});
      co_return;
    } catch (...) {
      if (mounted()) {
        showSnack(
            std::string(editing ? "Failed to update invoice: " : "Failed to create invoice: ") +
            failureText(std::current_exception()));
      }
    }
    if (mounted()) setState([&] { saving_ = false; });
  }

  // ---- the form

  InputDecoration _dec(BuildContext& context, std::string label, std::string prefixText = {},
                       std::string suffixText = {}) const {
    const auto& theme = WexloomTheme::of(context);
    return {.labelText = std::move(label),
            .prefixText = std::move(prefixText),
            .suffixText = std::move(suffixText),
            .filled = true,
            .fillColor = theme.secondaryBackground(),
            .borderRadius = BorderRadius::circular(10),
            .focusedBorderColor = theme.primary(),
            .focusedBorderWidth = 2};
  }

  // The label shows the loading text first, then the job's title, then the prompt. While loading,
  // the tap handler is empty, which keeps a second job from being picked, but the clear button
  // still works and cancels the draft.
  Widget jobField(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    Widget label =
        loadingJob_ ? Text("Loading job\u2026",
                           {.style = theme.bodyLarge().merge({.color = theme.secondaryText()})})
        : jobLabel_ ? Text(*jobLabel_, {.style = theme.bodyLarge().merge(
                                            {.color = theme.primaryText(), .fontWeight = 600}),
                                        .maxLines = 2,
                                        .overflow = TextOverflow::ellipsis})
                    : Text("Tap to select a job",
                           {.style = theme.bodyLarge().merge({.color = theme.secondaryText()})});
    // Depends on localJobId_ and not on the label, so a job the form was opened with can be
    // cleared before its title has loaded.
    Widget trailing =
        localJobId_ ? IconButton({.key = ValueKey("invoice-job-clear"),
                                  .onPressed = [this] { _clearJob(); },
                                  .tooltip = "Clear job",
                                  .child = Icon(Icons::close,
                                                {.size = 18, .color = theme.secondaryText()})})
                    : Icon(Icons::chevron_right, {.color = theme.secondaryText()});
    std::vector<Widget> children{
        Text("Job (optional)", {.style = theme.titleSmall()}),
        SizedBox({.height = 8}),
        InkWell({
            .key = ValueKey("invoice-job"),
            .onTap = loadingJob_ ? std::function<void()>() : [this] { _pickJob(); },
            .borderRadius = BorderRadius::circular(10),
            .child = Container({
                .padding = EdgeInsets::fromLTRB(12, 8, 8, 8),
                .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                            .border = Border::all({.color = theme.alternate()}),
                                            .borderRadius = BorderRadius::circular(10)},
                .constraints = BoxConstraints{.minHeight = 52},
                .child =
                    Row({.children = {Icon(Icons::work_outline, {.color = theme.secondaryText()}),
                                      SizedBox({.width = 12}),
                                      Expanded({.child = std::move(label)}), std::move(trailing)}}),
            }),
        }),
    };
    // jobLabel_ is set when a draft is applied, so the hint does not show for a job that is still
    // loading for the first time.
    if (jobLabel_) {
      children.push_back(Padding(
          {.padding = EdgeInsets::fromLTRB(12, 6, 12, 0),
           .child = Text("Line items and notes are filled from this job when available.",
                         {.style = theme.bodySmall().merge({.color = theme.secondaryText()})})}));
    }
    return Column(
        {.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)});
  }

  // Shows both billing choices with the explanation of the current pair. The buttons work with
  // strings, so modes are turned into table values here and back into modes in the callbacks.
  Widget billingChoices(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const auto caption = [&](const char* text) {
      return Text(text, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})});
    };
    std::vector<ButtonSegment> labor, materials;
    std::string laborValue, materialsValue;
    for (const auto& m : kLaborModes) {
      labor.push_back({.value = m.value, .label = m.label, .tooltip = m.tooltip});
      if (m.mode == laborMode_) laborValue = m.value;
    }
    for (const auto& m : kMaterialsModes) {
      materials.push_back({.value = m.value, .label = m.label, .tooltip = m.tooltip});
      if (m.mode == materialsMode_) materialsValue = m.value;
    }
    return Padding({
        .padding = EdgeInsets::fromLTRB(0, 4, 0, 8),
        .child = Column({
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .spacing = 6,
            .children =
                {
                    Text("Labor billing", {.style = theme.titleSmall()}),
                    caption("Parts stay as separate lines. Choose how labor is charged."),
                    SegmentedButton({.key = ValueKey("invoice-labor-mode"),
                                     .segments = std::move(labor),
                                     .selected = {laborValue},
                                     .onSelectionChanged =
                                         [this](std::vector<std::string> chosen) {
                                           // Finds the mode whose value was chosen:
                                           // "splitByStages" sets
                                           // JobLaborBillingMode::splitByStages. An empty
                                           // selection matches nothing and leaves the mode
                                           // unchanged.
                                           for (const auto& m : kLaborModes)
                                             if (!chosen.empty() && chosen[0] == m.value)
                                               _setLaborMode(m.mode);
                                         }}),
                    SizedBox({.height = 6}),
                    Text("Job materials", {.style = theme.titleSmall()}),
                    caption("Materials stay on the job. Choose whether the customer sees them."),
                    SegmentedButton({.key = ValueKey("invoice-materials-mode"),
                                     .segments = std::move(materials),
                                     .selected = {materialsValue},
                                     .onSelectionChanged =
                                         [this](std::vector<std::string> chosen) {
                                           for (const auto& m : kMaterialsModes)
                                             if (!chosen.empty() && chosen[0] == m.value)
                                               _setMaterialsMode(m.mode);
                                         }}),
                    Text(invoiceMaterialsModeExplanation(materialsMode_),
                         {.key = ValueKey("invoice-materials-explanation"),
                          .style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
                    Text(invoiceLaborModeExplanation(laborMode_, materialsMode_),
                         {.key = ValueKey("invoice-labor-explanation"),
                          .style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
                },
        }),
    });
  }

  // The mode is stored before the reload because _applyJob reads it when it builds the draft. If
  // that draft has lines, they replace the ones in the editor, including changes made by hand.
  void _setLaborMode(JobLaborBillingMode mode) {
    setState([&] { laborMode_ = mode; });
    _reloadSelectedJobDraft();
  }
  void _setMaterialsMode(JobMaterialsInvoiceMode mode) {
    setState([&] { materialsMode_ = mode; });
    _reloadSelectedJobDraft();
  }

  // Each switch sets its flag and then forces a rewrite of the notes, since _composedNotes reads
  // the flags. The forced write replaces whatever the field holds; with both switches off the
  // composed text is empty and so is the field.
  Widget notesSwitches(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const auto subtitle = [&](const char* text) {
      return Text(text, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})});
    };
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .children = {
                       SwitchListTile({
                           .key = ValueKey("invoice-include-notes"),
                           .value = includeJobNotes_,
                           .onChanged =
                               [this](bool on) {
                                 setState([&] { includeJobNotes_ = on; });
                                 _writeAutoNotes(true);
                               },
                           .title = Text("Include notes"),
                           .subtitle = subtitle("Add the job notes. Leave this off when you do not "
                                                "want them on the invoice."),
                           .activeColor = theme.primary(),
                       }),
                       SwitchListTile({
                           .key = ValueKey("invoice-include-stages"),
                           .value = includeStagesInNotes_,
                           .onChanged =
                               [this](bool on) {
                                 setState([&] { includeStagesInNotes_ = on; });
                                 _writeAutoNotes(true);
                               },
                           .title = Text("Include stages in notes"),
                           .subtitle = subtitle(
                               laborMode_ == JobLaborBillingMode::splitByStages
                                   ? "Billing by stage already lists each step as its own line. "
                                     "Turn this on only if you also want those steps in the notes."
                                   : "Add the work-step checklist. Leave this off if you do not "
                                     "want the stages written into the notes."),
                           .activeColor = theme.primary(),
                       }),
                   }});
  }

  Widget clientField(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Tests the id and not the label: a client whose name has not been found still counts as
    // chosen, so the prompt can show without the error border.
    const bool chosen = clientId_.has_value();
    std::vector<Widget> children{InkWell({
        .key = ValueKey("invoice-client"),
        .onTap = [this] { _pickClient(); },
        .borderRadius = BorderRadius::circular(10),
        .child = Container({
            .padding = EdgeInsets::symmetric(12, 14),
            .decoration =
                BoxDecoration{.color = theme.secondaryBackground(),
                              .border = Border::all({.color = chosen ? theme.alternate()
                                                                     : theme.error()}),
                              .borderRadius = BorderRadius::circular(10)},
            .child = Row({.children = {
                              Icon(Icons::person_outline, {.color = theme.secondaryText()}),
                              SizedBox({.width = 12}),
                              Expanded({.child = Column(
                                            {.crossAxisAlignment = CrossAxisAlignment::start,
                                             .children = {
                                                 Text("Client",
                                                      {.style = theme.bodySmall().merge(
                                                           {.color = theme.secondaryText()})}),
                                                 clientLabel_
                                                     ? Text(*clientLabel_,
                                                            {.style = theme.bodyLarge()})
                                                     : Text("Tap to select client",
                                                            {.style = theme.bodyLarge().merge(
                                                                 {.color = theme.secondaryText()})}),
                                             }})}),
                              Icon(Icons::chevron_right, {.color = theme.secondaryText()}),
                          }}),
        }),
    })};
    if (!chosen) {
      children.push_back(
          Padding({.padding = EdgeInsets::fromLTRB(12, 6, 12, 0),
                   .child = Text("Select a client to save this invoice",
                                 {.key = ValueKey("invoice-client-error"),
                                  .style = theme.bodySmall().merge({.color = theme.error()})})}));
    }
    return Column(
        {.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)});
  }

  // Requires a value and accepts negative ones. The empty setState on each change rebuilds the
  // form, so the tax section and the total on the save button follow the typing.
  Widget amountField(BuildContext& context) {
    // Shown only while line items are off, when it is the invoice's amount.
    return NumberFormField({.key = ValueKey("invoice-amount"),
                            .controller = amountController_,
                            .decoration = _dec(context, "Amount", "$ "),
                            .rules = {.kind = NumberKind::money,
                                      .negative = true,
                                      .required = true,
                                      .refusedText = "Enter a valid amount"},
                            .onChanged = [this](const std::string&) { setState([] {}); }});
  }

  Widget saveButton(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const bool editing = _isEditing();
    // The total is computed afresh on each build, so the button shows the amount with tax for the
    // form as it stands. While saving, a progress word takes its place.
    const std::string label = saving_
                                  ? (editing ? "Saving…" : "Creating…")
                                  : std::string(editing ? "Save Invoice  " : "Create Invoice  ") +
                                        currency(totals().total);
    // An infinite width makes the button take all the width its parent allows.
    return SizedBox({
        .width = std::numeric_limits<double>::infinity(),
        .height = 52,
        .child = FilledButton({
            .key = ValueKey("invoice-save"),
            .onPressed =
                saving_ ? std::function<void()>() : std::function<void()>([this] { _save(); }),
            .style = {.backgroundColor = [&theme](const WidgetStates&) -> std::optional<Color> {
                        return theme.primary();
                      },
                      .foregroundColor = [](const WidgetStates&) -> std::optional<Color> {
                        return Colors::white;
                      },
                      .borderRadius = BorderRadius::circular(12)},
            .child = Text(label, {.style = theme.titleSmall().merge({.color = Colors::white})}),
        }),
    });
  }

  // Assembles the page from top to bottom and is rebuilt on each setState; what must last between
  // builds lives in the fields below.
  Widget form(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> children;
    children.push_back(jobField(context));
    children.push_back(SizedBox({.height = 12}));
    children.push_back(clientField(context));
    children.push_back(SizedBox({.height = 8}));
    children.push_back(SwitchListTile({
        .key = ValueKey("invoice-use-lines"),
        .value = useLineItems_,
        .onChanged = [this](bool on) { setState([&] { useLineItems_ = on; }); },
        .title = Text("Use line items"),
        .subtitle = Text("Itemized labor, materials, and fees",
                         {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
        .activeColor = theme.primary(),
    }));
    // The billing modes shape the lines drafted from a job, so the choices appear only when there
    // is a job and line items are in use.
    if (useLineItems_ && localJobId_) children.push_back(billingChoices(context));
    if (useLineItems_) {
      children.push_back(lineSection(context));
    } else {
      children.push_back(amountField(context));
    }
    children.push_back(Divider({.height = 32}));
    children.push_back(taxSection(context));
    children.push_back(Divider({.height = 32}));
    children.push_back(termsSection(context));
    children.push_back(SizedBox({.height = 16}));
    children.push_back(notesSwitches(context));
    children.push_back(SizedBox({.height = 8}));
    children.push_back(TextField({.key = ValueKey("invoice-notes"),
                                  .controller = notesController_,
                                  .decoration = _dec(context, "Notes (optional)"),
                                  .maxLines = 3,
                                  .minLines = 1,
                                  .textInputAction = TextInputAction::newline}));
    children.push_back(SizedBox({.height = 20}));
    children.push_back(saveButton(context));

    // Adds the height covered by the on-screen keyboard to the bottom padding, so the last fields
    // can scroll above it: a 300 inset gives 324.
    const double keyboard = MediaQuery::of(context).viewInsets.bottom;
    return Form({
        .key = formKey_,
        .child = SingleChildScrollView({
            .key = ValueKey("invoice-form"),
            .padding = EdgeInsets::fromLTRB(16, 12, 16, 24 + keyboard),
            .child = Center(
                ConstrainedBox({.constraints = BoxConstraints{.maxWidth = 760},
                                .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .children = std::move(children)})})),
        }),
    });
  }

  // Hands the section the shared editor itself. It edits the lines in place and reports a change,
  // so the callback has nothing to store and just rebuilds the totals.
  Widget lineSection(BuildContext&) {
    return make<InvoiceLineSection>(
        InvoiceLineSectionProps{.key = ValueKey("invoice-lines"),
                                .editor = lines_,
                                .onChanged = [this] { setState([] {}); },
                                .defaultHourlyRate = services_.defaultHourlyRate});
  }
  // The subtotal and hints are passed as values of this build, while tax_ is shared and edited in
  // place; onChanged rebuilds so that all of them match again.
  Widget taxSection(BuildContext&) {
    return InvoiceTaxSection({.key = ValueKey("invoice-tax"),
                              .tax = tax_,
                              .subtotal = subtotal(),
                              .hints = taxableLineHints(),
                              .onChanged = [this] { setState([] {}); }});
  }
  // Gets the same tax_ object as the tax section, because it also holds the payment terms and the
  // due date that request() sends.
  Widget termsSection(BuildContext&) {
    return InvoiceTermsSection({.key = ValueKey("invoice-terms"),
                                .terms = tax_,
                                .onChanged = [this] { setState([] {}); }});
  }

  CreateInvoiceServices services_;
  GlobalKey<FormState> formKey_;
  std::shared_ptr<TextEditingController> amountController_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> notesController_ = TextEditingController::create();
  // This object stays the same for the life of the form. Drafts and loads replace its contents
  // through replaceLines, so the section holding the pointer keeps seeing the current lines.
  std::shared_ptr<InvoiceLineEditor> lines_ = std::make_shared<InvoiceLineEditor>();
  std::shared_ptr<InvoiceTaxTerms> tax_ = std::make_shared<InvoiceTaxTerms>();
  bool saving_ = false;
  bool useLineItems_ = true;
  bool loadingInvoice_ = false;
  bool invoiceLoadFailed_ = false;
  std::optional<std::int64_t> clientId_;
  std::optional<std::string> clientLabel_;
  // The backend's id, used in the save request. It can be empty while localJobId_ is set, when the
  // backend lookup found nothing.
  std::optional<std::int64_t> jobId_;
  // The device's own id for the job. It drives drafting, the clear button, the billing choices and
  // the flag set after a new invoice is saved.
  std::optional<std::string> localJobId_;
  // Set once a new invoice has been stored, and sent with later saves from this form so they
  // update it.
  std::optional<std::int64_t> createdInvoiceId_;
  // Drafting from a job.
  bool loadingJob_ = false;
  int drafts_ = 0;  // only the newest draft is taken into the form
  std::optional<std::string> jobLabel_;
  // Both modes are read when a draft is built and do not change existing lines by themselves; the
  // setters below the choices start a new draft for that.
  JobLaborBillingMode laborMode_ = JobLaborBillingMode::combinedShopRate;
  JobMaterialsInvoiceMode materialsMode_ = JobMaterialsInvoiceMode::itemized;
  bool includeJobNotes_ = false;
  bool includeStagesInNotes_ = false;
  // The job's texts are kept apart from the notes field, so the switches can compose the notes
  // again without reading the job a second time.
  std::optional<std::string> jobNotesText_;
  std::optional<std::string> jobStagesText_;
  // The last text the form itself wrote into the notes; it is compared with the field to spot
  // edits by the user.
  std::string lastAutoNotes_;
};

}  // namespace

// Stores the ids as given. They are checked with positiveId or trimmed where the state reads them,
// so the public fields may hold values the form treats as missing.
CreateInvoiceWidget::CreateInvoiceWidget(std::optional<std::int64_t> clientId,
                                         std::optional<std::int64_t> jobId,
                                         std::optional<std::string> localJobId,
                                         std::optional<std::int64_t> invoiceId, Key key)
    : StatefulWidget(std::move(key)),
      clientId(clientId),
      jobId(jobId),
      localJobId(std::move(localJobId)),
      invoiceId(invoiceId) {}

std::shared_ptr<StateBase> CreateInvoiceWidget::createState() const {
  return std::make_shared<CreateInvoiceState>();
}

}  // namespace app
