// Keeps a tree of GTK widgets in step with the engine's primitives. Each primitive id owns one
// native widget for its whole life, so rebuilds update widgets in place and GTK's own focus,
// selection and scroll positions survive.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/binding.h"
#include "engine/core/controllers.h"
#include "engine/core/theme.h"
#include "engine/render_gtk/native_node.h"

namespace ui::render_gtk {

// Style rules as generated CSS classes, one class per distinct rule body, on the screen.
class CssClasses {
 public:
  ~CssClasses();
  // The class carrying body ("background-color: ...;"); empty body gives an empty name.
  std::string classFor(const std::string& selectorPrefix, const std::string& body);
  // Loads new rules into the provider (once per frame).
  void flush();

 private:
  std::map<std::string, std::string> classes_;
  std::string sheet_;
  bool dirty_ = false;
  GtkCssProvider* provider_ = nullptr;
};

class Renderer {
 public:
  // host: a GtkBox that receives the root primitives.
  Renderer(Binding& binding, GtkWidget* host);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Applies the changes of the frame just drawn.
  void applyFrameChanges();
  // The native widget of a live primitive (tests and hit testing); null when unknown.
  GtkWidget* widgetFor(std::uint64_t id) const;

  // Set while the renderer itself writes into a native widget, so its signal echoes are ignored.
  bool syncing() const { return syncing_ > 0; }
  Binding& binding() { return binding_; }
  // The user (or GTK's layout) moved a scroll view's adjustment: its controller follows.
  void scrollViewAdjusted(std::uint64_t id, GtkAdjustment* adj);
  // Scrolls the scrolled windows around e's widget, innermost first, so that it shows.
  bool ensureVisible(const Element& e);

 private:
  // The kind adapters (kinds/) reach the renderer's shared state through it.
  friend class KindContext;
  using Node = NativeNode;

  Node& ensure(RenderElement* e);
  void update(Node& n, RenderElement* e);
  void syncChildren(Node& n, RenderElement* e);
  // Drops the native widgets of primitives that are gone.
  void release(const std::vector<std::uint64_t>& ids);
  static void disconnect(Node& n);
  void watchScrollController(Node& n, std::uint64_t id, GtkAdjustment* adj,
                             const std::shared_ptr<ScrollController>& controller);
  // The primitives nearest the root, and the theme above them (null when there is none).
  std::vector<RenderElement*> rootPrimitives(const ThemeData** theme = nullptr) const;
  // True when the window's theme changed.
  bool applyWindowTheme(const ThemeData* theme);
  void applyNativeVariant();
  static void onDesktopThemeChanged(GObject*, GParamSpec*, gpointer self);
  Color outlineColour() const;

  Binding& binding_;
  GtkWidget* host_;
  std::vector<GtkWidget*> rootPlaced_;
  std::unordered_map<std::uint64_t, Node> nodes_;
  CssClasses css_;
  int syncing_ = 0;
  // A focused field made in this frame, focused once it is in the window.
  std::uint64_t focusWhenPlaced_ = 0;
  // The window follows the app's theme: its background, and the desktop theme's variant of the
  // same brightness for the native widgets.
  std::optional<ThemeData> windowTheme_;
  GtkCssProvider* variant_ = nullptr;
  std::vector<gulong> settingsHandlers_;
  GtkWidget* toplevel_ = nullptr;
  std::string hostThemeClass_, toplevelThemeClass_;
};

}  // namespace ui::render_gtk
