// The flow records: a character's flows (cFlow) with their conditions
// (cCond), key conditions (cKeyCond) and commands (cFlowCmd); a command's
// attached movement, shot and condition-list records and its nested sub-flows.
//
// File form, inside a stage file or the common palette file (every body read
// with the file's version):
//   list framing    int32 N, then N record bodies
//   holder framing  int32 1 and the record body, or int32 0 when there is none
//   cFlow           body; conditions, key conditions, commands (list framing)
//   cFlowCmd        body; move, shot, condList (holders; condList from 764 on);
//                   sub-flows (list framing); int32 N and N int32 parameters
//   cCondList       body; conditions (list framing; read from 766 on)
//   cKeyCond        body; int32 N and N key bytes
// Every copy of a flow or a command is deep: a command never shares its
// attached records with another.
#pragma once
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "common/save_data.h"

class cEdMove;
class cEdShot;

// The sizes of the two palettes that commands refer into: [0] the common
// palette, [1] the stage palette.
struct PaletteSizes {
  int32_t nBlocks[2];
  int32_t nCharas[2];
  int32_t nItems[2];
};
class cCondList;
class cFlow;

using EdMoveHolder = boost::shared_ptr<cEdMove>;
using EdShotHolder = boost::shared_ptr<cEdShot>;
using CondListHolder = boost::shared_ptr<cCondList>;

// One condition. c1 is the kind (0 none, 1..7); the rest are its operands,
// named by their place in the current registration.
class cCond : public cSaveData {
 public:
  uint8_t m_c1 = 0;
  int32_t m_c2 = 0;
  int32_t m_c3 = 0;
  int32_t m_c4 = 0;
  uint8_t m_c5 = 0;
  uint8_t m_c6 = 0;
  uint8_t m_c7 = 0;
  uint8_t m_c8 = 0;
  int16_t m_c9 = 0;
  uint8_t m_c10 = 0;
  uint8_t m_c11 = 0;
  uint8_t m_c12 = 0;
  uint8_t m_c13 = 0;
  int16_t m_c14 = 0;
  uint8_t m_c15 = 0;
  uint8_t m_c16 = 0;
  uint8_t m_c17 = 0;

  cCond() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;
};

// One key condition: per input 0 (not tested), 1 (held) or 2 (just released);
// entries 0..9 the directions, 10..18 the buttons.
class cKeyCond : public cSaveData {
 public:
  static constexpr int32_t kKeyCount = 19;
  std::vector<uint8_t> m_vKey = std::vector<uint8_t>(kKeyCount, 0);
  uint8_t m_k1 = 0;  // 1: mirror the direction entries while facing left
  int16_t m_k2 = 0;  // held-count range, lower end
  int16_t m_k3 = 0;  // held-count range, upper end
  uint8_t m_k4 = 0;  // any held count of 1 or more passes
  uint8_t m_k5 = 0;  // 0 all keys, 1 at least one, 2 exactly one

  cKeyCond() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;
  void Reset();
};

// The condition list of a "フローの操作" command.
class cCondList : public cSaveData {
 public:
  uint8_t m_l1 = 0;
  uint8_t m_l2 = 0;
  std::vector<cCond> m_vCond;

  cCondList() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;
};

// One command of a flow, or of an item's command list (m_bItemCmd 1).
class cFlowCmd : public cSaveData {
 public:
  uint8_t m_bItemCmd = 0;  // 1: m_nKind is an item command kind
  uint8_t m_nKind = 0;
  std::vector<int32_t> m_vParam;  // exactly the kind's parameter count after a load or save
  std::string m_strLabel;
  EdMoveHolder m_pMove;
  EdShotHolder m_pShot;
  int16_t m_nTimeBase = 0;  // tenths of a second
  int16_t m_nTimeStep = 0;
  uint8_t m_bNoWait = 0;
  int16_t m_nSound = 0;  // index into the Sound list
  uint8_t m_bOnScreenSound = 1;
  int16_t m_nAnime = 0;  // index into the Anime list
  CondListHolder m_pCondList;
  std::vector<cFlow> m_vSubFlow;

