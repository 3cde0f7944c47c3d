#include "backend/server/core/object_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace backend {
namespace {

TEST(ObjectFiles, AWriteIsDoneOnlyWhenEveryByteReachedTheFile) {
  const auto folder = std::filesystem::temp_directory_path() / "oskendel_object_files_test";
  std::filesystem::remove_all(folder);
  const auto file = objectVersionFile(folder, "ab12");
  ASSERT_TRUE(writeObjectFile(file, "picture"));
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "picture");
  std::filesystem::remove_all(folder);
  // A small write sits in the stream's buffer until close, where a full disk refuses it.
  EXPECT_FALSE(writeObjectFile("/dev/full", "picture"));
}

}  // namespace
}  // namespace backend
