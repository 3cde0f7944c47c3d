/*
 * Draws the compared fields as a table with one column per part and returns the user's picks as a
 * single decision. The columns are built once, before the dialog opens, and the state starts from
 * the default choice of each row. Taps and ticks go through setState, which redraws the table from
 * choices_ and the three flags. Apply folds these into a PartCompareDecision and pops it, while
 * Cancel pops without a value, so the awaiting caller gets none.
 */
#include "app/inventory/part_compare_dialog.h"

#include <algorithm>
#include <utility>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/media_query.h"
#include "engine/core/navigator.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;

// The height limit covers the whole dialog, frame included; build() takes the frame off before it
// limits the content.
constexpr double kMaxWidth = 880, kMaxHeight = 680;
// The dialog's own margin around its content.
constexpr double kFrame = 24;
// Shared by the empty cell of the head row and the label cells, so the titles stay lined up over
// their values.
constexpr double kLabelWidth = 132;

class PartCompareDialog : public StatefulWidget {
 public:
  PartCompareDialog(std::vector<PartCompareColumn> columns, std::vector<PartDuplicateMatch> matches,
                    bool canLink)
      : columns(std::move(columns)), matches(std::move(matches)), canLink(canLink) {}
  std::vector<PartCompareColumn> columns;
  // Not drawn here. columns[i + 1] was built from matches[i], and the list travels on in the
  // decision so the caller knows which rows to link or retire.
  std::vector<PartDuplicateMatch> matches;
  // False turns off the alternates and retire boxes; copying values and adding quantities still
  // work.
  bool canLink;
  std::shared_ptr<StateBase> createState() const override;
};

class PartCompareDialogState : public State<PartCompareDialog> {
 public:
  // Seeds the picks once, before the first build. Doing this in build() would throw away the
  // user's picks at every redraw.
  void initState() override { choices_ = defaultChoices(widget().columns); }

  Widget build(BuildContext& context) override {
    // The Cancel handler runs after build() has returned, so it holds the context by address.
    BuildContext* dialog = &context;
    const auto& theme = WexloomTheme::of(context);
    const Size window = MediaQuery::sizeOf(context);
    // A window 600 high gives min(680, 552) - 48 = 504 for the content. In a window under 96 the
    // difference turns negative, and the outer max keeps the constraint at 0.
    const double contentHeight =
        std::max(0.0, std::min(kMaxHeight, window.height - 48) - 2 * kFrame);
    const bool canLink = widget().canLink;
    return AlertDialog({
        .content = ConstrainedBox({
            .key = ValueKey("part-compare-dialog"),
            .constraints = {.maxHeight = contentHeight},
            .child = Column({
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children =
                    {Text("Compare duplicates", {.style = theme.titleLarge()}),
                     SizedBox({.height = 8}),
                     Text("Pick the value to keep on this part. Mark the others as alternates "
                          "when a different part can be used in its place.",
                          {.style = theme.bodyMedium()}),
                     SizedBox({.height = 12}),
                     Flexible(
                         {.child = SingleChildScrollView(
                              {.key = ValueKey("part-compare-table"), .child = table(theme)})}),
                     SizedBox({.height = 8}),
                     box("part-compare-sum", "Add the quantities together",
                         "The stock from each part is totaled onto this one. Retire the others "
                         "so that stock is not listed twice.",
                         sumQuantities_, true, [this](bool on) { sumQuantities_ = on; }),
                     box("part-compare-alternates", "Mark as alternates",
                         canLink ? "Keep every part. Each one can be used in place of the others."
                                 : "Save this part to the catalog before marking alternates.",
                         markAlternates_, canLink, [this](bool on) { markAlternates_ = on; }),
                     box("part-compare-retire", "Retire the other parts",
                         "They stay in the catalog as inactive after the copy.", retireOthers_,
                         canLink, [this](bool on) { retireOthers_ = on; }),
                     SizedBox({.height = 8}),
                     Row({.mainAxisAlignment = MainAxisAlignment::end,
                          .children = {TextButton(
                                           {.key = ValueKey("part-compare-cancel"),
                                            .onPressed = [dialog] { Navigator::pop(*dialog); },
                                            .child = Text("Cancel")}),
                                       SizedBox({.width = 8}),
                                       FilledButton({.key = ValueKey("part-compare-apply"),
                                                     .onPressed = [this] { apply(); },
                                                     .child = Text("Apply to this part")})}})},
            }),
        }),
        .width = kMaxWidth,
    });
  }

 private:
  // The total replaces any single pick, so the quantity row takes no choice while its box is
  // ticked. The earlier pick stays in choices_ and is shown again when the box is cleared.
  bool quantityLocked(const std::string& key) const { return key == "quantity" && sumQuantities_; }

