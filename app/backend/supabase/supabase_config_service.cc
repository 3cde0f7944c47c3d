/*
 * Keeps the endpoint in force, stores it encrypted, and checks addresses before they are used.
 * Saving turns address and key into JSON, encrypts it with AES-256-CBC and writes two entries, one
 * with the key and cipher text and one with the initialisation vector; loading reverses those
 * steps. A load that fails falls back to the default endpoint, while a failed save or reset throws
 * to the caller. Validation and probing do not touch the stored state: they report a problem as
 * text, and nullopt when there is none.
 */
#include "app/backend/supabase/supabase_config_service.h"

#include <cstdlib>

#include <glib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

#include "base/async.h"
#include "base/debug_log.h"
#include "base/json.h"
#include "platform/http/http_client.h"

namespace app {
namespace {

constexpr const char* kExampleUrl = "https://your-project.supabase.co";

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n\f\v") - b + 1);
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

struct ParsedUri {
  std::string scheme, host;
};

// Copies out the parts it needs so that the `GUri` can be released here. A missing scheme or host
// becomes an empty string, as a null pointer must not reach `std::string`.
std::optional<ParsedUri> parseUri(const std::string& text) {
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  ParsedUri out{g_uri_get_scheme(uri) ? lower(g_uri_get_scheme(uri)) : "",
                g_uri_get_host(uri) ? g_uri_get_host(uri) : ""};
  g_uri_unref(uri);
  return out;
}

bool isLocalOrPrivateHost(const std::string& rawHost) {
  const std::string host = lower(rawHost);
  if (host == "localhost" || host == "127.0.0.1" || host == "::1") return true;
  std::vector<long> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = host.find('.', start);
    const std::string part = host.substr(start, dot == std::string::npos ? dot : dot - start);
    // At most nine digits keeps `std::stol` within range, since 999999999 fits a 32-bit `long`.
    // The empty check refuses "10..0.1" and a final dot.
    if (part.empty() || part.size() > 9 ||
        part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    parts.push_back(std::stol(part));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 4) return false;
  if (parts[0] == 10) return true;
  if (parts[0] == 192 && parts[1] == 168) return true;
  return parts[0] == 172 && parts[1] >= 16 && parts[1] <= 31;
}

std::string base64Encode(const std::vector<unsigned char>& bytes) {
  // Base64 makes four characters of each started group of three bytes: 32 bytes give 4 * 11 = 44.
  // The NUL that `EVP_EncodeBlock` adds lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Standard Base64 with padding; anything else is an error.
std::vector<unsigned char> base64Decode(const std::string& text) {
  if (text.size() % 4 != 0) throw std::runtime_error("bad Base64 length");
  // Padding may stand only in the last two places with nothing but "=" after it. These checks come
  // first because `EVP_DecodeBlock` tolerates white space around the text.
  const auto bad =
      text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
  const auto pad = text.find('=');
  if (bad != std::string::npos ||
      (pad != std::string::npos &&
       (pad + 2 < text.size() || text.find_first_not_of('=', pad) != std::string::npos))) {
    throw std::runtime_error("bad Base64 text");
  }
  std::vector<unsigned char> out(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) throw std::runtime_error("bad Base64 text");
  // `EVP_DecodeBlock` counts padding as decoded zero bytes, so these are taken off again. "QQ=="
  // decodes to 3 bytes, of which 4 - 2 = 2 are padding, leaving 1.
  out.resize(static_cast<std::size_t>(n) -
             (text.size() - (pad == std::string::npos ? text.size() : pad)));
  return out;
}

std::vector<unsigned char> randomBytes(int n) {
  std::vector<unsigned char> out(static_cast<std::size_t>(n));
  // Throws rather than hand back the zero-filled buffer as if it were random.
  if (RAND_bytes(out.data(), n) != 1) throw std::runtime_error("no secure random source");
  return out;
}

std::vector<unsigned char> aesCbc(bool encrypt, const std::vector<unsigned char>& key,
                                  const std::vector<unsigned char>& iv,
                                  const std::vector<unsigned char>& in) {
  // OpenSSL reads fixed lengths through bare pointers, so a short key or vector from a damaged
  // entry must be stopped before the call.
  if (key.size() != 32) throw std::runtime_error("the AES key is not 32 bytes");
  if (iv.size() != 16) throw std::runtime_error("the initialisation vector is not 16 bytes");
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(),
                                encrypt ? 1 : 0) != 1) {
    throw std::runtime_error("cipher set-up failed");
  }
  // Leaves room for the padding, which adds 1 to 16 bytes: an input of 16 bytes encrypts to 32.
  // The real length, `n + tail`, is known only after the final step.
  std::vector<unsigned char> out(in.size() + 32);
  int n = 0, tail = 0;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1) {
    throw std::runtime_error(encrypt ? "encryption failed" : "decryption failed (bad padding)");
  }
  out.resize(static_cast<std::size_t>(n + tail));
  return out;
}

