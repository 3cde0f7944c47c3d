/*
 * Checks the title conversion against fixed pairs, among them a run of capitals and the bare name
 * "Widget", which has to survive the removal of endings.
 */
#include "app/widgets/not_available_screen.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(NotAvailableScreenTest, TitlesReadAsWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"ClientListWidget", "Client list"},
      {"HomeScreen", "Home"},
      {"SMSInboxWidget", "SMS inbox"},
      {"QboConnectScreen", "Qbo connect"},
      {"Widget", "Widget"},
      {"BomUploadScreen", "Bom upload"},
  };
  for (const auto& [name, title] : cases) EXPECT_EQ(screenTitle(name), title) << name;
}

}  // namespace
}  // namespace app
