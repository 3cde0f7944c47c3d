// Material surfaces and the navigator's layers: scaffolds, app bars, tab bars and their views,
// cards, dialogs, menus, bottom sheets, snack bars and overlays.
#include <algorithm>
#include <string>

#include "engine/core/overlay.h"
#include "engine/render_gtk/kinds/kinds.h"
#include "engine/render_gtk/limit_box.h"
#include "engine/render_gtk/native_helpers.h"
#include "engine/widgets/material.h"

namespace ui::render_gtk {
namespace {

// Where a floating button goes in a scaffold of `size`: over the body's end, centre or start,
// above the bottom bar or centred on its top edge when docked.
GdkRectangle fabPlace(FloatingActionButtonLocation at, int width, int height, int barHeight,
                      int fabWidth, int fabHeight) {
  using L = FloatingActionButtonLocation;
  int x = width - 16 - fabWidth;
  if (at == L::startFloat) x = 16;
  if (at == L::centerFloat || at == L::centerDocked) x = (width - fabWidth) / 2;
  const bool docked = (at == L::endDocked || at == L::centerDocked) && barHeight > 0;
  int y = docked ? height - barHeight - fabHeight / 2 : height - barHeight - 16 - fabHeight;
  return {x, y, fabWidth, fabHeight};
}

constexpr const char* kSlotKey = "ui-scaffold-slot";
constexpr const char* kFabLocationKey = "ui-fab-location";

gboolean onPlaceFab(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* out, gpointer) {
  GtkRequisition natural;
  gtk_widget_get_preferred_size(child, nullptr, &natural);
  int barHeight = 0;
  if (GtkWidget* column = gtk_bin_get_child(GTK_BIN(overlay))) {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(column));
    for (GList* k = kids; k; k = k->next) {
      auto* w = static_cast<GtkWidget*>(k->data);
      if (g_object_get_data(G_OBJECT(w), kSlotKey) && gtk_widget_get_visible(w))
        barHeight = gtk_widget_get_allocated_height(w);
    }
    g_list_free(kids);
  }
  auto at = static_cast<FloatingActionButtonLocation>(
      GPOINTER_TO_INT(g_object_get_data(G_OBJECT(overlay), kFabLocationKey)));
  *out = fabPlace(at, gtk_widget_get_allocated_width(GTK_WIDGET(overlay)),
                  gtk_widget_get_allocated_height(GTK_WIDGET(overlay)), barHeight, natural.width,
                  natural.height);
  return TRUE;
}

// The bars and body in a column; the floating button in a layer above them.
void createScaffold(KindContext&, NativeNode& n, RenderElement*) {
  createBox(n, gtk_overlay_new(), false);
  gtk_widget_set_hexpand(n.outer, TRUE);
  gtk_widget_set_vexpand(n.outer, TRUE);
  GtkWidget* fab = newBox();
  gtk_overlay_add_overlay(GTK_OVERLAY(n.outer), fab);
  n.slotHosts.push_back({{"floatingActionButton"}, fab, {}});
  g_signal_connect(n.outer, "get-child-position", G_CALLBACK(onPlaceFab), nullptr);
}

void updateScaffold(KindContext& cx, NativeNode& n, RenderElement*, const ScaffoldPrimitiveProps& p) {
  setClass(n.host, n.hostCssClass, cx.classFor("", decorationRule(p.backgroundColor, nullptr)));
  g_object_set_data(G_OBJECT(n.outer), kFabLocationKey,
                    GINT_TO_POINTER(static_cast<int>(p.floatingActionButtonLocation)));
  gtk_widget_queue_resize(n.outer);
}

void packScaffold(KindContext&, const NativeNode&, RenderElement* parentEl, RenderElement*,
                  GtkWidget* w, std::size_t index, const ScaffoldPrimitiveProps&) {
  std::string slot = parentEl->renderWidget().slotName(index);
  // Children are indexed by render order; the body is the one that grows.
  if (slot == "body") gtk_widget_set_vexpand(w, TRUE);
  // The floating button keeps clear of the bottom bar (see onPlaceFab).
  g_object_set_data(G_OBJECT(w), kSlotKey,
                    GINT_TO_POINTER(slot == "bottomNavigationBar" ? 1 : 0));
}

void createAppBar(KindContext&, NativeNode& n, RenderElement*) {
  n.outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  n.host = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_size_request(n.host, -1, 56);
  gtk_widget_set_margin_start(n.host, 16);
  gtk_widget_set_margin_end(n.host, 16);
  gtk_widget_show(n.host);
  gtk_container_add(GTK_CONTAINER(n.outer), n.host);
  n.slotHosts.push_back({{"bottom"}, newBox(), {}});
  gtk_container_add(GTK_CONTAINER(n.outer), n.slotHosts.back().box);
}

void updateAppBar(KindContext& cx, NativeNode& n, RenderElement*, const AppBarPrimitiveProps& p) {
  std::string body;
  body += "background-color: " + rgba(p.backgroundColor) + ";";
  body += "color: " + rgba(p.foregroundColor) + ";";
  setClass(n.outer, n.cssClass, cx.classFor("", body));
}

void packAppBar(KindContext&, const NativeNode&, RenderElement* parentEl, RenderElement*,
                GtkWidget* w, std::size_t index, const AppBarPrimitiveProps& p) {
  const bool title = parentEl->renderWidget().slotName(index) == "title";
  // Set outright, so a child that expands (a centred mark, say) cannot stretch the bar.
  gtk_widget_set_hexpand(w, title);
  gtk_widget_set_vexpand(w, FALSE);
  if (title) gtk_widget_set_halign(w, p.centerTitle ? GTK_ALIGN_CENTER : GTK_ALIGN_START);
  gtk_widget_set_valign(w, GTK_ALIGN_CENTER);
}

void createTabBar(KindContext&, NativeNode& n, RenderElement*) {
  n.outer = n.host = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
}

void updateTabBar(KindContext&, NativeNode& n, RenderElement*, const TabBarPrimitiveProps& p) {
  gtk_box_set_homogeneous(GTK_BOX(n.host), !p.isScrollable);
}

void packTabBar(KindContext& cx, const NativeNode&, RenderElement*, RenderElement* child,
                GtkWidget* w, std::size_t index, const TabBarPrimitiveProps& tabs) {
  // The selected tab carries the indicator; tabs are the children, one detector each.
  std::string selected =
      cx.classFor("", "border-bottom: 2px solid " +
                          rgba(tabs.indicatorColor) + "; padding: 12px;" +
                          (tabs.labelColor ? "color: " + rgba(*tabs.labelColor) + ";" : ""));
  std::string plain = cx.classFor("", "border-bottom: 2px solid transparent; padding: 12px;");
  // A detector's event box draws nothing; its inner box shows the indicator.
  NativeNode& tab = cx.node(child->id());
  setClass(tab.host ? tab.host : w, tab.hostCssClass, int(index) == tabs.index ? selected : plain);
  // Tabs of a scrollable bar are as wide as their labels and sit at its start, even when their
  // content asks for all the room (a centred label); a fixed bar shares its width evenly.
  if (tabs.isScrollable) gtk_widget_set_hexpand(w, FALSE);
}

void packTabBarView(KindContext&, const NativeNode&, RenderElement*, RenderElement*, GtkWidget* w,
                    std::size_t, const TabBarViewPrimitiveProps&) {
  gtk_widget_set_vexpand(w, TRUE);
}

void updateCard(KindContext& cx, NativeNode& n, RenderElement*, const CardPrimitiveProps& p) {
  setMargins(n.outer, p.margin);
  BoxDecoration d{
      .color = p.color,
      .borderRadius = p.borderRadius,
      .boxShadow = {BoxShadow{
          .color = Color(0x33000000), .offset = {0, p.elevation}, .blurRadius = 2 * p.elevation}}};
  setClass(n.outer, n.cssClass, cx.classFor("", decorationRule(std::nullopt, &d)));
}

// A surface over a barrier: its own input window takes the clicks that land on it, so only those
// beside it reach the barrier below (the layers above the navigator's pages let input through).
GtkWidget* newSurfaceTakingClicks(GtkWidget* content) {
  GtkWidget* box = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
  gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  gtk_container_add(GTK_CONTAINER(box), content);
  gtk_widget_show(content);
  return box;
}

void createDialog(KindContext&, NativeNode& n, RenderElement*) {
  n.host = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  n.outer = newSurfaceTakingClicks(n.host);
  gtk_widget_set_halign(n.outer, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(n.outer, GTK_ALIGN_CENTER);
}

void updateDialog(KindContext& cx, NativeNode& n, RenderElement*, const AlertDialogPrimitiveProps& p) {
  std::string body =
      "border-radius: 16px; padding: 24px; min-width: 280px;"
      "box-shadow: 0 4px 16px rgba(0,0,0,0.3);";
  body += "background-color: " + rgba(p.backgroundColor) + ";";
  setClass(n.host, n.hostCssClass, cx.classFor("", body));
  if (p.width) setSize(n.host, p.width, std::nullopt);
}

void packDialog(KindContext&, const NativeNode&, RenderElement* parentEl, RenderElement*,
                GtkWidget* w, std::size_t index) {
  std::string slot = parentEl->renderWidget().slotName(index);
  if (slot.rfind("action", 0) == 0) gtk_widget_set_halign(w, GTK_ALIGN_END);
}

// The engine runs a menu (its route, its items' taps); here it is a card.
void createMenu(KindContext&, NativeNode& n, RenderElement*) {
  n.host = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  n.outer = newSurfaceTakingClicks(n.host);
  gtk_widget_set_halign(n.outer, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(n.outer, GTK_ALIGN_CENTER);
}

void updateMenu(KindContext& cx, NativeNode& n, RenderElement*, const PopupMenuProps& p) {
  setClass(n.host, n.hostCssClass,
           cx.classFor("", "background-color: " + rgba(p.backgroundColor) +
                               "; border-radius: 4px; padding: 8px 12px;"
                               "box-shadow: 0 2px 8px rgba(0,0,0,0.3);"));
}

// A modal sheet sits at the window's bottom edge, as tall as its content and as wide as the
// window, white unless it has a colour of its own. Unlike the painted layout it is not held to
// 640 px: native wrapping rows (chips, wraps) would break their labels at that width.
// The drag handle, when asked for, is a short bar centred above the content.
constexpr const char* kDragHandle = "ui-drag-handle";

void createBottomSheet(KindContext&, NativeNode& n, RenderElement*) {
  GtkWidget* surface = ui_limit_box_new();
  GtkWidget* column = newBox();
  GtkWidget* handle = newBox();
  gtk_widget_set_size_request(handle, 32, 4);
  gtk_widget_set_halign(handle, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_top(handle, 9);
  gtk_widget_set_margin_bottom(handle, 9);
  n.host = newBox();
  gtk_container_add(GTK_CONTAINER(column), handle);
  gtk_container_add(GTK_CONTAINER(column), n.host);
  gtk_container_add(GTK_CONTAINER(surface), column);
  n.outer = newSurfaceTakingClicks(surface);
  g_object_set_data(G_OBJECT(n.outer), kDragHandle, handle);
  gtk_widget_set_halign(n.outer, GTK_ALIGN_FILL);
  gtk_widget_set_valign(n.outer, GTK_ALIGN_END);
}

void updateBottomSheet(KindContext& cx, NativeNode& n, RenderElement*, const BottomSheetProps& p) {
  std::string body = "border-radius: 28px 28px 0 0;";
  body += "background-color: " + rgba(p.backgroundColor.value_or(Colors::white)) + ";";
  setClass(gtk_bin_get_child(GTK_BIN(n.outer)), n.cssClass, cx.classFor("", body));
  auto* handle = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(n.outer), kDragHandle));
  gtk_widget_set_visible(handle, p.showDragHandle);
  // The sheet's content box takes no class of its own, so its slot holds the handle's.
  setClass(handle, n.hostCssClass,
           cx.classFor("", "background-color: " + rgba(cx.outlineColour().withOpacity(0.6)) +
                               "; border-radius: 2px;"));
}

void createSnackBar(KindContext&, NativeNode& n, RenderElement*) {
  createBox(n, newBox(), false);
}

void updateSnackBar(KindContext& cx, NativeNode& n, RenderElement*, const SnackBarPrimitiveProps& p) {
  setClass(n.outer, n.cssClass,
           cx.classFor("", "background-color: " + rgba(p.backgroundColor) +
                               "; color: #f4eff4; border-radius: 4px; padding: 14px 16px;"
                               "margin: 12px;"));
  gtk_widget_set_valign(n.outer, GTK_ALIGN_END);
}

// Where a layer goes along one axis of an overlay `extent` long: filling it, or at its natural
// length where its alignment says. Never longer than the overlay: GTK's own placement gives a
// layer at least its minimum length for its minimum width, and wrapping text makes that far
// taller than the window, which pushes a sheet at the layer's bottom out of sight.
void placeLayerOnAxis(GtkAlign align, int natural, int extent, int& offset, int& length) {
  length = align == GTK_ALIGN_FILL ? extent : std::clamp(natural, 0, extent);
  offset = 0;
  if (align == GTK_ALIGN_END) offset = extent - length;
  if (align == GTK_ALIGN_CENTER) offset = (extent - length) / 2;
}

gboolean onPlaceLayer(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* out, gpointer) {
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(overlay));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(overlay));
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_width(child, &minimum, &natural);
  placeLayerOnAxis(gtk_widget_get_halign(child), natural, width, out->x, out->width);
  gtk_widget_get_preferred_height_for_width(child, out->width, &minimum, &natural);
  placeLayerOnAxis(gtk_widget_get_valign(child), natural, height, out->y, out->height);
  return TRUE;
}

