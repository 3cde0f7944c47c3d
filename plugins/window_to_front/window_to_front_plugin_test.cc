/*
 * Calls activate once with the view in a shown window and once after taking it out, to check both
 * the null answer and the no_window error.
 */
#include "plugins/window_to_front/window_to_front_plugin.h"

#include <gtest/gtest.h>

#include "plugins/support/plugin_test_support.h"

namespace {

using plugins::testing::PluginHarness;

TEST(WindowToFrontPluginTest, RaisesAnOpenWindowAndSaysWhenThereIsNone) {
  PluginHarness h("window_to_front", window_to_front_plugin_register_with_registrar);
  gtk_widget_show_all(h.window());
  EXPECT_TRUE(h.call("activate").is_null());
  EXPECT_TRUE(gtk_widget_get_visible(h.window()));

  // A view taken out of its window has nothing to raise.
  gtk_container_remove(GTK_CONTAINER(h.window()), GTK_WIDGET(h.view()));
  EXPECT_EQ(h.callError("activate", nullptr).code(), "no_window");
}

}  // namespace
