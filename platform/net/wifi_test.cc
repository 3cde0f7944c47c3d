/*
 * Checks the byte conversion directly and the reader only where the bus cannot be reached, so no
 * running NetworkManager is needed.
 */
#include "platform/net/wifi.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "base/run_loop.h"

namespace net {
namespace {

TEST(WifiTest, SsidBytesBecomeText) {
  EXPECT_EQ(ssidFromBytes({'S', 'h', 'o', 'p'}), "Shop");
  EXPECT_EQ(ssidFromBytes({0xC3, 0xB1, 'a'}), "ña");
  // 0xFF never occurs in UTF-8; the three expected bytes encode U+FFFD, the replacement character.
  EXPECT_EQ(ssidFromBytes({'a', 0xFF}), "a\xEF\xBF\xBD");
  EXPECT_EQ(ssidFromBytes({}), "");
}

TEST(WifiTest, UnreachableNetworkManagerIsAnError) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/baltrune-no-bus", 1);
  NetworkManagerWifiReader reader;
  EXPECT_THROW(base::runUntil(reader.currentSsid()), std::runtime_error);
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
}  // namespace net
