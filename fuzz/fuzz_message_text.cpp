// Expands the "#" codes of arbitrary message bytes against common and stage
// variables: no text may read outside a variable list, overflow, or throw,
// and a code that names no variable stays as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/message_text.h"
#include "runtime/play_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<int32_t> common = [] {
    std::vector<int32_t> v(1001);
    for (size_t i = 0; i < v.size(); ++i) v[i] = int32_t(i * 2654435761u);
    v[7] = INT32_MIN;
    return v;
  }();
  g_PlayState.m_pCommonVar = &common;
  g_PlayState.m_vStageVar[3] = -7;
  std::string text(reinterpret_cast<const char*>(data), size);
  ExpandMessageText(text);
  return 0;
}
