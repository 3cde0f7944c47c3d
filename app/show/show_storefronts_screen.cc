/*
 * Shows the list of extra websites and the dialog that adds or edits one, both working through a
 * ShowStorefrontsService. The list loads when the screen starts and again after a save or a
 * removal, so the cards come from the service and are not patched locally. The dialog collects the
 * fields into a draft, saves it itself and closes with true, which is the list's signal to reload;
 * a refused save keeps it open with the reason at the top. Menu choices on a card copy a link,
 * copy the embed code or remove the website after a confirmation.
 */
#include "app/show/show_storefronts_screen.h"

#include <string>
#include <vector>

#include "app/show/show_public_links.h"
#include "app/utils/failure_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/clipboard.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {

using namespace ui;

namespace {

// Shown in place of the list when there are no records. The screen tests look for the words "gets
// its own /s/slug", so a change of wording there has to be made in both places.
constexpr const char* kEmptyText =
    "Each company under the umbrella gets its own /s/slug and an iframe you paste on that "
    "company\u2019s existing website. Products with no site assignment appear on every address.";

// A null service means the shared instance. The widgets keep the pointer as given, null included,
// and it is resolved here at the moment of use.
ShowStorefrontsService& serviceOr(ShowStorefrontsService* s) {
  return s ? *s : ShowStorefrontsService::instance();
}

// Cuts the first "Exception: " out of the text, wherever it stands, so the user sees only the
// reason: "Exception: Pick a store address" becomes "Pick a store address". The 11 is the length
// of that marker with its space.
std::string withoutExceptionPrefix(std::string text) {
  if (auto at = text.find("Exception: "); at != std::string::npos) text.erase(at, 11);
  return text;
}

// Holds the text being edited, the live switch and the progress of a save. The record in the
// widget is only the starting point and is not changed by typing.
class StorefrontDialogState : public State<ShowStorefrontDialog> {
 public:
  // The controllers are made once here and not in build, so a rebuild, for instance after the
  // switch is flipped, keeps what the user has typed. Missing optional texts become empty fields,
  // and a new website starts with the switch on.
  void initState() override {
    const auto& r = widget().record;
    name_ = TextEditingController::create(r ? r->name : "");
    address_ = TextEditingController::create(r ? r->slug : "");
    headline_ = TextEditingController::create(r ? r->headline.value_or("") : "");
    welcome_ = TextEditingController::create(r ? r->welcome.value_or("") : "");
    code_ = TextEditingController::create(r ? r->companyCode.value_or("") : "");
    live_ = r ? r->isEnabled : true;
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> fields;
    if (error_)
      fields.push_back(Padding(
          {.padding = EdgeInsets::fromLTRB(0, 0, 0, 8),
           .child = Text(*error_, {.key = ValueKey("storefront-error"),
                                   .style = theme.bodyMedium().merge({.color = theme.error()})})}));
    // Adds one single-line text field below those already added, so the order of the calls is the
    // order on screen. The label is set last and replaces one passed in extra.
    auto field = [&](const char* key, const char* label, std::shared_ptr<TextEditingController> c,
                     InputDecoration extra = {}) {
      extra.labelText = label;
      fields.push_back(Padding({.padding = EdgeInsets::fromLTRB(0, 0, 0, 10),
                                .child = TextField({.key = ValueKey(key),
                                                    .controller = std::move(c),
                                                    .decoration = std::move(extra)})}));
    };
    field("storefront-name", "Company name", name_);
    // The /s/ is decoration only and is not part of the text that the controller hands to save.
    field("storefront-address", "Address", address_, {.prefixText = "/s/"});
    field("storefront-headline", "Headline", headline_);
    // Built apart from the helper above because the helper has no way to pass maxLines.
    fields.push_back(Padding({.padding = EdgeInsets::fromLTRB(0, 0, 0, 10),
                              .child = TextField({.key = ValueKey("storefront-welcome"),
                                                  .controller = welcome_,
                                                  .decoration = {.labelText = "Welcome"},
                                                  .maxLines = 2})}));
    field("storefront-code", "Epicor company code", code_,
          {.helperText = "Optional. Used when a source is company-scoped."});
    fields.push_back(
        SwitchListTile({.key = ValueKey("storefront-live"),
                        .value = live_,
                        .onChanged = [this](bool on) { setState([&] { live_ = on; }); },
                        .title = Text("Website is live")}));
    BuildContext* ctx = &context;
    // While a save runs, both buttons get an empty handler. A second tap then cannot send the
    // draft twice, and Cancel cannot close the dialog before the outcome is known.
    return AlertDialog(
        {.title = Text(widget().record ? "Edit website" : "Add website"),
         .content =
             SizedBox({.width = 420,
                       .child = SingleChildScrollView(
                           {.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .children = std::move(fields)})})}),
         .actions = {TextButton({.key = ValueKey("storefront-cancel"),
                                 .onPressed = saving_ ? std::function<void()>()
                                                      : [ctx] { Navigator::pop(*ctx, false); },
                                 .child = Text("Cancel")}),
                     FilledButton(
                         {.key = ValueKey("storefront-save"),
                          .onPressed = saving_ ? std::function<void()>() : [this] { (void)save(); },
                          .child = Text(saving_ ? "Saving\u2026" : "Save")})}});
  }

 private:
  // Sends the draft and either closes the dialog or shows why it was refused. The handler that
  // starts it does not wait for it, so failures of the service are caught here and turned into
  // text.
  Task<> save() {
    // Clears the last refusal together with setting saving_, so an old message does not stand
    // beside "Saving…".
    setState([&] {
      saving_ = true;
      error_.reset();
    });
    const auto& r = widget().record;
    // An empty id marks a new website and a filled one an edit. Texts go out exactly as typed,
    // spaces included; trimming and checking the address are left to the service.
    ShowStorefrontDraft draft{.id = r ? std::optional<std::string>(r->id) : std::nullopt,
                              .slug = address_->text(),
                              .name = name_->text(),
                              .headline = headline_->text(),
                              .welcome = welcome_->text(),
                              .companyCode = code_->text(),
                              .isEnabled = live_};
    std::optional<std::string> failure;
    try {
      co_await serviceOr(widget().service).save(std::move(draft));
    } catch (...) {
      failure = withoutExceptionPrefix(failureText(std::current_exception()));
    }
    if (!failure) {
      // The true tells edit() to reload the list. The method returns right after it, so the state
      // of the closed dialog is not set again.
      Navigator::pop(context(), true);
      co_return;
    }
    // Releases the buttons and shows the reason. The controllers are untouched, so the user can
    // correct the entry and save again.
    setState([&] {
      saving_ = false;
      error_ = failure;
    });
  }

  std::shared_ptr<TextEditingController> name_, address_, headline_, welcome_, code_;
  // saving_ is true from the start of save() until a refusal; after a success it stays set, as the
  // dialog is closing.
  bool live_ = true, saving_ = false;
  // Reason for the last refused save, ready for display; empty when there is nothing to show.
  std::optional<std::string> error_;
};

