#include "plugins/clipboard/clipboard_plugin.h"

#include <gtest/gtest.h>

#include "base/run_loop.h"
#include "engine/core/clipboard.h"
#include "engine/render_gtk/channel_clipboard.h"
#include "plugins/support/plugin_test_support.h"

namespace {

using plugins::testing::PluginHarness;

// The app's clipboard goes through the channel to the display's CLIPBOARD selection and back,
// so text copied in the app reaches other programs.
TEST(ClipboardPluginTest, TheAppsClipboardReadsAndWritesTheDesktopsOverTheChannel) {
  PluginHarness h("clipboard", clipboard_plugin_register_with_registrar);
  ui::setAppEndpoint(ui_engine_view_get_app_endpoint(h.view()));
  ui::Clipboard::install(std::make_shared<ui::render_gtk::ChannelClipboard>());

  for (std::string text : {"JOB007", "Ünïcode · ½ \"quoted\"\nsecond line"}) {
    base::runUntil(ui::Clipboard::setText(text));
    GtkClipboard* selection = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    g_autofree gchar* native = gtk_clipboard_wait_for_text(selection);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(std::string(native), text);
    EXPECT_EQ(base::runUntil(ui::Clipboard::getText()), text);
  }

  // Text another program put there reads back too.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "from elsewhere", -1);
  EXPECT_EQ(base::runUntil(ui::Clipboard::getText()), std::optional<std::string>("from elsewhere"));

  EXPECT_EQ(h.callError("setText", base::Json::object()).code(), "bad_args");
  EXPECT_EQ(h.callError("paste", base::Json::object()).code(), "not_implemented");

  ui::Clipboard::install(nullptr);
  ui::setAppEndpoint(nullptr);
}

}  // namespace
