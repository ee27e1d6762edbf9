// The gallery: a stage of two rooms (its two parts), each a little wider
// than the screen, reached from the world map, whose characters run every
// kind of flow command and whose items run every kind of item command, one
// after another, so that a game's author can see what each does. The
// director stands in the middle and runs the show; in the first room a flyer
// shows the movements in the air, a walker those on the ground; the hero
// watches (arrows walk, Z ends the first message's wait).
//
// What the director does in the first room, in order (times in seconds; each
// command acts for one update, one update a frame, and the waits between
// give the times):
//   a framed message in the middle while the game waits for the decide key,
//   and a wait (3); a timed message above itself (2.5); a panel picture
//   behind the blocks and the logo in front of everything, with the
//   explosion on itself (3.5); a stage variable set to 255 and an
//   arrangement that takes the next screen colour's green from it, so that
//   the red tint asked for comes out yellow (1.5), then the tint faded out
//   (1); the thirteen screen effects, one every 1.2; four character effects
//   on itself, one every 1.2; the far background hidden (1) and shown again;
//   a sound, the music, a script that adds 1234 to the score; the hero's HP
//   down by 3 (0.5) and SP by 2 (1) with their gauges; itself giant (1) and
//   back; another graphic (1) and back; its animation set and an extra
//   animation; a block, a helper and a coin summoned in front of it, a shot
//   and a sword swing (0.5, 0.5, 0.5, 0.1, 0.5); the game held for a second;
//   the helper vanishes (0.5); a warp two blocks forward (1); a second flow of
//   explosions started (1), paused (1), resumed (1) and ended, two more flows
//   stopped for good and deleted; a sound looped twice; the item of every
//   item command taken by the hero (2); then the goal item taken and the
//   stage cleared in the same update, on to the second room.
//
// The second room needs no key. Its director's acts, each leaving nothing
// behind (the functions Act... below; a new act goes in MakeSecondDirector
// before the clear):
//   pictures that follow a character, "1" over the director (mode 1) and
//   "2" over the hero (mode 2), shown (1), then both characters warped two
//   blocks right: the pictures stay where they were made, as m_bRule833
//   clear (the project's setting) has it; with the rule set they would go
//   along (1.5, 0.5);
//   two messages with ids 1 and 2 (1), id 1 replaced by a longer text in its
//   place (1), id 2 erased (1), and id 1 too;
//   the heart summoned onto the hero and taken at once: its own message,
//   the heart's small icon, rises over the hero (1);
//   the target summoned ahead of the director (0.5) and shot (4.5): hit, it
//   stays invincible for four seconds and flashes in its flash colour (the
//   project turns the flash on, m_bRule287; Direct3D draws it), a second
//   after the hit its own flow turns it about (回転（奥）) and 1.2 seconds
//   later makes it half see-through (半透明); the director takes it away
//   (0.5);
//   the screen colour white at 100 % (1) and back (1);
//   a look at the extra copies of placed characters (1), which stand in the
//   room from the start: three flyers in a row high up on the right, placed
//   once with two copies two blocks apart, and two walkers on the ground at
//   the screen's right edge, placed once facing right with a copy two blocks
//   along, its offset mirrored for a character facing right, so that the
//   copy stands two blocks to the left (unmirrored it would be off the
//   screen);
//   a brick summoned onto the hero's cell with the switch that keeps a block
//   off the hero: nothing appears (1); the same without the switch: the
//   brick lands in the cell and the hero is pushed out beside it (1); the
//   brick taken away (0.5);
//   the stage cleared, the end of the gallery.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bitmaps.h"
#include "menus.h"
#include "play_scene.h"
#include "project.h"
#include "stage/chara_def_fields.h"
#include "stage/flow_cmd_kinds.h"
#include "stage/move_fields.h"
#include "stage/shot_fields.h"