// Keeps the records last read and draws one card for each. Adding, editing and removing all end in
// load(), which replaces the whole list.
class StorefrontsState : public State<ShowStorefrontsScreen> {
 public:
  // The load is started but not awaited, so the first build runs with loading_ still true and
  // shows the progress ring.
  void initState() override { (void)load(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    Widget body;
    // Loading is checked before emptiness, because records_ is also empty before the first answer
    // and the explanation would otherwise flash up.
    if (loading_) {
      body = Center(CircularProgressIndicator());
    } else if (records_.empty()) {
      body = Center(ConstrainedBox(
          {.constraints = BoxConstraints{.maxWidth = 400},
           .child =
               Padding({.padding = EdgeInsets::all(24),
                        .child = Text(kEmptyText, {.style = theme.bodyMedium().merge(
                                                       {.color = theme.secondaryText()})})})}));
    } else {
      std::vector<Widget> cards;
      for (const ShowStorefrontRecord& r : records_) cards.push_back(card(context, r));
      // Blank space after the last card, so that the list can be scrolled until that card is clear
      // of the floating button.
      cards.push_back(SizedBox({.height = 88}));
      body = ListView({.padding = EdgeInsets::all(12), .children = std::move(cards)});
    }
    return Scaffold({.appBar = BaltruneAppBar(
                         {.title = "Extra websites", .leading = baltruneAppBarLeading(context)}),
                     .body = std::move(body),
                     .floatingActionButton = FloatingActionButton::extended(
                         {.key = ValueKey("storefronts-add"),
                          .onPressed = [this] { (void)edit(std::nullopt); },
                          .icon = Icon(Icons::add),
                          .label = Text("Add website")})});
  }

 private:
  // Builds one website's card; a tap opens the editor and the menu leads to act().
  Widget card(BuildContext& context, const ShowStorefrontRecord& r) {
    const auto& theme = WexloomTheme::of(context);
    std::string subtitle = ShowPublicLinks::storeUrl(r.slug);
    if (r.companyCode && !r.companyCode->empty()) subtitle += " \u00b7 Epicor " + *r.companyCode;
    subtitle += r.isEnabled ? " \u00b7 Live" : " \u00b7 Off";
    return Card(
        {.child = Column(
             {.crossAxisAlignment = CrossAxisAlignment::start,
              .children = {
                  ListTile({.key = ValueKey("storefront-card-" + r.id),
                            .title = Text(r.name),
                            .subtitle = Text(subtitle),
                            .trailing = PopupMenuButton(
                                {.key = ValueKey("storefront-menu-" + r.id),
                                 .itemBuilder =
                                     [](BuildContext&) {
                                       // The first text of each item is the value that act()
                                       // compares, so the two must be changed together; a value
                                       // that act() does not know does nothing.
                                       return std::vector<PopupMenuItem>{
                                           {"copy-link", Text("Copy /s/ link")},
                                           {"copy-embed", Text("Copy embed code")},
                                           {"remove", Text("Remove")}};
                                     },
                                 .onSelected = [this, r](const std::string& v) { (void)act(v, r); },
                                 .icon = Icon(Icons::more_vert)}),
                            .isThreeLine = true,
                            .onTap = [this, r] { (void)edit(r); }}),
                  Padding({.padding = EdgeInsets::fromLTRB(16, 0, 16, 12),
                           .child = Text("Paste the embed on " + r.name +
                                             "\u2019s existing site, or send customers to "
                                             "the slug.",
                                         {.style = theme.bodySmall().merge(
                                              {.color = theme.secondaryText()})})}),
              }})});
  }

  // Shows a short message for four seconds. A test that reads two messages in a row has to let
  // that time pass in between.
  void notice(const std::string& text) {
    (void)ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)}));
  }

  // Carries out a menu choice. The record is taken by value because the coroutine goes on after
  // its awaits, when a reload may already have replaced records_.
  Task<> act(std::string action, ShowStorefrontRecord r) {
    if (action == "copy-link") {
      // Awaited first, so the message appears only once the copy has finished.
      co_await Clipboard::setText(ShowPublicLinks::storeUrl(r.slug));
      notice("Store link copied.");
    } else if (action == "copy-embed") {
      co_await Clipboard::setText(ShowPublicLinks::embedSnippet(r.slug, r.name));
      notice("Embed code copied. Paste it on that company website.");
    } else if (action == "remove") {
      co_await remove(r);
    }
  }

  // Asks first, then removes and reloads.
  Task<> remove(ShowStorefrontRecord r) {
    const auto confirmed = co_await showDialog<bool>(
        context(), {.builder = [r](BuildContext& dialog) {
          BuildContext* ctx = &dialog;
          return AlertDialog(
              {.title = Text("Remove this website?"),
               .content = Text(r.name + " (/s/" + r.slug +
                               ") will stop resolving. Products assigned only to it become "
                               "hidden on that address."),
               .actions = {TextButton({.onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                       .child = Text("Cancel")}),
                           FilledButton({.key = ValueKey("storefront-remove-confirm"),
                                         .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                         .child = Text("Remove")})}});
        }});
    // The result is empty if the dialog closes without an answer; that counts as a no, so only the
    // Remove button leads to a deletion.
    if (!confirmed.value_or(false)) co_return;
    // A failed removal goes to the global error hook and leaves the list as it was.
    co_await serviceOr(widget().service).remove(r.id);
    // Reached only when the removal succeeded, since a thrown failure leaves the coroutine on the
    // line before.
    co_await load();
  }

  // Opens the dialog for a new website when record is empty, otherwise for the given one. The
  // dialog does the saving; this method only reacts to its result.
  Task<> edit(std::optional<ShowStorefrontRecord> record) {
    // Copied out before the dialog opens, so the builder carries the pointer itself and does not
    // reach back into this state.
    ShowStorefrontsService* service = widget().service;
    const auto saved = co_await showDialog<bool>(
        context(), {.builder = [record, service](BuildContext&) -> Widget {
          return make<ShowStorefrontDialog>(record, service);
        }});
    // Cancel gives false and a dismissal gives no value; both skip the reload because nothing was
    // saved.
    if (saved.value_or(false)) co_await load();
  }

  // Reads the list and swaps it in with one setState, so the ring and the new cards change in the
  // same frame. Later loads do not set loading_ again, so the old cards stay visible until the
  // answer arrives.
  Task<> load() {
    auto records = co_await serviceOr(widget().service).list();
    setState([&] {
      records_ = std::move(records);
      loading_ = false;
    });
  }

  std::vector<ShowStorefrontRecord> records_;
  // True only until the first list has arrived.
  bool loading_ = true;
};

}  // namespace

// The service is a plain pointer that the screen does not own, so one passed in must outlive the
// screen. Null selects the shared instance.
ShowStorefrontsScreen::ShowStorefrontsScreen(ShowStorefrontsService* service, Key key)
    : StatefulWidget(std::move(key)), service(service) {}
std::shared_ptr<StateBase> ShowStorefrontsScreen::createState() const {
  return std::make_shared<StorefrontsState>();
}

// Takes its own copy of the record, so a reload of the list behind the dialog does not affect what
// is being edited. The service is not owned here either.
ShowStorefrontDialog::ShowStorefrontDialog(std::optional<ShowStorefrontRecord> record,
                                           ShowStorefrontsService* service)
    : record(std::move(record)), service(service) {}
std::shared_ptr<StateBase> ShowStorefrontDialog::createState() const {
  return std::make_shared<StorefrontDialogState>();
}

}  // namespace app
