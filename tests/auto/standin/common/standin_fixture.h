#pragma once

// Old include path, kept for tests written against it for now: include
// "common/standin/standin_fixture.h" instead.

#include "common/standin/standin_fixture.h"
