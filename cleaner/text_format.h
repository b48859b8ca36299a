// The cleaner formats its fixed texts with the shared printf-style Format.
#pragma once
#include "TextFormat.h"

namespace cleaner {
using ::Format;
}  // namespace cleaner
