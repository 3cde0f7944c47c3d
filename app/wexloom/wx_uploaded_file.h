#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

using ByteArray = std::vector<std::uint8_t>;

// An uploaded file. The bytes are shared, and two files are equal only when they share the very
// same byte array (as the generated layer compares them), not merely equal contents.
class WxUploadedFile {
 public:
  WxUploadedFile() : bytes_(std::make_shared<const ByteArray>()) {}
  WxUploadedFile(std::string name, std::shared_ptr<const ByteArray> bytes,
                 std::optional<double> height, std::optional<double> width,
                 std::optional<std::string> blurHash, std::string originalFilename);

  const std::string& name() const { return name_; }
  const ByteArray& bytes() const { return *bytes_; }
  const std::shared_ptr<const ByteArray>& sharedBytes() const { return bytes_; }
  std::optional<double> height() const { return height_; }
  std::optional<double> width() const { return width_; }
  const std::optional<std::string>& blurHash() const { return blurHash_; }
  const std::string& originalFilename() const { return originalFilename_; }

  std::string serialize() const;
  // Throws std::invalid_argument on text that is not such an object (an integer height or width
  // included).
  static WxUploadedFile deserialize(std::string_view text);

  std::string toString() const;
  bool operator==(const WxUploadedFile& o) const;
  std::size_t hash() const;

 private:
  std::string name_;
  std::shared_ptr<const ByteArray> bytes_;
  std::optional<double> height_;
  std::optional<double> width_;
  std::optional<std::string> blurHash_;
  std::string originalFilename_;
};

}  // namespace app

template <>
struct std::hash<app::WxUploadedFile> {
  std::size_t operator()(const app::WxUploadedFile& f) const { return f.hash(); }
};
