/*
 * Shows a text field with a list of options that can be picked by tap, or by arrow keys and
 * submit, and closed with Escape. Edits and focus changes reach the state through listeners, which
 * refresh the options and rebuild; showing() alone decides whether the list is up. When the
 * binding lays out frames, the list floats in an overlay entry that is placed under the field
 * after each build; otherwise it is a column child below the field.
 */
#include "engine/widgets/autocomplete.h"

#include "engine/core/binding.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/overlay.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace ui {

namespace {

class RawAutocompleteWidget : public StatefulWidget {
 public:
  explicit RawAutocompleteWidget(RawAutocompleteProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  RawAutocompleteProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class RawAutocompleteState : public State<RawAutocompleteWidget> {
 public:
  void initState() override {
    const auto& p = widget().props;
    // Chosen once here, so the listeners below and the field work on the same two objects for the
    // life of the state.
    controller_ = p.controller ? p.controller : TextEditingController::create();
    focus_ = p.focusNode ? p.focusNode : FocusNode::create();
    // Decided once: switching between the two would rebuild the field and lose its focus.
    auto* binding = Binding::maybeInstance();
    // Without a binding this is false, and the list is built in the column.
    floating_ = binding && binding->frameLayout();
    // Set before listening, so a first notice that only moves the caret is not taken for an edit.
    lastText_ = controller_->text();
    listenTo(controller_, [this] { textChanged(); });
    listenTo(focus_, [this] {
      // Gaining focus fetches options only if there are none yet, and not after a pick or Escape.
      // The rebuild below is needed either way, as showing() depends on the focus.
      if (focus_->hasFocus() && options_.empty() && !picked_) refresh();
      setState([] {});
    });
  }

  void dispose() override {
    // The entry lives in the overlay, outside this subtree, so it has to be taken out by hand.
    removeEntry();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& p = widget().props;
    // This node takes no focus itself and is skipped in traversal; it is there to receive keys
    // while the field inside it has the focus.
    Widget field = Focus({.onKeyEvent = [this](FocusNode&, const KeyEvent& k) { return onKey(k); },
                          .canRequestFocus = false,
                          .skipTraversal = true,
                          .child = TextField({.controller = controller_,
                                              .focusNode = focus_,
                                              .decoration = p.decoration,
                                              .onSubmitted = [this](const std::string& t) { submit(t); }})});
    if (floating_) {
      // The overlay changes after this frame, once the field has its place.
      afterFrame([](RawAutocompleteState& self) { self.syncEntry(); });
      return field;
    }
    // Waits for the frame to end, since the newly highlighted row must be built and laid out
    // before it can be scrolled to.
    if (revealPending_) afterFrame([](RawAutocompleteState& self) { self.revealHighlighted(); });
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .children = {field, showing() ? optionsView(context) : nullptr}});
  }

 private:
  std::weak_ptr<RawAutocompleteState> weakSelf() { return selfAs<RawAutocompleteState>(); }

  bool showing() const {
    // A press on the list stands in for the focus it takes from the field.
    return (focus_->hasFocus() || pressing_) && !picked_ && !options_.empty();
  }

  void refresh() {
    options_ = widget().props.optionsFor ? widget().props.optionsFor(controller_->text())
                                         : std::vector<std::string>{};
    // Back to the first row, as the old index may lie past the end of the new list.
    highlighted_ = 0;
  }

  void textChanged() {
    if (controller_->text() == lastText_) return;  // the caret moved
    lastText_ = controller_->text();
    setState([&] {
      picked_ = false;
      refresh();
    });
  }

  KeyEventResult onKey(const KeyEvent& k) {
    // With the list closed the keys are left alone and keep their usual effect in the field.
    if (!k.isDownOrRepeat() || !showing()) return KeyEventResult::ignored;
    // At least 1, because showing() is false for an empty list, so the modulo below never divides
    // by zero.
    const int n = static_cast<int>(options_.size());
    if (k.key == LogicalKey::arrowDown || k.key == LogicalKey::arrowUp) {
      int step = k.key == LogicalKey::arrowDown ? 1 : -1;
      setState([&] {
        // Adding n keeps the sum from going negative and lets the highlight wrap: with 3 options,
        // up from row 0 gives (0 - 1 + 3) % 3 = 2, and down from row 2 gives 0.
        highlighted_ = (highlighted_ + step + n) % n;
        revealPending_ = true;
      });
      return KeyEventResult::handled;
    }
    if (k.key == LogicalKey::escape) {
      // Only hides the list: the options are kept, and the next edit clears the flag.
      setState([&] { picked_ = true; });
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }

  void submit(const std::string& text) {
    // While the list is up, submitting picks the highlighted option and onSubmitted is not called.
    if (showing()) return select(static_cast<std::size_t>(highlighted_));
    if (widget().props.onSubmitted) widget().props.onSubmitted(text);
  }

  void select(std::size_t i) {
    if (i >= options_.size()) return;
    std::string text = options_[i];
    setState([&] {
      picked_ = true;
      pressing_ = false;
    });
    lastText_ = text;  // not an edit: the options stay closed
    // The listener sees text equal to lastText_ and returns, so picked_ stays set.
    controller_->setText(text);
    focus_->requestFocus();
    // Called last, when text, flags and focus have been dealt with.
    if (widget().props.onSelected) widget().props.onSelected(i);
  }

  Widget optionsView(BuildContext& context) {
    std::vector<Widget> rows;
    const Color highlight = Theme::of(context).colorScheme.primary.withOpacity(0.12);
    for (std::size_t i = 0; i < options_.size(); ++i) {
      bool on = static_cast<int>(i) == highlighted_;
      // The global key goes to the highlighted row alone and moves with the highlight, which is
      // how revealHighlighted() finds the row.
      rows.push_back(GestureDetector(
          {.key = on ? Key(highlightedRow_) : Key(),
           .onTap = [this, i] { select(i); },
           .child = Container({.key = ValueKey("autocomplete-option-" + std::to_string(i)),
                               .padding = EdgeInsets::symmetric(16, 12),
                               .color = on ? highlight : Colors::transparent,
                               .child = Text(options_[i])})}));
    }
    // A press on an option takes the focus from the field before the tap: the options stay
    // until the press ends.
    return Listener(
        {.key = ValueKey("autocomplete-options"),
         .onPointerDown = [this](const PointerEvent&) { pressing_ = true; },
         .onPointerUp =
             [this](const PointerEvent&) {
               // If select() has already cleared the flag there is nothing to do; otherwise the
               // rebuild lets the list close when the field has lost its focus.
               if (pressing_) setState([&] { pressing_ = false; });
             },
         .child = Card({.elevation = 4,
                        .borderRadius = BorderRadius::circular(4),
                        .margin = EdgeInsets{},
                        .child = ConstrainedBox(
                            {.constraints = {.maxHeight = widget().props.optionsMaxHeight},
                             .child = SingleChildScrollView(
                                 {.controller = scroll_,
                                  .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .children = std::move(rows)})})})})});
  }

