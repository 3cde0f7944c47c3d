// Primitives that take pointer events on an event box and hand them to the engine's arena:
// gesture detectors, listeners, modal barriers, list tiles and chips.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/binding.h"
#include "engine/core/navigator.h"
#include "engine/render_gtk/kinds/kinds.h"
#include "engine/render_gtk/native_helpers.h"
#include "engine/render_gtk/renderer.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/input.h"
#include "engine/widgets/material.h"

namespace ui::render_gtk {
namespace {

int buttonsMask(guint button) {
  switch (button) {
    case 1:
      return kPrimaryButton;
    case 2:
      return kMiddleButton;
    case 3:
      return kSecondaryButton;
    case 8:
      return kBackButton;
    case 9:
      return kForwardButton;
    default:
      return 0;
  }
}

PointerEvent pointerEvent(PointerEventType type, double x, double y, int buttons,
                          GdkDevice* device) {
  PointerEvent ev{.type = type, .position = {x, y}, .buttons = buttons};
  switch (device ? gdk_device_get_source(device) : GDK_SOURCE_MOUSE) {
    case GDK_SOURCE_TOUCHSCREEN:
      ev.kind = PointerDeviceKind::touch;
      break;
    case GDK_SOURCE_PEN:
    case GDK_SOURCE_ERASER:
      ev.kind = PointerDeviceKind::stylus;
      break;
    default:
      break;
  }
  return ev;
}

// The root-window point in the widget's own frame; none before it is shown.
std::optional<Offset> localTo(GtkWidget* widget, double xRoot, double yRoot) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window || !gtk_widget_get_realized(widget)) return std::nullopt;
  int ox = 0, oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  if (!gtk_widget_get_has_window(widget)) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    ox += a.x;
    oy += a.y;
  }
  return Offset{xRoot - ox, yRoot - oy};
}

// Pointer events on a detector's event box go to the engine's arena with its path.
gboolean onButton(GtkWidget* widget, GdkEventButton* ev, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  RenderElement* e = elementOf(h);
  if (!e) return FALSE;
  bool down = ev->type == GDK_BUTTON_PRESS;
  if (ev->type != GDK_BUTTON_PRESS && ev->type != GDK_BUTTON_RELEASE) return TRUE;
  int buttons = down ? buttonsMask(ev->button) : 0;
  PointerEvent event =
      pointerEvent(down ? PointerEventType::down : PointerEventType::up, ev->x_root, ev->y_root,
                   buttons, gdk_event_get_source_device(reinterpret_cast<GdkEvent*>(ev)));
  event.localPosition = localTo(widget, ev->x_root, ev->y_root);
  h->renderer->binding().pointerRouter().dispatch(event, hitPathFrom(e));
  return TRUE;
}

gboolean onMotion(GtkWidget* widget, GdkEventMotion* ev, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  RenderElement* e = elementOf(h);
  if (!e) return FALSE;
  int buttons = (ev->state & GDK_BUTTON1_MASK ? kPrimaryButton : 0) |
                (ev->state & GDK_BUTTON3_MASK ? kSecondaryButton : 0);
  PointerEvent event = pointerEvent(buttons ? PointerEventType::move : PointerEventType::hover,
                                    ev->x_root, ev->y_root, buttons, nullptr);
  event.localPosition = localTo(widget, ev->x_root, ev->y_root);
  h->renderer->binding().pointerRouter().dispatch(event, hitPathFrom(e));
  return FALSE;
}

gboolean onLeave(GtkWidget*, GdkEventCrossing* ev, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (ev->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  h->renderer->binding().pointerRouter().dispatch({.type = PointerEventType::exit, .buttons = 0},
                                                  {});
  return FALSE;
}
}  // namespace

void createEventBox(KindContext& cx, NativeNode& n, RenderElement* e) {
  Renderer* r = cx.renderer();
  const std::uint64_t id = e->id();
  n.outer = gtk_event_box_new();
  gtk_widget_add_events(n.outer, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK);
  n.host = newBox();
  gtk_container_add(GTK_CONTAINER(n.outer), n.host);
  n.handlers.push_back(connectHook(n.outer, "button-press-event", onButton, hook(r, id)));
  n.handlers.push_back(connectHook(n.outer, "button-release-event", onButton, hook(r, id)));
  n.handlers.push_back(connectHook(n.outer, "motion-notify-event", onMotion, hook(r, id)));
  n.handlers.push_back(connectHook(n.outer, "leave-notify-event", onLeave, hook(r, id)));
}

namespace {

// Takes the events over its child and draws nothing of its own.
void createDetector(KindContext& cx, NativeNode& n, RenderElement* e) {
  createEventBox(cx, n, e);
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(n.outer), FALSE);
}

void createListTile(KindContext& cx, NativeNode& n, RenderElement* e) {
  createEventBox(cx, n, e);
  // Leading, the title over the subtitle, trailing.
  gtk_orientable_set_orientation(GTK_ORIENTABLE(n.host), GTK_ORIENTATION_HORIZONTAL);
  gtk_box_set_spacing(GTK_BOX(n.host), 16);
  setMargins(n.host, EdgeInsets::symmetric(16, 8));
  for (std::vector<std::string> slots :
       {std::vector<std::string>{"leading"}, {"title", "subtitle"}, {"trailing"}}) {
    GtkWidget* box = newBox();
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    gtk_container_add(GTK_CONTAINER(n.host), box);
    n.slotHosts.push_back({std::move(slots), box, {}});
  }
  gtk_widget_set_hexpand(n.slotHosts[1].box, TRUE);
  // The leading part sits at the start of room at least 40 px wide.
  gtk_orientable_set_orientation(GTK_ORIENTABLE(n.slotHosts[0].box), GTK_ORIENTATION_HORIZONTAL);
  gtk_widget_set_size_request(n.slotHosts[0].box, 40, -1);
  // A tile takes all the width its parent lets it have.
  gtk_widget_set_hexpand(n.outer, TRUE);
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(n.outer), FALSE);
}

