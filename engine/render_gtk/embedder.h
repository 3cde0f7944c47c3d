// One window's engine on GTK: the binding, the renderer, frames on the frame clock, and the
// window's size, dark preference and activation fed to the tree.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/core/binding.h"
#include "engine/core/keyboard.h"
#include "engine/core/text_input.h"

namespace ui {
class EngineLayout;
struct EditableTextProps;
}

namespace ui::render_gtk {

class GtkWebViews;

class Embedder {
 public:
  // host: a GtkBox (the engine view) that shows the app.
  explicit Embedder(GtkWidget* host);
  ~Embedder();
  Embedder(const Embedder&) = delete;
  Embedder& operator=(const Embedder&) = delete;

  void run(Widget app);
  // Draws a frame now if one is due (tests, and the first frame before GTK paints).
  void drawFrameNow();
  Binding& binding() { return binding_; }
  // The window's input method.
  GtkIMContext* inputMethod() const { return im_; }
  // Where the input method was last told the caret is (its candidate windows open there), in
  // the surface's coordinates.
  std::optional<GdkRectangle> inputMethodCaret() const { return imCaret_; }
  // What the painted surface shows where no primitive paints: the app theme's background.
  Color background() const { return background_; }
  // The named cursor over the painted surface ("pointer", "text"), empty for the arrow.
  const std::string& surfaceCursor() const { return surfaceCursor_; }

 private:
  static void onSizeAllocate(GtkWidget* w, GdkRectangle* a, gpointer self);
  static void onSettingsChanged(GObject*, GParamSpec*, gpointer self);
  static void onActiveChanged(GObject*, GParamSpec*, gpointer self);
  static void onHierarchyChanged(GtkWidget*, GtkWidget*, gpointer self);
  static void onClockUpdate(GdkFrameClock*, gpointer self);
  static gboolean onIdleFrame(gpointer self);
  static gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean onSurfaceDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean onSurfaceButton(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean onSurfaceMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean onSurfaceScroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  static gboolean onSurfaceLeave(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static void onImCommit(GtkIMContext*, const gchar* text, gpointer self);
  static void onImPreeditChanged(GtkIMContext*, gpointer self);
  static gboolean onImRetrieveSurrounding(GtkIMContext*, gpointer self);
  static gboolean onImDeleteSurrounding(GtkIMContext*, gint offset, gint count, gpointer self);
  static void onSurfaceRealize(GtkWidget*, gpointer self);
  // The focused text field's editor in the painted window, if a text field has the focus.
  TextInputClient* focusedTextInput() const;
  // The focused text field's primitive, if a text field has the focus.
  const EditableTextProps* focusedField() const;
  // The input method follows the focus: on while a text field has it, reset when it leaves.
  void focusChanged();
  // Tells the input method where the focused field's caret is and whether it takes a password.
  void followCaret();
  // Routes a pointer event to the primitives under it, innermost first.
  void dispatchPointer(const PointerEvent& event);
  // The hand over a tappable ink well at a surface point, the default cursor elsewhere.
  void updateSurfaceCursor(Offset position);
  // Asks the surface to draw what the frame changed.
  void applyFrame();
  void requestFrame();
  void updateMetrics();
  void watchToplevel();

  GtkWidget* host_;
  Binding binding_;
  GtkWidget* surface_ = nullptr;
  GtkWidget* overlay_ = nullptr;  // holds the surface and the web views over it
  std::shared_ptr<GtkWebViews> webViews_;
  std::shared_ptr<EngineLayout> layout_;
  GtkIMContext* im_ = nullptr;
  bool imFocused_ = false;
  bool composing_ = false;               // the input method shows a pre-edit
  TextInputClient* imClient_ = nullptr;  // the field the input method types into
  std::optional<GdkRectangle> imCaret_;
  base::Listenable::ListenerId focusListener_ = 0;
  Color background_ = Colors::white;  // the app theme's, painted where no primitive paints
  std::string surfaceCursor_;  // the named cursor shown over the surface, empty for the arrow
  GtkWidget* toplevel_ = nullptr;
  gulong activeHandler_ = 0;
  GdkFrameClock* clock_ = nullptr;
  gulong clockHandler_ = 0;
  guint idle_ = 0;
  std::vector<gulong> hostHandlers_;
  std::vector<gulong> settingsHandlers_;
};

// A GDK key as the engine's key event (LogicalKey::none for keys the engine does not name).
KeyEvent keyEventFrom(const GdkEventKey& event);

// The engine view of this process's window: the first UiEngineView among the top-level windows.
GtkWidget* findEngineView();

}  // namespace ui::render_gtk
