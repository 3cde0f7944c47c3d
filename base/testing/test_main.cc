#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv) {
  // Tests must not depend on the developer's zone unless they set one themselves.
  if (!std::getenv("BALTRUNE_KEEP_TZ")) setenv("TZ", "UTC", 1);
  std::setlocale(LC_ALL, "C.UTF-8");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
