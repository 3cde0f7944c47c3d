// The render boxes of a widget tree's primitives, kept in step by primitive id, with layout from
// the window's size, painting to Cairo (or a PNG), hit testing and overflow reports.
#pragma once

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/build_owner.h"
#include "engine/core/controllers.h"
#include "engine/core/element.h"
#include "engine/layout/render_box.h"

namespace ui {

class ChildSlots;

class RenderTree {
 public:
  RenderTree();
  ~RenderTree();
  RenderTree(const RenderTree&) = delete;
  RenderTree& operator=(const RenderTree&) = delete;

  // Brings the boxes in step with every primitive under root: new ones made, changed ones updated,
  // gone ones dropped. Boxes keep their identity (and cached layout) across calls.
  void syncFrom(const Element& root);
  // The same from what changed since the last sync (as the build owner recorded it): changed
  // primitives are read again with their child lists, new ones made with their subtrees, gone
  // ones dropped; the rest of the tree is not visited.
  void syncChanges(const Element& root, const FrameChanges& changes);

  // Lays the tree out in a window of this size (the roots fill it).
  void layout(Size window);
  // Paints the whole window over background.
  void paint(cairo_t* cr, std::optional<Color> background = std::nullopt);
  // Paints again only where boxes changed since the last paint (their old and new rectangles),
  // leaving the rest of the surface as it was. Returns the regions painted.
  std::vector<Rect> paintChanged(cairo_t* cr, Color background);
  // The window's rectangles that changed since the last paint, and a paint limited to some.
  std::vector<Rect> changedRegions() const;
  void paintRegions(cairo_t* cr, const std::vector<Rect>& regions, Color background);
  // Paints the whole window into a PNG at the given scale; false when it cannot be written.
  bool writePng(const std::string& path, double scale = 1) const;

  // The boxes under a point of the window, innermost first.
  HitTestResult hitTest(Offset position) const;
  // Every box under the point, topmost first, whether it takes hits or not.
  HitTestResult boxesAt(Offset position) const;

  RenderBox* boxFor(std::uint64_t primitiveId) const;
  RenderBox* root() const { return root_.get(); }
  std::size_t size() const { return boxes_.size(); }
  // Boxes that overflowed in the last layout, in tree order.
  std::vector<Overflow> overflows() const;
  // True once when a layout found that a lazy list needs rows it has not built: the frame builds
  // again, syncs and lays out again.
  bool takeBuildRequest() { return std::exchange(buildRequested_, false); }
  // Boxes painted by the last paint (a repaint boundary keeps this small).
  int lastPaintCount() const { return lastPaintCount_; }

 private:
  struct Entry {
    std::unique_ptr<RenderBox> box;
    // The kind the box was made for: a primitive whose kind changes gets a new box.
    const char* kind = nullptr;
    // The last sync that met its primitive.
    std::uint64_t synced = 0;
  };
  Entry& ensure(const RenderElement& e);
  void update(RenderBox& box, const RenderElement& e);
  void syncChildren(RenderBox& box, const RenderElement* parent,
                    const std::vector<RenderElement*>& children);
  // e's box, read with its whole subtree; slots names the places in e's parent.
  RenderBox& syncSubtree(const RenderElement& e, ChildSlots& slots);
  // box's children from parent's, reading only the new ones (with their subtrees).
  void syncChildList(RenderBox& box, const RenderElement* parent,
                     const std::vector<RenderElement*>& children);
  static std::vector<RenderElement*> rootsOf(const Element& root);

  std::unique_ptr<RenderBox> root_;
  std::unordered_map<std::uint64_t, Entry> boxes_;
  std::uint64_t syncs_ = 0;
  // The render children met on the way down a subtree's walk.
  std::vector<RenderElement*> walk_;
  // Scroll views without a controller of their own scroll by one of the tree's.
  std::unordered_map<std::uint64_t, std::shared_ptr<ScrollController>> ownControllers_;
  Size window_;
  int lastPaintCount_ = 0;
  bool buildRequested_ = false;
};

}  // namespace ui
