// Every plugin answers a call with arguments of the wrong shape with an error on its channel.
#include <gtest/gtest.h>

#include "plugins/app_links/app_links_plugin.h"
#include "plugins/clipboard/clipboard_plugin.h"
#include "plugins/file_selector/file_selector_plugin.h"
#include "plugins/multi_window/multi_window_plugin.h"
#include "plugins/printing/printing_plugin.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "plugins/support/plugin_test_support.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "plugins/webview_window/webview_window_plugin.h"
#include "plugins/window_to_front/window_to_front_plugin.h"

namespace {

using plugins::testing::PluginHarness;

// One row of the table: a single call to one plugin and the error code it must come back with.
// Rows fill the fields by position, so their order here is fixed by the table.
struct Case {
  const char* plugin;
  plugins::testing::RegisterFn registerFn;
  const char* method;
  // Has to be valid JSON, since the test parses it before the call is made.
  const char* arguments;  // JSON
  const char* code;
};

// No value is converted to fit: the number 7 is not text, the text "1" is not a window id and the
// number 1 is not a bool. bad_args also covers a missing key and a value out of range, such as a
// width of -1. The other codes belong to calls of the right shape: app_links has no method listen,
// no window has the id 999999999, and the PDF path is text but names no file.
const Case kCases[] = {
    {"clipboard", clipboard_plugin_register_with_registrar, "setText", R"({"text": 7})", "bad_args"},
    {"clipboard", clipboard_plugin_register_with_registrar, "getText", "[]", "bad_args"},
    {"app_links", app_links_plugin_register_with_registrar, "getInitialLink", "[1]", "bad_args"},
    {"app_links", app_links_plugin_register_with_registrar, "listen", "{}", "not_implemented"},
    {"multi_window", multi_window_plugin_register_with_registrar, "createWindow", "{}", "bad_args"},
    {"multi_window", multi_window_plugin_register_with_registrar, "createWindow",
     R"({"arguments": {"route": "/"}})", "bad_args"},
    {"multi_window", multi_window_plugin_register_with_registrar, "createWindow",
     R"({"arguments": "{}", "hiddenAtLaunch": "yes"})", "bad_args"},
    {"multi_window", multi_window_plugin_register_with_registrar, "showWindow",
     R"({"windowId": "1"})", "bad_args"},
    {"multi_window", multi_window_plugin_register_with_registrar, "showWindow",
     R"({"windowId": 999999999})", "unknown_window"},
    {"webview_window", webview_window_plugin_register_with_registrar, "open", R"({"url": 5})",
     "bad_args"},
    {"webview_window", webview_window_plugin_register_with_registrar, "open",
     R"({"url": "https://example.com", "width": -1})", "bad_args"},
    {"webview_window", webview_window_plugin_register_with_registrar, "close", R"({})", "bad_args"},
    {"file_selector", file_selector_plugin_register_with_registrar, "openFile",
     R"({"acceptedTypes": "png"})", "bad_args"},
    {"file_selector", file_selector_plugin_register_with_registrar, "saveFile",
     R"({"suggestedName": 3})", "bad_args"},
    {"file_selector", file_selector_plugin_register_with_registrar, "openFile",
     R"({"multiple": 1})", "bad_args"},
    {"secure_storage", secure_storage_plugin_register_with_registrar, "write", R"({"key": "k"})",
     "bad_args"},
    {"secure_storage", secure_storage_plugin_register_with_registrar, "read", R"({"key": null})",
     "bad_args"},
    {"secure_storage", secure_storage_plugin_register_with_registrar, "read", R"("k")", "bad_args"},
    {"printing", printing_plugin_register_with_registrar, "printPdf", R"({"path": true})",
     "bad_args"},
    {"printing", printing_plugin_register_with_registrar, "savePdf",
     R"({"path": "/nonexistent/x.pdf"})", "not_found"},
    {"url_launcher", url_launcher_plugin_register_with_registrar, "launch", R"({"url": ["x"]})",
     "bad_args"},
    {"window_to_front", window_to_front_plugin_register_with_registrar, "activate", "[]",
     "bad_args"},
};

TEST(PluginsChannelTest, WrongShapedArgumentsAreAnsweredWithAnError) {
  for (const auto& c : kCases) {
    // Names the row in a failure report, for example: clipboard.setText {"text": 7}. The first
    // operand is made a std::string because two char pointers cannot be added.
    SCOPED_TRACE(std::string(c.plugin) + "." + c.method + " " + c.arguments);
    // The harness lives for one pass of the loop and is given just that row's plugin to register.
    PluginHarness h(c.plugin, c.registerFn);
    auto e = h.callError(c.method, base::Json::parse(c.arguments));
    EXPECT_EQ(e.code(), c.code) << e.message();
    // Only the presence of a message is checked, so its wording can change without touching the
    // table.
    EXPECT_FALSE(e.message().empty());
  }
}

}  // namespace
