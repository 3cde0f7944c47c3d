#include "app/inventory/part_duplicates.h"
