// Native controls the user works: buttons, text fields, toggles, sliders and drop-down fields.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/core/binding.h"
#include "engine/core/text_input.h"
#include "engine/render_gtk/kinds/kinds.h"
#include "engine/render_gtk/native_helpers.h"
#include "engine/render_gtk/renderer.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/input.h"

namespace ui::render_gtk {
namespace {

void onClicked(GtkWidget*, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (!h->renderer->syncing()) dispatchTap(h);
}

// The pointer over a native button: the engine's hover state (and its colours) follow.
gboolean onButtonCrossing(GtkWidget*, GdkEventCrossing* ev, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  RenderElement* e = elementOf(h);
  if (!e || ev->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  auto& router = h->renderer->binding().pointerRouter();
  if (ev->type == GDK_ENTER_NOTIFY)
    router.dispatch(
        {.type = PointerEventType::hover, .position = {ev->x_root, ev->y_root}, .buttons = 0},
        hitPathFrom(e));
  else
    router.dispatch({.type = PointerEventType::exit, .buttons = 0}, {});
  return FALSE;
}

// An entry reports a change before it moves its caret past the typed or pasted run, so the caret
// the edit leaves is noted as the edit starts: an input filter that rewrites the text then keeps
// the caret where the user typed.
constexpr const char* kEditCaret = "ui-edit-caret";

void onEntryInsertText(GtkEditable* editable, const gchar* text, gint length, gint* position,
                       gpointer) {
  const glong typed = g_utf8_strlen(text, length);
  g_object_set_data(G_OBJECT(editable), kEditCaret,
                    GINT_TO_POINTER(*position + static_cast<gint>(typed) + 1));
}

void onEntryDeleteText(GtkEditable* editable, gint start, gint, gpointer) {
  g_object_set_data(G_OBJECT(editable), kEditCaret, GINT_TO_POINTER(start + 1));
}

void onEntryChanged(GtkEditable* editable, gpointer data) {
  const int noted = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(editable), kEditCaret)) - 1;
  g_object_set_data(G_OBJECT(editable), kEditCaret, nullptr);
  auto* h = static_cast<Hook*>(data);
  if (h->renderer->syncing()) return;
  RenderElement* e = elementOf(h);
  if (!e) return;
  TextSelection selection = TextSelection::collapsed(noted);
  if (noted < 0) {
    gint cursor = 0, bound = 0;
    g_object_get(editable, "cursor-position", &cursor, "selection-bound", &bound, nullptr);
    selection = {bound, cursor};
  }
  if (TextInputClient* client = e->renderWidget().textInputClient())
    client->userEditedValue({gtk_entry_get_text(GTK_ENTRY(editable)), selection});
}

void onBufferChanged(GtkTextBuffer* buffer, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (h->renderer->syncing()) return;
  RenderElement* e = elementOf(h);
  if (!e) return;
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  if (TextInputClient* client = e->renderWidget().textInputClient()) client->userEdited(text);
  g_free(text);
}

void onEntryActivate(GtkEntry*, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  RenderElement* e = elementOf(h);
  if (!e) return;
  auto* p = e->propsAs<EditableTextProps>();
  if (TextInputClient* client = e->renderWidget().textInputClient(); client && p)
    client->performAction(p->action);
}

gboolean onEntryFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (h->renderer->syncing()) return FALSE;
  RenderElement* e = elementOf(h);
  if (!e) return FALSE;
  auto* p = e->propsAs<EditableTextProps>();
  if (TextInputClient* client = e->renderWidget().textInputClient(); client && p && !p->focused)
    client->requestFocus();
  return FALSE;
}

// A field with a tap of its own: a read-only one opens something instead of placing the caret.
gboolean onEntryPress(GtkWidget*, GdkEventButton* ev, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  RenderElement* e = elementOf(h);
  if (!e || ev->type != GDK_BUTTON_PRESS || ev->button != 1) return FALSE;
  auto* p = e->propsAs<EditableTextProps>();
  if (!p || !p->gestures.onTap) return FALSE;
  const bool readOnly = p->readOnly;
  auto onTap = p->gestures.onTap;  // the tap may rebuild the field
  onTap();
  return readOnly;
}

