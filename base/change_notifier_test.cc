#include "base/change_notifier.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(ChangeNotifierTest, NotifiesOverASnapshot) {
  ChangeNotifier n;
  std::vector<std::string> calls;
  Listenable::ListenerId second = 0;
  n.addListener([&] {
    calls.push_back("first");
    n.addListener([&] { calls.push_back("added"); });
    n.removeListener(second);
  });
  second = n.addListener([&] { calls.push_back("second"); });
  n.notifyListeners();
  // The listener added during the walk waits for the next one; the removed one is skipped.
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  calls.clear();
  n.notifyListeners();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(ChangeNotifierTest, ValueNotifierAndMerge) {
  ValueNotifier<int> a(0);
  ValueNotifier<std::string> b("x");
  MergedListenable merged({&a, &b});
  int count = 0;
  merged.addListener([&] { ++count; });
  a.setValue(1);
  a.setValue(1);  // unchanged: no notification
  b.setValue("y");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(a.value(), 1);
}

}  // namespace
}  // namespace base
