// What the flow records read of the loaded project while they load and save:
// the number of records in each database list, the frame times of the sword
// types, and whether flows marked for dropping are kept. The project database
// installs its view once its lists are loaded, before the common palette and
// any stage file are read.
#pragma once
#include <cstdint>

// The ten database lists, in their load order.
enum eDbList : int32_t {
  DB_ANIMESET,
  DB_ANIME,
  DB_BMP_CHARAEXC,
  DB_SWORDTYPE,
  DB_EFFECT,
  DB_CHARAEFFECT,
  DB_SCREFFECT,
  DB_PICTURE,
  DB_SOUND,
  DB_BGM,
  DB_LIST_COUNT
};

class cFlowProject {
 public:
  virtual ~cFlowProject() = default;
  // Records in a database list (an empty list counts 0).
  virtual int32_t GetDbCount(eDbList list) const = 0;
  // Frames of SwordType record `sword` (0 <= sword < its count) and their times.
  virtual int32_t GetSwordFrameCount(int32_t sword) const = 0;
  virtual int16_t GetSwordFrameTime(int32_t sword, int32_t frame) const = 0;
  // True when the game was started by the editor or the system data's keep
  // switch is set: flows marked for dropping then stay.
  virtual bool KeepMarkedFlows() const = 0;
};

// The view in use, or null before the database is loaded. Without one the
// stored database indices are left as they are (nothing to compare them
// with) and marked flows are dropped.
void SetFlowProject(const cFlowProject* project);
const cFlowProject* GetFlowProject();
