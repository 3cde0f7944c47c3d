// Where the bytes of stored objects live: one file per object version under the storage folder,
// so no part of a request names a file. Server code that stores an object itself (a portal
// upload) writes there before its row commits.
#pragma once

#include <filesystem>
#include <string>

#include "backend/server/core/settings.h"

namespace backend {

// The setting "storage-dir", else "<data-dir>/storage".
std::filesystem::path storageRoot(const Settings& settings);
std::filesystem::path objectVersionFile(const std::filesystem::path& root,
                                        const std::string& version);
// Writes the bytes to the file, making its folder; false unless all of them reached it, the
// flush at close included.
bool writeObjectFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace backend
