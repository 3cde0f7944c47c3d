/*
 * Rebuilds dirty elements in depth order and records which primitives changed, for the renderer
 * and the layout separately. scheduleBuildFor() fills the dirty set, buildScope() drains it, and
 * finalizeTree() unmounts whatever was left inactive. The noteRender calls write to the records
 * and tell listeners at once; a take empties one record without touching the other.
 */
#include "engine/core/build_owner.h"

#include <algorithm>
#include <utility>

#include "base/future.h"
#include "engine/core/element.h"
#include "engine/core/render_changes.h"

namespace ui {

namespace {

// Few at a time (one per engine layout), so a list searched by owner.
std::vector<std::pair<const BuildOwner*, RenderChangeListener*>>& renderListeners() {
  static std::vector<std::pair<const BuildOwner*, RenderChangeListener*>> listeners;
  return listeners;
}

}  // namespace

void listenToRenderChanges(BuildOwner& owner, RenderChangeListener* listener) {
  renderListeners().emplace_back(&owner, listener);
}

void stopListeningToRenderChanges(const BuildOwner* owner, RenderChangeListener* listener) {
  std::erase(renderListeners(), std::pair<const BuildOwner*, RenderChangeListener*>(owner, listener));
}

// The key sorts by depth, then id, so depth 2 builds before depth 5 and scheduling an element
// twice adds nothing. During a build no signal is needed, as the running loop picks the element
// up.
void BuildOwner::scheduleBuildFor(Element* e) {
  bool first = dirty_.empty();
  dirty_.emplace(std::make_pair(e->depth(), e->id()), e);
  if (first && !building_ && onBuildScheduled) onBuildScheduled();
}

// Finds the entry by the same key, so the element's depth must not have changed since it was
// scheduled.
void BuildOwner::forget(Element* e) {
  dirty_.erase({e->depth(), e->id()});
}

BuildOwner::BuildOwner() = default;

BuildOwner::~BuildOwner() {
  finalizeTree();
  std::erase_if(renderListeners(), [this](const auto& l) { return l.first == this; });
}

void BuildOwner::buildScope() {
  building_ = true;
  while (!dirty_.empty()) {
    auto it = dirty_.begin();
    Element* e = it->second;
    // Removed before rebuilding, so the element can be scheduled again meanwhile. The loop
    // restarts from begin() because a rebuild may add or forget entries.
    dirty_.erase(it);
    // A parent's rebuild may already have brought this one up to date.
    if (!e->isDirty()) continue;
    // A throwing rebuild must not end the frame: the element stays as it was and the rest of
    // the tree still builds.
    try {
      e->rebuild();
    } catch (...) {
      base::reportUnhandledError(std::current_exception());
    }
  }
  building_ = false;
  finalizeTree();
}

void BuildOwner::deactivate(std::unique_ptr<Element> e) {
  inactive_.push_back(std::move(e));
}

std::unique_ptr<Element> BuildOwner::takeInactive(Element* e) {
  return takeElement(inactive_, e);
}

void BuildOwner::finalizeTree() {
  // Unmounting may deactivate more elements, so batches are taken until none remain.
  while (!inactive_.empty()) {
    auto batch = std::move(inactive_);
    inactive_.clear();
    for (auto& e : batch)
      if (e) e->unmount();
  }
}

void BuildOwner::noteRenderChanged(RenderElement* e) {
  // The layout's record is kept once a layout reads it (its first take reads the whole tree).
  const int logs = layoutReader_ ? kLogs : kRendererLog + 1;
  for (int k = 0; k < logs; ++k) {
    auto& slot = e->changeSlots_[k];
    if (slot != RenderElement::kNoChangeSlot) continue;
    // The slot is the element's index: the third one listed gets 2, and noteRenderRemoved() nulls
    // changed[2]. Erasing it would shift the slots of later elements.
    slot = static_cast<std::uint32_t>(logs_[k].changed.size());
    logs_[k].changed.push_back(e);
  }
  for (auto [owner, listener] : renderListeners())
    if (owner == this) listener->renderChanged(e);
}

void BuildOwner::noteRenderMounted(RenderElement* e) {
  live_[e->id()] = e;
  noteRenderChanged(e);
}

void BuildOwner::noteRenderRemoved(RenderElement* e) {
  for (auto [owner, listener] : renderListeners())
    if (owner == this) listener->renderRemoved(e);
  live_.erase(e->id());
  const int logs = layoutReader_ ? kLogs : kRendererLog + 1;
  for (int k = 0; k < logs; ++k) {
    auto& slot = e->changeSlots_[k];
    if (slot != RenderElement::kNoChangeSlot) logs_[k].changed[slot] = nullptr;
    slot = RenderElement::kNoChangeSlot;
    logs_[k].removed.push_back(e->id());
  }
}

FrameChanges BuildOwner::take(int log) {
  ChangeLog& l = logs_[log];
  FrameChanges out;
  out.updated.reserve(l.changed.size());
  for (RenderElement* e : l.changed)
    if (e) {
      // Frees the slot so that the next change lists the element again.
      e->changeSlots_[log] = RenderElement::kNoChangeSlot;
      out.updated.push_back(e);
    }
  l.changed.clear();
  out.removed = std::move(l.removed);
  l.removed.clear();
  return out;
}

FrameChanges BuildOwner::takeChanges() {
  return take(kRendererLog);
}

std::optional<FrameChanges> BuildOwner::takeLayoutChanges(const void* reader) {
  // Taken even when the result is dropped: a new reader reads the whole tree, so older entries
  // would only repeat it. With readers A, A, B, just the second call returns changes.
  FrameChanges changes = take(kLayoutLog);
  if (std::exchange(layoutReader_, reader) != reader) return std::nullopt;
  return changes;
}

}  // namespace ui
