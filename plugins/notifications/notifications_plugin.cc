/*
 * Connects a freedesktop notification sender, held by shared_ptr, to the channel made for the
 * registrar, so that registering is one call.
 */
#include "plugins/notifications/notifications_plugin.h"

#include "platform/notifications/freedesktop_notifications.h"
#include "plugins/notifications/notifications_channel.h"
#include "plugins/support/plugin_support.h"

void notifications_plugin_register_with_registrar(UiPluginRegistrar* registrar) {
  plugins::serveNotifications(
      plugins::channelFor(registrar),
      std::make_shared<notifications::FreedesktopNotifications>("Baltrune"));
}
