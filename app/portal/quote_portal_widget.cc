/*
 * Serves the public quote request page for one slug. Opening it resolves the slug to a
 * configuration, and build then shows progress, a not-published message, the form or a thank-you
 * page. The form keeps its input in text controllers and two flags, which the submit step checks,
 * trims and sends as one request. A refused or failed submission leaves the form and its text in
 * place, while an accepted one switches to the thank-you page. Signed-in users get additional
 * notes and shortcuts on the same page.
 */
#include <limits>

#include "app/portal/quote_portal_widget.h"

#include <charconv>

#include "app/portal/quote_page_parts.h"
#include "app/services/identity/auth_service.h"
#include "app/services/quotes/quote_portal_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;

constexpr const char* kNotPublished =
    "This quote page is not published. Ask the company for the correct link.";
// Used only when the configuration carries no welcome text of its own.
constexpr const char* kDefaultWelcome =
    "Tell us about the item. If it is not designed yet, include how many machines so engineering "
    "can quote per machine and a request total.";
constexpr const char* kStaffNote =
    "This is the public quote request form. Client intake is a different per-customer /portal/… "
    "link. Baltrune Show is Make → Show.";

// The typed quantity as a whole number; 0 when it is not one (or too large to be one).
std::int64_t quantityFrom(const std::string& typed) {
  // Surrounding blanks are dropped first, because from_chars does not skip leading whitespace.
  const std::string text = trimText(typed);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check demands that the whole text was consumed: "12" gives 12, while "12.5" stops at
  // the point and gives 0, as do "1,000" and an empty text. A minus sign is accepted, so "-3"
  // gives -3 and callers must test for values below 1, not just for 0.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// Counts characters as Unicode code points rather than bytes, so that accented or non-Latin text
// is not charged extra against the description limit.
std::size_t codePointCount(const std::string& text) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the bit pattern 10xxxxxx and are skipped. "é" is stored as C3
  // A9: C3 counts, A9 does not, and the result is 1. The unsigned type keeps the mask test
  // independent of whether char is signed.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

class QuotePortalState : public State<QuotePortalWidget> {
 public:
  void initState() override {
    service_ = widget().service ? widget().service : &QuotePortalService::instance();
    // All text fields but the quantity start empty; the controllers live in the state, so typed
    // text survives rebuilds.
    for (auto* field : {&name_, &email_, &phone_, &company_, &item_, &description_})
      *field = TextEditingController::create("");
    // Starts at one machine, so the quantity already holds a usable value if the visitor leaves it
    // alone.
    quantity_ = TextEditingController::create("1");
    _resolve();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    Widget body;
    // The order matters: form() dereferences config_ unchecked, which holds because _resolve sets
    // message_ whenever it leaves config_ empty, and the message is tested before the form.
    if (loading_) {
      body = Center(CircularProgressIndicator());
    } else if (message_) {
      body = notPublished(theme);
    } else if (submitted_) {
      body = thankYou(theme);
    } else {
      body = form(context, theme);
    }
    // The organization's name is known only after a successful resolve; until then, and on the
    // not-published page, the title is "Quote".
    return Scaffold(
        {.appBar = BaltruneAppBar({.title = config_ ? config_->organizationName : "Quote"}),
         .body = std::move(body)});
  }

 private:
  // Asked afresh at each use, not stored. It only affects which texts and shortcuts are shown, not
  // what a submission contains.
  bool signedIn() const { return AuthService::instance().currentUser().has_value(); }

  // Requires message_ to be set. Signed-in users also get shortcuts to the places where a wrong or
  // unpublished link can be sorted out.
  Widget notPublished(const WexloomTheme& theme) {
    std::vector<Widget> children{
        Text(*message_, {.style = theme.bodyLarge(), .textAlign = TextAlign::center})};
    if (signedIn()) {
      // The press handler keeps the path pointer, not a copy of the text, so callers must pass
      // strings that outlive the button, as the literals below do.
      auto open = [this](const char* key, const char* label, const char* path) {
        return OutlinedButton(
            {.key = ValueKey(key),
             .onPressed = [this, path] { (void)Router::of(this->context()).push(path); },
             .child = Text(label)});
      };
      children.push_back(SizedBox({.height = 8}));
      children.push_back(
          open("quote-open-settings", "Open Quote Website settings", "/quote-portal-settings"));
      children.push_back(
          open("quote-open-intake", "Client portal intake", "/portal-intake-settings"));
      children.push_back(
          open("quote-open-show", "Baltrune Show is Make → Show — not this URL", "/show"));
    }
    return Center(Padding(
        {.padding = EdgeInsets::all(24),
         .child = ConstrainedBox({.constraints = BoxConstraints{.maxWidth = 560},
                                  .child = Column({.mainAxisAlignment = MainAxisAlignment::center,
                                                   .crossAxisAlignment = CrossAxisAlignment::center,
                                                   .mainAxisSize = MainAxisSize::min,
                                                   .spacing = 8,
                                                   .children = std::move(children)})})}));
  }

  Widget thankYou(const WexloomTheme& theme) {
    std::string text = "Your quote request was received. We will follow up shortly.";
    if (needsEngineering_) {
      // Uses the quantity that was sent, not the current text of the field. For 1 the sentence
      // reads "1 machine", for 3 it reads "3 machines".
      const std::int64_t n = submittedQuantity_.value_or(1);
      text = "Engineering will cost this as a per-machine quote for " + std::to_string(n) +
             " machine" + (n == 1 ? "" : "s") + " and follow up with the total.";
    }
    return Center(Padding(
        {.padding = EdgeInsets::all(24),
         .child = Column(
             {.mainAxisAlignment = MainAxisAlignment::center,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 12,
              .children = {
                  Icon(Icons::check_circle, {.size = 56, .color = theme.success()}),
                  Text("Thank you!", {.style = theme.headlineSmall()}),
                  Text(text, {.style = theme.bodyLarge(), .textAlign = TextAlign::center})}})}));
  }

  // Shared shape of the plain text inputs. They carry no validation rules; _submit checks the
  // required ones itself.
  Widget field(const char* key, std::shared_ptr<TextEditingController>& controller,
               InputDecoration decoration, int lines = 1,
               std::vector<TextInputFormatter> formatters = {}) {
    return TextField({.key = ValueKey(key),
                      .controller = controller,
                      .decoration = std::move(decoration),
                      .maxLines = lines,
                      .inputFormatters = std::move(formatters)});
  }

  Widget form(BuildContext& context, const WexloomTheme& theme) {
    std::string heading = "Request a quote";
    // A headline from the settings wins over the mode. Without one, the "internal" and
    // "distributor" modes have their own headings, and other modes keep the general one.
    if (config_->headline) {
      heading = *config_->headline;
    } else if (config_->mode == "internal") {
      heading = "Internal sales → engineering quote";
    } else if (config_->mode == "distributor") {
      heading = "Distributor quote request";
    }
    std::vector<Widget> children;
    if (signedIn())
      children.push_back(
          Text(kStaffNote, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    children.push_back(Text(heading, {.style = theme.headlineSmall()}));
    children.push_back(
        Text(config_->welcome.value_or(kDefaultWelcome), {.style = theme.bodyMedium()}));
    children.push_back(field("quote-name", name_, {.labelText = "Your name *"}));
    children.push_back(field("quote-email", email_, {.labelText = "Email"}));
    children.push_back(field("quote-phone", phone_, {.labelText = "Phone"}));
    children.push_back(field("quote-company", company_, {.labelText = "Company"}));
    children.push_back(
        field("quote-item", item_,
              {.labelText = "Item / machine name", .hintText = "e.g. Custom washdown frame"}));
    children.push_back(
        CheckboxListTile({.key = ValueKey("quote-not-designed"),
                          .value = notDesigned_,
                          .onChanged =
                              [this](std::optional<bool> on) {
                                setState([&] {
                                  // A change without a value counts as unticked.
                                  notDesigned_ = on.value_or(false);
                                  // Ticking this also ticks the engineering box, since an
                                  // undesigned item needs engineering work. The link runs one way:
                                  // unticking it leaves engineering as it was, and engineering can
                                  // still be unticked separately.
                                  if (notDesigned_) needsEngineering_ = true;
                                });
                              },
                          .title = Text("Not designed yet"),
                          .subtitle = Text("No released drawing / BOM — needs engineering."),
                          .controlAffinity = ListTileControlAffinity::leading}));
    children.push_back(CheckboxListTile({.key = ValueKey("quote-engineering"),
                                         .value = needsEngineering_,
                                         .onChanged =
                                             [this](std::optional<bool> on) {
                                               setState(
                                                   [&] { needsEngineering_ = on.value_or(false); });
                                             },
                                         .title = Text("Send to engineering for quote"),
                                         .controlAffinity = ListTileControlAffinity::leading}));
    // The quantity matters to engineering quotes only, so the field leaves the page with the box.
    // Its controller stays in the state, and a typed number is back when the box is ticked again.
    if (needsEngineering_) {
      children.push_back(NumberFormField(
          {.key = ValueKey("quote-quantity"),
           .controller = quantity_,
           .decoration = {.labelText = "How many machines? *",
                          .helperText = "Engineering will quote per machine, then multiply by "
                                        "this quantity for the total."},
           .rules = {.kind = NumberKind::integer,
                     .zero = false,
                     .required = true,
                     .refusedText = "Enter how many machines you need quoted.",
                     .check = [](double n) -> std::optional<std::string> {
                       // Gives the upper limit its own message under the field; _submit repeats
                       // the same limit as a notice.
                       if (n > QuotePortalService::kMaxMachines)
                         return "The machine quantity can be at most 1,000,000.";
                       return std::nullopt;
                     }}}));
    }
    children.push_back(field("quote-description", description_,
                             {.labelText = "Project description *",
                              .hintText = "Materials, environment, options, drawings if any…"},
                             5));
    // An empty handler while submitting_ is set keeps a second press from sending the request
    // twice.
    children.push_back(
        SizedBox({.width = std::numeric_limits<double>::infinity(),
                  .child = FilledButton(
                      {.key = ValueKey("quote-submit"),
                       .onPressed = submitting_ ? std::function<void()>() : [this] { _submit(); },
                       .child = Text(submitting_ ? "Submitting…" : "Submit quote request")})}));
    // The key lets _submit reach this form's state and run the quantity field's rules.
    return Form({.key = form_, .child = quoteFormPage(context, 640, std::move(children))});
  }

  void notice(const std::string& text) { showQuoteNotice(context(), text); }

  // Runs once, from initState. An unknown slug and an unpublished page end the same way, with
  // config_ empty and message_ set.
  Task<> _resolve() {
    auto config = co_await service_->resolveSlug(widget().slug);
    setState([&] {
      // A page that exists but is not published shows as not published.
      if (config && !config->enabled) config.reset();
      // These members change in one setState, so no build can see loading finished while neither a
      // configuration nor a message is there.
      config_ = config;
      loading_ = false;
      message_.reset();
      if (!config_)
        message_ = signedIn() ? CustomerFacingLinks::quoteNotFoundStaffHelp(widget().slug)
                              : std::string(kNotPublished);
    });
  }

  // Checks run from the required texts through the length to the quantity, and the first failure
  // stops with one notice. submitting_ is set only after they pass, so a refusal leaves the button
  // usable.
  Task<> _submit() {
    const std::string name = trimText(name_->text());
    const std::string description = trimText(description_->text());
    // Tested after trimming, so a name made only of blanks is refused as well.
    if (name.empty() || description.empty()) {
      notice("Name and project description are required.");
      co_return;
    }
    if (codePointCount(description) > QuotePortalService::kMaxDescription) {
      notice("The project description can be at most 10,000 characters.");
      co_return;
    }
    // The quantity field says under itself what it refuses; the notices below say it too.
    const bool quantityValid = !form_.currentState() || form_.currentState()->validate();
    // validate() answers only yes or no, so the number itself is read from the text again.
    const std::int64_t quantity = quantityFrom(quantity_->text());
    // Refuses text that is no whole number, values below 1, and values within the limit that the
    // field's own rules reject. A number above the limit is let through here on purpose: 2,000,000
    // also fails validation, but should get the more exact notice below.
    if (needsEngineering_ &&
        (quantity < 1 || (!quantityValid && quantity <= QuotePortalService::kMaxMachines))) {
      notice("Enter how many machines you need quoted.");
      co_return;
    }
    if (quantity > QuotePortalService::kMaxMachines) {
      notice("The machine quantity can be at most 1,000,000.");
      co_return;
    }
    // Without engineering the quantity may be blank or unreadable, which parses as 0; the request
    // then carries 1. A typed 5 stays 5.
    const std::int64_t sent = std::max<std::int64_t>(quantity, 1);
    setState([&] { submitting_ = true; });
    const std::string item = trimText(item_->text());
    // Name, description and item were trimmed earlier; the remaining contact fields are trimmed
    // here. An empty result, without an id, means the request was not accepted.
    auto id = co_await service_->submitQuoteRequest({.slug = widget().slug,
                                                     .requesterName = name,
                                                     .requesterEmail = trimText(email_->text()),
                                                     .requesterPhone = trimText(phone_->text()),
                                                     .companyName = trimText(company_->text()),
                                                     .projectDescription = description,
                                                     .itemTitle = item,
                                                     .notDesigned = notDesigned_,
                                                     .needsEngineering = needsEngineering_,
                                                     .machineQuantity = sent});
    // Ending the submission and recording its outcome together makes the next build go straight to
    // the thank-you page or back to a usable form.
    setState([&] {
      submitting_ = false;
      submitted_ = id.has_value();
      // Taken from the value that was sent, so edits made while the request was under way do not
      // alter the confirmation.
      if (id) submittedQuantity_ = sent;
    });
    // The controllers are untouched, so the visitor can press the button again without retyping.
    if (!id) notice("Could not submit request.");
  }

  // Either the widget's service or the shared instance; not owned here.
  QuotePortalService* service_ = nullptr;
  // Present only for a page that was found and is enabled.
  std::optional<QuotePortalConfig> config_;
  bool loading_ = true, submitting_ = false, submitted_ = false;
  std::optional<std::int64_t> submittedQuantity_;
  // Set exactly when resolving found no published page; its presence selects the not-published
  // view.
  std::optional<std::string> message_;
  // Both boxes start ticked, so the quantity field is visible when the form first appears.
  bool notDesigned_ = true, needsEngineering_ = true;
  // Has no current state while the form is not on screen; _submit then treats the quantity as
  // passing the field's rules.
  GlobalKey<FormState> form_;
  std::shared_ptr<TextEditingController> name_, email_, phone_, company_, item_, quantity_,
      description_;
};

}  // namespace

// The slug is kept as given and used both to resolve the page and to address the request. A null
// service selects the shared instance.
QuotePortalWidget::QuotePortalWidget(std::string slug, QuotePortalService* service, ui::Key key)
    : StatefulWidget(std::move(key)), slug(std::move(slug)), service(service) {}

std::shared_ptr<ui::StateBase> QuotePortalWidget::createState() const {
  return std::make_shared<QuotePortalState>();
}

}  // namespace app
