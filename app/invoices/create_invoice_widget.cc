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
#include "app/utils/line_numbers.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/document_editor.h"
#include "app/widgets/placeholder_section.h"
#include "base/debug_log.h"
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
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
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
constexpr const char* kDraftingNotAvailableYet = "Drafting from a job is not available yet.";
// An edit whose invoice never arrived would write the empty form over the stored one.
constexpr const char* kInvoiceNotLoaded =
    "This invoice did not load, so saving would overwrite it. Go back and open it again.";

std::string currency(Money amount) {
  return intl::formatCurrency(amount.toString(), "USD");
}

std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = trimmedText(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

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

class CreateInvoiceState : public State<CreateInvoiceWidget> {
 public:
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
      return;
    }
  }

  Widget build(BuildContext& context) override {
    return DocumentEditorPage({.title = _isEditing() ? "Edit Invoice" : "Create Invoice",
                               .keyPrefix = "invoice",
                               .loading = loadingInvoice_,
                               .body = loadingInvoice_ ? Widget() : form(context)});
  }

 private:
  bool _isEditing() const { return positiveId(widget().invoiceId).has_value(); }
  void showSnack(const std::string& text) { showEditorSnack(context(), text); }

  static void logFailure(const char* where) {
    base::debugConsole(std::string("CreateInvoiceWidget.") + where + ": " +
                       base::describeError(std::current_exception()));
  }

  // ---- what the totals count

  std::vector<DocumentLineInput> keptLines() const {
    if (!useLineItems_) return {};
    return lines_->linesToSave();
  }
  Money subtotal() const {
    return invoiceSubtotal(useLineItems_, *lines_, amountController_->text());
  }
  std::vector<TaxableLineHint> taxableLineHints() const {
    return invoiceTaxableHints(useLineItems_, *lines_);
  }
  std::optional<std::string> customRateError() const {
    if (!tax_->taxEnabled) return std::nullopt;
    const TaxProfile* profile = tax_->selectedTaxProfile();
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
      logFailure("_loadTaxDefaults");
    }
  }

  // A catalog load that fails leaves its list empty.
  template <typename T, typename Apply>
  Task<> loadCatalog(const char* where, std::function<base::Future<T>()> load, Apply apply) {
    try {
      auto value = co_await load();
      setState([&] { apply(std::move(value)); });
    } catch (...) {
      logFailure(where);
    }
  }
  void _loadPricebook() {
    loadCatalog<std::vector<ServiceItem>>(
        "_loadPricebook", services_.pricebookItems,
        [this](auto items) { lines_->setPricebook(std::move(items)); });
  }
  void _loadParts() {
    loadCatalog<std::vector<PartsRow>>("_loadParts", services_.catalogParts,
                                       [this](auto parts) { lines_->setParts(std::move(parts)); });
  }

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
      try {
        locations = co_await services_.shopLocations();
      } catch (...) {
        logFailure("_loadExistingInvoice");
      }
      setState([&] { fillFrom(*row, items, std::move(profiles), std::move(locations)); });
      if (clientId_) co_await _resolveClientLabel(*clientId_);
    } catch (...) {
      logFailure("_loadExistingInvoice");
      invoiceLoadFailed_ = true;
    }
    setState([&] { loadingInvoice_ = false; });
  }

  void fillFrom(const InvoicesRow& row, const std::vector<InvoiceItemsRow>& items,
                std::vector<TaxProfile> profiles, std::vector<OrganizationLocationsRow> locations) {
    tax_->taxProfiles = std::move(profiles);
    tax_->shopLocations = std::move(locations);
    clientId_ = row.clientId();
    jobId_ = row.jobId();
    notesController_->setText(row.notes().value_or(""));
    tax_->dueDate = row.dueDate();
    if (auto terms = row.paymentTerms(); terms && !terms->empty()) tax_->paymentTerms = *terms;
    tax_->applyStoredInvoice({.rate = Money::fromDouble(row.taxRate().value_or(0)),
                              .profileId = row.taxProfileId(),
                              .locationBasis = row.taxLocationBasis(),
                              .organizationLocationId = row.organizationLocationId()});
    if (items.empty()) {
      useLineItems_ = false;
      const Money amount = Money::fromDouble(row.amount().value_or(0));
      const Money taxAmount = Money::fromDouble(row.taxAmount().value_or(0));
      amountController_->setText((taxAmount > Money() ? amount - taxAmount : amount).toString(2));
    } else {
      std::vector<DocumentLineInput> inputs;
      inputs.reserve(items.size());
      for (const auto& item : items) inputs.push_back(lineOf(item));
      lines_->replaceLines(inputs);
      useLineItems_ = true;
    }
  }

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
    if (!mounted()) co_return;
    auto client = takePickedClient(context(), row);
    if (!client) co_return;
    setState([&] {
      clientId_ = client->id;
      clientLabel_ = std::move(client->label);
    });
  }

  // ---- save

  InvoiceSaveRequest request(std::vector<DocumentLineInput> lines, Money amount) const {
    InvoiceSaveRequest r;
    r.invoiceId = _isEditing() ? positiveId(widget().invoiceId) : createdInvoiceId_;
    r.clientId = *clientId_;
    r.lines = std::move(lines);
    r.amount = amount.toDouble();
    r.dueDate = tax_->effectiveDueDate(base::DateTime::now());
    r.jobId = jobId_ ? jobId_ : positiveId(widget().jobId);
    r.notes = trimmedOrNone(notesController_->text());
    r.paymentTerms = tax_->paymentTerms;
    InvoiceTaxToSave tax = tax_->toSave(amount, taxableLineHints());
    r.taxRate = tax.taxRate.toDouble();
    r.taxAmount = tax.taxAmount.toDouble();
    r.taxProfileId = tax.taxProfileId;
    r.taxBreakdown = std::move(tax.taxBreakdown);
    r.taxLocationBasis = std::move(tax.taxLocationBasis);
    r.organizationLocationId = tax.organizationLocationId;
    return r;
  }

  Task<> _save() {
    if (saving_) co_return;
    if (invoiceLoadFailed_) {
      showSnack(kInvoiceNotLoaded);
      co_return;
    }
    if (!formKey_.currentState()->validate()) co_return;
    if (!clientId_ || *clientId_ < 1) {
      showSnack(kSelectClientFirst);
      co_await _pickClient();
      co_return;
    }
    auto lines = keptLines();
    if (useLineItems_ && lines.empty()) {
      showSnack(kAddALine);
      co_return;
    }
    Money amount = subtotal();
    if (!useLineItems_) {
      const auto parsed = parseLineNumber(amountController_->text());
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
    const bool editing = _isEditing();
    try {
      InvoicesRow saved = co_await services_.save(request(std::move(lines), amount));
      // Stored: should anything below fail, another press updates it rather than adding one.
      if (!editing) createdInvoiceId_ = saved.id();
      if (!editing && localJobId_) {
        try {
          co_await services_.markJobInvoiced(*localJobId_);
        } catch (...) {
          logFailure("_save");
        }
      }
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

  Widget jobField(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    return Container(
        {
            .key = ValueKey("invoice-job"),
            .padding = EdgeInsets::symmetric(12, 14),
            .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                        .borderRadius = BorderRadius::circular(10)},
            .child = Row({.children =
                              {
                                  Icon(Icons::work_outline, {.color = theme.secondaryText()}),
                                  SizedBox({.width = 12}),
                                  Expanded({.child = Column({.crossAxisAlignment =
                                                                 CrossAxisAlignment::start,
                                                             .children =
                                                                 {
                                                                     Text("Job (optional)", {.style = theme
                                                                                                          .bodySmall()
                                                                                                          .merge(
                                                                                                              {.color = theme
                                                                                                                            .secondaryText()})}),
                                                                     Text(
                                                                         localJobId_ ? kDraftingNotAvailableYet : kSectionNotAvailableYet, {.style =
                                                                                                                                                theme
                                                                                                                                                    .bodyMedium()
                                                                                                                                                    .merge({.color =
                                                                                                                                                                theme
                                                                                                                                                                    .secondaryText()})}),
                                                                 }})}),
                              }}),
        });
  }

  Widget clientField(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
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

  Widget amountField(BuildContext& context) {
    return TextFormField(
        {.key = ValueKey("invoice-amount"),
         .controller = amountController_,
         .decoration = _dec(context, "Amount", "$ "),
         .validator = [this](const std::string& text) -> std::optional<std::string> {
           if (useLineItems_ || parseLineNumber(text)) return std::nullopt;
           return "Enter a valid amount";
         },
         .onChanged = [this](const std::string&) { setState([] {}); }});
  }

  Widget saveButton(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const bool editing = _isEditing();
    const std::string label = saving_
                                  ? (editing ? "Saving…" : "Creating…")
                                  : std::string(editing ? "Save Invoice  " : "Create Invoice  ") +
                                        currency(totals().total);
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
    children.push_back(TextField({.key = ValueKey("invoice-notes"),
                                  .controller = notesController_,
                                  .decoration = _dec(context, "Notes (optional)"),
                                  .maxLines = 3,
                                  .minLines = 1,
                                  .textInputAction = TextInputAction::newline}));
    children.push_back(SizedBox({.height = 20}));
    children.push_back(saveButton(context));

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

  Widget lineSection(BuildContext&) {
    return make<InvoiceLineSection>(
        InvoiceLineSectionProps{.key = ValueKey("invoice-lines"),
                                .editor = lines_,
                                .onChanged = [this] { setState([] {}); },
                                .defaultHourlyRate = services_.defaultHourlyRate});
  }
  Widget taxSection(BuildContext&) {
    return InvoiceTaxSection({.key = ValueKey("invoice-tax"),
                              .tax = tax_,
                              .subtotal = subtotal(),
                              .hints = taxableLineHints(),
                              .onChanged = [this] { setState([] {}); }});
  }
  Widget termsSection(BuildContext&) {
    return InvoiceTermsSection({.key = ValueKey("invoice-terms"),
                                .terms = tax_,
                                .onChanged = [this] { setState([] {}); }});
  }

  CreateInvoiceServices services_;
  GlobalKey<FormState> formKey_;
  std::shared_ptr<TextEditingController> amountController_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> notesController_ = TextEditingController::create();
  std::shared_ptr<InvoiceLineEditor> lines_ = std::make_shared<InvoiceLineEditor>();
  std::shared_ptr<InvoiceTaxTerms> tax_ = std::make_shared<InvoiceTaxTerms>();
  bool saving_ = false;
  bool useLineItems_ = true;
  bool loadingInvoice_ = false;
  bool invoiceLoadFailed_ = false;
  std::optional<std::int64_t> clientId_;
  std::optional<std::string> clientLabel_;
  std::optional<std::int64_t> jobId_;
  std::optional<std::string> localJobId_;
  std::optional<std::int64_t> createdInvoiceId_;
};

}  // namespace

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
