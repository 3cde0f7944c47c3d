// The app library as the runner loads it: the libraries that features open with their first use
// (text recognition, the camera) are not among those it brings in.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "base/testing/build_paths.h"

namespace {

TEST(AppLibraryLoadTest, LoadingTheAppOpensNoLibraryAFeatureOpensOnFirstUse) {
  const std::string path = base::testing::buildPath(APP_LIBRARY);
  void* app = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(app, nullptr) << dlerror();
  for (const char* deferred : {TESSERACT_LIBRARY, GSTREAMER_LIBRARY})
    EXPECT_EQ(dlopen(deferred, RTLD_LAZY | RTLD_NOLOAD), nullptr) << deferred << " was loaded";
}

}  // namespace
