#include "backend/server/core/object_files.h"

namespace backend {

std::filesystem::path storageRoot(const Settings& settings) {
  if (auto dir = settings.value("storage-dir")) return *dir;
  return std::filesystem::path(settings.dataDir.empty() ? "." : settings.dataDir) / "storage";
}

std::filesystem::path objectVersionFile(const std::filesystem::path& root,
                                        const std::string& version) {
  return root / version.substr(0, 2) / version;
}

}  // namespace backend
