#include "app/admin/settings/company_branding_screen.h"

#include "app/admin/settings/settings_form.h"

#include <limits>
#include <utility>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/services/identity/role_access_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/field_checks.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "platform/images/image_pick.h"

namespace app {
namespace {

using namespace ui;

struct Template {
  const char* key;
  const char* button;
  std::vector<InvoiceDocumentSection> sections;
};

const std::vector<Template>& templates() {
  static const auto* all = new std::vector<Template>{
      {"mechanic",
       "Mechanic template",
       {{"Warranty",
         "Labor and parts supplied by us are warranted against defects in materials and "
         "workmanship for 90 days or 3,000 miles, whichever occurs first, unless otherwise noted "
         "on this invoice. This warranty covers the specific repair performed. It does not cover "
         "normal wear, abuse, neglect, accidents, or work performed elsewhere on the same system. "
         "Diagnostic fees and fluids are non-refundable."},
        {"Authorization",
         "I authorize the repair work described on this invoice, including necessary materials. "
         "I agree that you are not responsible for loss or damage to the vehicle or articles left "
         "in the vehicle in case of fire, theft, or any other cause beyond your control. I grant "
         "you and your employees permission to operate the vehicle for testing and inspection."}}},
      {"general",
       "General service",
       {{"Warranty",
         "We warrant our workmanship for 90 days from the date of this invoice. Parts carry the "
         "manufacturer's warranty where applicable. This warranty excludes misuse, unauthorized "
         "modifications, and damage caused by others after completion."},
        {"Authorization",
         "I authorize the work and materials described on this invoice and agree to pay the total "
         "when due according to the stated terms."}}},
      {"manufacturing",
       "Manufacturing",
       {{"Warranty",
         "Fabricated and assembled goods are warranted against defects in workmanship for 90 days "
         "from delivery unless a different period is stated on the order or contract. Purchased "
         "components carry the original manufacturer's warranty. Warranty does not cover "
         "improper installation, misuse, or modifications by others."},
        {"Acceptance",
         "Buyer acknowledges receipt of goods/services as described and agrees to the commercial "
         "terms on this invoice, including payment due dates and any stated freight or tax "
         "amounts."}}},
  };
  return *all;
}

std::string linkHint(PaymentProviderType provider) {
  switch (provider) {
    case PaymentProviderType::stripe:
      return "https://buy.stripe.com/your-link";
    case PaymentProviderType::square:
      return "https://square.link/u/your-checkout";
    case PaymentProviderType::paypal:
      return "https://paypal.me/yourbusiness";
    case PaymentProviderType::venmo:
      return "https://venmo.com/u/yourbusiness";
    case PaymentProviderType::zelle:
      return "billing@yourbusiness.com or phone number";
    case PaymentProviderType::custom:
      return "https://yourbusiness.com/pay";
    case PaymentProviderType::none:
      break;
  }
  return "";
}

struct SectionEditors {
  std::shared_ptr<TextEditingController> title, body;
};

class CompanyBrandingState : public State<CompanyBrandingScreen> {
 public:
  void initState() override {
    for (auto* c :
         {&phone_, &email_, &street_, &city_, &state_, &zip_, &link_, &invoiceFooter_, &poFooter_})
      *c = TextEditingController::create("");
    rate_ = TextEditingController::create("85");
    markup_ = TextEditingController::create("0");
    days_ = TextEditingController::create("3");
    load();
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    const auto& theme = WexloomTheme::of(context);
    auto back = [ctx] {
      return IconButton({.key = ValueKey("branding-back"),
                         .onPressed = [ctx] { Router::of(*ctx).safePop(); },
                         .child = Icon(Icons::arrow_back)});
    };
    if (loading_)
      return Scaffold(
          {.body = Center(CircularProgressIndicator({.key = ValueKey("branding-loading")}))});
    if (loadError_) {
      return Scaffold(
          {.appBar = BaltruneAppBar({.title = "Company Branding & Payments", .leading = back()}),
           .body = Center(Padding(
               {.padding = EdgeInsets::all(24),
                .child = Column({.mainAxisSize = MainAxisSize::min,
                                 .spacing = 12,
                                 .children = {Text(*loadError_, {.key = ValueKey("branding-error"),
                                                                 .style = theme.bodyMedium().merge(
                                                                     {.color = theme.error()}),
                                                                 .textAlign = TextAlign::center}),
                                              OutlinedButton({.key = ValueKey("branding-retry"),
                                                              .onPressed = [this] { retry(); },
                                                              .child = Text("Retry")})}})}))});
    }
    if (!canEdit()) {
      return Scaffold(
          {.appBar = BaltruneAppBar({.title = "Company Branding", .leading = back()}),
           .body = Center(
               Padding({.padding = EdgeInsets::all(24),
                        .child = Text("You do not have permission to edit company branding, parts "
                                      "markup, or payment settings.",
                                      {.key = ValueKey("branding-no-permission"),
                                       .textAlign = TextAlign::center})}))});
    }
    return Scaffold(
        {.appBar = BaltruneAppBar({.title = "Company Branding & Payments", .leading = back()}),
         .body = form(context)});
  }

