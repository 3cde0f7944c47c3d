// Two connected endpoints: what the app sends on one arrives at the plugins' handlers on the other,
// and back. Delivery always happens on a later turn of the main loop, so no send re-enters.
#pragma once

#include <memory>

#include "engine/channels/message_endpoint.h"

namespace ui {

class MessageHub {
 public:
  MessageHub();
  ~MessageHub();
  MessageHub(const MessageHub&) = delete;
  MessageHub& operator=(const MessageHub&) = delete;

  MessageEndpoint& app();
  MessageEndpoint& platform();

  // Drops every handler on both sides; later calls are answered "no handler".
  void clearHandlers();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace ui
