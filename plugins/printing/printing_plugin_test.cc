/*
 * Drives the plugin through its channel with real GTK dialogs: a call is sent, the dialog it opens
 * is found and answered from the test, and only then is the future run to its end. That order
 * matters, since the answer waits for the dialog.
 */
#include "plugins/printing/printing_plugin.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtkunixprint.h>

#include <fstream>

#include "base/run_loop.h"
#include "plugins/support/plugin_test_support.h"

namespace {

using plugins::testing::PluginHarness;
using plugins::testing::waitForWindow;

// The length is passed on explicitly, so bytes after a NUL are kept; a file that cannot be read
// gives an empty string.
std::string readAll(const std::string& path) {
  gchar* text = nullptr;
  gsize n = 0;
  if (!g_file_get_contents(path.c_str(), &text, &n, nullptr)) return "";
  std::string s(text, n);
  g_free(text);
  return s;
}

TEST(PrintingPluginTest, SaveCopiesThePdfWhereTheUserChoseAndCancelSavesNothing) {
  g_autofree gchar* dir = g_dir_make_tmp("printing-XXXXXX", nullptr);
  std::string pdf = std::string(dir) + "/composed.pdf";
  // The space after \x02 ends the escape; without it, the b of body would be taken as a further
  // hex digit.
  std::ofstream(pdf, std::ios::binary) << "%PDF-1.4\n\x01\x02 body\n%%EOF\n";
  std::string target = std::string(dir) + "/invoice-7.pdf";

  PluginHarness h("printing", printing_plugin_register_with_registrar);
  // Cancel runs first, while the target does not exist yet; after an accept the copy would still
  // be there and the existence check would fail.
  for (bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "accept" : "cancel");
    auto answer =
        h.channel().invokeMethod("savePdf", {{"path", pdf}, {"suggestedName", "invoice-7.pdf"}});
    GtkWidget* dialog = waitForWindow(GTK_TYPE_FILE_CHOOSER_DIALOG);
    ASSERT_NE(dialog, nullptr);
    g_autofree gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
    EXPECT_STREQ(name, "invoice-7.pdf");
    plugins::testing::showFolder(dialog, dir);
    gtk_dialog_response(GTK_DIALOG(dialog), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    EXPECT_EQ(base::runUntil(answer), accept ? base::Json(target) : base::Json());
    EXPECT_EQ(g_file_test(target.c_str(), G_FILE_TEST_EXISTS), accept);
  }
  EXPECT_EQ(readAll(target), readAll(pdf));

  g_unlink(target.c_str());
  g_unlink(pdf.c_str());
  g_rmdir(dir);
}

TEST(PrintingPluginTest, PrintDialogCancelledPrintsNothing) {
  g_autofree gchar* dir = g_dir_make_tmp("printing-XXXXXX", nullptr);
  std::string pdf = std::string(dir) + "/composed.pdf";
  std::ofstream(pdf) << "%PDF-1.4\n%%EOF\n";

  PluginHarness h("printing", printing_plugin_register_with_registrar);
  auto answer = h.channel().invokeMethod("printPdf", {{"path", pdf}, {"jobName", "Invoice 7"}});
  GtkWidget* dialog = waitForWindow(GTK_TYPE_PRINT_UNIX_DIALOG);
  ASSERT_NE(dialog, nullptr);
  // printPdf passes the view's window as the parent, which ties the dialog to it.
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(h.window()));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  EXPECT_EQ(base::runUntil(answer), base::Json({{"printed", false}}));

  g_unlink(pdf.c_str());
  g_rmdir(dir);
}

}  // namespace