// A toggle the user flipped: the engine decides, the next frame shows its value.
void onToggled(GtkToggleButton*, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (!h->renderer->syncing()) dispatchTap(h);
}

// A segment the user clicked: it shows the engine's value until the engine changes it, so a
// click on the chosen segment, which changes nothing, leaves it down.
void onSegmentToggled(GtkToggleButton* button, gpointer data) {
  static bool restoring = false;
  auto* h = static_cast<Hook*>(data);
  if (restoring || h->renderer->syncing()) return;
  RenderElement* e = elementOf(h);
  auto* p = e ? e->propsAs<ToggleProps>() : nullptr;
  if (p) {
    restoring = true;
    gtk_toggle_button_set_active(button, p->value.value_or(false));
    restoring = false;
  }
  dispatchTap(h);
}

gboolean onSwitchStateSet(GtkSwitch*, gboolean, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (!h->renderer->syncing()) dispatchTap(h);
  return TRUE;  // the state follows the engine's value, set on update
}

void onSliderChanged(GtkRange* range, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (h->renderer->syncing()) return;
  RenderElement* e = elementOf(h);
  if (!e) return;
  if (auto* p = e->propsAs<SliderProps>(); p && p->onChanged)
    p->onChanged(gtk_range_get_value(range));
}

void createButton(KindContext& cx, NativeNode& n, RenderElement* e) {
  Renderer* r = cx.renderer();
  const std::uint64_t id = e->id();
  n.outer = gtk_button_new();
  n.host = newBox(GTK_ORIENTATION_HORIZONTAL);
  gtk_widget_set_halign(n.host, GTK_ALIGN_CENTER);
  gtk_container_add(GTK_CONTAINER(n.outer), n.host);
  n.handlers.push_back(connectHook(n.outer, "clicked", onClicked, hook(r, id)));
  for (const char* crossing : {"enter-notify-event", "leave-notify-event"})
    n.handlers.push_back(connectHook(n.outer, crossing, onButtonCrossing, hook(r, id)));
}

void updateButton(KindContext& cx, NativeNode& n, RenderElement*, const ButtonProps& p) {
  // The theme's fade between states would start from its own colours each time the class
  // changes (every state the engine resolves is a new class), showing a washed-out button.
  std::string body =
      "background-image: none; box-shadow: none; text-shadow: none; transition: none;";
  body += "background-color: " + rgba(p.backgroundColor) + ";";
  body += "color: " + rgba(p.foregroundColor) + ";";
  body += radiusRule(p.borderRadius);
  body += "padding: " + px(p.padding.top) + " " + px(p.padding.right) + " " + px(p.padding.bottom) +
          " " + px(p.padding.left) + ";";
  body += p.side ? "border: " + px(p.side->width) + " solid " + rgba(p.side->color) + ";"
                 : std::string("border-color: transparent;");
  if (p.elevation > 0)
    body +=
        "box-shadow: 0 " + px(p.elevation / 2) + " " + px(p.elevation * 2) + " rgba(0,0,0,0.25);";
  setClass(n.outer, n.cssClass, cx.classFor("button", body));
  gtk_widget_set_sensitive(n.outer, p.enabled);
  if (p.fixedSize) setSize(n.outer, p.fixedSize->width, p.fixedSize->height);
  gtk_widget_set_tooltip_text(n.outer, p.tooltip.empty() ? nullptr : p.tooltip.c_str());
}

