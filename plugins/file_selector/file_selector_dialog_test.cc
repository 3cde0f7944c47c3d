/*
 * Drives the real GTK dialogs through the plugin's channel. Each test sends a call, waits for the
 * dialog's window, inspects it, answers it in place of a user and only then waits for the call's
 * result. Both the accept and the cancel path run against one harness, in a temporary folder made
 * afresh for each test.
 */
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>

#include "base/run_loop.h"
#include "plugins/file_selector/file_selector_plugin.h"
#include "plugins/support/plugin_test_support.h"

namespace {

using plugins::testing::PluginHarness;
using plugins::testing::waitForWindow;

class FileSelectorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autofree gchar* dir = g_dir_make_tmp("file-selector-XXXXXX", nullptr);
    dir_ = dir;
    photo_ = dir_ + "/photo.png";
    std::ofstream(photo_) << "not really a picture";
  }
  // g_rmdir removes only an empty folder, so a test that adds anything to dir_ must remove it
  // itself.
  void TearDown() override {
    g_unlink(photo_.c_str());
    g_rmdir(dir_.c_str());
  }
  std::string dir_;
  std::string photo_;
};

TEST_F(FileSelectorDialogTest, OpenGivesTheChosenPathsAndCancelGivesNone) {
  PluginHarness h("file_selector", file_selector_plugin_register_with_registrar);
  base::Json args = {{"title", "Pick a photo"},
                     {"acceptedTypes", {{{"label", "Images"}, {"extensions", {"png"}}}}}};
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accept" : "cancel");
    auto answer = h.channel().invokeMethod("openFile", args);
    GtkWidget* dialog = waitForWindow(GTK_TYPE_FILE_CHOOSER_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Pick a photo");
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(h.window()));
    GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog));
    ASSERT_EQ(g_slist_length(filters), 1u);
    EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "Images");
    // The list belongs to the caller but the filters in it to the chooser, so only the list is
    // freed.
    g_slist_free(filters);
    if (accept) {
      gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), photo_.c_str());
      // The chooser takes up the file name asynchronously, while the main loop runs. Each round
      // either handles events or sleeps 5 ms, so an idle loop gives up after about 10 s (2000
      // times 5 ms).
      for (int i = 0; i < 2000; ++i) {
        g_autofree gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (chosen && photo_ == chosen) break;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
      }
    }
    gtk_dialog_response(GTK_DIALOG(dialog), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    // A single chosen path still comes as a list, and cancelling gives an empty list rather than
    // null.
    EXPECT_EQ(base::runUntil(answer), accept ? base::Json({photo_}) : base::Json::array());
  }
}

TEST_F(FileSelectorDialogTest, SaveOffersTheSuggestedNameAndGivesTheChosenPath) {
  PluginHarness h("file_selector", file_selector_plugin_register_with_registrar);
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accept" : "cancel");
    auto answer = h.channel().invokeMethod(
        "saveFile", {{"suggestedName", "export.csv"}, {"initialDirectory", dir_}});
    GtkWidget* dialog = waitForWindow(GTK_TYPE_FILE_CHOOSER_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SAVE);
    g_autofree gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
    EXPECT_STREQ(name, "export.csv");
    // The answer joins the shown folder and the suggested name, so dir_ must be showing before the
    // response.
    plugins::testing::showFolder(dialog, dir_);
    gtk_dialog_response(GTK_DIALOG(dialog), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    // Nothing is written: the plugin only names a path, so TearDown has no export.csv to remove.
    EXPECT_EQ(base::runUntil(answer), accept ? base::Json(dir_ + "/export.csv") : base::Json());
  }
}

TEST_F(FileSelectorDialogTest, AFolderIsChosenByItsPath) {
  const std::string drawings = dir_ + "/drawings";
  ASSERT_EQ(g_mkdir(drawings.c_str(), 0700), 0);
  PluginHarness h("file_selector", file_selector_plugin_register_with_registrar);
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accept" : "cancel");
    auto answer = h.channel().invokeMethod("openDirectory", {{"initialDirectory", dir_}});
    GtkWidget* dialog = waitForWindow(GTK_TYPE_FILE_CHOOSER_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)),
              GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Select Folder");
    if (accept) {
      gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), drawings.c_str());
      // The same wait as for a file: answering before the folder is selected could give another
      // one.
      for (int i = 0; i < 2000; ++i) {
        g_autofree gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (chosen && drawings == chosen) break;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
      }
    }
    gtk_dialog_response(GTK_DIALOG(dialog), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    EXPECT_EQ(base::runUntil(answer), accept ? base::Json(drawings) : base::Json());
  }
  // TearDown could not remove dir_ with this folder still inside.
  g_rmdir(drawings.c_str());
}

}  // namespace
