#include "engine/core/build_owner.h"

#include <algorithm>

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

void BuildOwner::scheduleBuildFor(Element* e) {
  bool first = dirty_.empty();
  dirty_.emplace(std::make_pair(e->depth(), e->id()), e);
  if (first && !building_ && onBuildScheduled) onBuildScheduled();
}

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
    dirty_.erase(it);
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
  while (!inactive_.empty()) {
    auto batch = std::move(inactive_);
    inactive_.clear();
    for (auto& e : batch)
      if (e) e->unmount();
  }
}

void BuildOwner::noteRenderChanged(RenderElement* e) {
  if (changed_.insert(e).second) changedOrder_.push_back(e);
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
  if (changed_.erase(e))
    changedOrder_.erase(std::find(changedOrder_.begin(), changedOrder_.end(), e));
  removed_.push_back(e->id());
}

FrameChanges BuildOwner::takeChanges() {
  FrameChanges out;
  out.updated = std::move(changedOrder_);
  out.removed = std::move(removed_);
  changedOrder_.clear();
  changed_.clear();
  removed_.clear();
  return out;
}

}  // namespace ui
