/*
 * Locates the build folder by climbing from the running executable, then reads the source root
 * from the CMake cache found there. Both results are computed on first use and kept, and the path
 * helpers append to them.
 */
#include "base/testing/build_paths.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace base::testing {

namespace fs = std::filesystem;

namespace {

std::string findBuildDir() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error)
    throw std::runtime_error("build paths: cannot read /proc/self/exe: " + error.message());
  // For /w/build/base/tests this tries /w/build/base, then /w/build.
  for (fs::path dir = program.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (fs::exists(dir / "CMakeCache.txt")) return dir.string();
    // The parent of the root is the root itself, so without this break the loop would never end.
    if (dir == dir.root_path()) break;
  }
  throw std::runtime_error("build paths: no folder above " + program.string() +
                           " holds CMakeCache.txt; run the program inside its build folder");
}

std::string findSourceDir() {
  const std::string cache = buildDir() + "/CMakeCache.txt";
  std::ifstream in(cache);
  constexpr std::string_view kKey = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  // A cache that cannot be opened yields no lines and ends in the same throw below.
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(kKey)) return line.substr(kKey.size());
  }
  throw std::runtime_error("build paths: " + cache + " names no CMAKE_HOME_DIRECTORY");
}

std::string join(const std::string& dir, std::string_view relative) {
  // The empty case adds no trailing slash, so the result equals the folder itself.
  if (relative.empty()) return dir;
  return dir + "/" + std::string(relative);
}

}  // namespace

const std::string& buildDir() {
  // If the search throws, the static stays uninitialised and the next call searches again.
  static const std::string dir = findBuildDir();
  return dir;
}

const std::string& sourceDir() {
  static const std::string dir = findSourceDir();
  return dir;
}

std::string buildPath(std::string_view relative) {
  return join(buildDir(), relative);
}

std::string sourcePath(std::string_view relative) {
  return join(sourceDir(), relative);
}

}  // namespace base::testing