// Absent and null both give nullopt; a value of another type throws, which makes `loadConfig()`
// drop the whole pair.
std::optional<std::string> textMember(const base::Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::runtime_error(std::string("\"") + name + "\" is not text");
  return it->get<std::string>();
}

}  // namespace

SupabaseConfigService& SupabaseConfigService::instance() {
  static SupabaseConfigService* service = new SupabaseConfigService();
  return *service;
}

// A local backend started beside the program (scripts/run) stands in for the hosted one.
std::string SupabaseConfigService::defaultUrl() {
  const char* local = std::getenv("BALTRUNE_BACKEND_URL");
  return local && *local ? local : BALTRUNE_HOSTED_BACKEND_URL;
}
std::string SupabaseConfigService::defaultAnonKey() {
  const char* local = std::getenv("BALTRUNE_ANON_KEY");
  return local && *local ? local : BALTRUNE_HOSTED_ANON_KEY;
}

// Throws when no store is set. `loadConfig()` turns that into the default endpoint; `saveConfig()`
// and `resetToDefault()` let it through.
SecureStorage& SupabaseConfigService::storage() {
  if (!storage_) throw std::runtime_error("secure storage is not available");
  return *storage_;
}

void SupabaseConfigService::useDefault() {
  url_ = defaultUrl();
  anonKey_ = defaultAnonKey();
}

// Key and vector are drawn anew on each call, so the two entries belong together: with the vector
// of another save, the first 16 bytes of the JSON come out garbled.
SupabaseConfigService::Sealed SupabaseConfigService::seal(const std::string& url,
                                                          const std::string& anonKey) {
  nlohmann::ordered_json plain = nlohmann::ordered_json::object();  // "url" first
  plain["url"] = url;
  plain["anon_key"] = anonKey;
  const std::string text = plain.dump();
  const auto key = randomBytes(32);
  const auto iv = randomBytes(16);
  const auto cipher = aesCbc(true, key, iv, std::vector<unsigned char>(text.begin(), text.end()));
  return {base64Encode(key) + "::" + base64Encode(cipher), base64Encode(iv)};
}

std::string SupabaseConfigService::unseal(const std::string& config, const std::string& iv) {
  const auto sep = config.find("::");
  // The Base64 alphabet has no colon, so the separator cannot occur inside either part. Text
  // without exactly one separator is not decoded.
  if (sep == std::string::npos || config.find("::", sep + 2) != std::string::npos) return "";
  const auto plain = aesCbc(false, base64Decode(config.substr(0, sep)), base64Decode(iv),
                            base64Decode(config.substr(sep + 2)));
  return std::string(plain.begin(), plain.end());
}

base::Future<void> SupabaseConfigService::loadConfig() {
  try {
    // Both keyring reads at once: each is a trip to the keyring's process.
    auto [config, iv] =
        co_await base::whenAll(storage().read(kConfigKey), storage().read(kIvKey));
    // One entry without the other cannot be decrypted, so a single missing one already selects the
    // default.
    if (!config || !iv) {
      useDefault();
      co_return;
    }
    const auto pair = base::Json::parse(unseal(*config, *iv));
    if (!pair.is_object()) throw std::runtime_error("the stored pair is not a JSON object");
    // Both members are read before either field changes, so a wrong type in the second cannot
    // leave a new address beside an old key.
    auto url = textMember(pair, "url");
    auto key = textMember(pair, "anon_key");
    url_ = std::move(url);
    anonKey_ = std::move(key);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("SupabaseConfigService.loadConfig error: ") + e.what());
    useDefault();
  }
}

