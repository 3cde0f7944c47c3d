#include "engine/render_gtk/embedder.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "engine/layout/frame_layout.h"
#include "engine/layout/icon_fonts.h"
#include "engine/layout/text_pango.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>

#include "engine/channels/method_channel.h"
#include "engine/core/clipboard.h"
#include "engine/core/focus.h"
#include "engine/core/locale.h"
#include "engine/core/text_editing.h"
#include "engine/core/theme.h"
#include "engine/render_gtk/accessible.h"
#include "engine/render_gtk/channel_clipboard.h"
#include "engine/render_gtk/gtk_clipboard.h"
#include "engine/render_gtk/run_app.h"
#include "engine/render_gtk/web_views.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/text_field.h"

namespace ui::render_gtk {
namespace {

// GTK_THEME ("Adwaita:dark", "Adwaita-dark") overrides the settings' theme for GTK's own
// drawing without changing the settings, so it is read too.
bool themeVariableIsDark() {
  const char* theme = std::getenv("GTK_THEME");
  if (!theme) return false;
  std::string name = theme;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return name.find("dark") != std::string::npos;
}

Brightness desktopBrightness() {
  GtkSettings* s = gtk_settings_get_default();
  if (!s) return themeVariableIsDark() ? Brightness::dark : Brightness::light;
  gboolean preferDark = FALSE;
  gchar* theme = nullptr;
  g_object_get(s, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &theme,
               nullptr);
  std::string name = theme ? theme : "";
  g_free(theme);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  bool dark = preferDark || name.find("dark") != std::string::npos || themeVariableIsDark();
  return dark ? Brightness::dark : Brightness::light;
}

bool desktopAnimations() {
  GtkSettings* s = gtk_settings_get_default();
  gboolean enabled = TRUE;
  if (s) g_object_get(s, "gtk-enable-animations", &enabled, nullptr);
  return enabled;
}

LogicalKey logicalKey(guint keyval) {
  guint lower = gdk_keyval_to_lower(keyval);
  if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == ' ')
    return LogicalKey(lower);
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12)
    return LogicalKey(std::uint32_t(LogicalKey::f1) + (keyval - GDK_KEY_F1));
  static const std::pair<guint, LogicalKey> named[] = {
      {GDK_KEY_Return, LogicalKey::enter},
      {GDK_KEY_KP_Enter, LogicalKey::numpadEnter},
      {GDK_KEY_Tab, LogicalKey::tab},
      {GDK_KEY_ISO_Left_Tab, LogicalKey::tab},
      {GDK_KEY_Escape, LogicalKey::escape},
      {GDK_KEY_BackSpace, LogicalKey::backspace},
      {GDK_KEY_Delete, LogicalKey::del},
      {GDK_KEY_Up, LogicalKey::arrowUp},
      {GDK_KEY_Down, LogicalKey::arrowDown},
      {GDK_KEY_Left, LogicalKey::arrowLeft},
      {GDK_KEY_Right, LogicalKey::arrowRight},
      {GDK_KEY_Home, LogicalKey::home},
      {GDK_KEY_End, LogicalKey::end},
      {GDK_KEY_Page_Up, LogicalKey::pageUp},
      {GDK_KEY_Page_Down, LogicalKey::pageDown},
      {GDK_KEY_Shift_L, LogicalKey::shift},
      {GDK_KEY_Shift_R, LogicalKey::shift},
      {GDK_KEY_Control_L, LogicalKey::control},
      {GDK_KEY_Control_R, LogicalKey::control},
      {GDK_KEY_Alt_L, LogicalKey::alt},
      {GDK_KEY_Alt_R, LogicalKey::alt},
      {GDK_KEY_Meta_L, LogicalKey::meta},
      {GDK_KEY_Meta_R, LogicalKey::meta},
      {GDK_KEY_Super_L, LogicalKey::meta},
      {GDK_KEY_Super_R, LogicalKey::meta},
  };
  for (const auto& [gdkKey, key] : named)
    if (gdkKey == keyval) return key;
  return LogicalKey::none;
}

}  // namespace

