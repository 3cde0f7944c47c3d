// One adapter per primitive kind ("Text", "Button", "Flex", ...): how the renderer makes its
// native widgets, writes its props into them and lays out its children. Each family's file adds
// its kinds to the table; the renderer looks a kind up once, when it makes the primitive's node.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/controllers.h"
#include "engine/core/element.h"
#include "engine/render_gtk/native_node.h"

namespace ui::render_gtk {

class Renderer;

// What an adapter uses of the renderer that draws it.
class KindContext {
 public:
  explicit KindContext(Renderer& r) : renderer_(r) {}
  // For signal hooks.
  Renderer* renderer() const { return &renderer_; }
  std::string classFor(const std::string& selectorPrefix, const std::string& body) const;
  Color outlineColour() const;
  // A field made in this frame takes the focus once it is in the window.
  void focusWhenPlaced(std::uint64_t id) const;
  void watchScrollController(NativeNode& n, std::uint64_t id, GtkAdjustment* adj,
                             const std::shared_ptr<ScrollController>& controller) const;
  // The node of a live primitive made already (a child, once syncing has made it).
  NativeNode& node(std::uint64_t id) const;

 private:
  Renderer& renderer_;
};

struct KindAdapter {
  // Makes n.outer, and n.host (with n.slotHosts) where children go.
  void (*create)(KindContext& cx, NativeNode& n, RenderElement* e);
  // Writes the props into the native widgets; null when a kind has none to write.
  void (*update)(KindContext& cx, NativeNode& n, RenderElement* e) = nullptr;
  // Lays out child, the index-th render child, whose native widget is w; null when nothing to set.
  void (*pack)(KindContext& cx, const NativeNode& parent, RenderElement* parentEl,
               RenderElement* child, GtkWidget* w, std::size_t index) = nullptr;
  // Puts want into host in order (those wanted no longer are out already); null: host is a box.
  void (*place)(GtkWidget* host, const std::vector<GtkWidget*>& want) = nullptr;
  // Drawn in the window theme's colours, so updated again when that theme changes.
  bool followsWindowTheme = false;
};

using KindTable = std::unordered_map<std::string_view, KindAdapter>;

// The adapter of kind; kinds not in the table show their name in place of their widget.
const KindAdapter& adapterFor(std::string_view kind);

// An update, or a pack, that reads the props P of its primitive (of the parent, for a pack).
template <typename P, auto F>
void withProps(KindContext& cx, NativeNode& n, RenderElement* e) {
  if (auto* p = e->propsAs<P>()) F(cx, n, e, *p);
}
template <typename P, auto F>
void packWithProps(KindContext& cx, const NativeNode& parent, RenderElement* parentEl,
                   RenderElement* child, GtkWidget* w, std::size_t index) {
  if (auto* p = parentEl->propsAs<P>()) F(cx, parent, parentEl, child, w, index, *p);
}

// Outer: margin, decoration and size; inner box (the host): padding. fillHost makes the host
// homogeneous, so that a one-child box's child fills it and aligns within.
void createBox(NativeNode& n, GtkWidget* outer, bool fillHost);
// A box of one child that only lays it out.
void createPlainBox(KindContext& cx, NativeNode& n, RenderElement* e);

// An event box whose pointer events go to the engine's arena with the primitive's path; children
// go in its box (n.host).
void createEventBox(KindContext& cx, NativeNode& n, RenderElement* e);

// The families, one file each.
void addContentKinds(KindTable& t);   // text, icons, images, custom paint, dividers, progress
void addControlKinds(KindTable& t);   // buttons, fields, toggles, sliders, drop-downs
void addGestureKinds(KindTable& t);   // detectors, list tiles, chips, modal barriers
void addLayoutKinds(KindTable& t);    // flex, stack, wrap, containers and single-child boxes
void addScrollKinds(KindTable& t);    // scroll views and lazy lists
void addScaffoldKinds(KindTable& t);  // scaffold, app bars, tabs, cards, dialogs, menus, overlays
void addDataTableKinds(KindTable& t);  // data table rows

}  // namespace ui::render_gtk
