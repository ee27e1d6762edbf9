// The presentation commands of a flow (kinds 18, 19 and 29 to 39): holding
// the game, messages, effects, pictures, the screen colour, the background
// layers, sounds, music, scripts and "アレンジ". Each executor is a row of
// g_CmdExecTable; the workers also serve the item commands of the same kinds.
// Parameters are the command's parameter vector, counted from 0 (a missing
// one reads 0).
//
// Three of them hold the game (hold.h): "ゲームウエイト", a "メッセージ" with
// parameter 8 set and an "エフェクトの実行" with parameter 7 set. While the
// play scene's close request is set they do not hold. What an executor made
// before a hold it finds again by its identity after.
#pragma once
#include <cstdint>

class cChara;
class cCmdRun;
class cFlowCmd;

// Workers (character, command).
void ExecGameWait(cChara& chara, const cFlowCmd& cmd);
// `held`: the flow's previous waiting message is still up, so this one shows
// at once, without growing in.
void ExecMessage(cChara& chara, const cFlowCmd& cmd, int32_t held);
void ExecRunEffect(cChara& chara, const cFlowCmd& cmd);
void ExecRunCharaEffect(cChara& chara, const cFlowCmd& cmd);
void ExecRunScrEffect(const cFlowCmd& cmd);
void ExecShowPicture(cChara& chara, const cFlowCmd& cmd);
void ExecChangeBack(const cFlowCmd& cmd);
void ExecPlaySE(cChara& chara, const cFlowCmd& cmd);
void ExecPlayBgm(const cFlowCmd& cmd);
// "アレンジ": a copy of the parameters queued for the running flow's next
// command, or, for an item command, in the character's item list.
void ExecArrange(cChara& chara, const cFlowCmd& cmd, bool itemCmd);

// The executors of g_CmdExecTable.
void CmdGameWait(cChara& chara, cCmdRun& run);
void CmdMessage(cChara& chara, cCmdRun& run);
void CmdRunEffect(cChara& chara, cCmdRun& run);
void CmdRunCharaEffect(cChara& chara, cCmdRun& run);
void CmdRunScrEffect(cChara& chara, cCmdRun& run);
void CmdShowPicture(cChara& chara, cCmdRun& run);
void CmdScreenColor(cChara& chara, cCmdRun& run);
void CmdChangeBack(cChara& chara, cCmdRun& run);
void CmdPlaySE(cChara& chara, cCmdRun& run);
void CmdPlayBgm(cChara& chara, cCmdRun& run);
void CmdArrange(cChara& chara, cCmdRun& run);
// "ループ": nothing; a flow's loops are unrolled when its runs are set up.
void CmdLoop(cChara& chara, cCmdRun& run);
