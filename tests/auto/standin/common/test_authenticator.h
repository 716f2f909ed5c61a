#pragma once

// Old include path, kept for tests written against it for now: include
// "common/standin/test_authenticator.h" instead.

#include "common/standin/test_authenticator.h"