KeyEvent keyEventFrom(const GdkEventKey& e) {
  KeyEvent k;
  k.type = e.type == GDK_KEY_RELEASE ? KeyEventType::up : KeyEventType::down;
  k.key = logicalKey(e.keyval);
  gunichar c = gdk_keyval_to_unicode(e.keyval);
  if (c >= 0x20 && c != 0x7f) {
    gchar utf8[8] = {};
    g_unichar_to_utf8(c, utf8);
    k.character = utf8;
  }
  k.shift = e.state & GDK_SHIFT_MASK;
  k.control = e.state & GDK_CONTROL_MASK;
  k.alt = e.state & GDK_MOD1_MASK;
  k.meta = e.state & (GDK_SUPER_MASK | GDK_META_MASK);
  return k;
}

// Keys reach the engine's focus tree (shortcuts, traversal), a field's through the input method.
gboolean Embedder::onKey(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* e = static_cast<Embedder*>(self);
  // The input method sees a field's keys first, dead and compose keys included.
  if (e->im_ && e->focusedTextInput()) {
    e->focusChanged();
    if (gtk_im_context_filter_keypress(e->im_, event)) return TRUE;
  }
  KeyEvent k = keyEventFrom(*event);
  // Punctuation has no logical key of its own, but still types its character.
  if (k.key == LogicalKey::none && k.character.empty()) return FALSE;
  return e->binding_.focusManager().dispatchKey(k) == KeyEventResult::handled;
}

TextInputClient* Embedder::focusedTextInput() const {
  FocusNode* focused = const_cast<Binding&>(binding_).focusManager().primaryFocus();
  if (!focused || !focused->editsText || !focused->context()) return nullptr;
  return findTextInputBelow(focused->context()->element());
}

namespace {

const EditableTextProps* fieldBelow(Element& e) {
  if (auto* r = dynamic_cast<RenderElement*>(&e))
    if (auto* field = r->propsAs<EditableTextProps>()) return field;
  const EditableTextProps* found = nullptr;
  e.visitChildren([&](Element& child) {
    if (!found) found = fieldBelow(child);
  });
  return found;
}

// The app's theme: the first one above the first primitives (an app without a theme has none).
const ThemeData* appTheme(Element& e) {
  if (dynamic_cast<RenderElement*>(&e)) return nullptr;
  if (auto* t = dynamic_cast<const InheritedValue<ThemeData>*>(e.widget().get()))
    return &t->value();
  const ThemeData* found = nullptr;
  e.visitChildren([&](Element& child) {
    if (!found) found = appTheme(child);
  });
  return found;
}

}  // namespace

const EditableTextProps* Embedder::focusedField() const {
  FocusNode* focused = const_cast<Binding&>(binding_).focusManager().primaryFocus();
  if (!focused || !focused->editsText || !focused->context()) return nullptr;
  return fieldBelow(focused->context()->element());
}

void Embedder::focusChanged() {
  if (!im_) return;
  TextInputClient* input = focusedTextInput();
  // Moving from one field to another ends what the first was composing.
  if (imFocused_ && input != imClient_) {
    gtk_im_context_reset(im_);
    gtk_im_context_focus_out(im_);
    imFocused_ = composing_ = false;
    imCaret_.reset();
  }
  imClient_ = input;
  if (input && !imFocused_) {
    gtk_im_context_focus_in(im_);
    imFocused_ = true;
  }
  if (input) followCaret();
}

namespace {

GtkInputPurpose inputPurposeOf(TextInputType type) {
  switch (type) {
    case TextInputType::number: return GTK_INPUT_PURPOSE_DIGITS;
    case TextInputType::decimal: return GTK_INPUT_PURPOSE_NUMBER;
    case TextInputType::phone: return GTK_INPUT_PURPOSE_PHONE;
    case TextInputType::email: return GTK_INPUT_PURPOSE_EMAIL;
    case TextInputType::url: return GTK_INPUT_PURPOSE_URL;
    case TextInputType::text: break;
  }
  return GTK_INPUT_PURPOSE_FREE_FORM;
}

GtkInputHints inputHintsOf(TextCapitalization caps) {
  switch (caps) {
    case TextCapitalization::words: return GTK_INPUT_HINT_UPPERCASE_WORDS;
    case TextCapitalization::sentences: return GTK_INPUT_HINT_UPPERCASE_SENTENCES;
    case TextCapitalization::characters: return GTK_INPUT_HINT_UPPERCASE_CHARS;
    case TextCapitalization::none: break;
  }
  return GTK_INPUT_HINT_NONE;
}

}  // namespace

