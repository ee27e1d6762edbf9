/*
 * Holds the single hook table and answers the back-end through it.
 */
#include "app/frame_hooks.h"

cFrameHooks g_FrameHooks;

eDrawBackEnd DrawBackEnd() { return g_FrameHooks.drawBackEnd ? g_FrameHooks.drawBackEnd() : kBackEndNone; }