// A tile is at least 56 px tall, 72 with a subtitle, 88 for three lines (48 and 64 dense), as in
// the painted layout.
void updateListTile(KindContext&, NativeNode& n, RenderElement* e, const ListTilePrimitiveProps& p) {
  gtk_widget_set_sensitive(n.outer, p.enabled);
  bool leading = false, subtitle = false, trailing = false;
  const std::size_t parts = e->renderChildren().size();
  for (std::size_t i = 0; i < parts; ++i) {
    const std::string slot = e->renderWidget().slotName(i);
    leading = leading || slot == "leading";
    subtitle = subtitle || slot == "subtitle";
    trailing = trailing || slot == "trailing";
  }
  const int height = p.dense ? (subtitle ? 64 : 48) : p.isThreeLine ? 88 : subtitle ? 72 : 56;
  gtk_widget_set_size_request(n.outer, -1, height);
  // An empty part takes no room and no spacing.
  gtk_widget_set_visible(n.slotHosts[0].box, leading);
  gtk_widget_set_visible(n.slotHosts[2].box, trailing);
}

// A barrier covers all the room it is given and paints its colour there.
void createModalBarrier(KindContext& cx, NativeNode& n, RenderElement* e) {
  createEventBox(cx, n, e);
  gtk_widget_set_hexpand(n.outer, TRUE);
  gtk_widget_set_vexpand(n.outer, TRUE);
}

void updateModalBarrier(KindContext& cx, NativeNode& n, RenderElement*,
                        const ModalBarrierProps& p) {
  setClass(n.outer, n.cssClass, cx.classFor("", decorationRule(p.color, nullptr)));
}

// The input-only window of a detector's event box (where its pointer events and cursor are).
GdkWindow* inputWindowOf(GtkWidget* w) {
  if (!gtk_widget_get_realized(w)) return nullptr;
  if (gtk_widget_get_has_window(w)) return gtk_widget_get_window(w);
  for (GList* l = gdk_window_peek_children(gtk_widget_get_window(w)); l; l = l->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
    if (owner == w) return GDK_WINDOW(l->data);
  }
  return nullptr;
}

// The hand over a clickable ink well; the parent's cursor otherwise.
void applyInkWellCursor(GtkWidget* box, RenderElement* e) {
  GdkWindow* window = inputWindowOf(box);
  if (!window) return;
  auto* p = e ? e->propsAs<InkWellPrimitiveProps>() : nullptr;
  GdkCursor* cursor = nullptr;
  if (p && p->clickable) {
    GdkDisplay* display = gdk_window_get_display(window);
    cursor = gdk_cursor_new_from_name(display, "pointer");
    // Without a cursor theme the named cursor is missing; the core font has the hand.
    if (!cursor) cursor = gdk_cursor_new_for_display(display, GDK_HAND2);
  }
  gdk_window_set_cursor(window, cursor);
  if (cursor) g_object_unref(cursor);
}

void onInkWellRealized(GtkWidget* box, gpointer data) {
  applyInkWellCursor(box, elementOf(static_cast<Hook*>(data)));
}

void createInkWell(KindContext& cx, NativeNode& n, RenderElement* e) {
  createDetector(cx, n, e);
  n.handlers.push_back(
      connectHook(n.outer, "realize", onInkWellRealized, hook(cx.renderer(), e->id())));
}

// The tint is the host's background, under the child: rows and cards have transparent content.
void updateInkWell(KindContext& cx, NativeNode& n, RenderElement* e,
                   const InkWellPrimitiveProps& p) {
  setClass(n.host, n.hostCssClass,
           cx.classFor(
               "", "background-color: " + rgba(p.overlayColor) + ";" + radiusRule(p.borderRadius)));
  applyInkWellCursor(n.outer, e);
}

void updateChip(KindContext& cx, NativeNode& n, RenderElement*, const ChipPrimitiveProps& p) {
  setClass(n.host, n.hostCssClass,
           cx.classFor("", "background-color: " + rgba(p.backgroundColor) + "; border: 1px solid " +
                               rgba(p.borderColor) + "; border-radius: 8px; padding: 4px 12px;"));
  if (p.selected)
    gtk_widget_set_state_flags(n.outer, GTK_STATE_FLAG_CHECKED, FALSE);
  else
    gtk_widget_unset_state_flags(n.outer, GTK_STATE_FLAG_CHECKED);
  // Also tells accessibility the chip is disabled.
  gtk_widget_set_sensitive(n.outer, p.enabled);
}

}  // namespace

void addGestureKinds(KindTable& t) {
  t["GestureDetector"] = {.create = createDetector};
  t["Listener"] = {.create = createDetector};
  t["ModalBarrier"] = {.create = createModalBarrier,
                       .update = withProps<ModalBarrierProps, updateModalBarrier>};
  t["ListTile"] = {.create = createListTile,
                   .update = withProps<ListTilePrimitiveProps, updateListTile>};
  t["InkWell"] = {.create = createInkWell,
                  .update = withProps<InkWellPrimitiveProps, updateInkWell>};
  t["Chip"] = {.create = createDetector, .update = withProps<ChipPrimitiveProps, updateChip>};
}

}  // namespace ui::render_gtk