void Embedder::followCaret() {
  const EditableTextProps* field = focusedField();
  if (!field) return;
  // A password is typed without the input method learning it, as in a password entry.
  const GtkInputPurpose purpose =
      field->obscureText ? GTK_INPUT_PURPOSE_PASSWORD : inputPurposeOf(field->keyboardType);
  GtkInputPurpose now = GTK_INPUT_PURPOSE_FREE_FORM;
  g_object_get(im_, "input-purpose", &now, nullptr);
  if (now != purpose) g_object_set(im_, "input-purpose", purpose, nullptr);
  const GtkInputHints hints =
      field->obscureText ? GTK_INPUT_HINT_NONE : inputHintsOf(field->textCapitalization);
  GtkInputHints hintsNow = GTK_INPUT_HINT_NONE;
  g_object_get(im_, "input-hints", &hintsNow, nullptr);
  if (hintsNow != hints) g_object_set(im_, "input-hints", hints, nullptr);
  // Candidate windows open by the caret, else under the field.
  FocusNode* focused = binding_.focusManager().primaryFocus();
  std::optional<Rect> at = layout_->caretRectOf(focused->context()->element());
  if (!at) at = laidOutRect(focused->context()->element());
  if (!at) return;
  GdkRectangle area{int(std::floor(at->left)), int(std::floor(at->top)), int(std::ceil(at->width)),
                    int(std::ceil(at->height))};
  if (imCaret_ && imCaret_->x == area.x && imCaret_->y == area.y && imCaret_->width == area.width &&
      imCaret_->height == area.height)
    return;
  imCaret_ = area;
  gtk_im_context_set_cursor_location(im_, &area);
}

void Embedder::onSurfaceRealize(GtkWidget* surface, gpointer self) {
  auto* e = static_cast<Embedder*>(self);
  if (e->im_) gtk_im_context_set_client_window(e->im_, gtk_widget_get_window(surface));
}

void Embedder::onImCommit(GtkIMContext*, const gchar* text, gpointer self) {
  auto* e = static_cast<Embedder*>(self);
  if (TextInputClient* input = e->focusedTextInput()) {
    input->setComposing("", 0);
    input->commitText(text);
  }
  e->requestFrame();
}

void Embedder::onImPreeditChanged(GtkIMContext* im, gpointer self) {
  auto* e = static_cast<Embedder*>(self);
  TextInputClient* input = e->focusedTextInput();
  if (!input) return;
  gchar* text = nullptr;
  gint cursor = 0;
  gtk_im_context_get_preedit_string(im, &text, nullptr, &cursor);
  e->composing_ = text && *text;
  input->setComposing(text ? text : "", cursor);
  g_free(text);
  e->requestFrame();
}

gboolean Embedder::onImRetrieveSurrounding(GtkIMContext* im, gpointer self) {
  auto* e = static_cast<Embedder*>(self);
  TextInputClient* input = e->focusedTextInput();
  const EditableTextProps* field = e->focusedField();
  // A password's text is not handed out.
  if (!input || !field || field->obscureText) return FALSE;
  const TextEditingValue& value = input->currentValue();
  const char* text = value.text.c_str();
  const int count = int(g_utf8_strlen(text, -1));
  const int caret =
      value.selection.isValid() ? std::clamp(value.selection.extentOffset, 0, count) : count;
  gtk_im_context_set_surrounding(im, text, int(value.text.size()),
                                 int(g_utf8_offset_to_pointer(text, caret) - text));
  return TRUE;
}

gboolean Embedder::onImDeleteSurrounding(GtkIMContext*, gint offset, gint count, gpointer self) {
  auto* e = static_cast<Embedder*>(self);
  TextInputClient* input = e->focusedTextInput();
  if (!input) return FALSE;
  input->userEditedValue(deleteAroundCaret(input->currentValue(), offset, count));
  e->requestFrame();
  return TRUE;
}

