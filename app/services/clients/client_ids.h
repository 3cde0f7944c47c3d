// Numbers for new clients. The number is the primary key of the backend's clients table,
// shared by every device and organization, so it is drawn at random from a range no clock
// and no backend sequence reaches, and a clash is met by drawing again.
#pragma once

#include <cstdint>
#include <memory>

namespace app {

inline constexpr std::int64_t kClientIdFirst = std::int64_t{1} << 31;  // inclusive
inline constexpr std::int64_t kClientIdEnd = std::int64_t{1} << 53;    // exclusive

class ClientIdGenerator {
 public:
  // Seeded from the system's secure random source.
  ClientIdGenerator();
  // The same seed gives the same numbers: tests use it to make two clients clash.
  explicit ClientIdGenerator(std::uint64_t seed);
  ~ClientIdGenerator();
  ClientIdGenerator(ClientIdGenerator&&) noexcept;
  ClientIdGenerator& operator=(ClientIdGenerator&&) noexcept;

  // A number in [kClientIdFirst, kClientIdEnd).
  std::int64_t next();

  // The process-wide generator that creation uses.
  static ClientIdGenerator& shared();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// shared().next().
std::int64_t newClientId();

// Whether a number is one this device could have drawn.
constexpr bool isDrawnClientId(std::int64_t id) { return id >= kClientIdFirst && id < kClientIdEnd; }

}  // namespace app
