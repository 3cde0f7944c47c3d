// The navigator's pages and the layers beside them.
#include "engine/render_gtk/renderer_test_fixture.h"

#include <string>

#include "engine/widgets/basic.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {
namespace {

TEST_F(RendererTest, PagesFillTheWindowBesideTheSnackBarLayer) {
  embedder_->run(App({.home = Column({.children = {Text("top")}})}));
  settleLayout();
  std::uint64_t overlay = 0;
  visitTree(*embedder_->binding().rootElement(), [&](Element& e) {
    if (auto* r = dynamic_cast<RenderElement*>(&e); r && std::string(r->kind()) == "Overlay")
      overlay = r->id();
  });
  GtkWidget* pages = embedder_->renderer().widgetFor(overlay);
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(gtk_widget_get_allocated_width(pages), gtk_widget_get_allocated_width(host_));
  EXPECT_EQ(gtk_widget_get_allocated_height(pages), gtk_widget_get_allocated_height(host_));
}

}  // namespace
}  // namespace ui::render_gtk
