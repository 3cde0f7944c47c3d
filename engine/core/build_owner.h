// Keeps the dirty elements and rebuilds them once per frame, shallowest first, so a parent's new
// configuration reaches its children before they rebuild on their own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui {

class Binding;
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
  // The binding whose tree this is (several may live in one process).
  Binding* binding() const { return binding_; }
  void setBinding(Binding* b) { binding_ = b; }

  // Live primitives by id, for renderers and for events that outlive a frame.
  RenderElement* renderById(std::uint64_t id) const {
    auto it = live_.find(id);
    return it == live_.end() ? nullptr : it->second;
  }
  void noteRenderMounted(RenderElement* e);
  void noteRenderChanged(RenderElement* e);
  void noteRenderRemoved(RenderElement* e);
  FrameChanges takeChanges();
  // The same record kept apart for the frame's layout, which reads it more often than the
  // renderer takes its own. Null when another reader took it last, or none did: that reader
  // reads the whole tree instead.
  std::optional<FrameChanges> takeLayoutChanges(const void* reader);

  // Which of a primitive's record places (RenderElement::changeSlots_) each record uses.
  static constexpr int kRendererLog = 0, kLayoutLog = 1, kLogs = 2;

 private:
  // Primitives changed since a take, each once: an element keeps its place in the list, so
  // noting it again or removing it costs no search (a removed one leaves a null behind).
  struct ChangeLog {
    std::vector<RenderElement*> changed;
    std::vector<std::uint64_t> removed;
  };
  FrameChanges take(int log);

  std::map<std::pair<int, std::uint64_t>, Element*> dirty_;
  std::vector<std::unique_ptr<Element>> inactive_;
  bool building_ = false;
  Stats stats_;
  ChangeLog logs_[kLogs];
  const void* layoutReader_ = nullptr;
  Binding* binding_ = nullptr;
  std::unordered_map<std::uint64_t, RenderElement*> live_;
};

}  // namespace ui