 private:
  bool canEdit() const {
    const auto& a = widget().actions;
    return a.canEdit ? a.canEdit() : RoleAccessService::instance().canEditCompanyBranding();
  }

  static Widget field(const char* key, const std::shared_ptr<TextEditingController>& controller,
                      std::string label, int lines = 1, std::string hint = {},
                      std::string helper = {}) {
    return TextField({.key = ValueKey(key),
                      .controller = controller,
                      .decoration = {.labelText = std::move(label),
                                     .hintText = std::move(hint),
                                     .helperText = std::move(helper)},
                      .maxLines = lines});
  }

  // A contact printed on invoices and purchase orders: what is typed must read as one.
  static Widget contact(const char* key, const std::shared_ptr<TextEditingController>& controller,
                        std::string label, FieldCheck check, TextInputType keyboard) {
    return TextFormField({.key = ValueKey(key),
                          .controller = controller,
                          .decoration = {.labelText = std::move(label)},
                          .keyboardType = keyboard,
                          .validator = std::move(check)});
  }

  Widget form(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const auto* strings = Localizations::of<AppLocalizations>(context);
    const bool spanish = strings && strings->isSpanish();
    const auto muted = theme.bodyMedium().merge({.color = theme.secondaryText()});
    auto heading = [&](const char* text) { return Text(text, {.style = theme.titleMedium()}); };
    auto side = [](std::vector<Widget> children) {
      std::vector<Widget> row;
      for (auto& c : children) {
        if (!row.empty()) row.push_back(SizedBox({.width = 8}));
        row.push_back(Expanded({.child = std::move(c)}));
      }
      return Row({.crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(row)});
    };
    Widget logo =
        logoUrl_
            ? ImageNetwork(*logoUrl_,
                           {.width = 80,
                            .height = 80,
                            .fit = BoxFit::cover,
                            .errorBuilder = [](BuildContext&) { return Icon(Icons::storefront); }})
            : Icon(Icons::storefront, {.size = 40});
    std::vector<DropdownMenuItem<PaymentProviderType>> providers;
    for (auto p : kPaymentProviderTypes)
      providers.push_back({p, Text(std::string(paymentProviderLabel(p)))});

    std::vector<Widget> items{
        Text("These details appear on PDF invoices and purchase orders.", {.style = muted}),
        heading("Company Logo"),
        Row({.children = {SizedBox({.key = ValueKey("branding-logo"),
                                    .width = 80,
                                    .height = 80,
                                    .child = Center(std::move(logo))}),
                          SizedBox({.width = 16}),
                          OutlinedButton(
                              {.key = ValueKey("branding-upload-logo"),
                               .onPressed =
                                   uploading_ ? std::function<void()>() : [this] { pickLogo(); },
                               .child = Text(uploading_ ? "Uploading..." : "Upload Logo")})}}),
        heading("Contact Information"),
        contact("branding-phone", phone_, "Phone", phoneCheck(spanish), TextInputType::phone),
        contact("branding-email", email_, "Email", emailCheck(spanish), TextInputType::email),
        field("branding-street", street_, "Street"),
        side({field("branding-city", city_, "City"), field("branding-state", state_, "State"),
              contact("branding-zip", zip_, "ZIP", postalCodeCheck(spanish),
                      TextInputType::text)}),
        heading("Billing Defaults"),
        field("branding-rate", rate_, "Default hourly labor rate ($)"),
        field("branding-markup", markup_, "Default parts markup (%)", 1, {},
              "Applied to part cost when adding a part to an estimate if the catalog has no sell "
              "price. 50% on a $10 cost charges $15. 0% = charge at cost. Markup is not printed "
              "on the estimate."),
        field("branding-reminder-days", days_, "Send reminder X days before due date"),
        SwitchListTile({.key = ValueKey("branding-auto-send"),
                        .value = autoSend_,
                        .onChanged = [this](bool on) { setState([&] { autoSend_ = on; }); },
                        .title = Text("Automated invoice reminders"),
                        .subtitle = Text("Auto-schedule and send PDF reminders when online")}),
        heading("Online Payments"),
        Text("Choose a service and paste your payment link. Baltrune does not process payments "
             "\u2014 clients pay through your existing account.",
             {.style = muted}),
        DropdownButton<PaymentProviderType>({.key = ValueKey("branding-provider"),
                                             .value = provider_,
                                             .items = std::move(providers),
                                             .onChanged =
                                                 [this](std::optional<PaymentProviderType> p) {
                                                   if (p) setState([&] { provider_ = *p; });
                                                 },
                                             .decoration = {.labelText = "Payment Service"},
                                             .isExpanded = true}),
    };
    if (provider_ != PaymentProviderType::none) {
      items.push_back(field(
          "branding-payment-link", link_,
          provider_ == PaymentProviderType::zelle ? "Zelle email or phone" : "Payment link URL", 1,
          linkHint(provider_)));
    }
    items.push_back(heading("Invoice warranty & policies"));
    items.push_back(
        Text("These sections print above the signature line on invoice PDFs. Start "
             "from an industry template, then edit for your shop.",
             {.style = muted}));
    std::vector<Widget> buttons;
    for (const auto& t : templates()) {
      buttons.push_back(OutlinedButton({.key = ValueKey(std::string("branding-template-") + t.key),
                                        .onPressed = [this, &t] { applyTemplate(t); },
                                        .child = Text(t.button)}));
    }
    items.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(buttons)}));
    for (std::size_t i = 0; i < sections_.size(); ++i) {
      const std::string n = std::to_string(i);
      items.push_back(
          Card({.key = ValueKey("branding-section-" + n),
                .child = Padding(
                    {.padding = EdgeInsets::all(12),
                     .child = Column(
                         {.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .spacing = 8,
                          .children = {
                              Row({.children =
                                       {Expanded({.child = Text("Section " + std::to_string(i + 1),
                                                                {.style = theme.titleSmall()})}),
                                        IconButton({.key = ValueKey("branding-section-remove-" + n),
                                                    .onPressed = [this, i] { removeSection(i); },
                                                    .tooltip = "Remove section",
                                                    .child = Icon(Icons::delete_outline)})}}),
                              TextField({.key = ValueKey("branding-section-title-" + n),
                                         .controller = sections_[i].title,
                                         .decoration = {.labelText = "Section title",
                                                        .hintText = "e.g. Warranty"}}),
                              TextField({.key = ValueKey("branding-section-body-" + n),
                                         .controller = sections_[i].body,
                                         .decoration = {.labelText = "Statement"},
                                         .maxLines = 5}),
                          }})})}));
    }
    items.push_back(
        Align({.alignment = Alignments::centerLeft,
               .child = TextButton(
                   {.key = ValueKey("branding-add-section"),
                    .onPressed = [this] { setState([&] { sections_.push_back(editorsFor({})); }); },
                    .child = Text("Add section")})}));
    items.push_back(heading("Document Footers"));
    items.push_back(
        field("branding-invoice-footer", invoiceFooter_, "Invoice footer (optional)", 2));
    items.push_back(field("branding-po-footer", poFooter_, "Purchase order footer (optional)", 2));
    items.push_back(SizedBox(
        {.width = std::numeric_limits<double>::infinity(),
         .child = FilledButton({.key = ValueKey("branding-save"),
                                .onPressed = saving_ ? std::function<void()>() : [this] { save(); },
                                .child = Text(saving_ ? "Saving..." : "Save Branding")})}));
    return Form(
        {.key = form_, .child = settingsFormColumn(context, "branding-list", 640, std::move(items))});
  }

  static SectionEditors editorsFor(const InvoiceDocumentSection& s) {
    return {TextEditingController::create(s.title), TextEditingController::create(s.body)};
  }

  void applyTemplate(const Template& t) {
    setState([&] {
      sections_.clear();
      for (const auto& s : t.sections) sections_.push_back(editorsFor(s));
    });
    notice("Template applied \u2014 review and save when ready.");
  }

  void removeSection(std::size_t i) {
    if (i >= sections_.size()) return;
    setState([&] { sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i)); });
  }

  void notice(const std::string& text, bool failure = false) {
    std::optional<Color> color;
    if (failure) color = WexloomTheme::of(context()).error();
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .backgroundColor = color})));
  }

  void retry() {
    setState([&] {
      loadError_.reset();
      loading_ = true;
    });
    load();
  }

  Task<> load() {
    const auto& a = widget().actions;
    std::optional<OrganizationBranding> branding;
    try {
      branding = co_await (a.load ? a.load() : OrganizationBrandingService::getBranding());
    } catch (...) {
      const std::string failure = failureText(std::current_exception());
      if (!mounted()) co_return;
      setState([&] {
        loading_ = false;
        loadError_ = failure;
      });
      co_return;
    }
    if (!mounted()) co_return;
    setState([&] {
      if (branding) {
        const auto& b = *branding;
        logoUrl_ = b.logoUrl;
        provider_ = b.paymentProvider;
        phone_->setText(b.phone.value_or(""));
        email_->setText(b.email.value_or(""));
        street_->setText(b.street.value_or(""));
        city_->setText(b.city.value_or(""));
        state_->setText(b.state.value_or(""));
        zip_->setText(b.zip.value_or(""));
        link_->setText(b.paymentLinkUrl.value_or(""));
        invoiceFooter_->setText(b.invoiceFooter.value_or(""));
        poFooter_->setText(b.poFooter.value_or(""));
        // Stored values exactly, so that saving without an edit changes nothing.
        rate_->setText(b.defaultHourlyRate.toString());
        markup_->setText(b.defaultMarkupPercent.toString());
        days_->setText(std::to_string(b.reminderDaysBeforeDue));
        autoSend_ = b.autoSendInvoiceReminders;
        sections_.clear();
        for (const auto& s : b.invoiceWarrantySections) sections_.push_back(editorsFor(s));
      }
      loaded_ = std::move(branding);
      loading_ = false;
    });
  }

  OrganizationBranding collect() const {
    OrganizationBranding b;
    b.organizationId = loaded_->organizationId;
    b.name = loaded_->name;
    b.logoUrl = logoUrl_;
    b.phone = trimText(phone_->text());
    b.email = trimText(email_->text());
    b.street = trimText(street_->text());
    b.city = trimText(city_->text());
    b.state = trimText(state_->text());
    b.zip = trimText(zip_->text());
    b.paymentProvider = provider_;
    b.paymentLinkUrl = trimText(link_->text());
    b.invoiceFooter = trimText(invoiceFooter_->text());
    b.poFooter = trimText(poFooter_->text());
    for (const auto& s : sections_) {
      InvoiceDocumentSection section{trimText(s.title->text()), trimText(s.body->text())};
      if (section.title.empty() && section.body.empty()) continue;
      b.invoiceWarrantySections.push_back(std::move(section));
    }
    b.defaultHourlyRate = typedDecimal(rate_->text()).value_or(Money::fromInt(85));
    b.defaultMarkupPercent = typedDecimal(markup_->text()).value_or(Money());
    const auto days = typedWhole(days_->text());
    b.reminderDaysBeforeDue =
        days && *days >= std::numeric_limits<int>::min() && *days <= std::numeric_limits<int>::max()
            ? static_cast<int>(*days)
            : 3;
    b.autoSendInvoiceReminders = autoSend_;
    return b;
  }

  Task<> save() {
    if (!loaded_ || saving_) co_return;
    if (form_.currentState() && !form_.currentState()->validate()) co_return;
    setState([&] { saving_ = true; });
    const auto& a = widget().actions;
    OrganizationBranding branding = collect();
    try {
      co_await (a.save ? a.save(std::move(branding))
                       : OrganizationBrandingService::updateBranding(std::move(branding)));
      if (mounted()) notice("Company branding saved");
    } catch (...) {
      const std::string failure = failureText(std::current_exception());
      if (mounted()) notice(failure, true);
    }
    if (mounted()) setState([&] { saving_ = false; });
  }

  Task<> pickLogo() {
    if (!loaded_ || uploading_) co_return;
    const auto& a = widget().actions;
    std::optional<PickedLogo> picked;
    try {
      if (a.pickLogo) {
        picked = co_await a.pickLogo();
      } else if (auto image =
                     co_await images::pickImage({.title = "Choose a logo", .jpegQuality = 90})) {
        picked = PickedLogo{std::move(image->bytes), std::move(image->fileName)};
      }
    } catch (...) {
      const std::string failure = failureText(std::current_exception());
      if (mounted()) notice("Logo upload failed: " + failure, true);
      co_return;
    }
    if (!picked || !mounted()) co_return;
    setState([&] { uploading_ = true; });
    const std::string orgId = loaded_->organizationId;
    try {
      std::string url =
          co_await (a.uploadLogo ? a.uploadLogo(std::move(picked->bytes), picked->fileName, orgId)
                                 : OrganizationBrandingService::uploadLogo(
                                       std::move(picked->bytes), picked->fileName, orgId));
      if (mounted()) {
        setState([&] { logoUrl_ = std::move(url); });
        notice("Logo uploaded");
      }
    } catch (...) {
      const std::string failure = failureText(std::current_exception());
      if (mounted()) notice("Logo upload failed: " + failure, true);
    }
    if (mounted()) setState([&] { uploading_ = false; });
  }

  bool loading_ = true, saving_ = false, uploading_ = false, autoSend_ = true;
  ui::GlobalKey<ui::FormState> form_;
  std::optional<std::string> loadError_;
  std::optional<OrganizationBranding> loaded_;
  std::optional<std::string> logoUrl_;
  PaymentProviderType provider_ = PaymentProviderType::none;
  std::shared_ptr<TextEditingController> phone_, email_, street_, city_, state_, zip_, link_,
      invoiceFooter_, poFooter_, rate_, markup_, days_;
  std::vector<SectionEditors> sections_;
};

}  // namespace

CompanyBrandingScreen::CompanyBrandingScreen(CompanyBrandingActions actions, ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> CompanyBrandingScreen::createState() const {
  return std::make_shared<CompanyBrandingState>();
}

}  // namespace app
