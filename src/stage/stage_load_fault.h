// Tests: a function the loader thread runs just before it reads a stage,
// standing for an error thrown by the read (above all, no memory), which no
// stage file can make happen. Null (the default): nothing runs.
#pragma once

using StageLoadFault = void (*)();
void SetStageLoadFault(StageLoadFault fault);
