// The GTK clipboard against the display's CLIPBOARD selection under the test X server.
#include "engine/render_gtk/gtk_clipboard.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace ui::render_gtk {
namespace {

class GtkClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    selection_ = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  }
  void TearDown() override { Clipboard::install(nullptr); }
  std::string selectionText() {
    gchar* text = gtk_clipboard_wait_for_text(selection_);
    std::string out = text ? text : "(none)";
    g_free(text);
    return out;
  }
  // GTK answers a read from its main loop.
  static std::optional<std::string> read(base::Future<std::optional<std::string>> f) {
    while (!f.isReady()) g_main_context_iteration(nullptr, TRUE);
    return f.get();
  }
  GtkClipboard* selection_ = nullptr;
};

TEST_F(GtkClipboardTest, TextSetIsOnTheSelectionAndTextThereIsRead) {
  GtkClipboardPlatform platform;
  for (std::string text : {"otpauth://totp/Baltrune:ann%40example.com?secret=JBSWY3DPEHPK3PXP",
                           "Señor ✓ 秘密", "two\nlines"}) {
    auto set = platform.setText(text);
    ASSERT_TRUE(set.isReady());
    EXPECT_FALSE(set.hasError());
    EXPECT_EQ(selectionText(), text);
    EXPECT_EQ(read(platform.getText()), text);
  }

  gtk_clipboard_set_text(selection_, "put there by GTK", -1);
  EXPECT_EQ(read(platform.getText()), "put there by GTK");

  gtk_clipboard_clear(selection_);
  EXPECT_EQ(read(platform.getText()), std::nullopt);
}

}  // namespace
}  // namespace ui::render_gtk