  cFlowCmd();
  cFlowCmd(const cFlowCmd& source);
  cFlowCmd(cFlowCmd&& source) noexcept;
  cFlowCmd& operator=(const cFlowCmd& source);
  cFlowCmd& operator=(cFlowCmd&& source) noexcept;
  ~cFlowCmd() override;

  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;
  void Reset();

 private:
  void CopyPlainMembers(const cFlowCmd& source);
};

// One flow: trigger, conditions, key conditions and commands.
class cFlow : public cSaveData {
 public:
  std::string m_strLabel;  // emptied after every load
  uint8_t m_nGroup = 0;
  uint8_t m_nFlagIndex = 0;
  uint8_t m_bDrop = 0;  // removed on load unless kept (DropMarkedSubFlows)
  std::vector<cCond> m_vCond;
  uint8_t m_nCondMode = 0;  // 0 all hold, 1 at least one holds
  uint8_t m_bCondLatch = 0;
  uint8_t m_nTrigger = 0;
  uint8_t m_bOtherAsTarget = 0;  // from 762
  uint8_t m_nTargetSlot = 0;     // from 767
  uint8_t m_nKeyGap = 0;
  uint8_t m_bKeyRepeat = 0;
  std::vector<cKeyCond> m_vKeyCond;
  std::vector<cFlowCmd> m_vCmd;

  cFlow() { Register(g_DataVersion); }
  cFlow(const cFlow& source);
  cFlow(cFlow&& source) noexcept = default;
  cFlow& operator=(const cFlow& source);
  cFlow& operator=(cFlow&& source) noexcept = default;
  void RegisterFields(int32_t version) override;
  void Load(cDataFile* file) override;
  void Save(cDataFile* file) override;

  // ClampCmdParams on each command.
  void ClampCommands();
  // ClampCmdParams2 on each command.
  void ClampCommandRefs(const PaletteSizes& sizes);
};

// Holders of the attached records. Create makes a new record registered for
// the current version, cleared and given its defaults; Assign gives the
// target a copy of its own (or leaves it empty when the source is).
void CreateCondList(CondListHolder& holder);
void AssignEdMove(EdMoveHolder& target, const EdMoveHolder& source);
void AssignEdShot(EdShotHolder& target, const EdShotHolder& source);
void AssignCondList(CondListHolder& target, const CondListHolder& source);
template <class T>
void ResetEdHolder(boost::shared_ptr<T>& holder) {
  holder.reset();
}

// Removes every flow whose drop flag is set, keeping the order of the rest.
void DropMarkedSubFlows(std::vector<cFlow>& flows);
// True when marked flows are to be removed as they load: the game was not
// started by the editor and the system data's keep switch is 0.
bool ShouldDropMarkedFlows();

// Keeps a command within the loaded project: the Anime and Sound indices,
// the parameter vector's length (its kind's count), the database references
// of its parameters and a sword's type and time; then the same for every
// sub-flow. Run on every load and save.
void ClampCmdParams(cFlowCmd& cmd);
// Keeps a command's palette references inside the palettes, once they are
// loaded: the item a shot or sword leaves, what a summon calls, the item
// アイテムの取得 gives; then the same for every sub-flow.
void ClampCmdParams2(cFlowCmd& cmd, const PaletteSizes& sizes);

// List framing, for the records that hold these lists.
void LoadRecordList72(std::vector<cCond>& list, cDataFile* file);
void LoadKeyCondList(std::vector<cKeyCond>& list, cDataFile* file);
void LoadFlowCmdList(std::vector<cFlowCmd>& list, cDataFile* file);
void LoadFlowVector(std::vector<cFlow>& list, cDataFile* file);
template <class T>
void SaveRecordList(std::vector<T>& list, cDataFile* file) {
  file->WriteInt32(int32_t(list.size()));
  for (T& record : list) record.Save(file);
}
