#include "app/utils/job_session_durations.h"
