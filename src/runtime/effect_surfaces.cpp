/*
 * Defines one program-wide global: a vector of DDSURFACEDATA entries, empty at start-up.
 */
#include "media/draw_core.h"
#include "runtime/effect_obj.h"

std::vector<DDSURFACEDATA> g_EffectSurfs;
