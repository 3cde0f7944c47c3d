/*
 * Lets staff edit a company's storefront and see, before saving, how the customer site would look.
 * load() fills the text controllers, switches and product list once at the start; build() draws a
 * spinner until then and the form afterwards. Switches and chips change the state through
 * setState, so links, previews and counts are worked out afresh from it rather than stored. Edits
 * stay in memory until save() has checked the contact address and the slug, and then go out in one
 * write. The store service and the two functions behind the starter rules can be supplied by the
 * caller; otherwise the shared instances serve.
 */
#include "app/show/show_store_settings_screen.h"

#include <algorithm>
#include <limits>

#include "app/models/show_camera_view.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/notify/notification_rules_service.h"
#include "app/show/show_product_kind.h"
#include "app/show/show_public_links.h"
#include "app/show/show_storefront_service.h"
#include "app/l10n/app_localizations.h"
#include "app/utils/failure_text.h"
#include "app/utils/field_checks.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/clipboard.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/form.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {

using namespace ui;
using base::Json;

namespace {

const IconData kLink{0xe157}, kWebGlobe{0xe80b}, kChevronRight{0xe5cc}, kCopy{0xe14d},
    kCheckCircle{0xe86c}, kCircle{0xef4a}, kInventory{0xe179}, kBell{0xe7f4}, kWand{0xe663};
// Marks published products in the catalog card; drafts take the theme's secondary text colour
// instead.
constexpr Color kGreen = Color(0xFF4B986C);

// Folds three cases into an empty string: the key is absent, its value is null, or the value has
// no text form. Callers can therefore test for blank alone, but cannot tell a null from a stored
// "". load() looks at the raw value where that difference matters.
std::string field(const Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return "";
  return showTextForm(*it).value_or("");
}

// Spaces alone count as blank, so clearing a field writes null rather than "". Other text is saved
// trimmed.
Json blankToNull(const std::string& text) {
  const std::string t = trimText(text);
  return t.empty() ? Json() : Json(t);
}

// Holds the unsaved edits: text lives in the controllers, choices in the plain members. Closing
// the screen without save() drops them, while seedRules() does its work at once and does not
// depend on save().
class StoreSettingsState : public State<ShowStoreSettingsScreen> {
 public:
  void initState() override {
    store_ = widget().services.store ? widget().services.store : &ShowStorefrontService::instance();
    // The controllers must exist before load() starts, because load() writes into them, and before
    // the first build(), which reads the address even while the spinner shows.
    for (auto* c : {&address_, &headline_, &welcome_, &logo_, &accent_, &contact_, &domains_})
      *c = TextEditingController::create("");
    (void)load();
  }

  Widget build(BuildContext& context) override {
    std::vector<Widget> actions;
    const std::string link = storeUrl();
    // The copy button needs both an address and the live switch, as a store that is off answers
    // its public link with "store not found". Both are read from the form as it stands, saved or
    // not.
    if (!link.empty() && live_)
      actions.push_back(
          IconButton({.key = ValueKey("store-copy-link"),
                      .onPressed = [this] { (void)copy(storeUrl(), "Store link copied."); },
                      .tooltip = "Copy store link",
                      .child = Icon(kLink)}));
    Widget body = loading_ ? Center(CircularProgressIndicator()) : form(context);
    return Scaffold({.appBar = BaltruneAppBar({.title = "Show storefront",
                                               .actions = std::move(actions),
                                               .leading = baltruneAppBarLeading(context)}),
                     .body = std::move(body)});
  }

 private:
  // Reads the address field as currently typed, so the link changes before anything is saved. A
  // blank field gives an empty string, which callers take as the sign to leave out whatever
  // depends on a link.
  std::string storeUrl() const {
    const std::string slug = toLowerText(trimText(address_->text()));
    return slug.empty() ? "" : ShowPublicLinks::storeUrl(slug);
  }

