#include "plugins/notifications/notifications_channel.h"

#include <gtest/gtest.h>
