// Sheets and dialogs: a draggable sheet over the page, a simple options dialog and a dialog whose
// long content scrolls past half the window's height.
#include "base/future.h"
#include "engine/core/task.h"
#include "engine/core/theme.h"
#include "engine/gallery/overlay_pages.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sheets.h"

namespace gallery {
namespace {

using namespace ui;

// The name in open acts in two places: "simple" and "long" make initState() open a dialog, while
// "sheet" only changes the size the sheet starts at in build().
class SheetsPage : public StatefulWidget {
 public:
  explicit SheetsPage(std::string open) : open(std::move(open)) {}
  std::string open;
  std::shared_ptr<StateBase> createState() const override;
};

class SheetsPageState : public State<SheetsPage> {
 public:
  // The controller is created here because build() both reads its size and hands it to the sheet,
  // so it must exist before the first build and remain the same object afterwards.
  void initState() override {
    sheet_ = DraggableScrollableController::create();
    // Rebuilds the page whenever the controller notifies, which keeps the "Sheet at" line in step
    // with dragging.
    listenTo(sheet_, [this] { setState(); });
    const std::string& open = widget().open;
    // The names are checked here because show() treats everything other than "simple" as the long
    // dialog; without the test, "sheet" or an empty name would open it. The timer puts the opening
    // off until after the first setup, and its callback reads the name again instead of keeping
    // the local reference.
    if (open == "simple" || open == "long")
      startTimer(std::chrono::milliseconds(0), [this] { (void)show(widget().open); });
  }

  Widget build(BuildContext& context) override {
    const ThemeData& theme = Theme::of(context);
    const ColorScheme& cs = theme.colorScheme;
    // The percentage is rounded by adding 0.5 before the cast cuts off the fraction: a size of
    // 0.296 becomes 30.1 and shows as 30 %.
    Widget page =
        Padding(
            {.padding = EdgeInsets::all(16),
             .child = Column(
                 {.crossAxisAlignment = CrossAxisAlignment::start,
                  .spacing = 12,
                  .children = {
                      Row({.spacing = 12,
                           .children = {FilledButton({.onPressed = [this] { (void)show("simple"); },
                                                      .child = Text("Simple dialog")}),
                                        OutlinedButton({.onPressed = [this] { (void)show("long"); },
                                                        .child = Text("Long dialog")}),
                                        OutlinedButton({.onPressed =
                                                            [this] {
                                                              (void)sheet_->animateTo(
                                                                  0.9,
                                                                  std::chrono::milliseconds(300));
                                                            },
                                                        .child = Text("Open the sheet")})}}),
                      Text(choice_, {.style = theme.textTheme.bodyLarge}),
                      Text("Sheet at " +
                           std::to_string(static_cast<int>(sheet_->size() * 100 + 0.5)) + " %"),
                  }})});
    // Sizes are fractions of the available height. The sheet starts at 0.3, or at 0.6 when asked
    // for by name. The builder runs after build() has returned, so it captures the colours by
    // value.
    Widget sheet = DraggableScrollableSheet(
        {.initialChildSize = widget().open == "sheet" ? 0.6 : 0.3,
         .minChildSize = 0.2,
         .maxChildSize = 0.9,
         .snap = true,
         .snapSizes = {0.6},
         .controller = sheet_,
         .builder = [cs, card = theme.cardColor](BuildContext&,
                                                 std::shared_ptr<ScrollController> scroll) {
           std::vector<Widget> rows;
           for (int i = 1; i <= 30; ++i)
             rows.push_back(ListTile({.title = Text("Item " + std::to_string(i)),
                                      .subtitle = Text("Drag the sheet between 20 % and 90 %")}));
           // The list must use the scroll controller handed to the builder: it lets a drag on the
           // list move the sheet as well as scroll the items. With a controller of its own, the
           // list would only scroll.
           return Container(
               {.decoration = BoxDecoration{.color = card,
                                            .borderRadius = BorderRadius{16, 16, 0, 0},
                                            .boxShadow = {BoxShadow{.color = Color(0x33000000),
                                                                    .blurRadius = 8}}},
                .child =
                    Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                            .children = {
                                Center(Container(
                                    {.decoration =
                                         BoxDecoration{.color = cs.outline,
                                                       .borderRadius = BorderRadius::circular(2)},
                                     .width = 32,
                                     .height = 4,
                                     .margin = EdgeInsets::symmetric(0, 10)})),
                                Expanded({.child = ListView({.controller = scroll,
                                                             .children = std::move(rows)})}),
                            }})});
         }});
    // Later children of a stack paint on top, so the sheet has to follow the page. The expand fit
    // gives both the full body, which is the height the sheet's fractions refer to.
    return Scaffold({.appBar = AppBar({.title = Text("Sheets and dialogs")}),
                     .body = Stack({.fit = StackFit::expand, .children = {page, sheet}})});
  }

 private:
  Task<> show(std::string which) {
    if (which == "simple") {
      auto picked = co_await showDialog<std::string>(
          context(), {.builder = [](BuildContext& c) {
            // The buttons are pressed after the builder has returned, when the parameter c is
            // gone, so they capture the context's address. The context itself must still exist at
            // that moment.
            BuildContext* dc = &c;
            std::vector<Widget> options;
            // The names are string literals, which live for the whole program, so capturing the
            // bare pointer is enough. The pop wraps it in std::string to match the type showDialog
            // is waiting for.
            for (const char* name : {"Plumbing", "Electrical", "Carpentry", "Painting"})
              options.push_back(SimpleDialogOption(
                  {.onPressed = [dc, name] { Navigator::pop(*dc, std::string(name)); },
                   .child = Text(name)}));
            return SimpleDialog({.title = Text("Choose a trade"), .children = std::move(options)});
          }});
      // Closing the dialog without an option gives an empty result, which replaces any earlier
      // choice with "Nothing chosen".
      setState([&] { choice_ = picked ? "Chosen: " + *picked : "Nothing chosen"; });
    } else {
      // The answer is ignored, so reading the terms leaves choice_ as it was.
      co_await showDialog<bool>(
          context(), {.builder = [](BuildContext& c) {
            BuildContext* dc = &c;
            std::vector<Widget> lines;
            for (int i = 1; i <= 40; ++i)
              lines.push_back(Padding(
                  {.padding = EdgeInsets::symmetric(0, 6),
                   .child = Text("Term " + std::to_string(i) + ": the work is done as quoted.")}));
            return AlertDialog(
                {.title = Text("Terms"),
                 .content = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                    .mainAxisSize = MainAxisSize::min,
                                    .children = std::move(lines)}),
                 .actions = {TextButton(
                     {.onPressed = [dc] { Navigator::pop(*dc, true); }, .child = Text("Close")})},
                 .width = 440,
                 .maxContentHeightFactor = 0.55});
          }});
    }
  }

  std::shared_ptr<DraggableScrollableController> sheet_;
  std::string choice_ = "Nothing chosen yet";
};

std::shared_ptr<StateBase> SheetsPage::createState() const {
  return std::make_shared<SheetsPageState>();
}

}  // namespace

ui::Widget sheetsPage(const std::string& open) {
  return ui::make<SheetsPage>(open);
}

}  // namespace gallery
