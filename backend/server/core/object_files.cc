/*
 * Works out the path of an object version's file and writes its bytes, reporting failure through
 * the return value.
 */
#include "backend/server/core/object_files.h"

#include <fstream>

namespace backend {

std::filesystem::path storageRoot(const Settings& settings) {
  if (auto dir = settings.value("storage-dir")) return *dir;
  return std::filesystem::path(settings.dataDir.empty() ? "." : settings.dataDir) / "storage";
}

// The first two characters of the version name a subfolder, which spreads the files out: "ab12"
// goes to root/ab/ab12.
std::filesystem::path objectVersionFile(const std::filesystem::path& root,
                                        const std::string& version) {
  return root / version.substr(0, 2) / version;
}

bool writeObjectFile(const std::filesystem::path& file, const std::string& bytes) {
  std::error_code failed;
  std::filesystem::create_directories(file.parent_path(), failed);
  // A folder that is already there is not an error.
  if (failed) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The last bytes may reach the file only at close, and fail there.
  out.close();
  return !out.fail();
}

}  // namespace backend
