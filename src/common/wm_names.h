// The window-message name table of the message log.
#pragma once
#include <cstddef>

#include "platform/types.h"

struct WmName {
  UINT msg;
  const char* name;
};
extern const WmName g_WmNames[];
extern const size_t g_WmNameCount;
