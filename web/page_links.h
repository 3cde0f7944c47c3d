// The app's channels inside oskendel_web: an address the page's tree opens (a checkout, a
// document) goes to that page's browser, never to a program on the server; so do its requests
// for a picture and for the position.
#pragma once

#include <memory>

#include "engine/channels/message_endpoint.h"

namespace web {

// Installs the page server's side of the app's channels and returns it (kept for the process).
// A launch made while a page's tree is at work goes to that page, and so do its file chooser and
// the process's position (web/page_pickers.h); any other channel, or a call no page is at work
// for, is refused.
std::shared_ptr<ui::MessageEndpoint> installPageChannels();

}  // namespace web
