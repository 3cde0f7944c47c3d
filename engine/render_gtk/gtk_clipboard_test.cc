// The GTK clipboard against the display's CLIPBOARD selection under the test X server.
#include "engine/render_gtk/gtk_clipboard.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/render_gtk/channel_clipboard.h"
#include "engine/render_gtk/embedder.h"

namespace ui::render_gtk {
namespace {

// Expectations go through selection_, GTK's own handle on the same selection, so the platform is
// compared with what GTK itself sees.
class GtkClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    selection_ = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  }
  // Leaves no clipboard installed, so a platform put in place during one test cannot serve the
  // next.
  void TearDown() override { Clipboard::install(nullptr); }
  std::string selectionText() {
    // Runs the main loop until the selection's owner answers and gives null when there is no text.
    // The marker then shows up in the failed comparison, and g_free accepts null.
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
  for (std::string text : {"otpauth://totp/Baltrune:ann%40example.com?secret=JBFHX9CSUMMI2IFV",
                           "Señor ✓ 秘密", "two\nlines"}) {
    auto set = platform.setText(text);
    // Setting needs no turn of the main loop, unlike reading, so the future has to be ready at
    // once.
    ASSERT_TRUE(set.isReady());
    EXPECT_FALSE(set.hasError());
    EXPECT_EQ(selectionText(), text);
    EXPECT_EQ(read(platform.getText()), text);
  }

  gtk_clipboard_set_text(selection_, "put there by GTK", -1);
  EXPECT_EQ(read(platform.getText()), "put there by GTK");

  // An empty selection is a normal answer: the read completes with no value, not with an error.
  gtk_clipboard_clear(selection_);
  EXPECT_EQ(read(platform.getText()), std::nullopt);
}

// An app the runner started reaches the display's clipboard through the clipboard plugin; a host
// without plugins uses the display directly.
TEST_F(GtkClipboardTest, AnEmbedderPutsTheClipboardBehindThePluginWhenAnAppIsAttached) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* host = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), host);
  {
    Embedder embedder(host);
    (void)Clipboard::setText("copied secret");
    EXPECT_EQ(selectionText(), "copied secret");
  }

  MessageHub hub;
  setAppEndpoint(&hub.app());
  std::optional<std::string> held;
  // Plays the plugin's part, with held as its clipboard. It answers null to getText until a
  // setText call has arrived.
  MethodChannel(kClipboardChannel, &hub.platform())
      .setMethodCallHandler([&](const MethodCall& call) -> base::Future<base::Json> {
        if (call.method == "setText") held = requireArgument<std::string>(call, "text");
        return base::Future<base::Json>::ready(call.method == "getText" && held
                                                   ? base::Json(*held)
                                                   : base::Json(nullptr));
      });
  {
    Embedder embedder(host);
    // The display still holds the text from the first block, so an empty result shows that the
    // read went to the handler.
    EXPECT_EQ(base::runUntil(Clipboard::getText()), std::nullopt);
    base::runUntil(Clipboard::setText("JOB007"));
    EXPECT_EQ(held, "JOB007");
    EXPECT_EQ(base::runUntil(Clipboard::getText()), "JOB007");
    EXPECT_EQ(selectionText(), "copied secret") << "the plugin, not the embedder, owns the display";
  }
  // The endpoint belongs to hub, a local, so it is withdrawn before hub goes out of scope.
  setAppEndpoint(nullptr);
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace ui::render_gtk
