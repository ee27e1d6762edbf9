// The flow engine: starting a flow, stepping it once per update, finishing,
// pausing and stopping it, and the dispatch of a command's update to its
// executor. The records (cFlowRun, cCmdRun) and their preparation are in
// flow_run.h; which flow starts when is flow_trigger.cpp's business.
//
// One update of a flow walks its commands from the first up to its frontier
// (the furthest command reached):
//   - a command not yet started (remaining 0) starts: remaining = duration,
//     its counters 0, and the flow's pending "アレンジ" changes applied to it;
//   - a do-not-wait command runs its update and, when it is at the frontier,
//     moves the frontier on, so the next command starts in the same update;
//     it keeps running in later updates until its own duration ends;
//   - a waiting command runs its update; when it finishes, the frontier moves
//     on and the scan ends (the next command starts in the next update);
//   - the flow ends as soon as its last command finishes (do-not-wait
//     commands still running are cut off by the reset).
// A command runs at least one update; one of duration d finishes in its d-th.
// A command that changes its own flow's state sets the flow's stop-scan flag
// and the update ends at once.
//
// The executors: g_CmdExecTable, one function per command kind (0..39), each
// called with (character, command run) once per update while the command
// runs. The play state's current character, flow and command name what is
// running (play_state.h).
#pragma once
#include <cstdint>

#include "runtime/flow_run.h"
#include "stage/flow_cmd_kinds.h"

class cChara;
struct cAnimeOverlay;

using CmdExecFn = void (*)(cChara& chara, cCmdRun& run);
// Indexed by the command's kind byte (a flow kind; item commands reach their
// workers through g_ItemCmdTable). Kinds whose executor is not built do
// nothing.
extern CmdExecFn g_CmdExecTable[kFlowCmdKindCount];

// The "メッセージ" command that holds its message for the next one: a
// waiting message with parameters 15 and 6 both 0.
bool IsHeldMessageCmd(const cFlowCmd& cmd);

// Starts an overlay of database animation `anime` on a character, forced from
// its first frame, tagged with a flow's tag (-1 none), and appends it to the
// character's overlays.
cAnimeOverlay& AddAnimeOverlay(cChara& chara, int32_t anime, int32_t first, int32_t hold,
                               int32_t tag, int32_t kind);
