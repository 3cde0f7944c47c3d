/*
 * Converts an uploaded file to and from JSON text and supplies its printed form, equality and
 * hash. Both directions use the same six keys, and reading is strict about types but lenient about
 * absent fields. Reading builds a new byte array, so a file read back never equals the one it was
 * written from, even with the same contents.
 */
#include "app/wexloom/wx_uploaded_file.h"

#include <functional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/utils/real_text.h"

namespace app {
namespace {

using Ordered = nlohmann::ordered_json;

std::optional<double> realField(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  // A JSON 12 is refused while 12.0 passes. serialize writes a whole double as 12.0, so its own
  // output reads back.
  if (!it->is_number_float()) throw std::invalid_argument(std::string(key) + " is not a real");
  return it->get<double>();
}

// A missing key and a null both become empty text, so the two cannot be told apart afterwards.
std::string textField(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return "";
  if (!it->is_string()) throw std::invalid_argument(std::string(key) + " is not text");
  return it->get<std::string>();
}

std::string optText(const std::optional<std::string>& v) {
  return v ? *v : "null";
}
std::string optReal(std::optional<double> v) {
  return v ? realToText(*v) : "null";
}

// Each step mixes in the running seed, so field order counts: height 2 with width 3 normally
// hashes differently from the reverse.
void hashCombine(std::size_t& seed, std::size_t h) {
  seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

// A null array is replaced by an empty one, because bytes() and the methods below dereference the
// pointer without a check.
WxUploadedFile::WxUploadedFile(std::string name, std::shared_ptr<const ByteArray> bytes,
                               std::optional<double> height, std::optional<double> width,
                               std::optional<std::string> blurHash, std::string originalFilename)
    : name_(std::move(name)),
      bytes_(bytes ? std::move(bytes) : std::make_shared<const ByteArray>()),
      height_(height),
      width_(width),
      blurHash_(std::move(blurHash)),
      originalFilename_(std::move(originalFilename)) {}

std::string WxUploadedFile::serialize() const {
  // The ordered type writes keys in the order set here; plain nlohmann::json would sort them by
  // name.
  Ordered j = Ordered::object();
  j["name"] = name_;
  j["bytes"] = *bytes_;
  // JSON has no NaN or infinity, so the library writes them as null and they read back as none.
  j["height"] = height_ ? Ordered(*height_) : Ordered(nullptr);
  j["width"] = width_ ? Ordered(*width_) : Ordered(nullptr);
  j["blurHash"] = blurHash_ ? Ordered(*blurHash_) : Ordered(nullptr);
  j["originalFilename"] = originalFilename_;
  return j.dump();
}

WxUploadedFile WxUploadedFile::deserialize(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value, so it fails with the same
  // exception type as JSON that is not an object.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw std::invalid_argument("not a JSON object");
  auto bytes = std::make_shared<ByteArray>();
  if (auto it = j.find("bytes"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) throw std::invalid_argument("bytes is not a list");
    for (const auto& b : *it) {
      // The integer test comes first because get would truncate 1.5 to 1, and the range test
      // precedes the cast, which would turn 256 into 0.
      if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255)
        throw std::invalid_argument("bytes holds a value that is not a byte");
      bytes->push_back(static_cast<std::uint8_t>(b.get<int>()));
    }
  }
  std::optional<std::string> blurHash;
  if (auto it = j.find("blurHash"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) throw std::invalid_argument("blurHash is not text");
    blurHash = it->get<std::string>();
  }
  return WxUploadedFile(textField(j, "name"), std::move(bytes), realField(j, "height"),
                        realField(j, "width"), std::move(blurHash),
                        textField(j, "originalFilename"));
}

std::string WxUploadedFile::toString() const {
  return "WxUploadedFile(name: " + name_ + ", bytes: " + std::to_string(bytes_->size()) +
         ", height: " + optReal(height_) + ", width: " + optReal(width_) +
         ", blurHash: " + optText(blurHash_) + ", originalFilename: " + originalFilename_ + ",)";
}

bool WxUploadedFile::operator==(const WxUploadedFile& o) const {
  return name_ == o.name_ && bytes_ == o.bytes_ && height_ == o.height_ && width_ == o.width_ &&
         blurHash_ == o.blurHash_ && originalFilename_ == o.originalFilename_;
}

std::size_t WxUploadedFile::hash() const {
  std::size_t seed = std::hash<std::string>{}(name_);
  // Hashes the address, not the contents, to agree with operator==, which compares the pointers.
  hashCombine(seed, std::hash<const void*>{}(bytes_.get()));
  hashCombine(seed, height_ ? std::hash<double>{}(*height_) : 0);
  hashCombine(seed, width_ ? std::hash<double>{}(*width_) : 0);
  hashCombine(seed, blurHash_ ? std::hash<std::string>{}(*blurHash_) : 0);
  hashCombine(seed, std::hash<std::string>{}(originalFilename_));
  return seed;
}

}  // namespace app
