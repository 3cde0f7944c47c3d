#include "platform/notifications/freedesktop_notifications.h"

#include <gtest/gtest.h>

#include "platform/notifications/testing/fake_notification_server.h"