  // Each row is a label of fixed width followed by one Expanded cell per column. Every row
  // therefore shares out the remaining width the same way, and the columns line up although the
  // rows are laid out separately.
  Widget table(const WexloomTheme& theme) {
    const auto& columns = widget().columns;
    std::vector<Widget> rows;
    std::vector<Widget> head = {SizedBox({.width = kLabelWidth})};
    for (const auto& column : columns)
      head.push_back(Expanded(
          {.child = Padding({.padding = EdgeInsets::all(4),
                             .child = Text(column.title, {.style = theme.titleSmall(),
                                                          .maxLines = 2,
                                                          .overflow = TextOverflow::ellipsis})})}));
    rows.push_back(Row({.children = std::move(head)}));
    for (const auto& field : kPartCompareFields) {
      std::vector<Widget> cells = {SizedBox(
          {.width = kLabelWidth,
           .child = Padding({.padding = EdgeInsets::fromLTRB(0, 12, 8, 0),
                             .child = Text(field.label, {.style = theme.labelLarge()})})})};
      // The index ends up in the cell's key and in choices_, so it has to follow the order of
      // columns, with 0 for the part itself.
      for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        cells.push_back(Expanded({.child = cell(theme, field.key, i)}));
      rows.push_back(
          Row({.crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(cells)}));
    }
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(rows)});
  }

  Widget cell(const WexloomTheme& theme, const std::string& key, int column) {
    const auto& values = widget().columns[column].values;
    const auto it = values.find(key);
    // A column may lack the key, as the test data for column 0 does; that reads as empty text.
    const std::string text = it == values.end() ? std::string() : it->second;
    const bool locked = quantityLocked(key);
    const auto choice = choices_.find(key);
    // With choices_["cost"] == 2 only the third cell of the cost row is marked. A locked row marks
    // none, since its result comes from all columns.
    const bool chosen = !locked && choice != choices_.end() && choice->second == column;
    const BorderSide side =
        chosen ? BorderSide{theme.primary(), 2} : BorderSide{theme.alternate(), 1};
    Widget shown = Container({
        .alignment = Alignments::centerLeft,
        // The thicker border of the chosen cell takes its room from the padding.
        .padding = EdgeInsets::all(chosen ? 7 : 8),
        .decoration =
            BoxDecoration{
                .color = chosen ? std::optional(theme.primary().withOpacity(0.08)) : std::nullopt,
                .border = Border::all(side),
                .borderRadius = BorderRadius::circular(6)},
        .constraints = BoxConstraints{.minHeight = 40},
        .child =
            Text(text.empty() && !locked ? "—" : text,
                 {.style = theme.bodyMedium(), .maxLines = 4, .overflow = TextOverflow::ellipsis}),
    });
    // The tap handler copies key and column because both parameters are gone by the time it runs.
    // Tapping writes over the row's one entry in choices_, so a row can't have two chosen cells. A
    // locked cell gets an empty handler.
    return Padding({
        .padding = EdgeInsets::all(3),
        .child = GestureDetector({
            .key = ValueKey("part-compare-" + key + "-" + std::to_string(column)),
            .onTap = locked ? std::function<void()>()
                            : [this, key, column] { setState([&] { choices_[key] = column; }); },
            .child = std::move(shown),
        }),
    });
  }

  Widget box(const std::string& key, const std::string& title, const std::string& line, bool value,
             bool enabled, std::function<void(bool)> set) {
    // A disabled box gets a null callback as well as enabled = false, so its flag can't change
    // from here. The setter passed in only assigns the flag; the setState around it is what brings
    // the redraw.
    return CheckboxListTile({
        .key = ValueKey(key),
        .value = value,
        .onChanged = enabled ? std::function<void(std::optional<bool>)>(
                                   [this, set = std::move(set)](std::optional<bool> on) {
                                     // The checkbox reports an optional value; none counts as not
                                     // ticked.
                                     setState([&] { set(on.value_or(false)); });
                                   })
                             : nullptr,
        .title = Text(title),
        .subtitle = Text(line),
        .controlAffinity = ListTileControlAffinity::leading,
        .dense = true,
        .enabled = enabled,
    });
  }

  // Hands over the picks as they are, including one for quantity, which combinePartFields ignores
  // when the sum is on. The values are computed only now, so the table never shows the total.
  void apply() {
    const auto& w = widget();
    PartCompareDecision decision{
        .values = combinePartFields(sumQuantities_, choices_, w.columns),
        // A box that cannot be ticked never counts, whatever it held.
        .markAlternates = w.canLink && markAlternates_,
        .retireOthers = w.canLink && retireOthers_,
        .matches = w.matches,
    };
    Navigator::pop(context(), std::move(decision));
  }

  std::map<std::string, int> choices_;
  // All start off, so pressing Apply at once copies the default picks and neither links nor
  // retires a part.
  bool sumQuantities_ = false, markAlternates_ = false, retireOthers_ = false;
};

std::shared_ptr<StateBase> PartCompareDialog::createState() const {
  return std::make_shared<PartCompareDialogState>();
}

}  // namespace

base::Future<std::optional<PartCompareDecision>> showPartDuplicateCompare(
    BuildContext& context, bool canLink, PartCompareValues current,
    std::vector<PartDuplicateMatch> matches) {
  // Must come before matches is moved into the builder below.
  auto columns = buildCompareColumns(current, matches);
  return showDialog<PartCompareDecision>(
      context, {.builder = [columns = std::move(columns), matches = std::move(matches),
                            canLink](BuildContext&) {
        // The builder can run again on a rebuild, so it passes copies and keeps its own columns
        // and matches intact.
        return make<PartCompareDialog>(columns, matches, canLink);
      }});
}

}  // namespace app
