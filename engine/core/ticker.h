// Tickers call back once per frame with the time since they started, read from the frame clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/clock.h"

namespace ui {

class Binding;

class Ticker {
 public:
  using Callback = std::function<void(base::Duration elapsed)>;
  explicit Ticker(Callback onTick);
  // Ticks with the frames of home's binding, wherever it is started from.
  Ticker(Callback onTick, std::shared_ptr<Binding*> home);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  // Starts counting from the clock's present time; ticks come with frames.
  void start();
  void stop();
  bool isActive() const { return active_; }

 private:
  friend class Binding;
  void tick(std::int64_t frameMicros);

  Callback onTick_;
  // The binding it was made under (its tree's), else the instance when it starts.
  std::shared_ptr<Binding*> home_;
  bool active_ = false;
  std::int64_t startMicros_ = 0;
  std::uint64_t registration_ = 0;
};

class TickerProvider {
 public:
  virtual ~TickerProvider() = default;
  virtual std::unique_ptr<Ticker> createTicker(Ticker::Callback onTick) = 0;
};

}  // namespace ui