base::Future<void> SupabaseConfigService::saveConfig(const std::string& url,
                                                     const std::string& anonKey) {
  // After the first `co_await` only the copies `u` and `k` are used, because a suspended coroutine
  // does not keep the targets of its reference parameters alive.
  std::string u = trim(url);
  if (!u.empty() && u.back() == '/') u.pop_back();
  const std::string k = trim(anonKey);
  // Sealed before the first write, so a failure of the random source or the cipher leaves the
  // stored entries as they were.
  const Sealed sealed = seal(u, k);
  co_await storage().write(kConfigKey, sealed.config);
  co_await storage().write(kIvKey, sealed.iv);
  // Changed only once both writes have succeeded; until then the service goes on reporting the
  // previous endpoint.
  url_ = u;
  anonKey_ = k;
}

base::Future<void> SupabaseConfigService::resetToDefault() {
  co_await storage().remove(kConfigKey);
  co_await storage().remove(kIvKey);
  useDefault();
}

bool SupabaseConfigService::isCustomConfig() const {
  // Only the address decides: another key for the default address does not count as custom, nor
  // does a service that has not loaded yet.
  return url_ && *url_ != defaultUrl();
}

std::optional<std::string> SupabaseConfigService::validateInstanceUrl(
    const std::optional<std::string>& url) {
  const std::string text = trim(url.value_or(""));
  if (text.empty()) return "URL is required";
  auto uri = parseUri(text);
  // An address without a scheme, such as "db.example.com", ends here, since `g_uri_parse` accepts
  // only absolute URIs.
  if (!uri || uri->host.empty()) return std::string("Enter a valid URL (") + kExampleUrl + ").";
  if (uri->scheme == "https") return std::nullopt;
  if (uri->scheme == "http" && isLocalOrPrivateHost(uri->host)) return std::nullopt;
  return "Use https:// (http:// is only for localhost or a private LAN).";
}

std::optional<std::string> SupabaseConfigService::healthUri(const std::string& url) {
  std::string text = trim(url);
  while (!text.empty() && text.back() == '/') text.pop_back();
  if (text.empty()) return std::nullopt;
  text += "/auth/v1/health";
  if (!parseUri(text)) return std::nullopt;
  return text;
}

base::Future<std::optional<std::string>> SupabaseConfigService::probeInstance(
    std::string url, std::string anonKey, base::Duration timeLimit) {
  const auto address = healthUri(url);
  if (!address) co_return std::string("That does not look like an address.");
  const std::string host = parseUri(*address).value_or(ParsedUri{}).host;
  auto client = std::make_unique<http::HttpClient>();
  std::optional<std::string> result;
  try {
    http::Headers headers;
    headers.emplace_back(std::string("apikey"), trim(anonKey));
    auto response = co_await client->get(*address, std::move(headers), timeLimit);
    // Only status 200 passes. A refused key and a missing path get their own messages, because the
    // user has to correct a different field for each.
    if (response.status == 200) {
      result = std::nullopt;
    } else if (response.status == 401 || response.status == 403) {
      result = host + " answered, but refused that anon key. Check you copied the whole key.";
    } else if (response.status == 404) {
      result = host + " answered, but it is not a Supabase. Check the address.";
    } else {
      result = host + " answered with HTTP " + std::to_string(response.status) + ".";
    }
  } catch (const http::TimeoutError&) {
    // Cut to whole seconds, so a limit of 1500 ms is reported as 1.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeLimit).count();
    result = "No answer from " + host + " within " + std::to_string(seconds) +
             " seconds. Check the address, and that this device can reach that network.";
  } catch (const std::exception&) {
    result = "Could not reach " + host +
             ". Check the address, and that this device can reach that network.";
  }
  client.reset();
  co_return result;
}

}  // namespace app