void createOverlay(KindContext&, NativeNode& n, RenderElement*) {
  // A navigator's pages take all the room they are given, whatever their content asks for.
  n.outer = n.host = gtk_overlay_new();
  gtk_widget_set_hexpand(n.outer, TRUE);
  gtk_widget_set_vexpand(n.outer, TRUE);
  g_signal_connect(n.outer, "get-child-position", G_CALLBACK(onPlaceLayer), nullptr);
}

// The first child is the base; the rest are layers above it, bottom first.
void placeLayers(GtkWidget* host, const std::vector<GtkWidget*>& want) {
  GtkWidget* base = gtk_bin_get_child(GTK_BIN(host));
  if (!want.empty() && base != want[0]) {
    if (base) gtk_container_remove(GTK_CONTAINER(host), base);
    detach(want[0]);
    gtk_container_add(GTK_CONTAINER(host), want[0]);
  }
  for (std::size_t i = 1; i < want.size(); ++i) {
    if (gtk_widget_get_parent(want[i]) != host) {
      detach(want[i]);
      gtk_overlay_add_overlay(GTK_OVERLAY(host), want[i]);
    }
    gtk_overlay_reorder_overlay(GTK_OVERLAY(host), want[i], int(i) - 1);
  }
}

// Layers of entries that are not opaque (barriers, sheets, dialogs, pages still coming in) let
// input through where none of their own widgets takes it.
void packLayer(KindContext&, const NativeNode& parent, RenderElement*, RenderElement*,
               GtkWidget* w, std::size_t index, const OverlayProps& p) {
  if (index == 0 || gtk_widget_get_parent(w) != parent.host) return;
  const bool opaque = index < p.opaque.size() ? bool(p.opaque[index]) : true;
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(parent.host), w, !opaque);
}

}  // namespace

