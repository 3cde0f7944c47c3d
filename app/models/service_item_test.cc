#include "app/models/service_item.h"

#include <gtest/gtest.h>
