/*
 * Builds the small apps the renderer tests run and reads back what GTK made of them. The counter
 * page keeps its values in the Screen it is given, so a test can check them there after working
 * the widgets. The lookups walk the native tree down from a root; the pixel helpers draw a whole
 * window into an image and cut one widget out of it.
 */
#include "engine/render_gtk/renderer_test_fixture.h"

#include <functional>

#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

// Under the address sanitizer, freed memory is overwritten, so a native widget read after it was
// freed fails GTK's type checks instead of passing unnoticed.
extern "C" const char* __asan_default_options() {
  // The sanitizer's runtime finds this function by name at startup; the option sets how many bytes
  // of a freed block are overwritten.
  return "max_free_fill_size=4096";
}

namespace ui::render_gtk {
namespace {

class CounterPageState : public State<CounterPage> {
 public:
  Widget build(BuildContext&) override {
    Screen* s = widget().screen;
    // Checkbox and Switch show the same flag, so a change through either one reaches both.
    return Column(
        {.children = {
             Text("count " + std::to_string(s->presses)),
             ElevatedButton({.onPressed = [this, s] { setState([s] { ++s->presses; }); },
                             .child = Text("Add")}),
             TextField({.controller = s->field}),
             Checkbox({.value = s->checked,
                       .onChanged =
                           [this, s](std::optional<bool> v) {
                             setState([&] { s->checked = v.value_or(false); });
                           }}),
             Switch({.value = s->checked,
                     .onChanged = [this, s](bool v) { setState([&] { s->checked = v; }); }}),
             s->presses % 2 == 0 ? Text("even") : nullptr,
         }});
  }
};

}  // namespace

void RendererTest::runPlainPage() {
  // Cleared first so that a context from an earlier run is not mistaken for this page's; it stays
  // null until the builder runs.
  page_ = nullptr;
  embedder_->run(App({.home = Builder({.builder = [this](BuildContext& b) {
                        page_ = &b;
                        return Scaffold({.body = Text("page")});
                      }})}));
}

std::shared_ptr<StateBase> CounterPage::createState() const {
  return std::make_shared<CounterPageState>();
}

std::vector<GtkWidget*> widgetsOfType(GtkWidget* root, GType type) {
  std::vector<GtkWidget*> out;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    // Exact type only: a subclass of the type does not match. Parents come before their children,
    // and root itself can match.
    if (G_OBJECT_TYPE(w) == type) out.push_back(w);
    if (GTK_IS_CONTAINER(w)) {
      GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList* k = kids; k; k = k->next) walk(GTK_WIDGET(k->data));
      g_list_free(kids);
    }
  };
  walk(root);
  return out;
}

GtkWidget* labelWithText(GtkWidget* root, const std::string& text) {
  for (GtkWidget* l : widgetsOfType(root, GTK_TYPE_LABEL))
    if (text == gtk_label_get_text(GTK_LABEL(l))) return l;
  return nullptr;
}

// The widget must be allocated and lie wholly inside the window, as pixels are read without a
// bounds check. With the widget at (10, 20), its pixel (3, 2) comes from column 13 of row 22.
Picture pictureOf(GtkWidget* window, GtkWidget* widget) {
  int wx = 0, wy = 0;
  gtk_widget_translate_coordinates(widget, window, 0, 0, &wx, &wy);
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, gtk_widget_get_allocated_width(window),
                                 gtk_widget_get_allocated_height(window));
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(window, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  Picture out{gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget), {}};
  for (int y = 0; y < out.height; ++y) {
    // The stride counts bytes, so the row is found before the cast to 32-bit pixels; the mask
    // drops RGB24's unused top byte.
    auto* row = reinterpret_cast<const std::uint32_t*>(
        cairo_image_surface_get_data(surface) + (wy + y) * cairo_image_surface_get_stride(surface));
    for (int x = 0; x < out.width; ++x) out.pixels.push_back(row[wx + x] & 0xffffff);
  }
  cairo_surface_destroy(surface);
  return out;
}

std::uint32_t drawnAt(GtkWidget* window, GtkWidget* widget, int x, int y) {
  return pictureOf(window, widget).at(x, y);
}

}  // namespace ui::render_gtk
