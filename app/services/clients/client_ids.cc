/*
 * Draws random client ids from an engine that each generator keeps with its mutex behind a
 * pointer, so the generator can move although a mutex cannot; newClientId uses one shared
 * generator, made on first use.
 */
#include "app/services/clients/client_ids.h"

#include <mutex>
#include <random>

#include "base/secure_random.h"

namespace app {

struct ClientIdGenerator::State {
  std::mutex lock;  // creation may draw from a worker as well as the UI thread
  std::mt19937_64 engine;
  // The distribution includes both of its bounds, so the exclusive end is lowered by one.
  std::uniform_int_distribution<std::int64_t> range{kClientIdFirst, kClientIdEnd - 1};
};

ClientIdGenerator::ClientIdGenerator() : ClientIdGenerator(base::secureRandom64()) {}
ClientIdGenerator::ClientIdGenerator(std::uint64_t seed) : state_(std::make_unique<State>()) {
  state_->engine.seed(seed);
}
ClientIdGenerator::~ClientIdGenerator() = default;
ClientIdGenerator::ClientIdGenerator(ClientIdGenerator&&) noexcept = default;
ClientIdGenerator& ClientIdGenerator::operator=(ClientIdGenerator&&) noexcept = default;

// A moved-from generator has no state left, so next() must not be called on it.
std::int64_t ClientIdGenerator::next() {
  std::lock_guard hold(state_->lock);
  return state_->range(state_->engine);
}

ClientIdGenerator& ClientIdGenerator::shared() {
  static ClientIdGenerator generator;
  return generator;
}

std::int64_t newClientId() {
  return ClientIdGenerator::shared().next();
}

}  // namespace app
