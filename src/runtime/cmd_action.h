// The action commands of a flow (kinds 11 to 17, 20, 21 and 24 to 28): the
// launchers (shots, swords and summons, once per repeat period), operations
// on flows, the stage clear, warps, targets, vanishing, taking an item, and
// the character's graphic and animations. Each executor is a row of
// g_CmdExecTable; the workers also serve the item commands of the same kinds.
// Parameters are the command's parameter vector, counted from 0 (a missing
// one reads 0).
#pragma once
#include <cstdint>
#include <string>

class cChara;
class cCmdRun;
class cFlowCmd;

// "ステージクリア": chooses the next stage (the play scene's next-stage
// number and name), the world map's cursor and the next start position;
// returns 1, the end word that ends the stage.
int32_t ExecStageClear(const cFlowCmd& cmd);
// A next-stage name from a command's text: separators made "\", and refused
// (false) when empty, absolute, on a drive or leaving the game folder.
bool CheckNextStageName(const std::string& text, std::string& name);
void ExecWarp(cChara& chara, const cFlowCmd& cmd);
void ExecSetTarget(cChara& chara, const cFlowCmd& cmd);
void ExecVanish(cChara& chara, const cFlowCmd& cmd);
// "アイテムの取得": the item's commands run on the hero; their result (0,
// a stop code, 2 when the hero died), or 0 when no item runs.
int32_t ExecTakeItem(const cFlowCmd& cmd, bool& ran);
void ExecChangeGraphic(cChara& chara, const cFlowCmd& cmd);
// An overlay of the command's animation, tagged with `tag` (-1: an item
// command's).
void ExecRunAnime(cChara& chara, const cFlowCmd& cmd, int32_t tag);

// The executors of g_CmdExecTable.
void CmdShot(cChara& chara, cCmdRun& run);
void CmdSword(cChara& chara, cCmdRun& run);
void CmdSummonBlock(cChara& chara, cCmdRun& run);
void CmdSummonChara(cChara& chara, cCmdRun& run);
void CmdSummonItem(cChara& chara, cCmdRun& run);
void CmdFlowOp(cChara& chara, cCmdRun& run);
void CmdStageClear(cChara& chara, cCmdRun& run);
void CmdWarp(cChara& chara, cCmdRun& run);
void CmdSetTarget(cChara& chara, cCmdRun& run);
void CmdVanish(cChara& chara, cCmdRun& run);
void CmdTakeItem(cChara& chara, cCmdRun& run);
void CmdChangeGraphic(cChara& chara, cCmdRun& run);
void CmdChangeAnimeSet(cChara& chara, cCmdRun& run);
void CmdRunAnime(cChara& chara, cCmdRun& run);