Embedder::Embedder(GtkWidget* host) : host_(GTK_WIDGET(g_object_ref(host))) {
  binding_.setTextMeasurer(std::make_shared<PangoTextMeasurer>());
  // The display's clipboard for the whole process: through the clipboard plugin when the runner
  // started the app, else directly (hosts without plugins). It holds nothing of this embedder.
  if (appEndpoint())
    Clipboard::install(std::make_shared<ChannelClipboard>());
  else
    Clipboard::install(std::make_shared<GtkClipboardPlatform>());
  registerFonts();
  layout_ = std::make_shared<EngineLayout>();
  binding_.setFrameLayout(layout_);
  binding_.setTextFieldsEditFromKeys(true);
  surface_ = newAccessibleSurface(binding_);
  gtk_widget_set_hexpand(surface_, TRUE);
  gtk_widget_set_vexpand(surface_, TRUE);
  gtk_widget_add_events(surface_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                      GDK_SMOOTH_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(surface_, "draw", G_CALLBACK(onSurfaceDraw), this);
  g_signal_connect(surface_, "button-press-event", G_CALLBACK(onSurfaceButton), this);
  g_signal_connect(surface_, "button-release-event", G_CALLBACK(onSurfaceButton), this);
  g_signal_connect(surface_, "motion-notify-event", G_CALLBACK(onSurfaceMotion), this);
  g_signal_connect(surface_, "scroll-event", G_CALLBACK(onSurfaceScroll), this);
  g_signal_connect(surface_, "leave-notify-event", G_CALLBACK(onSurfaceLeave), this);
  // Keys reach the engine through the host, so the surface takes the window's focus.
  gtk_widget_set_can_focus(surface_, TRUE);
  // Web views lie over the surface, each over the rectangle its widget was laid out in.
  overlay_ = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay_), surface_);
  gtk_box_pack_start(GTK_BOX(host_), overlay_, TRUE, TRUE, 0);
  gtk_widget_show(overlay_);
  gtk_widget_show(surface_);
  // A page that takes the keys takes them from the painted window's focused widget too.
  webViews_ = std::make_shared<GtkWebViews>(overlay_, [this] {
    if (FocusNode* focused = binding_.focusManager().primaryFocus()) focused->unfocus();
  });
  WebViewPlatform::install(webViews_);
  gtk_widget_grab_focus(surface_);
  // Text is typed through the desktop's input method (compose keys, dead keys, other scripts).
  im_ = gtk_im_multicontext_new();
  g_signal_connect(im_, "commit", G_CALLBACK(onImCommit), this);
  g_signal_connect(im_, "preedit-changed", G_CALLBACK(onImPreeditChanged), this);
  g_signal_connect(im_, "retrieve-surrounding", G_CALLBACK(onImRetrieveSurrounding), this);
  g_signal_connect(im_, "delete-surrounding", G_CALLBACK(onImDeleteSurrounding), this);
  // What fields select is the display's primary selection, which a middle click pastes.
  PrimarySelection::install(std::make_shared<GtkClipboardPlatform>(GDK_SELECTION_PRIMARY));
  g_signal_connect(surface_, "realize", G_CALLBACK(onSurfaceRealize), this);
  if (gtk_widget_get_realized(surface_)) onSurfaceRealize(surface_, this);
  focusListener_ = binding_.focusManager().changes().addListener([this] { focusChanged(); });
  binding_.setFrameRequestHandler([this] { requestFrame(); });
  hostHandlers_.push_back(
      g_signal_connect(host_, "size-allocate", G_CALLBACK(onSizeAllocate), this));
  hostHandlers_.push_back(
      g_signal_connect(host_, "hierarchy-changed", G_CALLBACK(onHierarchyChanged), this));
  // A window moved to a monitor of another scale keeps its size in logical pixels.
  hostHandlers_.push_back(
      g_signal_connect(host_, "notify::scale-factor", G_CALLBACK(onSettingsChanged), this));
  for (const char* signal : {"key-press-event", "key-release-event"})
    hostHandlers_.push_back(g_signal_connect(host_, signal, G_CALLBACK(onKey), this));
  if (GtkSettings* s = gtk_settings_get_default()) {
    for (const char* prop : {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name",
                             "notify::gtk-enable-animations"})
      settingsHandlers_.push_back(g_signal_connect(s, prop, G_CALLBACK(onSettingsChanged), this));
  }
  watchToplevel();
  updateMetrics();
}

