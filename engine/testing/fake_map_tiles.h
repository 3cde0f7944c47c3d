// Map tiles made in memory for tests, benchmarks and pictures of screens with a map: a street-map
// like picture per address (land, a park, a river, a street grid, varied by the address).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/widgets/text.h"

namespace ui::testing {

// A 256-pixel PNG; the same address gives the same picture.
std::shared_ptr<const std::vector<std::uint8_t>> fakeMapTilePng(const std::string& address);

// Answers every image with fakeMapTilePng of its address, at once.
class FakeMapTiles : public ImageLoader {
 public:
  base::Future<std::shared_ptr<const std::vector<std::uint8_t>>> load(const ImageSource& s) override;
};

}  // namespace ui::testing
