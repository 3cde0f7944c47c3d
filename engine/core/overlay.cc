/*
 * Stacks two lists, the caller's entries below and the inserted ones above, and works out from the
 * top down which are shown, kept offstage or left out. An entry holds a raw pointer to its
 * overlay, set by insert and by each build and cleared by remove and dispose; its own methods work
 * through that pointer. New content rebuilds a single EntryState, found by walking the element
 * tree, while a change of the inserted list or of an entry's opacity rebuilds the whole overlay.
 */
#include "engine/core/overlay.h"

#include <algorithm>

#include "engine/core/binding.h"

namespace ui {

namespace {
std::uint64_t g_nextEntry = 1;

// The content of one entry; rebuilt alone when the entry asks.
class EntryWidget : public StatefulWidget {
 public:
  EntryWidget(std::shared_ptr<OverlayEntry> e, Key key)
      : StatefulWidget(std::move(key)), entry(std::move(e)) {}
  std::shared_ptr<OverlayEntry> entry;
  std::shared_ptr<StateBase> createState() const override;
};

class EntryState : public State<EntryWidget> {
 public:
  Widget build(BuildContext& c) override { return widget().entry->builder()(c); }
};

std::shared_ptr<StateBase> EntryWidget::createState() const {
  return std::make_shared<EntryState>();
}

// Finds the EntryState that shows an entry, to rebuild it.
EntryState* entryStateFor(Element& overlayElement, const OverlayEntry* entry) {
  EntryState* found = nullptr;
  std::function<void(Element&)> walk = [&](Element& e) {
    if (found) return;
    if (auto* se = dynamic_cast<StatefulElement*>(&e)) {
      if (auto* es = dynamic_cast<EntryState*>(se->state())) {
        if (es->widget().entry.get() == entry) found = es;
        // The walk ends at any entry's state, found or not, so the content of entries, including
        // an overlay nested in it, is never searched.
        return;
      }
    }
    e.visitChildren(walk);
  };
  overlayElement.visitChildren(walk);
  return found;
}
}  // namespace

OverlayEntry::OverlayEntry(WidgetBuilder builder, bool opaque, bool maintainState)
    : builder_(std::move(builder)),
      opaque_(opaque),
      maintainState_(maintainState),
      id_(g_nextEntry++) {}

void OverlayEntry::remove() {
  if (overlay_) overlay_->remove(this);
}

void OverlayEntry::markNeedsBuild() {
  if (!overlay_ || !overlay_->mounted()) return;
  if (auto* s = entryStateFor(overlay_->context().element(), this)) s->setState();
}

void OverlayEntry::setOpaque(bool o) {
  if (o == opaque_) return;
  opaque_ = o;
  // Opacity decides whether the entries below are offstage or built at all, so the whole stack is
  // rebuilt, not this entry alone.
  if (overlay_ && overlay_->mounted()) overlay_->setState();
}

Widget Offstage(bool offstage, Widget child, Key key) {
  return std::make_shared<const Primitive<OffstageProps>>(
      OffstageProps{.offstage = offstage}, std::vector<Widget>{std::move(child)}, std::move(key));
}

std::shared_ptr<StateBase> Overlay::createState() const {
  return std::make_shared<OverlayState>();
}

OverlayState* Overlay::of(BuildContext& context) {
  return context.findAncestorState<OverlayState>();
}

Offset OverlayState::originInWindow() {
  auto frame = laidOutRect(context().element());
  return frame ? Offset{frame->left, frame->top} : Offset{};
}

Widget Overlay(OverlayWidgetProps props) {
  return make<class Overlay>(std::move(props));
}

void OverlayState::adopt(const std::shared_ptr<OverlayEntry>& e) {
  e->overlay_ = this;
}

void OverlayState::insert(std::shared_ptr<OverlayEntry> entry) {
  adopt(entry);
  setState([&] { inserted_.push_back(std::move(entry)); });
}

void OverlayState::remove(OverlayEntry* entry) {
  auto it =
      std::find_if(inserted_.begin(), inserted_.end(), [&](auto& e) { return e.get() == entry; });
  // An entry from the caller's list only loses its link here; it stays in the stack until the
  // caller passes a list without it.
  entry->overlay_ = nullptr;
  if (it != inserted_.end()) {
    // Keep the entry alive until the frame no longer shows it.
    auto keep = *it;
    inserted_.erase(it);
    if (mounted()) setState();
  }
}

void OverlayState::didUpdateWidget(const class Overlay&) {}

void OverlayState::dispose() {
  for (auto& e : inserted_) e->overlay_ = nullptr;
  // The caller's entries may have been adopted by another overlay since, and that link must
  // survive.
  for (auto& e : widget().props.entries)
    if (e->overlay_ == this) e->overlay_ = nullptr;
}

Widget OverlayState::build(BuildContext&) {
  std::vector<std::shared_ptr<OverlayEntry>> all = widget().props.entries;
  all.insert(all.end(), inserted_.begin(), inserted_.end());
  std::vector<Widget> children;
  OverlayProps props;
  bool covered = false;
  // From the top down, since an entry is covered by what lies above it. With A opaque, B opaque
  // and C not, bottom first, C and B are shown and A is offstage, or left out if it does not
  // maintain its state.
  for (std::size_t i = all.size(); i-- > 0;) {
    auto& e = all[i];
    adopt(e);
    if (covered && !e->maintainState()) continue;
    // Keyed by entry, not by position, so content keeps its state while its neighbours come and
    // go.
    Key key = ValueKey(static_cast<std::int64_t>(e->id()));
    children.push_back(Offstage(covered, make<EntryWidget>(e, Key{}), key));
    props.opaque.push_back(e->opaque());
    if (e->opaque()) covered = true;
  }
  std::reverse(children.begin(), children.end());
  std::reverse(props.opaque.begin(), props.opaque.end());
  return std::make_shared<const Primitive<OverlayProps>>(std::move(props), std::move(children));
}

}  // namespace ui
