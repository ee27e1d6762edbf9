/*
 * Holds the one shared highlight colour table, every entry starting zeroed.
 */
#include "media/highlight_colors.h"

HiliteColor g_HiliteColors[kHiliteColorCount] = {};
