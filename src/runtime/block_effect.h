// What the block under the hero does to it: its special effect and the item
// it gives. The playing frame runs ApplyBlockEffect once per update before
// the hero moves, and GiveBlockItem once per update after the characters.
//
// Special kinds of a block (with its value X):
//   1 jump pad: a jump of X half blocks (sound 10), then the block's item;
//   2 no jump: jumping is forbidden while standing on it;
//   3 speed change: the x velocity is multiplied by X / 100 each update;
//   4, 5 push left or right: the x velocity changes by X / 10 over a frame.
// An effect runs for one frame of updates (n); while the hero stays on the
// block a new run starts as soon as the last one has ended, and a run that
// started before the hero stepped off finishes, then lets it drop onto a
// block just below (SnapToGround).
//
// A block's item is given at most once per 60 frames while the hero stands
// on it; the wait ends when the hero is in the air, or lands on another block.
// Results are stage results: 0 play on, 1 the stage ends (goal), 2 a miss.
#pragma once
#include <cstdint>

class cChara;
class cHero;

int32_t ApplyBlockEffect(cHero& hero);
int32_t GiveBlockItem(cHero& hero);
// Lets a walking object that barely moves vertically drop onto a block just
// below its feet (a push downward that the next foot test lands).
void SnapToGround(cChara& obj);
