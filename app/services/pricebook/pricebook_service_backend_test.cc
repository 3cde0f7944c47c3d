#include "app/services/pricebook/pricebook_service.h"

#include <gtest/gtest.h>
