#include "app/services/timer_notification/job_timer_notification_service.h"

#include <gtest/gtest.h>
