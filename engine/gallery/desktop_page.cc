// The gallery's desktop page: keyboard shortcuts that mean different things where the focus is,
// copy and paste through the system clipboard, and controls named for screen readers.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/actions.h"
#include "engine/core/clipboard.h"
#include "engine/core/semantics.h"
#include "engine/core/task.h"
#include "engine/core/theme.h"
#include "engine/gallery/gallery_pages.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace {

using namespace ui;

// The intents carry no data; the type alone selects the action that handles it.
struct RemoveIntent : Intent {};
struct SaveIntent : Intent {};

class DesktopPage : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

// Keys become intents in one place, the Shortcuts widget, while the handlers sit at two levels:
// saving for the whole page, removing on each row. That is how Delete comes to mean the row that
// has the focus.
class DesktopPageState : public State<DesktopPage> {
 public:
  void initState() override {
    note_ = TextEditingController::create("Ctrl+S saves; Delete removes the focused step");
  }

  Widget build(BuildContext& c) override {
    const TextTheme& text = Theme::of(c).textTheme;
    auto heading = [&](const char* title) { return Text(title, {.style = text.titleMedium}); };
    // The loop below tops up the focus nodes, one per row position. They are kept across builds,
    // since a fresh node would not hold the focus. After a removal the node at that position
    // serves the step that moved up, and the last one is spare.
    std::vector<Widget> rows;
    while (rowFocus_.size() < steps_.size()) rowFocus_.push_back(FocusNode::create());
    for (std::size_t i = 0; i < steps_.size(); ++i) {
      // The callbacks copy this shared pointer and so keep the node alive. The row reads
      // hasFocus() while building, which is why its focus callback calls setState with nothing to
      // change: the highlight needs a rebuild.
      auto focus = rowFocus_[i];
      // Each row has its own handler for RemoveIntent, bound to its index. That index fits only
      // the list it was built from, so a change to steps_ must go through setState to get rows
      // with new indexes.
      rows.push_back(Actions(
          {.actions = {onIntent<RemoveIntent>([this, i](const RemoveIntent&) {
             setState([&] { steps_.erase(steps_.begin() + long(i)); });
           })},
           .child = Focus({.focusNode = focus,
                           .onFocusChange = [this](bool) { setState(); },
                           .child = ListTile({.title = Text(steps_[i]),
                              .trailing = Semantics(
                                  {.semantics = {.label = "Remove " + steps_[i], .button = true},
                                   .child = IconButton({.onPressed =
                                                            [this, i] {
                                                              // Does the same as the Delete key. The button shows
                                                              // only an icon, so its semantic label includes the
                                                              // step's name, such as "Remove Repair", to tell the
                                                              // rows apart.
                                                              setState([&] {
                                                                steps_.erase(steps_.begin() + long(i));
                                                              });
                                                            },
                                                        .child = Icon(Icons::delete_outline)})}),
                              .selected = focus->hasFocus(),
                              .onTap = [focus] { focus->requestFocus(); }})})}));
    }
    // Saving is handled above the rows, so it works whichever row has the focus. RemoveIntent has
    // no handler at this level: with the focus outside the rows, Delete removes no step.
    return Actions(
        {.actions = {onIntent<SaveIntent>([this](const SaveIntent&) { setState([&] { ++saves_; }); })},
         .child = Shortcuts(
             {.shortcuts = {shortcut<SaveIntent>(SingleActivator{.key = LogicalKey::keyS, .control = true}),
                            shortcut<RemoveIntent>(SingleActivator{.key = LogicalKey::del})},
              // Something below must hold the focus for keys to reach the shortcuts.
              .child = Focus({.autofocus = true, .child = Scaffold({
                  .appBar = AppBar({.title = Text("Desktop")}),
                  .body = SingleChildScrollView({.child = Padding({
                      .padding = EdgeInsets::all(16),
                      .child = Column({
                          .crossAxisAlignment = CrossAxisAlignment::start,
                          .spacing = 12,
                          .children = {
                              heading("Shortcuts"),
                              Text("Saved " + std::to_string(saves_) + " times"),
                              SizedBox({.width = 420,
                                        .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .children = rows})}),
                              heading("Clipboard"),
                              SizedBox({.width = 420,
                                        .child = TextField({.controller = note_,
                                                            .decoration = {.labelText = "Note"}})}),
                              Row({.spacing = 8,
                                   .children = {OutlinedButton({.onPressed = [this] { copy(); },
                                                                .child = Text("Copy")}),
                                                OutlinedButton({.onPressed = [this] { paste(); },
                                                                .child = Text("Paste")}),
                                                Text(pasted_)}}),
                          }})})}),
              })})})});
  }

 private:
  // The button does not wait for the clipboard, so the task is explicitly left unawaited.
  void copy() { base::unawaited(Clipboard::setText(note_->text())); }
  // Shows the clipboard's text beside the buttons and leaves the note field alone.
  Task<> paste() {
    auto text = co_await Clipboard::getText();
    // The text is dereferenced only when there is one. The change happens after the wait, so it
    // needs its own setState to reach the screen.
    setState([&] { pasted_ = text ? "Pasted: " + *text : "The clipboard holds no text"; });
  }

  // Nothing adds steps again; once all four are removed, the list builds no rows.
  std::vector<std::string> steps_ = {"Inspect", "Diagnose", "Repair", "Test"};
  // Indexed like steps_ and never shrunk, so after the top-up in build it is at least as long.
  std::vector<std::shared_ptr<FocusNode>> rowFocus_;
  std::shared_ptr<TextEditingController> note_;
  std::string pasted_;
  int saves_ = 0;
};

std::shared_ptr<StateBase> DesktopPage::createState() const {
  return std::make_shared<DesktopPageState>();
}

// The unnamed namespace lets each page's file call its registration object "page" without a clash.
const gallery::RegisterPage page("Desktop", [] { return make<DesktopPage>(); });

}  // namespace