Embedder::~Embedder() {
  if (idle_) g_source_remove(idle_);
  if (clock_) {
    g_signal_handler_disconnect(clock_, clockHandler_);
    g_object_unref(clock_);
  }
  if (toplevel_) {
    g_signal_handler_disconnect(toplevel_, activeHandler_);
    g_object_unref(toplevel_);
  }
  for (gulong h : hostHandlers_) g_signal_handler_disconnect(host_, h);
  if (GtkSettings* s = gtk_settings_get_default())
    for (gulong h : settingsHandlers_) g_signal_handler_disconnect(s, h);
  if (im_) {
    binding_.focusManager().changes().removeListener(focusListener_);
    g_signal_handlers_disconnect_by_data(im_, this);
    gtk_im_context_set_client_window(im_, nullptr);
    g_object_unref(im_);
    im_ = nullptr;
  }
  detachAccessibleSurface(surface_);
  binding_.setFrameRequestHandler({});
  binding_.detachRootWidget();
  if (&WebViewPlatform::current() == webViews_.get()) WebViewPlatform::install(nullptr);
  binding_.setFrameLayout(nullptr);
  g_object_unref(host_);
}

void Embedder::run(Widget app) {
  binding_.attachRootWidget(std::move(app));
  binding_.drawFrame();
  // What the first frame leaves for right after itself (an autofocus, say) joins it, so the
  // window's first picture is built and laid out once.
  if (binding_.hasScheduledFrame()) binding_.drawFrame();
  applyFrame();
}

void Embedder::drawFrameNow() {
  binding_.drawFrame();
  applyFrame();
}

void Embedder::applyFrame() {
  // The surface reads the render tree itself; the list of changed primitives is not needed.
  binding_.takeFrameChanges();
  if (imFocused_) followCaret();
  // Where no primitive paints, the window shows the app theme's background, as under a scaffold.
  const ThemeData* theme = binding_.rootElement() ? appTheme(*binding_.rootElement()) : nullptr;
  const Color background = theme ? theme->scaffoldBackgroundColor : Colors::white;
  if (!(background == background_)) {
    background_ = background;
    gtk_widget_queue_draw(surface_);
  }
  // Only what changed is drawn again: a ticking timer redraws its own box, not the page.
  for (const Rect& r : layout_->tree().changedRegions())
    gtk_widget_queue_draw_area(surface_, int(std::floor(r.left)), int(std::floor(r.top)),
                               int(std::ceil(r.left + r.width) - std::floor(r.left)),
                               int(std::ceil(r.top + r.height) - std::floor(r.top)));
  syncAccessibleSurface(surface_);
}

gboolean Embedder::onSurfaceDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* e = static_cast<Embedder*>(self);
  // GTK asks for the damaged rectangles (all of them after a resize or an expose).
  std::vector<Rect> regions;
  if (cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr)) {
    if (list->status == CAIRO_STATUS_SUCCESS)
      for (int i = 0; i < list->num_rectangles; ++i) {
        const auto& r = list->rectangles[i];
        regions.push_back({r.x, r.y, r.width, r.height});
      }
    cairo_rectangle_list_destroy(list);
  }
  if (regions.empty()) {
    e->layout_->tree().paint(cr, e->background_);
  } else {
    e->layout_->tree().paintRegions(cr, regions, e->background_);
  }
  return TRUE;
}

void Embedder::dispatchPointer(const PointerEvent& event) {
  HitTestResult hits = layout_->tree().hitTest(event.position);
  for (const auto& entry : hits.path()) {
    if (!entry.box->primitiveId) continue;
    if (RenderElement* target = binding_.buildOwner().renderById(entry.box->primitiveId)) {
      binding_.pointerRouter().dispatch(event, hitPathFrom(target));
      return;
    }
  }
  // Over nothing: what the pointer hovered before is left (a button's hover, a tooltip), and a
  // press held goes on to what it pressed (a drag carried off its card over blank space).
  if (event.type != PointerEventType::down) binding_.pointerRouter().dispatch(event, {});
}

gboolean Embedder::onSurfaceLeave(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  auto* e = static_cast<Embedder*>(self);
  // A grab (a press held while the pointer goes out) is not leaving: the drag goes on.
  if (event->mode != GDK_CROSSING_NORMAL || (event->state & GDK_BUTTON1_MASK)) return FALSE;
  e->binding_.pointerRouter().dispatch({.type = PointerEventType::exit, .buttons = 0}, {});
  e->surfaceCursor_.clear();
  if (GdkWindow* window = gtk_widget_get_window(e->surface_)) gdk_window_set_cursor(window, nullptr);
  return FALSE;
}

