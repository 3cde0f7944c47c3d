/*
 * Shows a customer a machine in 3D while the user picks a product, an assembly BOM, options and a
 * quantity, then hands that configuration to the build order screen. Loading fills the BOM and
 * product lists, settles a starting product and BOM, then reads that BOM's optional lines.
 * Switching BOM, ticking options and typing a quantity lead to a preview that fills the materials
 * and the checklist. Backend calls go through a set of replaceable functions, so tests can run the
 * screen without the real services. Answers can arrive after the user has moved on, so option and
 * preview results are compared with the current BOM or run number before they are shown.
 */
#include "app/manufacturing/baltrune_show_screen.h"

#include <algorithm>
#include <set>

#include "app/clients/picker_load_error.h"
#include "app/manufacturing/build_order_screen.h"
#include "app/show/show_model_viewer.h"
#include "app/utils/failure_text.h"
#include "app/utils/real_text.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/network_access_gate.h"
#include "engine/core/media_query.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/material.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;

const IconData kInbox{0xe156}, kInventory{0xe179}, kStorefront{0xea12}, kViewInAr{0xe9fe},
    kManufacturing{0xf049}, kChecklist{0xe6b1};

// Caps the material rows built in the form; the count beside the heading still gives the full
// number. With 55 requirements, 40 rows are built and the note below them says "…and 15 more".
constexpr int kMaterialRowsShown = 40;

// Holds the replacement set by setForTesting, empty in normal use. Being a function-local static,
// it is constructed on first use, so it does not depend on the initialization order of other
// globals.
std::optional<BaltruneShowServices>& testServices() {
  static std::optional<BaltruneShowServices> services;
  return services;
}

// The snack bar's result is deliberately not awaited: callers carry on at once, whether or not the
// message is still on screen.
void snack(BuildContext& context, const std::string& text) {
  base::unawaited(
      ScaffoldMessenger::of(context).showSnackBar(SnackBar({.content = Text(text)})));
}

// Treats a missing text and an empty one alike, so the name fallbacks below skip both. Text made
// of spaces alone still counts as present.
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// Skips empty parts, so no separator is doubled or left at an end: {"A", "", "Qty 2"} gives "A ·
// Qty 2", and a list with nothing in it gives an empty string.
std::string joinDots(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts)
    if (!p.empty()) out += (out.empty() ? "" : " · ") + p;
  return out;
}

// The link when it is one the viewer may load, trimmed; none otherwise.
std::optional<std::string> safeLink(const std::optional<std::string>& link) {
  // The link is trimmed before it is checked, so spaces pasted around it do not decide the
  // outcome, and the caller gets the same trimmed text that passed the check.
  if (!link) return std::nullopt;
  std::string trimmed = trimText(*link);
  if (trimmed.empty() || !ShowCameraView::isSafeModelUrl(trimmed)) return std::nullopt;
  return trimmed;
}

// Keeps the selection (product, BOM, ticked options, quantity, camera) and the lists derived from
// it. The product and the BOM are separate choices: a product may bring its BOM along, but picking
// a BOM by hand leaves the product as it was, and the product's views and link still come first.
class BaltruneShowState : public State<BaltruneShowScreen> {
 public:
  // The services and both text controllers must be in place before _load runs, since loading calls
  // the services and then writes the model link into the field. The services are copied here, so a
  // later setForTesting does not affect a screen that is already open.
  void initState() override {
    services_ = BaltruneShowServices::current();
    quantity_ = TextEditingController::create("1");
    glbField_ = TextEditingController::create();
    _load();
  }
  void dispose() override {
    quantity_.reset();
    glbField_.reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    // The lambda holds a pointer by value rather than a reference to a local, because the button
    // handlers keep copies of it and run after build has returned.
    const auto open = [ctx](const char* location) { (void)Router::of(*ctx).push(location); };
    return NetworkAccessGate({.child = Scaffold({
                                  .appBar = BaltruneAppBar({
                                      .title = "Baltrune Show",
                                      .actions = {IconButton({.key = ValueKey("show-configure-requests"),
                                                              .onPressed = [open] { open("/show-requests"); },
                                                              .tooltip = "Storefront requests",
                                                              .child = Icon(kInbox)}),
                                                  IconButton({.key = ValueKey("show-configure-catalog"),
                                                              .onPressed = [open] { open("/show-products"); },
                                                              .tooltip = "Catalog",
                                                              .child = Icon(kInventory)}),
                                                  IconButton({.key = ValueKey("show-configure-settings"),
                                                              .onPressed =
                                                                  [open] { open("/show-store-settings"); },
                                                              .tooltip = "Storefront settings",
                                                              .child = Icon(kStorefront)})},
                                      .leading = baltruneAppBarBack(context, "/show"),
                                  }),
                                  .body = body(context),
                              })});
  }

