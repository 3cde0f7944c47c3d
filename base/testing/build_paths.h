// Where a test or benchmark finds the build and source folders: at run time, from the running
// program's place in the build folder, so no compile holds a clone's own paths and a clone in
// another folder hits the compiler cache for what this one compiled.
#pragma once

#include <string>
#include <string_view>

namespace base::testing {

// The nearest folder above the running program that holds CMakeCache.txt. Throws when there is
// none (the program was moved out of its build folder).
const std::string& buildDir();

// The source root that build folder was configured from (CMAKE_HOME_DIRECTORY in its cache).
const std::string& sourceDir();

// `relative` under the build folder or the source root; "" gives the folder itself.
std::string buildPath(std::string_view relative);
std::string sourcePath(std::string_view relative);

}  // namespace base::testing