gboolean Embedder::onSurfaceButton(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* e = static_cast<Embedder*>(self);
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return FALSE;
  PointerEvent p;
  p.type = event->type == GDK_BUTTON_PRESS ? PointerEventType::down : PointerEventType::up;
  p.position = {event->x, event->y};
  int bit = event->button == 1   ? kPrimaryButton
            : event->button == 2 ? kMiddleButton
            : event->button == 3 ? kSecondaryButton
                                 : 0;
  p.buttons = p.type == PointerEventType::down ? bit : 0;
  p.shift = event->state & GDK_SHIFT_MASK;
  if (event->time != GDK_CURRENT_TIME) p.timeMicros = std::int64_t(event->time) * 1000;
  // A press ends a composition, as in an entry: the caret may be about to move.
  if (p.type == PointerEventType::down && e->im_ && e->composing_) {
    gtk_im_context_reset(e->im_);
    e->composing_ = false;
    if (TextInputClient* input = e->focusedTextInput()) input->setComposing("", 0);
  }
  // A press on the painted window takes the keys back from a web view that had them.
  if (p.type == PointerEventType::down && !gtk_widget_has_focus(e->surface_))
    gtk_widget_grab_focus(e->surface_);
  e->dispatchPointer(p);
  return TRUE;
}

gboolean Embedder::onSurfaceMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  auto* e = static_cast<Embedder*>(self);
  PointerEvent p;
  bool pressed = event->state & GDK_BUTTON1_MASK;
  p.type = pressed ? PointerEventType::move : PointerEventType::hover;
  p.position = {event->x, event->y};
  p.buttons = pressed ? kPrimaryButton : 0;
  p.shift = event->state & GDK_SHIFT_MASK;
  e->dispatchPointer(p);
  e->updateSurfaceCursor(p.position);
  return TRUE;
}

void Embedder::updateSurfaceCursor(Offset position) {
  // The innermost primitive that says something decides: a text beam over a field that edits, the
  // hand over what can be tapped, else the window's arrow.
  const char* name = nullptr;
  for (Element* at : layout_->elementsAt(position)) {
    auto* r = dynamic_cast<RenderElement*>(at);
    if (!r) continue;
    if (auto* field = r->propsAs<EditableTextProps>()) {
      if (field->enabled) name = field->gestures.onTap && field->readOnly ? "pointer" : "text";
      break;
    }
    if (auto* well = r->propsAs<InkWellPrimitiveProps>(); well && well->clickable) {
      name = "pointer";
      break;
    }
    if (auto* button = r->propsAs<ButtonProps>(); button && button->enabled) {
      name = "pointer";
      break;
    }
  }
  GdkWindow* window = gtk_widget_get_window(surface_);
  const std::string wanted = name ? name : "";
  if (wanted == surfaceCursor_ || !window) return;
  surfaceCursor_ = wanted;
  GdkCursor* cursor = nullptr;
  if (name) {
    GdkDisplay* display = gdk_window_get_display(window);
    cursor = gdk_cursor_new_from_name(display, name);
    if (!cursor)
      cursor = gdk_cursor_new_for_display(display, wanted == "text" ? GDK_XTERM : GDK_HAND2);
  }
  gdk_window_set_cursor(window, cursor);
  if (cursor) g_object_unref(cursor);
}

gboolean Embedder::onSurfaceScroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
  auto* e = static_cast<Embedder*>(self);
  // A wheel notch moves about three lines; touchpads give their own deltas in notches.
  constexpr double kNotch = 48;
  Offset delta;
  switch (event->direction) {
    case GDK_SCROLL_UP: delta = {0, -kNotch}; break;
    case GDK_SCROLL_DOWN: delta = {0, kNotch}; break;
    case GDK_SCROLL_LEFT: delta = {-kNotch, 0}; break;
    case GDK_SCROLL_RIGHT: delta = {kNotch, 0}; break;
    case GDK_SCROLL_SMOOTH: delta = {event->delta_x * kNotch, event->delta_y * kNotch}; break;
  }
  // Shift turns a plain wheel sideways.
  if ((event->state & GDK_SHIFT_MASK) && delta.dx == 0) delta = {delta.dy, 0};
  if (e->layout_->scrollBy({event->x, event->y}, delta)) return TRUE;
  // No scroll view took it: listeners under the pointer hear it (a map zooms).
  if (delta.dx == 0 && delta.dy == 0) return FALSE;
  e->dispatchPointer({.type = PointerEventType::scroll,
                      .position = {event->x, event->y},
                      .delta = delta,
                      .buttons = 0});
  return TRUE;
}