// The field and what its decoration adds around it: the label above (when a hint takes the
// field's own place), the icons at its ends, the helper or error text below.
void createEntry(KindContext& cx, NativeNode& n, RenderElement* e) {
  Renderer* r = cx.renderer();
  const std::uint64_t id = e->id();
  n.outer = newBox();
  GtkWidget* label = newBox();
  GtkWidget* row = newBox(GTK_ORIENTATION_HORIZONTAL);
  gtk_box_set_spacing(GTK_BOX(row), 4);
  GtkWidget* prefix = newBox();
  GtkWidget* suffix = newBox();
  for (GtkWidget* icon : {prefix, suffix}) gtk_widget_set_valign(icon, GTK_ALIGN_CENTER);
  auto* props = e->propsAs<EditableTextProps>();
  const int lines = props ? props->maxLines : 1;
  GtkWidget* entry = nullptr;
  GtkWidget* field = nullptr;  // what sits in the row
  if (lines == 1) {
    field = entry = gtk_entry_new();
  } else {
    // Several lines: a text view, with a label standing in for the placeholder GTK lacks there.
    entry = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(entry), GTK_WRAP_WORD_CHAR);
    for (auto margin : {gtk_text_view_set_left_margin, gtk_text_view_set_right_margin,
                        gtk_text_view_set_top_margin, gtk_text_view_set_bottom_margin})
      margin(GTK_TEXT_VIEW(entry), 8);
    // A frame draws the border a one-line entry draws by itself.
    field = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(field), GTK_SHADOW_IN);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(field), overlay);
    // The scroller sets the field's height between its line limits (see updateEntry).
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_container_add(GTK_CONTAINER(scroller), entry);
    gtk_container_add(GTK_CONTAINER(overlay), scroller);
    g_object_set_data(G_OBJECT(n.outer), "ui-scroller", scroller);
    GtkWidget* placeholder = gtk_label_new("");
    gtk_widget_set_halign(placeholder, GTK_ALIGN_START);
    gtk_widget_set_valign(placeholder, GTK_ALIGN_START);
    gtk_widget_set_margin_start(placeholder, 10);
    gtk_widget_set_margin_top(placeholder, 8);
    gtk_style_context_add_class(gtk_widget_get_style_context(placeholder), "dim-label");
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), placeholder);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), placeholder, TRUE);
    g_object_set_data(G_OBJECT(n.outer), "ui-placeholder", placeholder);
    gtk_widget_show_all(field);
  }
  gtk_widget_show(entry);
  gtk_widget_show(field);
  gtk_widget_set_hexpand(field, TRUE);
  gtk_container_add(GTK_CONTAINER(row), prefix);
  gtk_container_add(GTK_CONTAINER(row), field);
  gtk_container_add(GTK_CONTAINER(row), suffix);
  GtkWidget* below = newBox();
  n.host = newBox();  // children in no slot (there are none today)
  for (GtkWidget* part : {label, row, below, n.host}) gtk_container_add(GTK_CONTAINER(n.outer), part);
  n.slotHosts.push_back({{"label"}, label, {}});
  n.slotHosts.push_back({{"prefixIcon"}, prefix, {}});
  n.slotHosts.push_back({{"suffixIcon"}, suffix, {}});
  n.slotHosts.push_back({{"helper", "error"}, below, {}});
  g_object_set_data(G_OBJECT(n.outer), kFocusTarget, entry);
  if (GTK_IS_ENTRY(entry)) {
    g_signal_connect(entry, "insert-text", G_CALLBACK(onEntryInsertText), nullptr);
    g_signal_connect(entry, "delete-text", G_CALLBACK(onEntryDeleteText), nullptr);
    n.handlers.push_back(connectHook(entry, "changed", onEntryChanged, hook(r, id)));
    n.handlers.push_back(connectHook(entry, "activate", onEntryActivate, hook(r, id)));
  } else {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(entry));
    n.handlers.push_back(connectHook(buffer, "changed", onBufferChanged, hook(r, id)));
  }
  n.handlers.push_back(connectHook(entry, "focus-in-event", onEntryFocusIn, hook(r, id)));
  n.handlers.push_back(connectHook(entry, "button-press-event", onEntryPress, hook(r, id)));
}

// Room for the lines asked for: between minLines and maxLines, or maxLines.
void setLineLimits(NativeNode& n, const EditableTextProps& p) {
  auto* scroller = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(n.outer), "ui-scroller"));
  GtkWidget* view = focusTargetOf(n.outer);
  if (!scroller || !GTK_IS_TEXT_VIEW(view)) return;
  // Lines measured in the view's own font, plus its top and bottom margins.
  auto height = [view](int lines) {
    std::string text = "X";
    for (int i = 1; i < lines; ++i) text += "\nX";
    PangoLayout* layout = gtk_widget_create_pango_layout(view, text.c_str());
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return h + gtk_text_view_get_top_margin(GTK_TEXT_VIEW(view)) +
           gtk_text_view_get_bottom_margin(GTK_TEXT_VIEW(view));
  };
  int least = p.minLines ? std::max(1, *p.minLines) : std::max(1, p.maxLines);
  auto* s = GTK_SCROLLED_WINDOW(scroller);
  // GTK refuses a minimum above the maximum in force, and the reverse.
  gtk_scrolled_window_set_min_content_height(s, -1);
  gtk_scrolled_window_set_max_content_height(s, p.maxLines > 0 ? height(std::max(p.maxLines, least)) : -1);
  gtk_scrolled_window_set_min_content_height(s, height(least));
}

