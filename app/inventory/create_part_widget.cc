/*
 * Builds a scrolling form over the 21 field slots of CreatePartModel, between a picture header and
 * a fixed button. The state creates the model in initState and fills each slot with a controller
 * and a focus node, and the build helpers then look the slots up by index. Slots 0 to 9 become
 * labelled outlined fields and slots 10 to 20 become the fields of the captioned rows. Typed text
 * stays in the controllers until dispose empties the slots, so building must fall between those
 * two calls.
 */
#include "app/inventory/create_part_widget.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "base/future.h"
#include "engine/core/binding.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/layout_builder.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

// Caps the content's width on wide windows; it is handed to BaltruneMaxWidth together with the
// finished column.
constexpr double kMaxContentWidth = 1370;
const IconData kPartPicture{0xe1a1};

// The outlined rows 1 to 10, by label.
constexpr const char* kLabelled[] = {
    "Part Number",  "Manufacturer Part Number", "Description", "Location", "Status", "Sale Price",
    "Safety Stock", "Barcode/QR Code/ETC.",     "File Path",   "Phone"};

// Holds the model for as long as the page is mounted. The helpers below take a slot index counted
// from 0, while widget keys count from 1.
class CreatePartState : public State<CreatePartWidget> {
 public:
  void initState() override {
    model_ = std::make_shared<CreatePartModel>();
    model_->initOnce(context());
    // Only empty slots are filled, so a controller or focus node already put there by the model is
    // kept. After this loop the build helpers can use any slot without a null check.
    for (auto& field : model_->fields) {
      if (!field.controller) field.controller = std::make_shared<TextEditingController>();
      if (!field.focusNode) field.focusNode = std::make_shared<FocusNode>();
    }
    // Each # takes one digit, so "5551" shows as "(555) 1". The mask has to be set before the
    // first build, because outlined hands it to the phone field.
    model_->clientPhoneTFMask = formatters::mask("(###) ###-####");
  }

