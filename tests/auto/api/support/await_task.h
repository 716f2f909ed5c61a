#pragma once

// Old include path of the await helper, kept for tests written against it for now: include
// "common/await_task.h" instead. Tests that include this one call awaitTask unqualified.

#include "common/await_task.h"

using quenmar::testing::awaitTask;