  // Takes the children by value and moves them in after the title, so callers hand over their
  // vector with std::move and must not use it again.
  Widget card(BuildContext& context, const char* title, std::vector<Widget> children) {
    std::vector<Widget> all{Text(title, {.style = WexloomTheme::of(context).titleMedium()}),
                            SizedBox({.height = 8})};
    for (auto& c : children) all.push_back(std::move(c));
    return Padding(
        {.padding = EdgeInsets::fromLTRB(0, 0, 0, 12),
         .child = Card(
             {.child = Padding({.padding = EdgeInsets::all(16),
                                .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .children = std::move(all)})})})});
  }

  // The label is set here and overrides one passed in the decoration. With refresh on, each
  // keystroke rebuilds the screen; the address field needs this because the link, the copy button
  // and the embed code are derived from its text. The other fields leave it off, since nothing
  // else on the screen is drawn from them.
  Widget text(const char* key, const char* label, std::shared_ptr<TextEditingController> c,
              InputDecoration d = {}, int maxLines = 1, bool refresh = false) {
    d.labelText = label;
    TextFieldProps p{.key = ValueKey(key),
                     .controller = std::move(c),
                     .decoration = std::move(d),
                     .maxLines = maxLines};
    if (refresh) p.onChanged = [this](const std::string&) { setState([] {}); };
    return Padding({.padding = EdgeInsets::fromLTRB(0, 4, 0, 8), .child = TextField(std::move(p))});
  }

  // The setter runs inside setState, so callers only assign their member and the parts that depend
  // on it are redrawn. The setter is copied into the callback because it is called long after this
  // method returns.
  Widget toggle(const std::string& key, const std::string& title, const std::string& subtitle,
                bool value, std::function<void(bool)> set) {
    return SwitchListTile({.key = ValueKey(key),
                           .value = value,
                           .onChanged = [this, set](bool on) { setState([&] { set(on); }); },
                           .title = Text(title),
                           .subtitle = subtitle.empty() ? Widget() : Text(subtitle)});
  }

  Widget small(BuildContext& context, const std::string& t) {
    const auto& theme = WexloomTheme::of(context);
    return Text(t, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})});
  }

  // Keeps the order of ShowProductKind::all(), which makes front() a predictable default for the
  // preview. With only machine and part visible, the first missing kind is assembly.
  std::vector<std::string> missingKinds() const {
    std::vector<std::string> out;
    for (const auto& k : ShowProductKind::all())
      if (std::find(visible_.begin(), visible_.end(), k.code) == visible_.end())
        out.emplace_back(k.code);
    return out;
  }

  // Counts products of one kind, n in total and p published. Drafts are included in n, so a tab
  // holding nothing but drafts reads differently from an empty one.
  std::string kindSubtitle(std::string_view code) const {
    int n = 0, p = 0;
    for (const Json& row : products_) {
      const std::string kind = field(row, "product_kind");
      // A product without a kind counts as a machine, the same default the catalog card uses.
      if ((kind.empty() ? "machine" : kind) != code) continue;
      ++n;
      // Only a literal true counts as published; a missing or null value is a draft.
      if (row.value("published", Json()) == Json(true)) ++p;
    }
    return showKindSubtitle(n, p);
  }

  Widget previewBox(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const auto missing = missingKinds();
    std::optional<std::string> kind;
    // The remembered kind may have been switched on since it was picked, and then there is nothing
    // to add. In that case the first missing kind stands in, and kind stays empty when no tab is
    // missing.
    if (previewKind_ && std::find(missing.begin(), missing.end(), *previewKind_) != missing.end())
      kind = previewKind_;
    else if (!missing.empty())
      kind = missing.front();
    // The "adding" preview needs both the mode and a kind. Once every tab is on, this falls back
    // to the current site even though adding_ may still be true.
    const ShowWebsitePreview preview = adding_ && kind
                                           ? ShowWebsitePreview::adding(visible_, *kind, products_)
                                           : ShowWebsitePreview::now(visible_, products_);
    std::vector<Widget> rows{Text(preview.title, {.style = theme.titleSmall()}),
                             SizedBox({.height = 6})};
    if (preview.kinds.empty()) {
      rows.push_back(small(context, "No tabs on the site."));
    } else {
      std::vector<Widget> tabs;
      for (const auto& k : preview.kinds)
        tabs.push_back(Chip({.label = Text(ShowProductKind::pluralOf(k))}));
      rows.push_back(Wrap({.spacing = 6, .runSpacing = 6, .children = std::move(tabs)}));
    }
    // Separate from the check for no tabs: a site can have tabs whose products do not exist yet,
    // and with no tabs and no rows both lines appear.
    if (preview.rows.empty()) rows.push_back(small(context, "Nothing to show in these tabs yet."));
    // Caps the preview at eight rows so a large catalog does not stretch the card.
    for (std::size_t i = 0; i < preview.rows.size() && i < 8; ++i) {
      const auto& r = preview.rows[i];
      std::string subtitle = ShowProductKind::singularOf(r.kind);
      // Drafts are listed with a hint instead of being left out, so staff can see what publishing
      // would bring to the tab.
      if (!r.shown) subtitle += " \u00b7 draft, publish to show it";
      rows.push_back(ListTile({.title = Text(r.name), .subtitle = Text(subtitle), .dense = true}));
    }
    return Container(
        {.key = ValueKey("store-preview"),
         .padding = EdgeInsets::all(12),
         .decoration = BoxDecoration{.border = Border::all(BorderSide{.color = theme.alternate()}),
                                     .borderRadius = BorderRadius::circular(8)},
         .width = std::numeric_limits<double>::infinity(),
         .child = Column(
             {.crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(rows)})});
  }

  // Assembles the cards from the current state on every build. Values used in more than one card,
  // such as the link, are taken once at the top so the cards agree with each other.
  Widget form(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    // Returns a callback instead of navigating, so a path can be given straight to onTap or
    // onPressed. The path is captured by value and outlives this build.
    auto push = [ctx](std::string path) {
      return [ctx, path] { (void)Router::of(*ctx).push(path); };
    };
    const std::string link = storeUrl();
    std::vector<Widget> out;

    std::vector<Widget> address{
        toggle("store-live", "Storefront is live",
               "When off, the public link returns \"store not found\".", live_,
               [this](bool on) { live_ = on; }),
        text("store-address", "Address", address_,
             {.helperText = "Letters, numbers and dashes. This is your public link.",
              .prefixText = "/s/"},
             1, true)};
    // Unlike the copy button in the app bar, this shows the link while the store is still off, so
    // the address can be looked over before going live.
    if (!link.empty()) {
      address.push_back(SelectableText(link));
      address.push_back(
          small(context, "Point a CNAME at this address, or link to it from your own site."));
    }
    out.push_back(card(context, "Store address", std::move(address)));
    out.push_back(ListTile(
        {.key = ValueKey("store-extra-websites"),
         .leading = Icon(kWebGlobe),
         .title = Text("Extra websites"),
         .subtitle = Text("More slugs and embed codes for other companies under this umbrella."),
         .trailing = Icon(kChevronRight),
         .onTap = push("/show-storefronts")}));
    out.push_back(SizedBox({.height = 12}));
    out.push_back(card(context, "Branding",
                       {text("store-headline", "Headline", headline_),
                        text("store-welcome", "Welcome text", welcome_, {}, 3),
                        text("store-logo", "Logo URL", logo_),
                        text("store-accent", "Accent colour", accent_, {.hintText = "#1F4FD8"}),
                        Padding({.padding = EdgeInsets::fromLTRB(0, 4, 0, 8),
                                 .child = TextFormField(
                                     {.key = ValueKey("store-contact"),
                                      .controller = contact_,
                                      .decoration = {.labelText = "Public contact email"},
                                      .keyboardType = TextInputType::email,
                                      .validator = emailCheck(spanish(context))})})}));
    out.push_back(
        card(context, "What customers can do",
             {toggle("store-pricing", "Show prices",
                     "Off hides every price and asks customers to request a quote.", pricing_,
                     [this](bool on) { pricing_ = on; }),
              toggle("store-require-contact", "Require an email or phone", "", requireContact_,
                     [this](bool on) { requireContact_ = on; }),
              toggle("store-feature-requests", "Accept custom feature requests",
                     "Lets a customer ask for something not in the catalog. Routes to engineering.",
                     featureRequests_, [this](bool on) { featureRequests_ = on; })}));

    std::vector<Widget> tabs{
        Text("Turn a tab off and it leaves the customer site, including search. The "
             "preview shows the site as it is, and how it looks after you add a tab "
             "such as Parts or Kits.")};
    // Goes through all kinds, not just the visible ones, because a switch must remain for a tab
    // that is off. The code is copied into a string so that the callback owns it.
    for (const auto& k : ShowProductKind::all()) {
      const std::string code(k.code);
      const bool on = std::find(visible_.begin(), visible_.end(), code) != visible_.end();
      tabs.push_back(toggle("store-kind-" + code, std::string(k.plural), kindSubtitle(code), on,
                            [this, code](bool value) { setKind(code, value); }));
    }
    tabs.push_back(small(context, "Save the storefront to update the customer site."));
    const auto missing = missingKinds();
    tabs.push_back(Wrap(
        {.spacing = 8,
         .children = {Chip({.key = ValueKey("store-preview-now"),
                            .label = Text("On the site now"),
                            .selected = !adding_,
                            .onSelected = [this](bool) { setState([&] { adding_ = false; }); }}),
                      Chip({.key = ValueKey("store-preview-adding"),
                            .label = Text("After adding a tab"),
                            .selected = adding_ && !missing.empty(),
                            .onSelected =
                                [this](bool) {
                                  setState([&] {
                                    adding_ = true;
                                    // The first press picks a starting kind; later presses keep
                                    // the earlier choice. front() needs at least one missing kind,
                                    // which is why the chip is enabled only when there is one.
                                    if (!previewKind_) previewKind_ = missingKinds().front();
                                  });
                                },
                            .enabled = !missing.empty()})}}));
    if (adding_ && !missing.empty()) {
      // Applies the same fallback as previewBox(), so the selected chip names the kind being
      // previewed. previewKind_ itself is not rewritten: if kit was picked and its tab is then
      // turned on, the first missing kind is shown, and turning kit off again brings kit back.
      std::optional<std::string> shown =
          previewKind_ && std::find(missing.begin(), missing.end(), *previewKind_) != missing.end()
              ? previewKind_
              : std::optional<std::string>(missing.front());
      std::vector<Widget> chips;
      for (const auto& code : missing)
        chips.push_back(
            Chip({.key = ValueKey("store-preview-kind-" + code),
                  .label = Text(ShowProductKind::pluralOf(code)),
                  .selected = shown == code,
                  .onSelected = [this, code](bool) { setState([&] { previewKind_ = code; }); }}));
      tabs.push_back(Wrap({.spacing = 8, .children = std::move(chips)}));
    }
    if (missing.empty()) tabs.push_back(small(context, "Every tab is already on the site."));
    tabs.push_back(SizedBox({.height = 8}));
    tabs.push_back(previewBox(context));
    out.push_back(card(context, "Website tabs", std::move(tabs)));

    std::vector<Widget> embed{
        toggle("store-allow-embed", "Allow embedding", "", embed_,
               [this](bool on) { embed_ = on; }),
        text("store-domains", "Allowed domains", domains_,
             {.helperText = "Comma separated. Leave blank to allow any site."})};
    // The code needs an address to point at and is pointless with embedding off, so both
    // conditions must hold before it appears.
    if (embed_ && !link.empty()) {
      // The address is trimmed and lower-cased as in storeUrl(), so the snippet and the link shown
      // above refer to the same text. The copy button captures this string, so what is copied is
      // what is displayed.
      const std::string snippet =
          ShowPublicLinks::embedSnippet(toLowerText(trimText(address_->text())));
      embed.push_back(Container(
          {.key = ValueKey("store-embed-code"),
           .padding = EdgeInsets::all(10),
           .decoration =
               BoxDecoration{.border = Border::all(BorderSide{.color = theme.alternate()}),
                             .borderRadius = BorderRadius::circular(6)},
           .child = SelectableText(
               snippet, {.style = theme.bodySmall().merge({.fontFamily = "monospace"})})}));
      embed.push_back(SizedBox({.height = 8}));
      embed.push_back(Wrap(
          {.spacing = 12,
           .runSpacing = 6,
           .children = {
               OutlinedButton(
                   {.key = ValueKey("store-copy-embed"),
                    .onPressed = [this, snippet] { (void)copy(snippet, "Embed code copied."); },
                    .child = Row({.mainAxisSize = MainAxisSize::min,
                                  .children = {Icon(kCopy, {.size = 18}), SizedBox({.width = 6}),
                                               Text("Copy embed code")}})}),
               small(context, "Add /{product-address} to embed a single configurator.")}}));
    }
    out.push_back(card(context, "Embed on your own website", std::move(embed)));

    // Counts over the whole catalog, while the list below stops at eight. Nine products with five
    // published read "9 product(s), 5 published." above eight rows.
    int published = 0;
    for (const Json& p : products_)
      if (p.value("published", Json()) == Json(true)) ++published;
    std::vector<Widget> catalog{Text(std::to_string(products_.size()) + " product(s), " +
                                     std::to_string(published) + " published.")};
    for (std::size_t i = 0; i < products_.size() && i < 8; ++i) {
      const Json& p = products_[i];
      const bool isPublished = p.value("published", Json()) == Json(true);
      const std::string kind = field(p, "product_kind");
      // Builds the line from kind, SKU if there is one, and slug, joined by middle dots. A product
      // with slug p1 and neither kind nor SKU reads "machine · /p1".
      std::vector<std::string> parts{kind.empty() ? "machine" : kind};
      if (!field(p, "sku").empty()) parts.push_back(field(p, "sku"));
      parts.push_back("/" + field(p, "slug"));
      std::string subtitle;
      for (std::size_t j = 0; j < parts.size(); ++j) subtitle += (j ? " \u00b7 " : "") + parts[j];
      const std::string name = field(p, "name");
      catalog.push_back(
          ListTile({.key = ValueKey("store-product-" + field(p, "id")),
                    .leading = Icon(isPublished ? kCheckCircle : kCircle,
                                    {.color = isPublished ? kGreen : theme.secondaryText()}),
                    .title = Text(name.empty() ? "Product" : name),
                    .subtitle = Text(subtitle),
                    .dense = true,
                    .onTap = push("/show-products/" + field(p, "id"))}));
    }
    catalog.push_back(Align(
        {.alignment = Alignments::centerLeft,
         .child = OutlinedButton(
             {.key = ValueKey("store-manage-catalog"),
              .onPressed = push("/show-products"),
              .child = Row({.mainAxisSize = MainAxisSize::min,
                            .children = {Icon(kInventory, {.size = 18}), SizedBox({.width = 6}),
                                         Text("Manage catalog")}})})}));
    out.push_back(card(context, "Catalog", std::move(catalog)));

    std::vector<Widget> told{
        Text("Storefront activity fires notification rules. Point them at the groups that should "
             "act \u2014 "
             "engineering for custom requests, sales for quotes, the shop for paid orders."),
        SizedBox({.height = 8})};
    std::vector<Widget> buttons{FilledButton::tonal(
        {.key = ValueKey("store-notification-rules"),
         .onPressed = push("/notification-rules"),
         .child = Row({.mainAxisSize = MainAxisSize::min,
                       .children = {Icon(kBell, {.size = 18}), SizedBox({.width = 6}),
                                    Text("Notification rules")}})})};
    // The role is read during build, so the button appears or goes away at the next rebuild after
    // the role changes.
    if (AuthService::instance().canManageOrganization())
      buttons.push_back(OutlinedButton(
          {.key = ValueKey("store-starter-rules"),
           .onPressed = [this] { (void)seedRules(); },
           .child = Row({.mainAxisSize = MainAxisSize::min,
                         .children = {Icon(kWand, {.size = 18}), SizedBox({.width = 6}),
                                      Text("Create starter rules")}})}));
    told.push_back(Wrap({.spacing = 12, .runSpacing = 8, .children = std::move(buttons)}));
    out.push_back(card(context, "Who gets told", std::move(told)));
    // While a save runs the callback is an empty std::function, which leaves the button without an
    // action, and the label changes to match.
    out.push_back(
        FilledButton({.key = ValueKey("store-save"),
                      .onPressed = saving_ ? std::function<void()>() : [this] { (void)save(); },
                      .child = Text(saving_ ? "Saving\u2026" : "Save storefront")}));
    out.push_back(SizedBox({.height = 24}));
    // The form key is what lets save() reach the validator of the contact field. The width limit
    // keeps lines readable in a wide window.
    return Center(ConstrainedBox(
        {.constraints = BoxConstraints{.maxWidth = 760},
         .child = Form({.key = form_,
                        .child = ListView({.padding = EdgeInsets::all(16),
                                           .children = std::move(out)})})}));
  }

  // The lookup may give no localizations; the answer is then false and messages fall back to
  // English.
  static bool spanish(BuildContext& context) {
    const auto* strings = Localizations::of<AppLocalizations>(context);
    return strings && strings->isSpanish();
  }

  // Called from a toggle's setter, so it is already inside setState and must not start another.
  void setKind(const std::string& code, bool on) {
    if (on) {
      std::vector<std::string> with = visible_;
      with.push_back(code);
      // The new code is appended and effective() puts the list back into its fixed tab order.
      // Switching on service, kit and machine in that order gives machine, kit, service. Removal
      // needs no such step, as erasing keeps the order of the rest.
      visible_ = ShowWebsiteTabs::effective(Json(with));
    } else {
      std::erase(visible_, code);
    }
  }

  void notice(const std::string& t) {
    (void)ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(t)}));
  }

  // Both strings are taken by value because the coroutine is suspended while the clipboard works,
  // and references to the caller's temporaries would no longer be valid. The notice comes only
  // after the await has finished.
  Task<> copy(std::string textToCopy, std::string done) {
    co_await Clipboard::setText(std::move(textToCopy));
    notice(done);
  }

  // Waits for settings and then products before touching the state, so the form appears once with
  // everything in place. Without a settings object the members keep their initial values, while
  // the products are still shown.
  Task<> load() {
    const auto settings = co_await store_->loadSettings();
    auto products = co_await store_->listProductsForStaff();
    setState([&] {
      if (settings && settings->is_object()) {
        const Json& s = *settings;
        // The key is tested before s["show_slug"] is used, since operator[] on a const object
        // requires the key to exist.
        const bool hasSlug = s.contains("show_slug") && !s["show_slug"].is_null();
        // A missing or null address means none was ever chosen, so one is suggested from the
        // company name: "Acme Trailers Inc" gives acme-trailers-inc. A stored "" is kept empty.
        // The suggestion is only text in the field until save() writes it.
        address_->setText(hasSlug ? field(s, "show_slug")
                                  : ShowStorefrontService::slugify(field(s, "name")));
        headline_->setText(field(s, "show_store_headline"));
        welcome_->setText(field(s, "show_store_welcome"));
        logo_->setText(field(s, "show_store_logo_url"));
        accent_->setText(field(s, "show_store_accent"));
        contact_->setText(field(s, "show_store_contact_email"));
        // Turns the stored array into the comma-separated text that save() splits again: two
        // entries become "shop.example.com, other.org". Anything but an array leaves the field
        // blank, which allows any site.
        std::string domains;
        if (auto it = s.find("show_store_embed_domains"); it != s.end() && it->is_array())
          for (const Json& d : *it)
            domains += (domains.empty() ? "" : ", ") + showTextForm(d).value_or("");
        domains_->setText(domains);
        // The live switch is on only for a literal true, so a company without this setting does
        // not start with an open store.
        live_ = s.value("show_store_enabled", Json()) == Json(true);
        // The remaining switches work the other way round: they are on unless the stored value is
        // a literal false, so a missing or null setting counts as on. This matches the members'
        // initial values.
        auto on = [&](const char* key) { return s.value(key, Json()) != Json(false); };
        pricing_ = on("show_store_show_pricing");
        requireContact_ = on("show_store_require_contact");
        featureRequests_ = on("show_store_allow_feature_requests");
        embed_ = on("show_store_allow_embed");
        // A missing key arrives as null, which effective() turns into the default set of tabs.
        visible_ = ShowWebsiteTabs::effective(s.value("show_store_visible_kinds", Json()));
      }
      products_ = std::move(products);
      loading_ = false;
    });
  }

  // Runs its checks from cheap to costly: the form, then the slug rule, then the availability
  // request, then the write. A refusal at any step returns before saveSettings() is reached.
  Task<> save() {
    // Shoppers write to the contact address: one no one could answer on stays with the reason.
    if (auto* f = form_.currentState(); f && !f->validate()) co_return;
    // Checks the text directly as well, so a bad contact address stops the save even when the form
    // has no current state.
    if (emailProblem(contact_->text(), spanish(context()))) co_return;
    // From here on the normalised slug is used, not the typed text: "My Shop" becomes my-shop, and
    // "!!" becomes empty.
    const std::string slug = ShowStorefrontService::slugify(address_->text());
    // An empty address is refused only for a live store. With the store off it is allowed and
    // saved as null.
    if (live_ && slug.empty()) {
      notice("Pick a store address before turning the store on.");
      co_return;
    }
    // Disabled from the first press, so a second press cannot start a second save.
    setState([&] { saving_ = true; });
    // Built once because the same words serve two cases: the check beforehand and a clash reported
    // by the write itself.
    const std::string taken = "\u201c" + slug + "\u201d is already taken. Try another address.";
    if (!slug.empty() && !(co_await store_->isSlugAvailable(slug))) {
      setState([&] { saving_ = false; });
      notice(taken);
      co_return;
    }
    Json domains = Json::array();
    std::string typed = domains_->text();
    // Walks from comma to comma. The condition uses <= so that blank text still makes one harmless
    // pass; the last piece sets start to size + 1, which ends the loop. " Shop.Example.COM ,
    // ,Other.org " gives shop.example.com and other.org, because the middle piece trims to
    // nothing. Repeated domains are not merged.
    for (std::size_t start = 0; start <= typed.size();) {
      std::size_t comma = typed.find(',', start);
      if (comma == std::string::npos) comma = typed.size();
      const std::string piece = toLowerText(trimText(typed.substr(start, comma - start)));
      if (!piece.empty()) domains.push_back(piece);
      start = comma + 1;
    }
    // The full set of settings is sent each time, changed or not. Blank texts go out as null, and
    // a null address is what makes load() offer a suggestion from the company name.
    Json fields = {{"show_slug", slug.empty() ? Json() : Json(slug)},
                   {"show_store_enabled", live_},
                   {"show_store_headline", blankToNull(headline_->text())},
                   {"show_store_welcome", blankToNull(welcome_->text())},
                   {"show_store_logo_url", blankToNull(logo_->text())},
                   {"show_store_accent", blankToNull(accent_->text())},
                   {"show_store_contact_email", blankToNull(contact_->text())},
                   {"show_store_show_pricing", pricing_},
                   {"show_store_require_contact", requireContact_},
                   {"show_store_allow_feature_requests", featureRequests_},
                   {"show_store_allow_embed", embed_},
                   {"show_store_visible_kinds", Json(visible_)},
                   {"show_store_embed_domains", domains}};
    // The catch block only records what happened, so the button is released in one place and the
    // message is chosen after it, for success and failure alike.
    std::optional<std::string> failed;
    bool clash = false;
    try {
      co_await store_->saveSettings(std::move(fields));
    } catch (...) {
      // The address can be taken by someone else between the availability check and the write, so
      // the failure is examined for that case and gets the same message as the check.
      clash = ShowStorefrontService::isAddressClash(std::current_exception());
      failed = failureText(std::current_exception());
    }
    setState([&] { saving_ = false; });
    if (clash) {
      notice(taken);
    } else if (failed) {
      notice("Could not save: " + *failed);
    } else {
      // Shows the normalised address that was really stored, replacing what was typed.
      address_->setText(slug);
      notice("Storefront saved.");
    }
  }

  // Looks up likely groups by name and passes their ids on, so the rules can be addressed without
  // asking the user. An empty std::function in the services selects the shared instance.
  Task<> seedRules() {
    const auto& s = widget().services;
    const auto groups =
        co_await (s.listGroups ? s.listGroups() : PermissionGroupService::instance().listGroups());
    // The first group whose lower-cased name contains the word wins, and later matches are
    // ignored. One group can fill both roles: "Sales Engineering" matches each test. With no match
    // the id stays empty and the seeding call still runs.
    std::optional<std::string> engineering, sales;
    for (const PermissionGroup& g : groups) {
      const std::string name = toLowerText(g.name);
      if (!engineering && name.find("engineer") != std::string::npos) engineering = g.id;
      if (!sales && name.find("sales") != std::string::npos) sales = g.id;
    }
    const int created = co_await (
        s.seedRules ? s.seedRules(engineering, sales)
                    : NotificationRulesService::instance().seedShowDefaults(engineering, sales));
    // A count of zero is reported as rules already being there, so pressing the button again gives
    // a plain answer.
    notice(created == 0 ? "Notification rules already set up."
                        : "Created " + std::to_string(created) + " notification rules.");
  }

  // Not owned. It is set in initState() to the caller's store or the shared one, and must outlive
  // this state.
  ShowStorefrontService* store_ = nullptr;
  std::shared_ptr<TextEditingController> address_, headline_, welcome_, logo_, accent_, contact_,
      domains_;
  GlobalKey<FormState> form_;
  // These defaults hold when no settings object is loaded: the store is closed and the other
  // choices are on, in line with how load() reads missing keys.
  bool live_ = false, pricing_ = true, requireContact_ = true, featureRequests_ = true,
       embed_ = true;
  // Kept in the order effective() gives, because the preview and the saved value use it as it
  // stands.
  std::vector<std::string> visible_ = ShowWebsiteTabs::effective(Json());
  std::vector<Json> products_;
  // loading_ starts true so that the empty form is not drawn before the stored values arrive.
  bool loading_ = true, saving_ = false, adding_ = false;
  // The last kind picked for the "adding" preview. It may name a tab that is now visible, so
  // readers check it against missingKinds() first.
  std::optional<std::string> previewKind_;
};

}  // namespace

// Expects 0 <= p <= n. The order of the tests matters: the empty case goes first, and the last
// line is reached only when p is 0, so n there counts drafts alone. For example (3, 3) gives "3 on
// the site.", (3, 1) gives 1 and 3 - 1 = 2 drafts, and (1, 0) takes the singular wording.
std::string showKindSubtitle(int n, int p) {
  if (n == 0) return "Nothing here yet. Turn it on when you add one.";
  if (p > 0 && p == n) return std::to_string(p) + " on the site.";
  if (p > 0) return std::to_string(p) + " on the site, " + std::to_string(n - p) + " still draft.";
  return std::to_string(n) + (n == 1 ? " draft" : " drafts") + ". Publish to put " +
         (n == 1 ? "it" : "them") + " on the site.";
}

// In the initialiser the outer name is the member and the inner one the parameter of the same
// name.
ShowStoreSettingsScreen::ShowStoreSettingsScreen(ShowStoreSettingsServices services, Key key)
    : StatefulWidget(std::move(key)), services(std::move(services)) {}
std::shared_ptr<StateBase> ShowStoreSettingsScreen::createState() const {
  return std::make_shared<StoreSettingsState>();
}

}  // namespace app
