// A session bus on which no Secret Service runs or can be started.
#include <gtest/gtest.h>

#include <fstream>

#include "plugins/secure_storage/secure_storage_plugin.h"
#include "plugins/support/plugin_test_support.h"

namespace {

using plugins::testing::PluginHarness;

// Runs a private dbus-daemon in a temporary folder for the life of the object. Its configuration
// names no service directories, so the bus has nothing it could start on demand, and a look-up of
// the Secret Service fails there. When the daemon cannot be started, address() stays empty.
class BareSessionBus {
 public:
  BareSessionBus() {
    dir_ = g_dir_make_tmp("bare-bus-XXXXXX", nullptr);
    std::string config = std::string(dir_) + "/session.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                             "<busconfig><type>session</type><listen>unix:dir="
                          << dir_
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    GError* error = nullptr;
    // With --nofork the daemon stays the process that proc_ tracks, so the destructor can kill it;
    // descriptor 1 is the pipe read below.
    proc_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", "--nofork",
                             "--print-address=1", ("--config-file=" + config).c_str(), nullptr);
    if (!proc_) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(proc_));
    // Blocks until the daemon prints its address, which it does once it is listening, so clients
    // can connect without a further wait.
    gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
    g_object_unref(out);
    if (line) address_ = line;
    g_free(line);
  }
  ~BareSessionBus() {
    if (proc_) {
      g_subprocess_force_exit(proc_);
      g_subprocess_wait(proc_, nullptr, nullptr);
      g_object_unref(proc_);
    }
    g_autofree gchar* cmd = g_strdup_printf("rm -rf '%s'", dir_);
    (void)system(cmd);
    g_free(dir_);
  }
  const std::string& address() const { return address_; }

 private:
  gchar* dir_ = nullptr;
  GSubprocess* proc_ = nullptr;
  std::string address_;
};

TEST(SecureStorageNoServiceTest, EveryOperationReportsThatThereIsNoKeyring) {
  BareSessionBus bus;
  ASSERT_FALSE(bus.address().empty());
  // Set before the first use of the session bus, because GLib keeps one shared connection and
  // would not look at the address again.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), TRUE);
  // The bare bus has no accessibility bus either; GTK's bridge would leak what it kept of the
  // failed look-up at the first window.
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  PluginHarness h("secure_storage", secure_storage_plugin_register_with_registrar);
  const std::pair<const char*, base::Json> calls[] = {
      {"read", {{"key", "k"}}},
      {"write", {{"key", "k"}, {"value", "v"}}},
      {"delete", {{"key", "k"}}},
  };
  for (const auto& [method, args] : calls) {
    SCOPED_TRACE(method);
    auto e = h.callError(method, args);
    // The bus reports the service as unknown, a D-Bus error that toException maps to this code; a
    // libsecret that cannot be loaded gives the same code and prefix.
    EXPECT_EQ(e.code(), "no_keyring");
    EXPECT_NE(e.message().find("secure storage: "), std::string::npos) << e.message();
  }
}

}  // namespace
