// Keeps the dirty elements and rebuilds them once per frame, shallowest first, so a parent's new
// configuration reaches its children before they rebuild on their own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ui {

class Element;
class RenderElement;

// What changed for renderers since the last take: primitives created or given a new widget or a
// new child list (read them again), and ids of primitives that are gone.
struct FrameChanges {
  std::vector<RenderElement*> updated;
  std::vector<std::uint64_t> removed;
  bool empty() const { return updated.empty() && removed.empty(); }
};

class BuildOwner {
 public:
  BuildOwner();
  ~BuildOwner();
  BuildOwner(const BuildOwner&) = delete;
  BuildOwner& operator=(const BuildOwner&) = delete;
  void scheduleBuildFor(Element* e);
  void forget(Element* e);  // an unmounting element
  // Rebuilds every dirty element, then unmounts what was deactivated on the way.
  void buildScope();
  // Holds an element taken out of the tree until the end of the frame.
  void deactivate(std::unique_ptr<Element> e);
  // Hands back an inactive element (a global key moving it); null if it is not held here.
  std::unique_ptr<Element> takeInactive(Element* e);
  void finalizeTree();
  bool hasDirtyElements() const { return !dirty_.empty(); }
  bool isBuilding() const { return building_; }

  // Called when the first element of a frame becomes dirty.
  std::function<void()> onBuildScheduled;
  // Called as a subtree is taken out of the tree, while its top still links to the parent it
  // leaves (the focus needs to know where it was).
  std::function<void(Element& top, Element& parent)> onDeactivate;

  struct Stats {
    std::uint64_t rebuilds = 0;  // element rebuilds since creation
  };
  const Stats& stats() const { return stats_; }
  void countRebuild() { ++stats_.rebuilds; }

  // Live primitives by id, for renderers and for events that outlive a frame.
  RenderElement* renderById(std::uint64_t id) const {
    auto it = live_.find(id);
    return it == live_.end() ? nullptr : it->second;
  }
  void noteRenderMounted(RenderElement* e);
  void noteRenderChanged(RenderElement* e);
  void noteRenderRemoved(RenderElement* e);
  FrameChanges takeChanges();

 private:
  std::map<std::pair<int, std::uint64_t>, Element*> dirty_;
  std::vector<std::unique_ptr<Element>> inactive_;
  bool building_ = false;
  Stats stats_;
  std::vector<RenderElement*> changedOrder_;
  std::unordered_set<RenderElement*> changed_;
  std::vector<std::uint64_t> removed_;
  std::unordered_map<std::uint64_t, RenderElement*> live_;
};

}  // namespace ui
