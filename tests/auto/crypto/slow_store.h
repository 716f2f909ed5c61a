#pragma once

// Old include path of the slow store, kept for tests written against it for now: include
// "common/slow_store.h" instead.

#include "common/slow_store.h"