void addScaffoldKinds(KindTable& t) {
  t["Scaffold"] = {.create = createScaffold,
                   .update = withProps<ScaffoldPrimitiveProps, updateScaffold>,
                   .pack = packWithProps<ScaffoldPrimitiveProps, packScaffold>};
  t["AppBar"] = {.create = createAppBar,
                 .update = withProps<AppBarPrimitiveProps, updateAppBar>,
                 .pack = packWithProps<AppBarPrimitiveProps, packAppBar>};
  t["TabBar"] = {.create = createTabBar,
                 .update = withProps<TabBarPrimitiveProps, updateTabBar>,
                 .pack = packWithProps<TabBarPrimitiveProps, packTabBar>};
  t["TabBarView"] = {.create = createPlainBox,
                     .pack = packWithProps<TabBarViewPrimitiveProps, packTabBarView>};
  t["Card"] = {.create = createPlainBox, .update = withProps<CardPrimitiveProps, updateCard>};
  t["Dialog"] = {.create = createDialog,
                 .update = withProps<AlertDialogPrimitiveProps, updateDialog>,
                 .pack = packDialog};
  t["Menu"] = {.create = createMenu, .update = withProps<PopupMenuProps, updateMenu>};
  t["BottomSheet"] = {.create = createBottomSheet,
                      .update = withProps<BottomSheetProps, updateBottomSheet>,
                      .followsWindowTheme = true};
  t["SnackBar"] = {.create = createSnackBar, .update = withProps<SnackBarPrimitiveProps, updateSnackBar>};
  t["Overlay"] = {.create = createOverlay,
                  .pack = packWithProps<OverlayProps, packLayer>,
                  .place = placeLayers};
}

}  // namespace ui::render_gtk
