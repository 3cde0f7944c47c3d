/*
 * Links two endpoints in one process, each side keeping its own handlers. A send posts a task that
 * looks up and runs the peer's handler; the answer travels back in a second posted task, so
 * neither leg runs inside its caller. Posted tasks hold the hub weakly, so destroying it abandons
 * whatever is still queued.
 */
#include "engine/channels/message_hub.h"

#include <map>

#include "base/run_loop.h"
#include "engine/channels/method_channel.h"

namespace ui {

struct MessageHub::Impl {
  struct Side final : MessageEndpoint {
    Impl* hub = nullptr;
    Side* peer = nullptr;
    std::map<std::string, Handler, std::less<>> handlers;

    void send(const std::string& channel, std::string message, Reply reply) override {
      std::weak_ptr<Impl> alive = hub->self;
      Side* target = peer;
      base::postTask([alive, target, channel, message = std::move(message),
                      reply = std::move(reply)]() mutable {
        // target points into Impl, so keep holds it for the whole call, even if the handler
        // destroys the hub.
        auto keep = alive.lock();
        if (!keep) return;  // hub gone: dropping reply abandons the call
        // Looked up on delivery, so a handler installed after the send but before this turn still
        // gets the message.
        auto it = target->handlers.find(channel);
        if (it == target->handlers.end()) {
          deliver(
              alive, std::move(reply),
              codec::encodeError({kChannelNotFound, "no handler on channel " + channel, nullptr}));
          return;
        }
        Handler handler = it->second;  // the handler may replace itself while running
        handler(std::move(message), [alive, reply = std::move(reply)](std::string answer) mutable {
          deliver(alive, std::move(reply), std::move(answer));
        });
      });
    }

    void setHandler(const std::string& channel, Handler handler) override {
      if (handler)
        handlers[channel] = std::move(handler);
      else
        handlers.erase(channel);
    }

    static void deliver(std::weak_ptr<Impl> alive, Reply reply, std::string answer) {
      if (!reply) return;
      base::postTask([alive, reply = std::move(reply), answer = std::move(answer)]() mutable {
        if (alive.lock()) reply(std::move(answer));
      });
    }
  };

  std::weak_ptr<Impl> self;
  Side app;
  Side platform;
};

MessageHub::MessageHub() : impl_(std::make_shared<Impl>()) {
  // Weak, since a shared pointer to itself would keep Impl alive forever.
  impl_->self = impl_;
  impl_->app.hub = impl_->platform.hub = impl_.get();
  impl_->app.peer = &impl_->platform;
  impl_->platform.peer = &impl_->app;
}

MessageHub::~MessageHub() = default;

MessageEndpoint& MessageHub::app() {
  return impl_->app;
}
MessageEndpoint& MessageHub::platform() {
  return impl_->platform;
}

void MessageHub::clearHandlers() {
  // Moved out first: a handler's destructor may call back into the hub.
  auto a = std::move(impl_->app.handlers);
  auto p = std::move(impl_->platform.handlers);
  // A moved-from map may still hold entries, so both are emptied before a and p destroy the
  // handlers on return.
  impl_->app.handlers.clear();
  impl_->platform.handlers.clear();
}

}  // namespace ui
