#pragma once

// Old include path of the outcome helper, kept for tests written against it for now: include
// "common/await_task.h" instead.

#include "common/await_task.h"
