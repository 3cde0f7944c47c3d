#include "plugins/secure_storage/secure_storage_plugin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "plugins/support/plugin_test_support.h"

namespace {

using plugins::testing::PluginHarness;

TEST(SecureStoragePluginTest, WritesReadsOverwritesAndDeletesInTheKeyring) {
  ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
      << "needs the session bus with a keyring that scripts/test starts";
  PluginHarness h("secure_storage", secure_storage_plugin_register_with_registrar);
  std::string key = "test-key-" + std::to_string(getpid());
  // Registering loads no libsecret: the program's start does not pay for it.
  auto loaded = [] { return dlopen("libsecret-1.so.0", RTLD_LAZY | RTLD_NOLOAD) != nullptr; };
  EXPECT_FALSE(loaded());

  EXPECT_TRUE(h.call("read", {{"key", key}}).is_null());
  EXPECT_TRUE(loaded());
  h.call("write", {{"key", key}, {"value", "s3cr3t é"}});
  EXPECT_EQ(h.call("read", {{"key", key}}), "s3cr3t é");
  h.call("write", {{"key", key}, {"value", "second"}});
  EXPECT_EQ(h.call("read", {{"key", key}}), "second");
  // Another key is another entry.
  EXPECT_TRUE(h.call("read", {{"key", key + "-other"}}).is_null());
  h.call("delete", {{"key", key}});
  EXPECT_TRUE(h.call("read", {{"key", key}}).is_null());
  // Deleting what is not there is no error.
  h.call("delete", {{"key", key}});
}

}  // namespace
