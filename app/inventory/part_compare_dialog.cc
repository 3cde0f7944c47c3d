#include "app/inventory/part_compare_dialog.h"
