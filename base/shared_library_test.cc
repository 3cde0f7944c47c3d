/*
 * Runs SharedLibrary against the real loader, with libz as the library that exists and made-up
 * names for those that do not. One test covers fallback and a working call, the other the text of
 * the errors.
 */
#include "base/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace base {
namespace {

using ZlibVersion = const char* (*)();

TEST(SharedLibraryTest, OpensTheFirstNameThatLoadsAndCallsItsFunctions) {
  SharedLibrary lib("compression", {"libbaltrune-none.so.0", "libz.so.1"});
  // The first name fails to load, so name() must report the second, not the first one tried.
  EXPECT_EQ(lib.name(), "libz.so.1");
  ZlibVersion version = nullptr;
  lib.bind(version, "zlibVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_GT(std::strlen(version()), 0u);
}

TEST(SharedLibraryTest, AMissingLibraryOrFunctionIsAClearError) {
  struct Case {
    std::initializer_list<const char*> names;
    const char* function;
    std::vector<std::string> said;
  } cases[] = {
      {{"libbaltrune-none.so.0", "libbaltrune-other.so.1"},
       nullptr,
       {"compression is not available", "libbaltrune-none.so.0", "libbaltrune-other.so.1"}},
      {{"libz.so.1"}, "baltruneNoSuchFunction",
       {"compression is not available", "libz.so.1", "baltruneNoSuchFunction"}},
  };
  for (const Case& c : cases) {
    try {
      SharedLibrary lib("compression", c.names);
      ZlibVersion fn = nullptr;
      // A null function marks the row where the constructor itself has to throw.
      if (c.function) lib.bind(fn, c.function);
      // Reached only when nothing was thrown, which would otherwise let the row pass unnoticed.
      ADD_FAILURE() << "no error for " << *c.names.begin();
    } catch (const LibraryUnavailable& e) {
      for (const std::string& part : c.said)
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace base
