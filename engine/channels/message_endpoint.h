// One side of the message link between the app library and the native plugins. Messages are
// encoded text, so the two sides need to agree on nothing but this interface and the envelope.
#pragma once

#include <functional>
#include <string>

namespace ui {

class MessageEndpoint {
 public:
  // Called once with the encoded answer; dropping it unanswered abandons the call.
  using Reply = std::function<void(std::string reply)>;
  using Handler = std::function<void(std::string message, Reply reply)>;

  // Delivers message to the other side's handler for channel, on a later turn of the main loop.
  virtual void send(const std::string& channel, std::string message, Reply reply) = 0;
  // Installs (or, with an empty handler, removes) the handler for messages sent from the other
  // side.
  virtual void setHandler(const std::string& channel, Handler handler) = 0;

 protected:
  ~MessageEndpoint() = default;
};

}  // namespace ui