// A text view's text, and its placeholder shown only while it is empty.
void updateTextView(NativeNode& n, GtkTextView* view, const EditableTextProps& p,
                    const std::string& hint) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* shown = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  if (p.text != shown) gtk_text_buffer_set_text(buffer, p.text.c_str(), -1);
  g_free(shown);
  gtk_text_view_set_editable(view, !p.readOnly);
  if (auto* placeholder = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(n.outer), "ui-placeholder"))) {
    gtk_label_set_text(GTK_LABEL(placeholder), hint.c_str());
    gtk_widget_set_visible(placeholder, p.text.empty() && !hint.empty());
  }
}

void updateEntry(KindContext& cx, NativeNode& n, RenderElement* e, const EditableTextProps& p) {
  GtkWidget* field = focusTargetOf(n.outer);
  // The label stands above the field once the hint or the text takes the field's place, else it
  // is the placeholder.
  const bool labelAbove = !p.decoration.labelText.empty() &&
                          (!p.decoration.hintText.empty() || !p.text.empty());
  gtk_widget_set_visible(n.slotHosts[0].box, labelAbove);
  const std::string& hint =
      p.decoration.hintText.empty() ? p.decoration.labelText : p.decoration.hintText;
  gtk_widget_set_sensitive(field, p.enabled);
  setLineLimits(n, p);
  if (GTK_IS_TEXT_VIEW(field)) {
    updateTextView(n, GTK_TEXT_VIEW(field), p, hint);
  } else {
    GtkEntry* entry = GTK_ENTRY(field);
    if (p.text != gtk_entry_get_text(entry)) {
      gtk_entry_set_text(entry, p.text.c_str());
      if (p.selection.isValid())
        gtk_editable_select_region(GTK_EDITABLE(entry), p.selection.baseOffset,
                                   p.selection.extentOffset);
    }
    gtk_entry_set_visibility(entry, !p.obscureText);
    gtk_editable_set_editable(GTK_EDITABLE(entry), !p.readOnly);
    gtk_entry_set_placeholder_text(entry, hint.c_str());
  }
  if (p.focused && !gtk_widget_has_focus(field)) {
    // A field made in this frame is not in the window yet; it takes the focus once placed.
    if (gtk_widget_is_toplevel(gtk_widget_get_toplevel(field)))
      gtk_widget_grab_focus(field);
    else
      cx.focusWhenPlaced(e->id());
  }
}

void createToggle(KindContext& cx, NativeNode& n, RenderElement* e) {
  Renderer* r = cx.renderer();
  const std::uint64_t id = e->id();
  auto* p = e->propsAs<ToggleProps>();
  if (p && p->type == ToggleProps::Type::switch_) {
    n.outer = gtk_switch_new();
    gtk_widget_set_valign(n.outer, GTK_ALIGN_CENTER);
    n.handlers.push_back(connectHook(n.outer, "state-set", onSwitchStateSet, hook(r, id)));
  } else if (p && p->type == ToggleProps::Type::radio && !e->renderWidget().children().empty()) {
    // A choice that shows its own content (a segment of a segmented button) is a toggle button.
    n.outer = gtk_toggle_button_new();
    n.host = newBox(GTK_ORIENTATION_HORIZONTAL);
    gtk_widget_set_halign(n.host, GTK_ALIGN_CENTER);
    gtk_container_add(GTK_CONTAINER(n.outer), n.host);
    n.handlers.push_back(connectHook(n.outer, "toggled", onSegmentToggled, hook(r, id)));
  } else {
    n.outer = p && p->type == ToggleProps::Type::radio ? gtk_radio_button_new(nullptr)
                                                       : gtk_check_button_new();
    n.handlers.push_back(connectHook(n.outer, "toggled", onToggled, hook(r, id)));
  }
}