namespace demo {

// The gallery's stage files under default\stg4\ (its two rooms, the parts
// of one stage) and its world-map cell.
inline const char* GalleryFile() { return "g01-1.stg4_001"; }
inline const char* GallerySecondRoomFile() { return "g01-2.stg4_001"; }
constexpr int32_t kGalleryMapX = 9;
constexpr int32_t kGalleryMapY = 9;

// Stage palette of the gallery: characters 1 the hero, 2 the director, 3 the
// flyer, 4 the walker, 5 the helper (summoned only); items 1 the item of
// every item command, 2 the bonus it takes, 3 the goal; block 1 the prize.
enum GalleryIndex : int16_t {
  kGalleryHero = 1, kDirector = 2, kGalleryFlyer = 3, kWalker = 4, kHelper = 5,
  kEveryItem = 1, kBonusItem = 2, kGalleryGoal = 3, kGalleryPrize = 1
};

// The database entries the gallery adds: screen effects 2..14 are kinds
// 1..13, character effects 1..16 are kinds 1..16 (each with the kind's
// default values and a run time of one second), picture 2 the panel.
constexpr int32_t kFirstGalleryScrEffect = 2;
constexpr int32_t kPanelPicture = 2;

// The four character effects the director shows: blink, turn, grow, tint.
constexpr int32_t kShownCharaEffects[] = {6, 7, 11, 13};

// Stage palette of the second room: characters 1 the hero, 2 the director,
// 3 the target (summoned only), 4 the flyers in a row and 5 the walkers
// in a mirrored pair (each placed once, with its copies); items 1 the step
// that moves the hero, 2 the heart with its own message (both only summoned
// or handed over).
enum GallerySecondIndex : int16_t {
  kSecondHero = 1, kSecondDirector = 2, kTarget = 3, kFlyerRow = 4, kWalkerPair = 5,
  kStepItem = 1, kHeartItem = 2
};

// Pictures 3 and 4, the labels "1" and "2" that follow a character.
constexpr int32_t kFirstLabelPicture = 3;

// The character effects shown on the flashing target: 回転（奥） and 半透明.
constexpr int32_t kTargetCharaEffects[] = {9, 14};

// A command of `kind` lasting `tenths` of a second; `noWait`: the next one
// starts in the same update.
inline cFlowCmd Cmd(uint8_t kind, int16_t tenths = 0, bool noWait = false) {
  cFlowCmd c = MakeCmd(kind);
  c.m_nTimeBase = tenths;
  c.m_bNoWait = noWait ? 1 : 0;
  return c;
}

inline cFlowCmd ItemCmd(uint8_t kind) { return MakeCmd(kind, true); }

// Parameters from the first on.
inline void SetParams(cFlowCmd& c, std::initializer_list<std::pair<size_t, int32_t>> values) {
  for (const auto& [i, v] : values)
    if (i < c.m_vParam.size()) c.m_vParam[i] = v;
}

// "メッセージ": `text` framed, by position mode and timing (0 until the
// decide key, 2 for `tenths`).
inline void AsMessage(cFlowCmd& c, const char* text, int32_t position, int32_t timing, int32_t tenths) {
  c.m_strLabel = text;
  SetParams(c, {{0, position}, {5, 1}, {6, timing}, {7, tenths}, {14, 1}});
}

// "ピクチャーの表示": picture `number` for `tenths`, behind (front 0) or in
// front (1), at the screen's middle (mode 0) or at screen block (x, y) (3).
inline void AsPicture(cFlowCmd& c, int32_t number, int32_t mode, int32_t x, int32_t y, int32_t front,
                      int32_t tenths) {
  SetParams(c, {{0, number}, {1, mode}, {2, x}, {3, y}, {6, front}, {7, 100}, {8, 2}, {9, tenths}, {11, 1}});
}

// "エフェクトの実行": the explosion on the character that runs it.
inline void AsExplosion(cFlowCmd& c) { SetParams(c, {{0, 1}, {1, 1}, {6, 100}}); }

// "ステータスの操作" on a status: whose (0 itself, 1..4 target slots, 5 the
// system), which, operation, constant; the gauges shown.
inline void AsStatusOp(cFlowCmd& c, int32_t whose, int32_t which, int32_t op, int32_t value) {
  SetParams(c, {{0, 0}, {3, whose}, {4, which}, {5, op}, {6, 0}, {7, value}, {16, 1}});
}

// A summon or launch record: one object straight ahead.
inline cEdShot& ShotRecord(cFlowCmd& c) {
  CreateEdShot(c.m_pShot);
  cEdShot& s = *c.m_pShot;
  ShotCount(s) = 1;
  return s;
}

inline cEdMove& MoveRecord(cFlowCmd& c) {
  CreateEdMove(c.m_pMove);
  return *c.m_pMove;
}

// A flow's commands, built act by act: each command acts for one update,
// and `tenths` of a second of waiting after it give the time to look.
struct Show {
  std::vector<cFlowCmd> cmds;
  void Act(cFlowCmd c, int16_t tenths = 0) {
    cmds.push_back(std::move(c));
    if (tenths > 0) Wait(tenths);
  }
  void Wait(int16_t tenths) { cmds.push_back(Cmd(1, tenths)); }
};

// `c` made to act in the same update as the command after it.
inline cFlowCmd WithNext(cFlowCmd c) {
  c.m_bNoWait = 1;
  return c;
}

// A flow started only by a flow operation, in `group`.
inline cFlow OperatedFlow(uint8_t group, std::vector<cFlowCmd> cmds) {
  cFlow f = FlowOf(std::move(cmds));
  f.m_nTrigger = 22;  // なし（フローの操作コマンドで実行）
  f.m_nGroup = group;
  return f;
}

// "フローの操作" on the director's own flows of `group`.
inline cFlowCmd FlowOp(int32_t op, int32_t group, int16_t tenths) {
  cFlowCmd c = Cmd(16, tenths);  // acts on each update it lasts
  SetParams(c, {{0, op}, {1, 2}, {2, group}, {3, 0}});
  return c;
}

inline cFlowCmd TakeItem(int16_t item, bool noWait) {
  cFlowCmd c = Cmd(25, 0, noWait);
  SetParams(c, {{0, 1}, {1, item}});
  return c;
}

// The director's show. Most commands act on every update they last, so each
// acts for one update and a wait after it gives the time to look.
inline cCharaDef MakeDirector() {
  Show show;
  auto act = [&](cFlowCmd c, int16_t tenths = 0) { show.Act(std::move(c), tenths); };
  act(Cmd(0));
  cFlowCmd target = Cmd(21);  // target slot 0: the hero
  SetParams(target, {{0, 0}, {1, 0}, {15, 1}});
  act(target);
  cFlowCmd welcome = Cmd(19);
  AsMessage(welcome, "ギャラリーへ ようこそ！ Zキーで つぎへ", 0, 0, 0);
  SetParams(welcome, {{8, 1}});  // the game waits for the key
  act(welcome, 30);
  cFlowCmd timed = Cmd(19);
  AsMessage(timed, "じかんで きえる メッセージ", 1, 2, 20);
  act(timed, 25);
  cFlowCmd behind = Cmd(32, 0, true), front = Cmd(32, 0, true), boom = Cmd(29);
  AsPicture(behind, kPanelPicture, 0, 0, 0, 0, 30);
  AsPicture(front, 1, 3, 7, 3, 1, 30);
  AsExplosion(boom);
  act(behind);
  act(front);
  act(boom, 35);

  // The screen colour: red asked for, its green taken from stage variable 2;
  // then the tint faded out.
  cFlowCmd setVar = Cmd(22), arrange = Cmd(38), tint = Cmd(33), untint = Cmd(33);
  SetParams(setVar, {{0, 1}, {1, 1}, {2, 2}, {5, 0}, {6, 0}, {7, 255}});
  SetParams(arrange, {{0, 33}, {1, 1}, {2, 0}, {3, 1}, {4, 2}});
  SetParams(tint, {{0, 255}, {1, 0}, {2, 0}, {3, 50}, {5, 10}});
  SetParams(untint, {{3, 0}, {5, 5}});
  act(setVar);
  act(arrange);
  act(tint, 15);
  act(untint, 10);

  for (int32_t k = 0; k < kScrEffectKindCount - 1; ++k) {
    cFlowCmd effect = Cmd(31);
    SetParams(effect, {{0, kFirstGalleryScrEffect + k}});
    act(effect, 12);
  }
  for (int32_t k : kShownCharaEffects) {
    cFlowCmd effect = Cmd(30);
    SetParams(effect, {{0, k}});
    act(effect, 12);
  }

  cFlowCmd hide = Cmd(34), toggle = Cmd(34), sound = Cmd(35), music = Cmd(36), code = Cmd(37);
  SetParams(hide, {{0, 1}, {1, 1}});
  SetParams(toggle, {{0, 1}, {1, 2}});
  SetParams(sound, {{0, 1}});
  SetParams(music, {{0, 1}, {1, 0}});
  code.m_strLabel = "sys.score = sys.score + 1234";
  act(hide, 10);
  act(toggle);
  act(sound);
  act(music);
  act(code);

  cFlowCmd hp = Cmd(22), sp = Cmd(22);
  AsStatusOp(hp, 1, 1, 2, 3);
  AsStatusOp(sp, 1, 2, 2, 2);
  act(hp, 5);
  act(sp, 10);
  cFlowCmd giant = Cmd(23), normal = Cmd(23);
  SetParams(giant, {{0, 0}, {1, 5}, {2, 2}});
  SetParams(normal, {{0, 0}, {1, 5}, {2, 1}});
  act(giant, 10);
  act(normal);
  cFlowCmd looks = Cmd(26), back = Cmd(26);
  SetParams(looks, {{0, SHEET_CHARA}, {1, 3}, {2, 0}});
  SetParams(back, {{0, SHEET_CHARA}, {1, 5}, {2, 0}});
  act(looks, 10);
  act(back);
  cFlowCmd set = Cmd(27), anime = Cmd(28);
  SetParams(set, {{0, 0}});
  SetParams(anime, {{0, 1}});
  act(set);
  act(anime);

  cFlowCmd block = Cmd(13), helper = Cmd(14), coin = Cmd(15), shot = Cmd(11), sword = Cmd(12);
  {
    cEdShot& s = ShotRecord(block);
    ShotSummonPalette(s) = 1;
    ShotSummonEntry(s) = kGalleryPrize;
    ShotMuzzleY(s) = -64;  // in front and two blocks up
  }
  {
    cEdShot& s = ShotRecord(helper);
    ShotSummonPalette(s) = 1;
    ShotSummonEntry(s) = kHelper;
    ShotMuzzleX(s) = 48;  // clear of the director and the ground: it drops down
    ShotMuzzleY(s) = -48;
  }
  {
    cEdShot& s = ShotRecord(coin);
    ShotSummonPalette(s) = 0;
    ShotSummonEntry(s) = kCoin;
    ShotMuzzleY(s) = -32;
  }
  {
    cEdShot& s = ShotRecord(shot);
    ShotSpeed(s) = 40;
    ShotGraphic(s) = 2;
    ShotLifeOn(s) = 1;
    ShotLife(s) = 10;
  }
  {
    cEdShot& s = ShotRecord(sword);
    ShotSwordType(s) = 1;
  }
  act(block, 5);
  act(helper, 5);
  act(coin, 5);
  act(shot, 1);
  act(sword, 5);
  cFlowCmd hold = Cmd(18), vanish = Cmd(24), warp = Cmd(20);
  SetParams(hold, {{0, 10}});
  SetParams(vanish, {{0, 2}, {1, 0}, {2, 1}});
  {
    cEdMove& m = MoveRecord(warp);
    MoveType(m) = 0;      // from its own place
    MoveDirSel(m) = 0;    // forward
    MoveDistBase(m) = 4;  // four half blocks
  }
  act(hold);
  act(vanish, 5);
  act(warp, 10);

  act(FlowOp(0, 1, 0), 10);  // the explosions start
  act(FlowOp(2, 1, 0), 10);  // pause
  act(FlowOp(3, 1, 0), 10);  // go on
  act(FlowOp(1, 1, 0));      // end
  act(FlowOp(5, 2, 0));
  act(FlowOp(4, 3, 0));
  cFlowCmd loop = Cmd(39), looped = Cmd(35, 1);
  SetParams(loop, {{0, 2}, {1, 1}});
  SetParams(looped, {{0, 2}});
  act(loop);
  act(looped);
  act(TakeItem(kEveryItem, false), 20);
  act(TakeItem(kGalleryGoal, true));
  cFlowCmd clear = Cmd(17);
  SetParams(clear, {{0, 0}});  // on to the second room
  act(clear);

  cFlowCmd again = Cmd(29);
  AsExplosion(again);
  std::vector<cFlow> flows = {FlowOf(std::move(show.cmds)),
                              OperatedFlow(1, {again, Cmd(1, 4)}),
                              OperatedFlow(2, {Cmd(1, 10)}),
                              OperatedFlow(3, {Cmd(1, 10)})};
  cCharaDef director = MakeEnemy(5, "かんとく", std::move(flows));
  DefFaction(director) = 0;  // on the hero's side
  DefFacing(director) = 0;   // faces left, towards the hero
  return director;
}

// Flies about: straight back, in a circle, a charge and a homing run at the
// hero, out of the screen's edge, a stop, a turn towards the hero and a jump.
// Its facing is fixed before the stage starts (a flow of the trigger
// ステージ開始前 whose "ステータスの操作2" sets its own 向き固定): it keeps
// facing the way it started whichever way it flies, and 向き変更, which turns
// only a character of fixed facing, turns it.
inline cCharaDef MakeGalleryFlyer() {
  cFlowCmd target = Cmd(21), line = Cmd(2, 10), circle = Cmd(4, 10), charge = Cmd(5, 5), homing = Cmd(6, 5),
           avoid = Cmd(7, 3), stop = Cmd(8, 1), turn = Cmd(9, 1), jump = Cmd(10, 5), back = Cmd(2, 10);
  SetParams(target, {{0, 0}, {1, 0}, {15, 1}});
  MoveSpeedBase(MoveRecord(line)) = 20;
  MoveDirSel(*line.m_pMove) = 3;  // right
  {
    cEdMove& m = MoveRecord(circle);
    MoveSpeedBase(m) = 60;
    MoveValueBase(m) = 3;  // a radius of three half blocks
  }
  MoveSpeedBase(MoveRecord(charge)) = 20;
  MoveSpeedBase(MoveRecord(homing)) = 20;
  MoveSpeedBase(MoveRecord(avoid)) = 20;
  SetParams(turn, {{0, 2}});
  SetParams(jump, {{2, 4}});
  MoveSpeedBase(MoveRecord(back)) = 40;
  MoveDirSel(*back.m_pMove) = 11;  // right and down
  cFlowCmd fix = Cmd(23, 0, true);  // before the stage, only commands that do not wait run
  SetParams(fix, {{0, 0}, {1, 2}, {2, 1}});  // itself, 向き固定, on
  cFlow fixFacing = FlowOf({fix});
  fixFacing.m_nTrigger = 21;  // ステージ開始前
  cCharaDef flyer =
      MakeEnemy(3, "とびやく", {FlowOf({target, line, circle, charge, homing, avoid, stop, turn, jump, back}), fixFacing});
  DefFaction(flyer) = 0;
  DefFlying(flyer) = 1;
  return flyer;
}

// Walks to and fro on the ground, jumping now and then.
inline cCharaDef MakeGalleryWalker() {
  cFlowCmd walk = Cmd(3, 20), jump = Cmd(10, 5);
  SetParams(jump, {{2, 4}});
  cCharaDef walker = MakeEnemy(2, "あるきやく", {FlowOf({walk, jump})});
  DefFaction(walker) = 0;
  return walker;
}

// Summoned by the director: stands and blinks its way along the ground.
inline cCharaDef MakeHelper() {
  cCharaDef helper = MakeEnemy(4, "こぶん", {FlowOf({Cmd(3, 10)})});
  DefFaction(helper) = 0;
  DefSize(helper) = 1;
  DefSummonKind(helper) = 1;
  return helper;
}

// Every item command, in kind order, the stage clear (kind 2) left out: it
// ends the stage and is the goal's.
inline cItem MakeEveryItem() {
  cItem item = MakeItem(2, "ぜんぶ", 0);
  std::vector<cFlowCmd>& cmds = item.m_vItemCmd;
  cmds.push_back(ItemCmd(0));
  cFlowCmd change = ItemCmd(1);  // a flow added to the hero, started by nothing
  SetParams(change, {{0, 0}, {1, 0}});
  change.m_vSubFlow.push_back(OperatedFlow(0, {Cmd(1, 10)}));
  cFlowCmd hold = ItemCmd(3), message = ItemCmd(4), warp = ItemCmd(5), target = ItemCmd(6), score = ItemCmd(7),
           shown = ItemCmd(8), vanish = ItemCmd(9), take = ItemCmd(10), looks = ItemCmd(11), set = ItemCmd(12),
           anime = ItemCmd(13), boom = ItemCmd(14), charaEffect = ItemCmd(15), scrEffect = ItemCmd(16),
           picture = ItemCmd(17), colour = ItemCmd(18), back = ItemCmd(19), sound = ItemCmd(20), music = ItemCmd(21),
           code = ItemCmd(22), arrange = ItemCmd(23), loop = ItemCmd(24);
  SetParams(hold, {{0, 5}});
  AsMessage(message, "アイテムの メッセージ", 4, 2, 15);
  MoveRecord(warp);  // no distance: the hero stays
  SetParams(target, {{0, 1}, {1, 1}, {15, 1}});
  AsStatusOp(score, 5, 3, 1, 500);
  SetParams(shown, {{0, 0}, {1, 1}, {2, 0}});
  SetParams(vanish, {{0, 3}});
  SetParams(take, {{0, 1}, {1, kBonusItem}});
  SetParams(looks, {{0, SHEET_CHARA}, {1, 1}, {2, 0}});
  SetParams(set, {{0, 0}});
  SetParams(anime, {{0, 1}});
  AsExplosion(boom);
  SetParams(charaEffect, {{0, 6}});
  SetParams(scrEffect, {{0, kFirstGalleryScrEffect + 1}});  // a sideways shake
  AsPicture(picture, 1, 3, 7, 9, 1, 10);
  SetParams(colour, {{0, 0}, {1, 0}, {2, 255}, {3, 30}, {5, 5}});
  SetParams(back, {{0, 1}, {1, 0}});
  SetParams(sound, {{0, 3}});
  SetParams(music, {{0, 1}, {1, 0}});
  code.m_strLabel = "pl.v1 = 7";
  SetParams(arrange, {{0, 33}, {1, 2}, {2, 0}, {3, 1}, {4, 2}});
  SetParams(loop, {{0, 1}, {1, 0}});
  cmds.insert(cmds.end(), {change, hold, message, warp, target, score, shown, vanish, take, looks, set, anime, boom,
                           charaEffect, scrEffect, picture, colour, back, sound, music, code, arrange, loop});
  return item;
}

inline cItem MakeBonusItem() {
  cItem item = MakeItem(1, "おまけ", 0);
  cFlowCmd sound = ItemCmd(20);
  SetParams(sound, {{0, 2}});
  item.m_vItemCmd.push_back(sound);
  return item;
}

inline cItem MakeGalleryGoal() {
  cItem goal = MakeItem(4, "ギャラリーのゴール", 0);
  cFlowCmd clear = ItemCmd(2);
  SetParams(clear, {{0, 0}});  // on to the second room
  goal.m_vItemCmd.push_back(clear);
  return goal;
}

// ---- the second room

// "ピクチャーの表示" following a character: picture `number` centred on the
// character of `mode` (1 the one that shows it, 2 the hero), `dy` dots
// higher, in front, for `tenths`, not pinned: each frame places it anew.
inline cFlowCmd FollowingPicture(int32_t number, int32_t mode, int32_t dy, int16_t tenths) {
  cFlowCmd c = Cmd(32);
  SetParams(c, {{0, number}, {1, mode}, {5, dy}, {6, 1}, {7, 100}, {8, 2}, {9, tenths}, {11, 0}});
  return c;
}

// "ワープ" (or the item command of the same name) `halfBlocks` to the right.
inline cFlowCmd WarpRight(cFlowCmd c, int32_t halfBlocks) {
  cEdMove& m = MoveRecord(c);
  MoveType(m) = 0;    // from its own place
  MoveDirSel(m) = 3;  // right
  MoveDistBase(m) = halfBlocks;
  return c;
}

// "メッセージ" at screen block (4, row), framed, for `tenths`, found by `id`.
inline cFlowCmd IdMessage(const char* text, int32_t row, int32_t id, int16_t tenths) {
  cFlowCmd c = Cmd(19);
  AsMessage(c, text, 7, 2, tenths);
  SetParams(c, {{1, 4}, {2, row}, {10, 1}, {12, 1}, {13, id}});
  return c;
}

// The "メッセージ" that erases the message of `id` and shows nothing.
inline cFlowCmd EraseMessage(int32_t id) {
  cFlowCmd c = Cmd(19);
  SetParams(c, {{12, 1}, {13, id}, {15, 1}});
  return c;
}

// The second room's acts. Each lasts the frames its comment gives (one
// update a frame) and leaves nothing behind, so that acts can be added,
// before the clear, without moving what the others show.

// Pictures that follow a character (182 frames): "1" over the director
// (mode 1) and "2" over the hero (mode 2); after a second the director
// warps two blocks right and hands the hero the step, which warps it two
// blocks right too. With m_bRule833 clear (the project's setting) each
// picture stays where its character was when it was made; with it set they
// go along. They end by themselves after two and a half seconds.
inline void ActFollowingPictures(Show& show) {
  show.Act(WithNext(FollowingPicture(kFirstLabelPicture, 1, -32, 25)));
  show.Act(FollowingPicture(kFirstLabelPicture + 1, 2, -32, 25), 10);
  show.Act(WithNext(WarpRight(Cmd(20), 4)));
  show.Act(TakeItem(kStepItem, false), 15);
  show.Wait(5);  // the pictures end early in it
}

// Messages replaced and erased by their ids (184 frames): "ID 1" and "ID 2"
// shown one above the other; a second later the message of id 1 is
// replaced by a longer one in its place, a second after that the message
// of id 2 is erased, and a second later id 1 too.
inline void ActMessagesById(Show& show) {
  show.Act(WithNext(IdMessage("ID 1 の メッセージ", 4, 1, 50)));
  show.Act(IdMessage("ID 2 の メッセージ", 6, 2, 50), 10);
  show.Act(IdMessage("ID 1 を かきかえた メッセージ", 4, 1, 50), 10);
  show.Act(EraseMessage(2), 10);
  show.Act(EraseMessage(1));
}

// An item's own message (61 frames): the heart, summoned onto the hero, is
// taken at once, and its message, the heart's small icon, rises above the
// hero for half a second.
inline void ActItemMessage(Show& show) {
  cFlowCmd summon = Cmd(15);
  cEdShot& s = ShotRecord(summon);
  ShotSummonPalette(s) = 1;
  ShotSummonEntry(s) = kHeartItem;
  ShotFormation(s) = 5;  // 包囲, about the hero, at no distance
  ShotReference(s) = 1;
  show.Act(summon, 10);
}

// The invincibility flash (333 frames): the target is summoned three blocks
// ahead of the director, which shoots it. Hit, it stays invincible for four
// seconds and flashes in its flash colour (where the drawing back-end has
// colour effects, Direct3D); its own flow then turns it about (回転（奥）)
// and makes it half see-through (半透明) while it is still invincible. Then the
// director takes it away.
inline void ActFlash(Show& show) {
  cFlowCmd summon = Cmd(14), shot = Cmd(11), vanish = Cmd(24);
  {
    cEdShot& s = ShotRecord(summon);
    ShotSummonPalette(s) = 1;
    ShotSummonEntry(s) = kTarget;
    ShotMuzzleX(s) = -96;
  }
  {
    cEdShot& s = ShotRecord(shot);
    ShotSpeed(s) = 40;
    ShotGraphic(s) = 2;
    ShotLifeOn(s) = 1;
    ShotLife(s) = 10;
    ShotPower(s) = 1;
    ShotVanishOnHit(s) = 1;
  }
  SetParams(vanish, {{0, 2}, {1, 0}, {2, 1}});  // what it summoned
  show.Act(summon, 5);
  show.Act(shot, 45);
  show.Act(vanish, 5);
}

// The screen colour white at 100 % (122 frames), faded in over half a
// second and held, then faded out again.
inline void ActWhite(Show& show) {
  cFlowCmd white = Cmd(33), back = Cmd(33);
  SetParams(white, {{0, 255}, {1, 255}, {2, 255}, {3, 100}, {5, 5}});
  SetParams(back, {{3, 0}, {5, 5}});
  show.Act(white, 10);
  show.Act(back, 10);
}

// Extra copies of placed characters (60 frames): a second to look at them,
// with nothing else on the screen. They stand from the start (they show in
// the other acts' pictures too; FillGallerySecondRoom places them): three
// flyers in a row high up on the right, one definition placed once with two
// copies two blocks apart, and on the ground a pair of walkers facing right,
// one definition with a copy two blocks along whose offset is mirrored for a
// character that starts facing right, so that the copy stands two blocks to
// the left of its cell.
inline void ActCopies(Show& show) { show.Wait(10); }

// "ブロック召喚" of the brick onto the hero's cell, column 5 (six blocks
// ahead of the cell in front of the director, which faces left from column
// 12), by `mode` (0 place, 1 remove); `keepOff` sets the switch that keeps
// a placed block off the hero.
inline cFlowCmd BrickOnHero(int32_t mode, bool keepOff) {
  cFlowCmd c = Cmd(13);
  cEdShot& s = ShotRecord(c);
  ShotSummonPalette(s) = 0;
  ShotSummonEntry(s) = kBrick;
  ShotBlockSummon(s) = mode;
  ShotBlockRefuseHero(s) = keepOff ? 1 : 0;
  ShotMuzzleX(s) = -192;
  return c;
}

// A summoned block kept off the hero (153 frames): the brick summoned onto
// the hero's cell with the switch that keeps it off the hero, and nothing
// appears (1); the same without the switch, and the brick lands in the
// cell, pushing the hero out beside it (1); the director takes it away
// again (0.5).
inline void ActBlockKeptOff(Show& show) {
  show.Act(BrickOnHero(0, true), 10);
  show.Act(BrickOnHero(0, false), 10);
  show.Act(BrickOnHero(1, false), 5);
}

// The director of the second room: its acts in turn, then the stage clear.
inline cCharaDef MakeSecondDirector() {
  Show show;
  show.Act(Cmd(0));
  ActFollowingPictures(show);
  ActMessagesById(show);
  ActItemMessage(show);
  ActFlash(show);
  ActWhite(show);
  ActCopies(show);
  ActBlockKeptOff(show);
  cFlowCmd clear = Cmd(17);
  SetParams(clear, {{0, 3}});  // no next stage
  show.Act(clear);
  cCharaDef director = MakeEnemy(5, "かんとく", {FlowOf(std::move(show.cmds))});
  DefFaction(director) = 0;
  DefFacing(director) = 0;
  return director;
}

// The target: an enemy that is never hurt much (ten HP, hit once for one),
// flashes in highlight colour 5 (a pulsing blue) while invincible, and when
// hit shows two character effects on itself, one a second after the hit
// and one 1.2 seconds later.
inline cCharaDef MakeTarget() {
  std::vector<cFlowCmd> cmds = {Cmd(1, 10)};
  for (int32_t k : kTargetCharaEffects) {
    cFlowCmd effect = Cmd(30);
    SetParams(effect, {{0, k}});
    cmds.push_back(effect);
    cmds.push_back(Cmd(1, 12));
  }
  cFlow hit = FlowOf(std::move(cmds));
  hit.m_nTrigger = 1;  // ダメージを受けた時
  cCharaDef target = MakeEnemy(6, "まと", {hit});
  DefMaxHP(target) = 10;
  DefFlashColour(target) = 5;
  DefSize(target) = 1;
  DefSummonKind(target) = 1;
  return target;
}

// Three flyers in a row: a flyer that stands still in the air, placed once
// with two extra copies, each two blocks right of the one before.
inline cCharaDef MakeFlyerRow() {
  cCharaDef row = MakeEnemy(3, "ならぶ とびやく", {});
  DefFaction(row) = 0;
  DefFlying(row) = 1;
  DefCopies(row) = 2;
  row.c8 = 64;  // copy k stands 64 x k dots to the right
  return row;
}

// A pair of walkers: a walker that stands still facing right, placed once
// with one copy two blocks along, the offset mirrored (c11) because it
// starts facing right: the copy stands two blocks to its left.
inline cCharaDef MakeWalkerPair() {
  cCharaDef pair = MakeEnemy(2, "ついの あるきやく", {});
  DefFaction(pair) = 0;
  DefFacing(pair) = 1;
  DefCopies(pair) = 1;
  pair.c8 = 64;
  pair.c11 = 1;
  return pair;
}

// The step: taken, it warps the hero two blocks right.
inline cItem MakeStepItem() {
  cItem step = MakeItem(3, "いどう", 0);
  step.m_vItemCmd.push_back(WarpRight(ItemCmd(5), 4));
  return step;
}

// The heart: its message is the icon 2 of the small item sheet, the
// heart's own small picture; taken, it sounds and goes.
inline cItem MakeHeartItem() {
  cItem heart = MakeItem(2, "ハート", 2);
  ItemMessage(heart) = 2;
  ItemTakeKind(heart) = 0;
  return heart;
}

// The picture shown behind the blocks.
inline Canvas PanelPicture() {
  Canvas c(320, 160);
  c.Bevel(0, 0, 320, 160, kOrange, kYellow, kDarkRed);
  c.ShadowText(64, 64, "BEHIND", kWhite, kInk, 3);
  return c;
}

// A label that follows a character: `text` in white on a framed tag.
inline Canvas LabelPicture(const char* text, uint8_t face) {
  Canvas c(40, 24);
  c.Bevel(0, 0, 40, 24, face, kWhite, kInk);
  c.ShadowText(15, 5, text, kWhite, kInk, 2);
  return c;
}

// The node pictures of the menus with a fourth row, the gallery's: a blue
// disc with a "G", the same waiting and cleared.
inline Canvas GalleryNodePictures() {
  const Canvas base = MapNodePicture();
  Canvas c(base.Width(), 128);
  for (int y = 0; y < base.Height(); ++y)
    for (int x = 0; x < base.Width(); ++x) c.Set(x, y, base.At(x, y));
  for (int x = 16; x < 64; x += 32) {
    c.Disc(x, 96 + 16, 11, kInk);
    c.Disc(x, 96 + 16, 10, kBlue);
    c.Text(x - 2, 96 + 13, "G", kWhite);
  }
  return c;
}

// The database entries of the gallery, after the base project's.
inline void AddGalleryDatabase(cDatabase& db) {
  db.m_vScrEffect.resize(size_t(kFirstGalleryScrEffect));
  for (int32_t kind = 1; kind < kScrEffectKindCount; ++kind) {
    cScrEffectData& e = Append(db.m_vScrEffect);
    e.m_strName = g_ScrEffectNames[kind - 1];
    e.m_nKind = kind;
    for (int32_t p = 0; p < kEffectParamsPerKind; ++p)
      e.m_nParam[p] = g_ScrEffectParams[kind * kEffectParamsPerKind + p].nDefault;
    e.m_nParam[0] = 10;
  }
  db.m_vCharaEffect.resize(1);
  for (int32_t kind = 1; kind < kCharaEffectKindCount; ++kind) {
    cCharaEffectData& e = Append(db.m_vCharaEffect);
    e.m_strName = g_CharaEffectNames[kind - 1];
    e.m_nKind = kind;
    for (int32_t p = 0; p < kEffectParamsPerKind; ++p)
      e.m_nParam[p] = g_CharaEffectParams[kind * kEffectParamsPerKind + p].nDefault;
    e.m_nParam[0] = 10;
  }
  db.m_vPicture.resize(size_t(kPanelPicture));
  cPictureData& panel = Append(db.m_vPicture);
  panel.m_strName = "パネル";
  panel.m_strFile = "bmp\\picture\\Panel.bmp";
  for (const char* label : {"1", "2"}) {
    cPictureData& p = Append(db.m_vPicture);
    p.m_strName = std::string("ラベル") + label;
    p.m_strFile = std::string("bmp\\picture\\Label") + label + ".bmp";
  }
}

// A room of the gallery: 24 blocks by 15 (the view stays at its left edge,
// on the hero), ground along the bottom, the far background of hills, HUD
// and banners.
inline void FillGalleryRoom(cStage& st, const cCommonPalette& common, const char* name) {
  st.Reset();
  st.m_str = name;
  st.nWidth = 24;
  st.nHeight = 15;
  st.s9 = 0;
  st.s10 = st.nWidth - 1;
  st.s11 = 0;
  st.s12 = st.nHeight - 1;
  st.s2 = st.nWidth * 32;
  st.s3 = st.nHeight * 32;
  st.s30 = 1;
  st.s32 = 1;
  st.s34 = 1;
  st.s35 = 1;
  st.s85 = 30;
  st.nBgm = 0;  // quiet until the director plays the music
  // One update a frame: every command, even one of no length, takes a frame
  // of its own, so that the show's times are whole frames.
  st.nHitCheckLevel = 1;
  st.vBackLayer = {FarHills()};
  for (int16_t x = 0; x < st.nWidth; ++x) {
    st.vPlacedBlock.push_back(Placed(common.vBlock[kGround], PALETTE_COMMON, kGround, x, 13));
    st.vPlacedBlock.push_back(Placed(common.vBlock[kStone], PALETTE_COMMON, kStone, x, 14));
  }
}

// The gallery's hero: walks only (Z moves the messages on).
inline cCharaDef MakeGalleryHero() {
  cCharaDef hero = MakeHero();
  DefMaxHP(hero) = 10;
  DefMaxSP(hero) = 10;
  std::vector<cFlow> controls = HeroControls();
  controls.resize(2);
  hero.m_vFlow = controls;
  return hero;
}

// Places stage palette character `index` at block (x, y).
inline void PlaceGalleryChara(cStage& st, int16_t index, int16_t x, int16_t y) {
  cCharaDef placed = Placed(st.vPaletteChara[size_t(index)], PALETTE_STAGE, index, x, y);
  placed.m_nPlaceValue = -1;
  st.vPlacedChara.push_back(placed);
}

// The first room: a coin up in the air, the director, the flyer and the
// walker.
inline void FillGallery(cStage& st, const cCommonPalette& common) {
  FillGalleryRoom(st, common, "ギャラリー");
  FillPalette(st.vPaletteBlock, st.vPaletteChara, st.vPaletteItem, {MakeBlock(4, 1)},
              {MakeGalleryHero(), MakeDirector(), MakeGalleryFlyer(), MakeGalleryWalker(), MakeHelper()},
              {MakeEveryItem(), MakeBonusItem(), MakeGalleryGoal()});
  for (cCharaDef& def : st.vPaletteChara) UseCharacterRows(def);
  st.vPlacedItem.push_back(Placed(common.vItem[kCoin], PALETTE_COMMON, kCoin, 18, 5));
  PlaceGalleryChara(st, kGalleryHero, 3, 12);
  PlaceGalleryChara(st, kDirector, 10, 12);
  PlaceGalleryChara(st, kGalleryFlyer, 14, 4);
  PlaceGalleryChara(st, kWalker, 16, 12);
}

// The second room: the hero, the director, the row of flyers at (13, 2)
// (with its copies at columns 15 and 17) and the pair of walkers at (19, 12)
// (its copy at column 17). A character that is not the hero stays
// invincible for four seconds after a hit.
inline void FillGallerySecondRoom(cStage& st, const cCommonPalette& common) {
  FillGalleryRoom(st, common, "ギャラリー その2");
  st.s98 = 240;
  FillPalette(st.vPaletteBlock, st.vPaletteChara, st.vPaletteItem, {},
              {MakeGalleryHero(), MakeSecondDirector(), MakeTarget(), MakeFlyerRow(), MakeWalkerPair()},
              {MakeStepItem(), MakeHeartItem()});
  for (cCharaDef& def : st.vPaletteChara) UseCharacterRows(def);
  PlaceGalleryChara(st, kSecondHero, 3, 12);
  PlaceGalleryChara(st, kSecondDirector, 10, 12);
  PlaceGalleryChara(st, kFlyerRow, 13, 2);
  PlaceGalleryChara(st, kWalkerPair, 19, 12);
}

// Adds the gallery to the project: its database entries, its world-map cell
// (two cells below the first stage, with a path to it) and its picture.
inline void AddGallery(cDatabase& db, cWorldMapData& map, std::vector<NamedPicture>& pictures) {
  AddGalleryDatabase(db);
  auto cell = [&](int32_t x, int32_t y) -> uint32_t& { return map.m_vCell[size_t((y << map.m_nPitch_Shift) + x)]; };
  for (int32_t y = 8; y <= kGalleryMapY; ++y) cell(kGalleryMapX, y) = 1;
  cWorldNode& n = Append(map.m_vNode);
  n.m_nX = kGalleryMapX;
  n.m_nY = kGalleryMapY;
  n.m_strName = "ギャラリー";
  n.m_vEntry[0].m_nType = 0;
  n.m_vEntry[0].m_nValue2 = 3;  // picture row
  n.m_vEntry[0].m_nValue3 = 3;  // stage id
  n.m_vEntry[0].m_nValue4 = 1;  // open from the start
  n.m_vEntry[0].m_nValue5 = 1;  // may be played again
  n.m_vEntry[0].m_strStage = "data\\stg4\\g01-1.stg4";
  n.m_vEntry[0].m_strText = "ギャラリー";
  pictures.emplace_back("bmp\\picture\\Panel.bmp", PanelPicture());
  pictures.emplace_back("bmp\\picture\\Label1.bmp", LabelPicture("1", kOrange));
  pictures.emplace_back("bmp\\picture\\Label2.bmp", LabelPicture("2", kBlue));
  pictures.emplace_back("bmp\\WorldEvent.bmp", GalleryNodePictures());
}

}  // namespace demo
