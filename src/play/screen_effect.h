// The renderers of the screen effects (the stage's running effect is
// runtime/screen_effect_state.h's g_ScreenEffect). Kinds: 0 none, 1 move,
// 2 and 3 shake sideways and up and down, 4 and 5 split into strips, 6 and 7
// wave, 8 blink, 9 rotate, 10 circle, 11 zoom, 12 lens, 13 mosaic.
//
// Guards against bad data: a time of 0 counts as 1 tenth, a strip count
// below 1 as 1, a zoom width below 1 dot as 1 dot, a circle band below 1 as
// 1; a kind outside the table does nothing.
#pragma once
#include <cstdint>

struct cScreenEffectState;
class cScrEffectData;

constexpr int32_t kScreenEffectKinds = 14;
// (state, record, frozen) -> 1 when the effect has ended.
using ScreenEffectRenderer = int32_t (*)(cScreenEffectState&, const cScrEffectData*, int32_t);
extern const ScreenEffectRenderer g_ScreenEffectRenderers[kScreenEffectKinds];

// One frame of the running effect into the back buffer: 1 when it ended now
// (it is then cleared and drawing goes back to the real back buffer).
int32_t RunScreenEffectStep(int32_t frozen);