  void syncEntry() {
    // Runs after a frame, so the layout it reads is the one just made. It inserts, moves or
    // removes the entry to match showing().
    if (!mounted()) return;
    if (!showing()) return removeEntry();
    auto rect = laidOutRect(context().element());
    if (!rect) return removeEntry();
    // The field's place in the window, in the frame of the overlay the options float in.
    auto* overlay = Overlay::of(context());
    if (!overlay) return;
    const Offset origin = overlay->originInWindow();
    // Both places are in window coordinates, so the difference is the place inside the overlay: a
    // field at 120 in an overlay that starts at 20 is anchored at 100.
    anchor_ = {rect->left - origin.dx, rect->top - origin.dy, rect->width, rect->height};
    // The options are built in the entry's frame: the highlighted row is there after it.
    if (revealPending_) afterFrame([](RawAutocompleteState& self) { self.revealHighlighted(); });
    // An entry already in the overlay is kept and reads the new anchor_ and options when it
    // rebuilds.
    if (entry_) return entry_->markNeedsBuild();
    // Holds the state weakly, so the entry does not keep it alive. It may build once more before
    // it is removed, and then shows an empty box.
    entry_ = OverlayEntry::create([weak = weakSelf()](BuildContext& c) -> Widget {
      auto self = weak.lock();
      if (!self || !self->showing()) return SizedBox({});
      Rect at = self->anchor_;
      return Stack({.children = {Positioned({.left = at.left,
                                             .top = at.top + at.height,
                                             .width = at.width,
                                             .child = self->optionsView(c)})}});
    });
    overlay->insert(entry_);
  }

  void afterFrame(void (*fn)(RawAutocompleteState&)) {
    // The state may be gone or unmounted by the time the frame ends, so both are checked before
    // the call.
    Binding::of(context()).addPostFrameCallback([weak = weakSelf(), fn] {
      if (auto self = weak.lock(); self && self->mounted()) fn(*self);
    });
  }

  // Past the list's height the row the keys moved to scrolls into view.
  void revealHighlighted() {
    // Cleared first, or the rebuild requested below would schedule another reveal.
    revealPending_ = false;
    auto* row = highlightedRow_.currentContext();
    if (row && ui::ensureVisible(row->element())) setState([] {});  // lays the scroll out again
  }

  void removeEntry() {
    if (entry_) entry_->remove();
    // Dropped as well as removed, so the next syncEntry() creates and inserts a new one.
    entry_.reset();
  }

  std::shared_ptr<TextEditingController> controller_;
  std::shared_ptr<FocusNode> focus_;
  std::vector<std::string> options_;
  // The text last seen or set here; a notice with the same text is not an edit.
  std::string lastText_;
  // An index into options_, within range whenever that list is not empty.
  int highlighted_ = 0;
  bool picked_ = false;    // closed after a pick or Escape, until the next edit
  bool pressing_ = false;  // a pointer is down on the options
  bool floating_ = false;
  bool revealPending_ = false;
  // The field's rectangle in the overlay's coordinates, as of the last syncEntry() that showed the
  // list.
  Rect anchor_;
  std::shared_ptr<OverlayEntry> entry_;
  GlobalKeyBase highlightedRow_;
  std::shared_ptr<ScrollController> scroll_ = ScrollController::create();
};

std::shared_ptr<StateBase> RawAutocompleteWidget::createState() const {
  return std::make_shared<RawAutocompleteState>();
}

}  // namespace

Widget RawAutocomplete(RawAutocompleteProps p) { return make<RawAutocompleteWidget>(std::move(p)); }

}  // namespace ui