void Embedder::requestFrame() {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(host_);
  if (clock && clock != clock_) {
    if (clock_) {
      g_signal_handler_disconnect(clock_, clockHandler_);
      g_object_unref(clock_);
    }
    clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
    clockHandler_ = g_signal_connect(clock_, "update", G_CALLBACK(onClockUpdate), this);
  }
  if (clock && gtk_widget_get_mapped(host_)) {
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_UPDATE);
    return;
  }
  // Not on screen yet: draw on the next turn of the main loop.
  if (!idle_) idle_ = g_idle_add_full(G_PRIORITY_DEFAULT, onIdleFrame, this, nullptr);
}

void Embedder::onClockUpdate(GdkFrameClock*, gpointer self) {
  auto* e = static_cast<Embedder*>(self);
  if (e->binding_.hasScheduledFrame()) e->drawFrameNow();
}

gboolean Embedder::onIdleFrame(gpointer self) {
  auto* e = static_cast<Embedder*>(self);
  e->idle_ = 0;
  if (e->binding_.hasScheduledFrame()) e->drawFrameNow();
  return G_SOURCE_REMOVE;
}

void Embedder::updateMetrics() {
  WindowMetrics m = binding_.metrics();
  GtkAllocation a;
  gtk_widget_get_allocation(host_, &a);
  if (a.width > 1 && a.height > 1) m.size = {double(a.width), double(a.height)};
  m.platformBrightness = desktopBrightness();
  m.devicePixelRatio = gtk_widget_get_scale_factor(host_);
  m.disableAnimations = !desktopAnimations();
  m.locales = localesFromEnvironment();
  if (m.locales.empty()) m.locales = binding_.metrics().locales;
  if (!(m == binding_.metrics())) binding_.setMetrics(std::move(m));
}

void Embedder::onSizeAllocate(GtkWidget*, GdkRectangle*, gpointer self) {
  static_cast<Embedder*>(self)->updateMetrics();
}

void Embedder::onSettingsChanged(GObject*, GParamSpec*, gpointer self) {
  static_cast<Embedder*>(self)->updateMetrics();
}

void Embedder::onHierarchyChanged(GtkWidget*, GtkWidget*, gpointer self) {
  static_cast<Embedder*>(self)->watchToplevel();
}

void Embedder::onActiveChanged(GObject* window, GParamSpec*, gpointer self) {
  auto* e = static_cast<Embedder*>(self);
  bool active = gtk_window_is_active(GTK_WINDOW(window));
  e->binding_.handleLifecycleStateChanged(active ? AppLifecycleState::resumed
                                                 : AppLifecycleState::inactive);
}

void Embedder::watchToplevel() {
  GtkWidget* top = gtk_widget_get_toplevel(host_);
  if (!GTK_IS_WINDOW(top) || top == toplevel_) return;
  if (toplevel_) {
    g_signal_handler_disconnect(toplevel_, activeHandler_);
    g_object_unref(toplevel_);
  }
  toplevel_ = GTK_WIDGET(g_object_ref(top));
  activeHandler_ =
      g_signal_connect(toplevel_, "notify::is-active", G_CALLBACK(onActiveChanged), this);
}

GtkWidget* findEngineView() {
  GType viewType = g_type_from_name("UiEngineView");
  if (!viewType) return nullptr;
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    if (found) return;
    if (G_TYPE_CHECK_INSTANCE_TYPE(w, viewType)) {
      found = w;
      return;
    }
    if (GTK_IS_CONTAINER(w)) {
      GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList* k = kids; k; k = k->next) walk(GTK_WIDGET(k->data));
      g_list_free(kids);
    }
  };
  for (GList* l = windows; l; l = l->next) walk(GTK_WIDGET(l->data));
  g_list_free(windows);
  return found;
}

}  // namespace ui::render_gtk

namespace {

bool runIn(GtkWidget* view, ui::Widget app) {
  if (!view) return false;
  // Lives for the process: the window owns no handle to the app's engine.
  static auto* embedder = new ui::render_gtk::Embedder(view);
  embedder->run(std::move(app));
  return true;
}

}  // namespace

bool ui::runApp(const AppLaunch& launch, Widget app) {
  auto* view = static_cast<GtkWidget*>(launch.view);
  return runIn(view && GTK_IS_WIDGET(view) ? view : nullptr, std::move(app));
}

bool ui::runApp(Widget app) {
  return runIn(render_gtk::findEngineView(), std::move(app));
}