// The segments side by side, joined into one control by the theme.
void createSegmented(KindContext&, NativeNode& n, RenderElement*) {
  n.outer = newBox(GTK_ORIENTATION_HORIZONTAL);
  gtk_box_set_homogeneous(GTK_BOX(n.outer), TRUE);
  gtk_style_context_add_class(gtk_widget_get_style_context(n.outer), "linked");
  n.host = n.outer;
}

void updateToggle(KindContext&, NativeNode& n, RenderElement*, const ToggleProps& p) {
  bool on = p.value.value_or(false);
  if (GTK_IS_SWITCH(n.outer)) {
    gtk_switch_set_active(GTK_SWITCH(n.outer), on);
    gtk_switch_set_state(GTK_SWITCH(n.outer), on);
  } else {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(n.outer), on);
    gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(n.outer), !p.value.has_value());
  }
  gtk_widget_set_sensitive(n.outer, p.enabled);
}

// The value the scale shows: the slider's label when it has one, else the plain number.
gchar* onSliderFormat(GtkScale*, gdouble value, gpointer data) {
  auto* h = static_cast<Hook*>(data);
  if (RenderElement* e = elementOf(h))
    if (auto* p = e->propsAs<SliderProps>(); p && !p->label.empty()) return g_strdup(p->label.c_str());
  return g_strdup_printf("%g", value);
}

void createSlider(KindContext& cx, NativeNode& n, RenderElement* e) {
  n.outer = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 1, 0.01);
  n.handlers.push_back(
      connectHook(n.outer, "value-changed", onSliderChanged, hook(cx.renderer(), e->id())));
  n.handlers.push_back(
      connectHook(n.outer, "format-value", onSliderFormat, hook(cx.renderer(), e->id())));
}

void updateSlider(KindContext&, NativeNode& n, RenderElement*, const SliderProps& p) {
  GtkRange* r = GTK_RANGE(n.outer);
  gtk_range_set_range(r, p.min, p.max > p.min ? p.max : p.min + 1);
  if (p.divisions && *p.divisions > 0)
    gtk_range_set_increments(r, (p.max - p.min) / *p.divisions, (p.max - p.min) / *p.divisions);
  gtk_range_set_value(r, p.value);
  gtk_widget_set_sensitive(n.outer, bool(p.onChanged));
}

// The engine runs a drop-down (a tap opens the menu route); here it is a framed field with its
// label above.
void createDropdown(KindContext&, NativeNode& n, RenderElement*) {
  n.outer = newBox();
  GtkWidget* label = newBox();
  gtk_widget_set_margin_start(label, 4);
  gtk_widget_set_margin_bottom(label, 4);
  n.host = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_show(n.host);
  for (GtkWidget* part : {label, n.host}) gtk_container_add(GTK_CONTAINER(n.outer), part);
  n.slotHosts.push_back({{"label"}, label, {}});
}

void updateDropdown(KindContext& cx, NativeNode& n, RenderElement*, const DropdownProps& p) {
  gtk_widget_set_visible(n.slotHosts[0].box, !p.decoration.labelText.empty());
  setClass(n.host, n.hostCssClass,
           cx.classFor("", "border: 1px solid " + rgba(cx.outlineColour()) +
                               "; border-radius: 4px; padding: 12px 16px;"));
}

}  // namespace

void addControlKinds(KindTable& t) {
  t["Button"] = {.create = createButton, .update = withProps<ButtonProps, updateButton>};
  t["EditableText"] = {.create = createEntry, .update = withProps<EditableTextProps, updateEntry>};
  t["Toggle"] = {.create = createToggle, .update = withProps<ToggleProps, updateToggle>};
  t["SegmentedButton"] = {.create = createSegmented};
  t["Slider"] = {.create = createSlider, .update = withProps<SliderProps, updateSlider>};
  t["Dropdown"] = {.create = createDropdown,
                   .update = withProps<DropdownProps, updateDropdown>,
                   .followsWindowTheme = true};
}

}  // namespace ui::render_gtk