 private:
  // ---- computed on every redraw

  std::vector<ShowCameraView> views() const {
    // The product's own cameras come first, then the BOM's, then the defaults. An empty list
    // counts as having none, so the chips and the viewer are not left without cameras just because
    // a record has an empty list.
    if (product_ && !product_->views.empty()) return product_->views;
    if (!bom_) return ShowCameraView::defaults();
    if (!bom_->showViews.empty()) return bom_->showViews;
    return ShowCameraView::defaults();
  }
  // A typed link wins, even one the viewer may not load (then there is no model, not a fallback).
  std::optional<std::string> activeGlbUrl() const {
    // The field is read on each redraw, which is why typing in it only has to trigger a redraw to
    // change the model.
    const std::string typed = trimText(glbField_->text());
    if (!typed.empty()) return safeLink(typed);
    // With a blank field the stored links are used. A product link that safeLink turns down does
    // not end the search here, unlike a typed one: the BOM's link is tried next.
    if (product_)
      if (auto own = safeLink(product_->glbUrl)) return own;
    if (bom_) return safeLink(bom_->glbUrl);
    return std::nullopt;
  }

  // ---- what is shown

  Widget body(BuildContext& context) {
    // The error is tested before loading_ because a failed load leaves loading_ true. Clearing the
    // error on retry therefore brings the spinner back without setting anything else.
    if (loadError_) {
      return PickerLoadError("show-configure", "Could not load assembly BOMs.", *loadError_, [this] {
        setState([&] { loadError_.reset(); });
        _load();
      });
    }
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("show-configure-loading")}));
    const auto& theme = WexloomTheme::of(context);
    // The viewer takes 38% of the screen height, kept between 260 and 440: a height of 1000 gives
    // 380, 600 would give 228 and becomes 260, and 1200 would give 456 and becomes 440.
    const double height = std::clamp(MediaQuery::sizeOf(context).height * 0.38, 260.0, 440.0);
    // One list serves both the viewer and the chips, so each chip names a camera the viewer was
    // given in the same redraw.
    const auto list = views();
    // The viewer and the chips sit outside the scrolling list, so the model stays in sight while
    // options further down are changed. The form gets whatever height is left.
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .children = {
                       SizedBox({.height = height,
                                 .child = make<ShowModelViewer>(ShowModelViewer::Props{
                                     .key = viewer_,
                                     .views = list,
                                     .glbUrl = activeGlbUrl(),
                                     .activeViewId = activeViewId_,
                                     .kind = product_ ? product_->catalogKind : "equipment"})}),
                       cameraChips(list),
                       Expanded({.child = formList(context, theme)}),
                   }});
  }

  Widget cameraChips(const std::vector<ShowCameraView>& list) {
    std::vector<Widget> chips;
    for (const auto& v : list) {
      // The id is copied for the handler, since the list belongs to one redraw and is gone by the
      // time a chip is pressed.
      const std::string id = v.id;
      chips.push_back(Chip({.key = ValueKey("show-camera-" + id),
                            .label = Text(v.name),
                            .selected = id == activeViewId_,
                            .onSelected = [this, id](bool) { _selectView(id); }}));
    }
    return SingleChildScrollView(
        {.key = ValueKey("show-camera-chips"),
         .scrollDirection = Axis::horizontal,
         .padding = EdgeInsets::symmetric(8, 12),
         .child = Row({.spacing = 8, .children = std::move(chips)})});
  }

  // Builds everything above the checklist rows. It stops early when no BOM is picked or its
  // options failed to load; formList tests the same two conditions to decide whether checklist
  // rows and the release button follow, so the two must change together.
  std::vector<Widget> form(BuildContext& context, const WexloomTheme& theme) {
    BuildContext* ctx = &context;
    const auto open = [ctx](const char* location) { (void)Router::of(*ctx).push(location); };
    const auto heading = [&theme](const char* text) { return Text(text, {.style = theme.titleMedium()}); };
    // A key is given only to notes that need finding; the empty default yields a plain Key instead
    // of a ValueKey with empty text, which several notes would otherwise share.
    const auto note = [&theme](const std::string& text, const char* key = "") {
      return Text(text, {.key = *key ? ValueKey(key) : Key(),
                         .style = theme.bodySmall().merge({.color = theme.secondaryText()})});
    };
    std::vector<Widget> out;

    out.push_back(Card({.margin = EdgeInsets::all(0),
                        .child = Padding(
                            {.padding = EdgeInsets::all(16),
                             .child = Column(
                                 {.crossAxisAlignment = CrossAxisAlignment::start,
                                  .spacing = 8,
                                  .children = {
                                      heading("Show only"),
                                      Text("Build the machine the customer sees. Give it a sales name. Keep "
                                           "the BOM name and part number off the page. Then open the store "
                                           "the way Ford or RAM would.",
                                           {.style = theme.bodyMedium()}),
                                      Wrap({.spacing = 8,
                                            .runSpacing = 8,
                                            .children = {
                                                OutlinedButton({.key = ValueKey("show-configure-build"),
                                                                .onPressed = [open] { open("/show-products"); },
                                                                .child = Text("Build a machine")}),
                                                OutlinedButton({.key = ValueKey("show-configure-sources"),
                                                                .onPressed =
                                                                    [open] { open("/show-catalog-sources"); },
                                                                .child = Text("Epicor Kinetic")}),
                                                OutlinedButton({.key = ValueKey("show-configure-builder"),
                                                                .onPressed = [open] { open("/s/ridgeline"); },
                                                                .child = Text("Open the builder")})}})}})})}));

    out.push_back(Text("Show the customer the build", {.style = theme.headlineSmall()}));
    out.push_back(Text("Drag the model to walk around it. Named cameras jump to a factory view — the same "
                       "controls as the web Show setup. Then pick options and release.",
                       {.style = theme.bodyMedium()}));

    // The product picker is left out when there are no products; the BOM picker below works
    // without one.
    if (!products_.empty()) {
      out.push_back(Text("Customer product", {.style = theme.labelMedium()}));
      std::vector<DropdownMenuItem<std::string>> items;
      for (const auto& p : products_)
        items.push_back({p.id, Text(p.displayName(), {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
      // The value is set only when the current product is among the items, so the dropdown does
      // not get a selection it has no entry for. Otherwise it stays empty and the hint is used.
      std::optional<std::string> value;
      if (product_)
        for (const auto& p : products_)
          if (p.id == product_->id) value = p.id;
      out.push_back(DropdownButton<std::string>({
          .key = ValueKey("show-configure-product"),
          .value = value,
          .items = std::move(items),
          .onChanged =
              [this](std::optional<std::string> id) {
                // A cleared choice or an id that is no longer listed matches nothing, and the
                // current machine stays selected.
                for (const auto& p : products_)
                  if (id && p.id == *id) return _selectMachine(p);
              },
          .hint = Text("Product from Show setup…"),
          .isExpanded = true,
      }));
    }

    out.push_back(Text("Assembly BOM", {.style = theme.labelMedium()}));
    std::vector<DropdownMenuItem<std::int64_t>> bomItems;
    for (const auto& b : boms_) {
      std::string name = b.name;
      if (present(b.assemblyNumber)) name += " (" + *b.assemblyNumber + ")";
      bomItems.push_back({b.id, Text(name, {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
    }
    out.push_back(DropdownButton<std::int64_t>({
        .key = ValueKey("show-configure-bom"),
        .value = bom_ ? std::optional<std::int64_t>(bom_->id) : std::nullopt,
        .items = std::move(bomItems),
        .onChanged = [this](std::optional<std::int64_t> id) { _pickBom(id); },
        .hint = Text("Select assembly…"),
        .isExpanded = true,
    }));
    if (boms_.empty())
      out.push_back(note("No releasable BOMs in this organization yet. Create an assembly in Make, then "
                         "return to Show."));

    out.push_back(Text("3D model (GLB)", {.style = theme.labelMedium()}));
    out.push_back(note("Paste the same GLB you used on the web Show setup. Leave blank to keep the stand-in "
                       "model so cameras still work."));
    // Typing changes no stored data. The redraw makes activeGlbUrl read the field again, so the
    // viewer follows the text before anything is saved.
    out.push_back(TextField({.key = ValueKey("show-configure-glb"),
                             .controller = glbField_,
                             .decoration = InputDecoration{.hintText = "https://…/machine.glb"},
                             .keyboardType = TextInputType::url,
                             .onChanged = [this](const std::string&) { setState(); }}));
    // While a save runs the handler is empty, so a second press cannot start another one. The
    // button is shown even without a BOM; _saveGlbUrl answers that case with a message.
    out.push_back(Align({.alignment = Alignments::centerLeft,
                         .child = ElevatedButton(
                             {.key = ValueKey("show-configure-save-glb"),
                              .onPressed = savingModel_ ? std::function<void()>()
                                                        : std::function<void()>([this] { _saveGlbUrl(); }),
                              .child = Row({.mainAxisSize = MainAxisSize::min,
                                            .spacing = 8,
                                            .children = {
                                                savingModel_ ? SizedBox({.width = 16,
                                                                         .height = 16,
                                                                         .child = CircularProgressIndicator(
                                                                             {.strokeWidth = 2})})
                                                             : Icon(kViewInAr, {.size = 18}),
                                                Text("Save model on this BOM")}})})}));

    // Quantity, options and previews all belong to a BOM, so without one the form ends here.
    if (!bom_) return out;

    out.push_back(Text("Quantity", {.style = theme.labelMedium()}));
    // Each edit starts a new preview without waiting for the one before; _refreshPreview sorts out
    // the overlap.
    out.push_back(TextField({.key = ValueKey("show-configure-quantity"),
                             .controller = quantity_,
                             .keyboardType = TextInputType::decimal,
                             .onChanged = [this](const std::string&) { _refreshPreview(); }}));

    // The retry captures the BOM's id when the form is built. If another BOM is current by the
    // time the lines arrive, _loadOptions drops them.
    if (optionsError_) {
      out.push_back(PickerLoadError("show-options", "Could not load this BOM's options.", *optionsError_,
                                    [this, id = bom_->id] {
                                      setState([&] { optionsError_.reset(); });
                                      _loadOptions(id);
                                    }));
      // No preview and no release for a BOM whose options are unknown.
      return out;
    }
    if (!options_.empty()) {
      out.push_back(Text("Options", {.style = theme.labelMedium()}));
      out.push_back(note("Same selectable options used at release — groups are mutually exclusive."));
      for (const auto& line : options_) {
        // The title is the first of part number, description and id that is present. Since the id
        // always exists, a line with neither text can still be told apart, as in "Option #17".
        const std::string title = present(line.partNumber)    ? *line.partNumber
                                  : present(line.description) ? *line.description
                                                              : "Option #" + std::to_string(line.id);
        std::vector<std::string> below;
        if (present(line.optionCode)) below.push_back(*line.optionCode);
        if (present(line.optionGroup)) below.push_back("Group: " + *line.optionGroup);
        if (line.includeInQbom) below.push_back("On qBOM");
        below.push_back("Qty " + realToText(line.quantity));
        // The handler keeps its own copy of the line, because options_ can be replaced by a reload
        // while an older row's handler still exists.
        const BomLine copy = line;
        out.push_back(CheckboxListTile({
            .key = ValueKey("show-option-" + std::to_string(line.id)),
            .value = std::find(selected_.begin(), selected_.end(), line.id) != selected_.end(),
            .onChanged = [this, copy](std::optional<bool> on) { _toggleOption(copy, on.value_or(false)); },
            .title = Text(title),
            .subtitle = Text(joinDots(below)),
            .controlAffinity = ListTileControlAffinity::leading,
        }));
      }
    } else {
      out.push_back(note("This BOM has no selectable options yet. Mark lines as optional in the BOM designer "
                         "to configure them here."));
    }

    std::vector<Widget> title{Expanded({.child = heading("Materials preview")})};
    // The lists from the previous preview stay visible under the spinner; they are replaced when
    // the new ones arrive.
    if (previewBusy_)
      title.push_back(SizedBox({.key = ValueKey("show-preview-busy"),
                                .width = 16,
                                .height = 16,
                                .child = CircularProgressIndicator({.strokeWidth = 2})}));
    title.push_back(Text(std::to_string(requirements_.size()) + " lines",
                         {.key = ValueKey("show-materials-count"), .style = theme.bodySmall()}));
    out.push_back(Row({.spacing = 8, .children = std::move(title)}));
    if (requirements_.empty()) {
      out.push_back(note("No materials for this configuration."));
    } else {
      // The smaller of the two counts bounds the loop, so a short list is not read past its end:
      // 12 requirements give 12 rows.
      const std::size_t shown = std::min<std::size_t>(requirements_.size(), kMaterialRowsShown);
      for (std::size_t i = 0; i < shown; ++i) {
        const auto& r = requirements_[i];
        const std::string name = present(r.partNumber)    ? *r.partNumber
                                 : present(r.description) ? *r.description
                                                          : "Part";
        // The description becomes a subtitle only when the part number is the title. If the
        // description already serves as the title, repeating it below would add nothing.
        out.push_back(ListTile({.key = ValueKey("show-material-" + std::to_string(i)),
                                .title = Text(name),
                                .subtitle = present(r.partNumber) && present(r.description)
                                                ? Text(*r.description)
                                                : Widget(),
                                .trailing = Text(realToText(r.quantity) + " " + r.unit),
                                .dense = true}));
      }
      if (requirements_.size() > kMaterialRowsShown)
        out.push_back(note("…and " + std::to_string(requirements_.size() - kMaterialRowsShown) + " more",
                           "show-materials-more"));
    }

    out.push_back(Row({.children = {Expanded({.child = heading("qBOM checklist")}),
                                    Text(std::to_string(checklist_.size()) + " inspections",
                                         {.key = ValueKey("show-checklist-count"),
                                          .style = theme.bodySmall()})}}));
    out.push_back(note("These lines seed in-process quality inspections when you release this configuration."));
    // Only the empty case is reported here; the checklist rows themselves come from formList as
    // separate list items.
    if (checklist_.empty()) out.push_back(note("No checklist lines for this selection."));
    return out;
  }

  // The checklist has a row per top-level line, hundreds on a flat BOM: those rows and Release
  // after them are built only when scrolled into view.
  Widget formList(BuildContext& context, const WexloomTheme& theme) {
    std::vector<Widget> head = form(context, theme);
    // Mirrors the early returns in form(): with no BOM, or with options that failed to load, the
    // list has one item and neither checklist rows nor a release button.
    const bool previewed = bom_ && !optionsError_;
    const int checks = previewed ? static_cast<int>(checklist_.size()) : 0;
    // Item 0 is the whole form, items 1 to checks are the checklist rows, and the last is the
    // release button. With 3 checklist lines there are 5 items: the form at 0, checklist_[0] to
    // checklist_[2] at 1 to 3, and the button at 4.
    return ListViewBuilder({
        .key = ValueKey("show-configure-list"),
        .padding = EdgeInsets::all(16),
        .itemCount = 1 + checks + (previewed ? 1 : 0),
        .itemBuilder = [this, head = std::move(head), checks](BuildContext& c, int i) -> Widget {
          // The form's widgets are copied rather than moved out, because the builder can be asked
          // for item 0 again, for instance after it was scrolled away and back.
          if (i == 0)
            return Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 12, .children = head});
          return Padding({.padding = EdgeInsets::fromLTRB(0, 12, 0, 0),
                          .child = i <= checks ? checkRow(WexloomTheme::of(c), checklist_[i - 1])
                                               : releaseButton()});
        },
    });
  }

  // Names a line by the same fallback as the options: part number, then description, then id. The
  // quantity is always added, so the subtitle is not empty even without an option code.
  Widget checkRow(const WexloomTheme& theme, const BomLine& line) {
    const std::string name = present(line.partNumber)    ? *line.partNumber
                             : present(line.description) ? *line.description
                                                         : "Line #" + std::to_string(line.id);
    std::vector<std::string> below;
    if (present(line.optionCode)) below.push_back(*line.optionCode);
    below.push_back("Qty " + realToText(line.quantity));
    return ListTile({.key = ValueKey("show-check-" + std::to_string(line.id)),
                     .leading = Icon(kChecklist, {.color = theme.primary()}),
                     .title = Text(name),
                     .subtitle = Text(joinDots(below)),
                     .dense = true});
  }

  // Stays pressable while a preview is running, because the release passes on the BOM, the ticked
  // ids and the quantity text, and none of the preview's lists.
  Widget releaseButton() {
    return ElevatedButton({.key = ValueKey("show-configure-release"),
                           .onPressed = [this] { _releaseConfiguration(); },
                           .style = ButtonStyle{.minimumSize = Size{0, 52}},
                           .child = Row({.mainAxisSize = MainAxisSize::min,
                                         .spacing = 8,
                                         .children = {Icon(kManufacturing), Text("Release this configuration")}})});
  }

  // ---- operations

  Task<> _load() {
    // The lists are gathered in locals and stored in one setState further down, so no redraw sees
    // the BOMs without the products or the selection that goes with them.
    std::vector<AssemblyBom> boms;
    try {
      boms = co_await services_.listBoms();
    } catch (...) {
      const std::string text = failureText(std::current_exception());
      setState([&] { loadError_ = text; });
      co_return;
    }
    std::vector<ShowMachineSummary> products = co_await services_.listMachines();

    // The BOM the screen was opened with is used if it is in the list. An id that is not listed
    // leaves no BOM here, and the product chosen below may then supply one.
    std::optional<AssemblyBom> bom;
    if (widget().bomId)
      for (const auto& b : boms)
        if (b.id == *widget().bomId) {
          bom = b;
          break;
        }
    std::optional<ShowMachineSummary> product;
    // The first product tied to that BOM wins. A product without a BOM never matches, since an
    // empty optional is not equal to any id.
    if (bom)
      for (const auto& p : products)
        if (p.assemblyBomId == bom->id) {
          product = p;
          break;
        }
    // With no product tied to the BOM, or no BOM at all, the first product that has a model link
    // is taken, so there is something to show. If none has a link, no product is selected.
    if (!product)
      for (const auto& p : products)
        if (present(p.glbUrl)) {
          product = p;
          break;
        }
    setState([&] {
      boms_ = std::move(boms);
      products_ = std::move(products);
      product_ = std::move(product);
      bom_ = std::move(bom);
      loading_ = false;
    });
    // Must follow the setState above, because it reads the product and BOM just stored there.
    _syncGlbField();
    // With no BOM yet, the product's BOM is selected through the usual path, which also loads its
    // options. A BOM that is already set only needs its options read.
    if (!bom_ && product_ && product_->assemblyBomId) {
      co_await _selectBomById(*product_->assemblyBomId);
    } else if (bom_) {
      co_await _loadOptions(bom_->id);
    }
  }

  // Brings the link field and the active camera in line with the current product and BOM, and so
  // has to run after either changes. The field is overwritten, even with an empty text when
  // neither has a link, so a link typed but not saved is lost on a switch.
  void _syncGlbField() {
    std::string link;
    if (product_ && product_->glbUrl) {
      link = *product_->glbUrl;
    } else if (bom_ && bom_->glbUrl) {
      link = *bom_->glbUrl;
    }
    if (glbField_->text() != link) glbField_->setText(link);
    const auto list = views();
    // A camera id that exists in the new list is kept, so switching between machines with the same
    // camera names does not move the view. Otherwise the first camera becomes active.
    const bool known = std::any_of(list.begin(), list.end(),
                                   [&](const ShowCameraView& v) { return v.id == activeViewId_; });
    setState([&] {
      if (!list.empty() && !known) activeViewId_ = list.front().id;
    });
  }

  // Selecting a product also selects its BOM when it names one. A product without a BOM, or with
  // one that is not in the list, leaves the current BOM and its options in place.
  void _selectMachine(const ShowMachineSummary& product) {
    setState([&] {
      product_ = product;
      // "hero" is only a starting value for a product without views of its own; _syncGlbField then
      // replaces it with the first available camera if the list has no such id.
      activeViewId_ = product.views.empty() ? "hero" : product.views.front().id;
    });
    _syncGlbField();
    if (product.assemblyBomId) _selectBomById(*product.assemblyBomId);
  }

  Task<> _selectBomById(std::optional<std::int64_t> id) {
    if (!id) co_return;
    const auto found = std::find_if(boms_.begin(), boms_.end(), [&](const AssemblyBom& b) { return b.id == *id; });
    // An inactive or deleted BOM is not in the list: the selection stays as it was.
    if (found == boms_.end()) co_return;
    // Copied before the co_await below, as the iterator points into boms_, which can change while
    // the options are loading.
    const AssemblyBom bom = *found;
    _switchBom(bom);
    co_await _loadOptions(bom.id);
  }

  // Handles the user's own pick. The current product is not touched, and an empty or unknown id
  // changes nothing.
  Task<> _pickBom(std::optional<std::int64_t> id) {
    const auto found = std::find_if(boms_.begin(), boms_.end(), [&](const AssemblyBom& b) { return id && b.id == *id; });
    if (found == boms_.end()) co_return;
    const AssemblyBom bom = *found;
    _switchBom(bom);
    co_await _loadOptions(bom.id);
  }

  // Reads the BOM's lines, keeps the optional ones, ticks the defaults and starts the preview. The
  // current BOM is compared with bomId after the wait, on success and on failure, so a late answer
  // for an earlier BOM changes neither the options nor the error shown.
  Task<> _loadOptions(std::int64_t bomId) {
    std::vector<BomLine> options;
    try {
      for (auto& line : co_await services_.getLinesForBom(bomId))
        if (line.isOptional) options.push_back(std::move(line));
    } catch (...) {
      const std::string text = failureText(std::current_exception());
      // On failure the old options are dropped along with the preview, so the error does not stand
      // next to ticks and totals that came from an earlier load.
      if (bom_ && bom_->id == bomId) setState([&] {
          optionsError_ = text;
          _forgetOptions();
        });
      co_return;
    }
    // Lines of a BOM picked before the current one are not its options.
    if (!bom_ || bom_->id != bomId) co_return;
    // The ticks start from the BOM's defaults, including when the same BOM is picked again: with
    // options 11 and 13 included by default and 12 not, the selection becomes {11, 13}, whatever
    // was ticked before.
    std::vector<std::int64_t> chosen;
    for (const auto& line : options)
      if (line.defaultIncluded) chosen.push_back(line.id);
    setState([&] {
      options_ = std::move(options);
      optionsError_.reset();
      selected_ = std::move(chosen);
      // The old preview belongs to the earlier ticks, so both lists are emptied before the new one
      // is requested.
      requirements_.clear();
      checklist_.clear();
    });
    co_await _refreshPreview();
  }

  // Lists of another BOM, and any preview still running for it, are not this one's.
  void _forgetOptions() {
    options_.clear();
    selected_.clear();
    requirements_.clear();
    checklist_.clear();
    // Raising the run number makes a preview still in progress fail its check when it returns.
    // That run will then not clear the busy flag either, so it has to be cleared here.
    ++previewRun_;
    previewBusy_ = false;
  }

  // Lists and ticks are dropped only when the BOM really changes. Picking the current one again
  // keeps them on screen until _loadOptions replaces them. Callers follow this with _loadOptions,
  // which fills the lists for the new BOM.
  void _switchBom(const AssemblyBom& bom) {
    setState([&] {
      if (!bom_ || bom_->id != bom.id) {
        optionsError_.reset();
        _forgetOptions();
      }
      bom_ = bom;
    });
    _syncGlbField();
  }

  void _toggleOption(const BomLine& line, bool ticked) {
    // The result replaces the whole selection, and the full option list is passed in along with
    // the ticked line, because options can belong to groups that exclude each other.
    setState([&] { selected_ = toggleOption(options_, selected_, line, ticked); });
    _refreshPreview();
  }

  // Recalculates materials and checklist for the current BOM, quantity and ticks. The inputs are
  // copied before the first wait, so both service calls describe the same configuration even if
  // the user changes something in between.
  Task<> _refreshPreview() {
    if (!bom_) co_return;
    const double quantity = showPreviewQuantity(quantity_->text());
    // Runs overlap on fast typing: only the latest one's lists are shown, and busy stays on for it.
    const std::uint64_t run = ++previewRun_;
    setState([&] { previewBusy_ = true; });
    const std::int64_t bomId = bom_->id;
    const std::set<std::int64_t> chosen(selected_.begin(), selected_.end());
    try {
      auto requirements = co_await services_.explodeBom(bomId, quantity, chosen);
      // The checklist request takes no quantity, only the BOM and the ticked options. Both answers
      // are awaited before either is stored, so materials and checklist change together.
      auto checklist = co_await services_.qbomChecklistLines(bomId, chosen);
      if (run != previewRun_ || !bom_ || bom_->id != bomId) co_return;
      setState([&] {
        requirements_ = std::move(requirements);
        checklist_ = std::move(checklist);
        previewBusy_ = false;
      });
    } catch (...) {
      // A failure of an outdated run is kept quiet, as a newer run is responsible for the result.
      // When the latest run fails, the earlier lists stay on screen and only the message tells of
      // it.
      if (run != previewRun_) co_return;
      const std::string text = failureText(std::current_exception());
      setState([&] { previewBusy_ = false; });
      snack(context(), "Preview failed: " + text);
    }
  }

  // Storing the id marks the chip and is passed to the viewer on redraw; applyView tells the
  // existing viewer directly to move. The key has no state while the viewer is not on screen, so
  // that case is skipped.
  void _selectView(const std::string& viewId) {
    setState([&] { activeViewId_ = viewId; });
    if (auto* viewer = viewer_.currentState()) viewer->applyView(viewId);
  }

  // Saves the field's link on the current BOM, not on the product. The checks run in order before
  // anything is sent: a BOM must be picked, the user must be allowed to edit, and a link that is
  // not blank must be one the viewer accepts.
  Task<> _saveGlbUrl() {
    if (!bom_) {
      snack(context(), "Pick an assembly BOM first.");
      co_return;
    }
    if (!RecordEditGate::allow(context(), AppArea::inventoryOps, "assembly_boms")) co_return;
    const std::string link = trimText(glbField_->text());
    if (!link.empty() && !ShowCameraView::isSafeModelUrl(link)) {
      snack(context(), "Use an http(s) GLB link — not a local or javascript URL.");
      co_return;
    }
    // A copy is kept across the wait, so the update, the list entry and the message all refer to
    // the BOM the save began with, even if another is picked meanwhile.
    const AssemblyBom saved = *bom_;
    setState([&] { savingModel_ = true; });
    try {
      // A blank field is sent as null rather than as an empty string, which is how a stored link
      // is cleared.
      co_await services_.updateBom(saved.id,
                                   base::Json{{"glb_url", link.empty() ? base::Json(nullptr) : base::Json(link)}});
    } catch (...) {
      const std::string text = failureText(std::current_exception());
      setState([&] { savingModel_ = false; });
      snack(context(), "Could not save model: " + text);
      co_return;
    }
    const AssemblyBom copy = saved.copyWith(link);
    setState([&] {
      // The list entry is updated as well as the current BOM, since later picks copy from boms_
      // and would otherwise bring the old link back.
      for (auto& b : boms_)
        if (b.id == copy.id) b = copy;
      // Another BOM picked meanwhile stays picked, with its own options.
      if (bom_ && bom_->id == copy.id) bom_ = copy;
      savingModel_ = false;
    });
    snack(context(), link.empty() ? "Cleared the model. Show will use the stand-in 3D until you add a GLB."
                                  : "Saved 3D model on " + saved.name + ".");
  }

  // Hands over the ticked line ids and the quantity as typed, only trimmed. The preview's fallback
  // to 1 is not applied here, so text that gave a preview for 1 is still passed on as it stands.
  // With nothing ticked, the ids are an empty array rather than null.
  void _releaseConfiguration() {
    if (!bom_) return;
    base::Json ids = base::Json::array();
    for (auto id : selected_) ids.push_back(id);
    (void)Router::of(context()).push("/build-orders/new",
                                     base::Json{{"bomId", bom_->id},
                                                {"selectedOptionalLineIds", std::move(ids)},
                                                {"quantity", trimText(quantity_->text())}});
  }

  BaltruneShowServices services_;
  std::shared_ptr<TextEditingController> quantity_, glbField_;
  // Gives _selectView access to the live viewer's state, which a redraw alone would not offer.
  GlobalKey<ShowModelViewerState> viewer_;
  // Starts true and is cleared only by a successful load.
  bool loading_ = true;
  std::optional<std::string> loadError_, optionsError_;
  std::vector<AssemblyBom> boms_;
  std::vector<ShowMachineSummary> products_;
  // Copies of entries in products_ and boms_, not references, so a change to a list entry has to
  // be repeated on the current one, as _saveGlbUrl does for the BOM.
  std::optional<ShowMachineSummary> product_;
  std::optional<AssemblyBom> bom_;
  std::vector<BomLine> options_;
  // Ids of the ticked lines in options_. They mean nothing for another BOM, so they are cleared or
  // replaced together with options_.
  std::vector<std::int64_t> selected_;
  std::vector<ExplodedBomRequirement> requirements_;
  std::vector<BomLine> checklist_;
  bool previewBusy_ = false;
  bool savingModel_ = false;
  std::string activeViewId_ = "hero";
  // Counts previews started and selections dropped. A preview may store its result only while its
  // own number is still the latest.
  std::uint64_t previewRun_ = 0;
};

}  // namespace

// Each function looks up its service when it is called, so building this set does not touch any
// service instance.
BaltruneShowServices BaltruneShowServices::app() {
  BaltruneShowServices s;
  s.listBoms = [] { return BuildOrderService::instance().listBoms(true); };
  s.listMachines = [] { return ShowCatalogService::instance().listMachines(); };
  s.getLinesForBom = [](std::int64_t bomId) { return BuildOrderService::instance().getLinesForBom(bomId); };
  s.explodeBom = [](std::int64_t bomId, double quantity, BomOptionSelection selected) {
    return BuildOrderService::instance().explodeBom(bomId, quantity, std::move(selected));
  };
  s.qbomChecklistLines = [](std::int64_t bomId, BomOptionSelection selected) {
    return BuildOrderService::instance().qbomChecklistLines(bomId, std::move(selected));
  };
  s.updateBom = [](std::int64_t bomId, base::Json fields) {
    return BuildOrderService::instance().updateBom(bomId, std::move(fields));
  };
  return s;
}

// Returns a copy: the test replacement when one is set, otherwise a freshly built set of the real
// calls.
BaltruneShowServices BaltruneShowServices::current() { return testServices() ? *testServices() : app(); }

// Passing nullopt brings the real services back. Screens that are already open keep the set they
// copied at start.
void BaltruneShowServices::setForTesting(std::optional<BaltruneShowServices> services) {
  testServices() = std::move(services);
}

// Text from which releaseQuantity gets no quantity counts as 1, so a half-typed or emptied field
// still yields a preview instead of an error on each keystroke.
double showPreviewQuantity(const std::string& text) { return releaseQuantity(text).value_or(1.0); }

std::shared_ptr<StateBase> BaltruneShowScreen::createState() const {
  return std::make_shared<BaltruneShowState>();
}

}  // namespace app