  void dispose() override { model_->dispose(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> page;
    // The three larger size classes are switched off, which leaves the row to narrow windows: it
    // is there at a width of 478 and gone at 479.
    if (responsiveVisibility(context,
                             {.tablet = false, .tabletLandscape = false, .desktop = false}))
      page.push_back(titleRow(context));
    page.push_back(header(theme));
    // Expanded gives the form the height left between header and button. The scroll view inside
    // gets a bounded height that way, and the button stays in view while the fields scroll.
    page.push_back(Expanded({.child = form(theme)}));
    page.push_back(Padding({
        .padding = EdgeInsets::all(12),
        .child = Center(WxButton({.key = ValueKey("create-part-add"),
                                  .text = "Add Part",
                                  .onPressed = [] { return base::readyFuture(); },
                                  .options = {.height = 50, .width = 200}})),
    }));
    const Widget content =
        Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(page)});
    return GestureDetector({
        .onTap =
            [] {
              // A tap outside the fields drops the keyboard focus. There may be no focused node at
              // all, hence the null check.
              if (FocusNode* focused = Binding::instance().focusManager().primaryFocus())
                focused->unfocus();
            },
        .child = Scaffold({
            .body = BaltruneMaxWidth(kMaxContentWidth, content),
        }),
    });
  }

 private:
  Widget titleRow(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    return Padding({
        .key = ValueKey("create-part-title-row"),
        .padding = EdgeInsets::fromLTRB(8, 8, 8, 0),
        .child = Row({.spacing = 8,
                      .children = {WexloomIconButton({.key = ValueKey("create-part-back"),
                                                      .icon = Icons::arrow_back,
                                                      .onPressed = [this] { return back(); },
                                                      .borderRadius = 20}),
                                   Text("New part details", {.style = theme.titleMedium()})}}),
    });
  }

  // Goes to the client list by pushing a new route rather than popping this one. The push is not
  // awaited, so the button's own future is ready at once whatever becomes of the route.
  base::Future<void> back() {
    base::unawaited(Router::of(context()).pushNamed("ClientList"));
    return base::readyFuture();
  }

  Widget header(const WexloomTheme& theme) {
    return Card({.child = SizedBox({
                     .height = 150,
                     .child = Column({
                         .mainAxisAlignment = MainAxisAlignment::center,
                         .spacing = 8,
                         .children = {Container({
                                          .decoration = BoxDecoration{.color = theme.alternate(),
                                                                      .shape = BoxShape::circle},
                                          .width = 100,
                                          .height = 100,
                                          .child = Center(Icon(kPartPicture, {.size = 48})),
                                      }),
                                      Text("Part photo", {.style = theme.bodySmall()})},
                     }),
                 })});
  }

  // The index must be 0 to 9, since kLabelled has ten entries and is read without a range check.
  // Index 0 gets the key "create-part-field-1" and the label "Part Number".
  Widget outlined(int index) {
    auto& field = model_->fields[static_cast<std::size_t>(index)];
    // The phone slot differs twice: it uses the mask instead of word capitals, and its keyboard
    // action is done instead of next because it is the last of the outlined fields.
    const bool phone = index == CreatePartModel::kPhoneField;
    return TextField({
        .key = ValueKey("create-part-field-" + std::to_string(index + 1)),
        .controller = field.controller,
        .focusNode = field.focusNode,
        .decoration = {.labelText = kLabelled[index], .borderRadius = BorderRadius::circular(8)},
        .inputFormatters = {phone ? model_->clientPhoneTFMask : formatters::capitalizeWords()},
        .textInputAction = phone ? TextInputAction::done : TextInputAction::next,
    });
  }

  // A field of the captioned rows: no label, no formatter, focusable by itself.
  Widget plain(int index) {
    // Called with 10 to 20, which gives the keys "create-part-field-11" to "create-part-field-21".
    // The Expanded around the field needs a Row as its parent, which captioned supplies.
    auto& field = model_->fields[static_cast<std::size_t>(index)];
    return Expanded({.child = TextField({
                         .key = ValueKey("create-part-field-" + std::to_string(index + 1)),
                         .controller = field.controller,
                         .focusNode = field.focusNode,
                         .autofocus = true,
                     })});
  }

  // Takes the list by value and moves it into the row, so callers can pass a braced list of
  // captions and fields.
  Widget captioned(std::vector<Widget> children) {
    return Card({.child = Padding({
                     .padding = EdgeInsets::symmetric(12, 4),
                     .child = Row({.spacing = 8, .children = std::move(children)}),
                 })});
  }

  Widget form(const WexloomTheme& theme) {
    const auto caption = [&](const std::string& text) {
      return Text(text, {.style = theme.bodyMedium()});
    };
    std::vector<Widget> rows;
    // The bound equals the length of kLabelled, so a label added or removed there has to be
    // matched here and in kPhoneField.
    for (int i = 0; i < 10; ++i) {
      // Index 3 is the outlined "Location" field, which shares its row with a button. The field is
      // wrapped in Expanded to take the width the button leaves.
      if (i == 3) {
        rows.push_back(
            Row({.spacing = 8,
                 .children = {
                     Expanded({.child = outlined(i)}),
                     TextButton({.key = ValueKey("create-part-add-location"),
                                 .onPressed = [] { base::debugConsole("AddLocation pressed ..."); },
                                 .child = Text("Add Location")})}}));
      } else {
        rows.push_back(outlined(i));
      }
    }
    // The slot numbers run on from the loop above and end at 20, one below kFieldCount. Each is
    // used once: a repeated number would give two fields the same key, text and focus.
    rows.push_back(captioned({caption("Location"), caption(":"), plain(10)}));
    rows.push_back(captioned(
        {caption("Quantity"), caption(":"), plain(11), caption("Unit"), caption(":"), plain(12)}));
    rows.push_back(captioned(
        {caption("Stock Qty"), caption(":"), plain(13), caption("Unit"), caption(":"), plain(14)}));
    rows.push_back(captioned({caption("File"), caption(":"), plain(15)}));
    rows.push_back(captioned({caption("Website"), caption(":"), plain(16)}));
    rows.push_back(captioned({caption("Quote"), caption(":"), plain(17)}));
    // The dollar sign is a caption beside the field and never becomes part of the typed text.
    rows.push_back(captioned({caption("Cost"), caption(":"), caption("$"), plain(18)}));
    rows.push_back(captioned({caption("Purchase Qty"), caption(":"), plain(19), caption("Unit"),
                              caption(":"), plain(20)}));
    rows.push_back(captioned(
        {caption("Vendor"), caption(":"), caption("{type and autofill until selected}")}));
    rows.push_back(captioned(
        {caption("Alternate"), caption(":"), caption("{type and autofill until selected}")}));
    return SingleChildScrollView({
        .padding = EdgeInsets::all(12),
        .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                         .spacing = 10,
                         .children = std::move(rows)}),
    });
  }

  // Created in initState and shared by all build helpers.
  std::shared_ptr<CreatePartModel> model_;
};

}  // namespace

// Empty because CreatePartState::initState fills the slots itself, right after initOnce.
void CreatePartModel::initState(ui::BuildContext&) {}

// Gives up the model's share of each node and controller; an object lives on while another holder
// still has it. The slots are null afterwards, so the form must not be built from this model
// again.
void CreatePartModel::dispose() {
  for (auto& field : fields) {
    field.focusNode.reset();
    field.controller.reset();
  }
}

std::shared_ptr<ui::StateBase> CreatePartWidget::createState() const {
  return std::make_shared<CreatePartState>();
}

}  // namespace app
