// What the play scene reads from the demo project: the banner sheet, the HUD
// bar, its icons and its items, the replay switch, the animation set's cell
// offsets, and stage settings that show the scene's features (HUD and
// banners on every stage, the hero's invincibility after a hit, playfield
// extents that reach the block map's far edge, a far background of hills
// with parallax on every stage, a short time limit and two updates a frame
// on the second stage, clouds that scroll by themselves and a screen effect
// started by a flow on the third).
#pragma once
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bitmaps.h"
#include "project.h"
#include "stage/move_fields.h"

namespace demo {

// The banner sheet (bitmap-table entry 51): the stage banner 128 x 32 at
// (0, 0), the second banner 80 x 32 at (160, 0), the replay banner at
// (0, 32), the clear banner at (0, 64), the game-over banner 144 x 32 at
// (0, 96), and two rows of ten 32 x 32 digits: the stage part at (0, 128) and
// the time left at (0, 160).
inline Canvas BannerSheet() {
  Canvas c(320, 192);
  auto banner = [&](int x, int y, int w, const std::string& text, uint8_t face) {
    c.Bevel(x, y, w, 32, face, kWhite, kInk);
    c.ShadowText(x + (w - int(text.size()) * 12) / 2, y + 9, text, kWhite, kInk, 2);
  };
  banner(0, 0, 128, "STAGE", kDarkBlue);
  banner(160, 0, 80, "GO!", kDarkGreen);
  banner(0, 32, 128, "REPLAY", kDarkRed);
  banner(0, 64, 128, "CLEAR!", kOrange);
  banner(0, 96, 144, "GAME OVER", kDarkRed);
  for (int d = 0; d < 10; ++d) {
    const std::string digit(1, char('0' + d));
    c.ShadowText(d * 32 + 7, 128 + 5, digit, kYellow, kInk, 3);
    c.ShadowText(d * 32 + 7, 160 + 5, digit, kWhite, kInk, 3);
  }
  return c;
}

// The HUD bar (entry 46), 640 x 20.
inline Canvas HudBar() {
  Canvas c(640, 20);
  c.Bevel(0, 0, 640, 20, kDarkBlue, kBlue, kInk);
  return c;
}

// The icon sheet (entry 49), 128 x 208: the menu cursor 16 x 16 at (64, 0);
// the marks at (0, 48) (a message's) and (16, 48) (a new record: drawn
// between a table's left frame and its text, on the ranking's frame and a
// dot inside the result panel's, it keeps a few dots from the frame and
// from the text); the HUD icons at y 32: total score (0), stage score (16),
// HP (32), SP (48), lives (64); the 50 x 16 gauge frames of HP at (0, 128)
// and SP at (64, 128), their fill at row 144 (within the warning limit, red)
// and row 160 (green), and rows 176 and 192 for the gauges' gain and loss.
inline Canvas IconSheet() {
  Canvas c(128, 208);
  c.Fill(64, 0, 16, 16, kYellow);
  for (int i = 0; i < 8; ++i) c.Fill(68, 4 + i, 8 - i, 1, kInk);  // an arrow
  c.Disc(8, 40, 6, kYellow);
  c.Text(6, 37, "S", kInk);
  c.Disc(24, 40, 6, kOrange);
  c.Text(22, 37, "s", kInk);
  c.Disc(37, 39, 3, kRed);
  c.Disc(43, 39, 3, kRed);
  for (int j = 0; j < 6; ++j) c.Fill(34 + j, 40 + j, 12 - 2 * j, 1, kRed);
  c.Disc(56, 40, 6, kBlue);
  c.Disc(72, 40, 6, kSkin);
  c.Fill(69, 38, 2, 2, kInk);
  c.Fill(74, 38, 2, 2, kInk);
  c.Fill(2, 50, 12, 12, kWhite);
  c.Text(5, 52, "!", kInk);
  c.Fill(20, 51, 10, 10, kYellow);
  c.Text(22, 52, "N", kInk);
  for (int g = 0; g < 2; ++g) {
    const int x = g * 64;
    c.Fill(x, 128, 50, 16, kInk);
    c.Frame(x, 128, 50, 16, kWhite);
    c.Fill(x, 144, 50, 16, kRed);
    c.Fill(x, 160, 50, 16, g == 0 ? kGreen : kBlue);
    c.Fill(x, 176, 50, 16, kWhite);
    c.Fill(x, 192, 50, 16, kDarkRed);
  }
  return c;
}

// The far background of every stage, as large as the screen: sky down to
// y 270, then two rows of hills, the nearer one down to the bottom edge,
// which a stage's ground hides. Its left and right edges meet without a
// seam, so that it repeats sideways.
inline Canvas HillsPicture() {
  Canvas c(640, 480);
  for (int y = 0; y < 480; ++y) c.Fill(0, y, 640, 1, Cube(1, 2 + std::min(y / 100, 2), 5));
  auto hill = [&](int cx, int cy, int r, uint8_t colour) {
    for (int shift : {-640, 0, 640}) c.Disc(cx + shift, cy, r, colour);
  };
  for (int i = 0; i < 5; ++i) hill(64 + i * 128, 390, 100 + (i * 29) % 20, Cube(1, 3, 2));
  for (int i = 0; i < 4; ++i) hill(i * 160, 480, 110 + (i * 37) % 30, kDarkGreen);
  c.Fill(0, 420, 640, 60, kDarkGreen);
  return c;
}

// Clouds over the hills, in the sky's upper part; the rest is the
// transparent colour. As wide and high as the hills picture.
inline Canvas CloudsPicture() {
  Canvas c(640, 480);
  const int clouds[][2] = {{60, 40}, {250, 110}, {420, 56}, {560, 150}};
  for (const auto& [x, y] : clouds) {
    c.Disc(x, y, 18, kWhite);
    c.Disc(x + 20, y - 6, 22, kWhite);
    c.Disc(x + 44, y + 2, 16, kWhite);
  }
  return c;
}

// A stage's far background: the hills picture sideways at half the view's
// pace and fixed vertically, so that wherever the view goes the sky is at
// the top and the hills at the bottom, once.
inline cBackLayer FarHills() {
  cBackLayer hills;
  hills.Reset();
  hills.m_str = "bmp\\Hills.bmp";
  LayerParallaxX(hills) = 0.5;
  LayerParallaxY(hills) = 0;
  return hills;
}

// The character sheet as the characters read it: graphic g is row g (15
// rows a sheet), frame f of its animation is column f. Rows: 1 the hero,
// 2 the slime, 3 the flyer, 4 the flower, 5 the knight, 6 the gallery's
// target, a bullseye on a post, 7 the first stage's lift, a block of wooden
// planks with an arrow either way; each shows its four steps in columns 0..3
// and again in 4..7 and 8..11. One row a figure: the project's animation set
// moves no state to another row (see AddPlayScene).
inline Canvas CharacterRows() {
  Canvas c(384, 256);
  for (int col = 0; col < 12; ++col) {
    const int i = col % 4, x = col * 32;
    DrawFigure(c, x, 32, kBlue, i % 3);
    const int squash = i % 2;
    c.Fill(x + 4, 64 + 14 + squash * 2, 24, 18 - squash * 2, kInk);
    c.Fill(x + 5, 64 + 15 + squash * 2, 22, 16 - squash * 2, kGreen);
    c.Fill(x + 9, 64 + 19, 4, 4, kWhite);
    c.Fill(x + 19, 64 + 19, 4, 4, kWhite);
    const int wing = i % 2 ? 6 : -2;
    c.Disc(x + 16, 96 + 16, 8, kInk);
    c.Disc(x + 16, 96 + 16, 7, kRed);
    c.Fill(x + 2, 96 + 12 + wing, 8, 3, kWhite);
    c.Fill(x + 22, 96 + 12 + wing, 8, 3, kWhite);
    const int open = i % 2;
    c.Fill(x + 15, 128 + 16, 3, 16, kDarkGreen);
    c.Disc(x + 16, 128 + 12, 8 + open, kInk);
    c.Disc(x + 16, 128 + 12, 7 + open, kRed);
    c.Disc(x + 16, 128 + 12, 3, kYellow);
    DrawFigure(c, x, 160, kLightGrey, i % 3);
    c.Fill(x + 10, 161, 12, 5, kLightGrey);
    c.Fill(x + 14, 192 + 20, 4, 12, kInk);
    c.Fill(x + 15, 192 + 20, 2, 12, kBrown);
    c.Disc(x + 16, 192 + 12, 11, kInk);
    c.Disc(x + 16, 192 + 12, 10, kRed);
    c.Disc(x + 16, 192 + 12, 7, kWhite);
    c.Disc(x + 16, 192 + 12, 4, kRed);
    c.Bevel(x, 224, 32, 32, kBrown, kOrange, kDarkBrown);
    for (int seam : {10, 21}) c.Fill(x + 2, 224 + seam, 28, 1, kDarkBrown);
    for (int j = 0; j < 5; ++j) {
      c.Fill(x + 4 + j, 224 + 16 - j, 1, 2 * j + 1, kYellow);   // pointing left
      c.Fill(x + 27 - j, 224 + 16 - j, 1, 2 * j + 1, kYellow);  // pointing right
    }
  }
  return c;
}

// The base project's graphic numbers (cells of an 8-wide sheet) as rows of
// CharacterRows.
inline void UseCharacterRows(cCharaDef& def) {
  switch (def.c13) {
    case 1: def.c13 = 1; break;
    case 8: def.c13 = 2; break;
    case 16: def.c13 = 3; break;
    case 24: def.c13 = 4; break;
    case 32: def.c13 = 5; break;
    default: break;
  }
}

// Shakes the screen sideways every five seconds, through screen effect 1,
// and throws a die into stage variable 7 every half second.
inline cCharaDef MakeShaker() {
  cFlowCmd shake = MakeCmd(31), wait = MakeCmd(1), dice = MakeCmd(22), pause = MakeCmd(1);
  shake.m_vParam[0] = 1;
  wait.m_nTimeBase = 50;
  // "ステータスの操作": stage variable 7 set to a random number from 1 to 6.
  const int32_t die[] = {1, 1, 7, 0, 0, 0, 1, 0, 6, 1};
  for (size_t i = 0; i < std::size(die) && i < dice.m_vParam.size(); ++i) dice.m_vParam[i] = die[i];
  pause.m_nTimeBase = 5;
  return MakeEnemy(16, "ゆらし", {FlowOf({shake, wait}), FlowOf({dice, pause})});
}

// The hero's controls: the right and left keys (key-condition entries 2 and
// 1) walk, 3 dots a frame; Z (entry 11, the first button) jumps three
// blocks high while held; X (entry 12, the second button) swings a sword in
// front of the hero, strong enough to defeat a common enemy at one blow.
inline std::vector<cFlow> HeroControls() {
  auto walk = [](int key, uint8_t dirSel) {
    cFlowCmd move = MakeCmd(2);
    CreateEdMove(move.m_pMove);
    MoveDirSel(*move.m_pMove) = dirSel;
    MoveSpeedBase(*move.m_pMove) = 30;
    move.m_nTimeBase = 1;
    cFlow f = FlowOf({move});
    f.m_bKeyRepeat = 1;  // walks while held, not only on the press
    cKeyCond cond;
    cond.m_vKey[size_t(key)] = 1;
    cond.m_k4 = 1;
    f.m_vKeyCond = {cond};
    return f;
  };
  cFlowCmd jump = MakeCmd(10);
  jump.m_vParam[0] = 1;  // cut short when let go
  jump.m_vParam[2] = 6;  // half blocks
  cFlow jumpFlow = FlowOf({jump});
  cKeyCond z;
  z.m_vKey[11] = 1;
  z.m_k4 = 1;
  jumpFlow.m_vKeyCond = {z};
  cFlowCmd swing = MakeCmd(12);
  swing.m_nTimeBase = 1;  // one swing a press
  CreateEdShot(swing.m_pShot);
  ShotSwordType(*swing.m_pShot) = 1;
  ShotPower(*swing.m_pShot) = 10;
  cFlow swordFlow = FlowOf({swing});
  cKeyCond x;
  x.m_vKey[12] = 1;
  x.m_k4 = 1;
  swordFlow.m_vKeyCond = {x};
  return {walk(2, 3), walk(1, 2), jumpFlow, swordFlow};
}

using NamedPicture = std::pair<std::string, Canvas>;

// Fills in what the play scene reads, over the base project: `stages` in the
// order of StageNames(); the pictures to write (after the base ones, so that
// a name given twice takes this one) are appended to `pictures`.
inline void AddPlayScene(cSystemData& sys, cDatabase& db, cCommonPalette& common, std::vector<cStage>& stages,
                         std::vector<NamedPicture>& pictures) {
  for (cCharaDef& def : common.vChara) UseCharacterRows(def);
  sys.m_bReplay = 1;

  // The guide shows picture 1 and effect 1, the logo and the explosion; the
  // lists' default second records without a file would stand in their way.
  auto dropEmptySecond = [](auto& list) {
    if (list.size() > 2 && list[1].m_strFile.empty()) list.erase(list.begin() + 1);
  };
  dropEmptySecond(db.m_vPicture);
  dropEmptySecond(db.m_vEffect);

  // The set's animations end after their last frame and a character whose
  // animation has ended shows no cell: the demo's one-frame animations last
  // an hour.
  for (cAnimeSetData& set : db.m_vAnimeSet)
    for (cAnimeData& slot : set.m_vSlot)
      for (cAnimeFrame& frame : slot.m_vFrame) frame.m_nTime = 36000;
  // A character stays itself while invincible, as a block character (the
  // first stage's lift) and flying: the set's default cell offsets, 4 and 8
  // rows, would show another figure's row of the sheet or none at all.
  for (cAnimeSetData& set : db.m_vAnimeSet) {
    set.m_nCellOffset1 = 0;
    set.m_nCellOffset2 = 0;
    set.m_nCellOffset3 = 0;
  }

  // The HUD's row: the total score, the stage score, the HP and SP gauges
  // and the lives, each with room for the widest number it shows (16 dots a
  // digit): the total up to 2147483647 (the stages' sum is kept within 32
  // bits), the stage score up to 999999, HP and SP up to the heroes' 10, and
  // the lives up to 999999, the endless lives of a stage started on the
  // command line. Laid out with their gaps the items end at x 630.
  const int32_t digits[] = {10, 6, 2, 2, 6};
  for (size_t k = 0; k < std::size(digits) && k < sys.m_vStatusItems.size(); ++k)
    sys.m_vStatusItems[k].m_nDigits = digits[k];

  cScrEffectData& shake = db.m_vScrEffect.at(1);
  shake.m_strName = "ゆれ";
  shake.m_nKind = 2;       // 振動（横）
  shake.m_nParam[0] = 10;  // one second
  shake.m_nParam[1] = 6;   // six dots either way
  shake.m_nParam[2] = 4;   // four swings

  for (cStage& st : stages) {
    for (cCharaDef* hero : {&st.vPaletteChara.at(kHero)})
      hero->m_vFlow = HeroControls();
    for (cCharaDef& placed : st.vPlacedChara)
      if (placed.m_nParentKind == PALETTE_STAGE && placed.m_nParentIndex == kHero) placed.m_vFlow = HeroControls();
    for (cCharaDef& def : st.vPaletteChara) UseCharacterRows(def);
    for (cCharaDef& def : st.vPlacedChara) {
      UseCharacterRows(def);
      def.m_nPlaceValue = -1;  // carries no item (an index of the placed items would)
    }
    st.s2 = st.nWidth * 32;  // the playfield reaches the block map's far edge
    st.s3 = st.nHeight * 32;
    st.s30 = 1;              // HUD
    st.s32 = 1;              // stage banner
    st.s34 = 1;              // clear banner
    st.s35 = 1;              // game-over banner
    st.s85 = 30;             // updates without ground before an object falls
    st.s96 = 60;             // the hero invincible for a second after a hit
  }
  for (cStage& st : stages) st.vBackLayer = {FarHills()};
  if (!stages.empty()) {
    // The first stage's pit is open: a hero who falls in leaves the stage.
    std::vector<cBlock>& placed = stages[0].vPlacedBlock;
    std::erase_if(placed, [](const cBlock& b) { return b.m_nParentKind == PALETTE_STAGE && b.m_nParentIndex == kSpikes; });
  }
  if (stages.size() > 1) {
    cStage& st = stages[1];
    st.s14 = 1;  // a time limit of 40 seconds, the warning from 10
    st.s15 = 40;
    st.s16 = 10;
    st.nHitCheckLevel = 2;
  }
  if (stages.size() > 2) {
    cStage& st = stages[2];
    cBackLayer clouds;
    clouds.Reset();
    clouds.m_str = "bmp\\Clouds.bmp";
    LayerParallaxY(clouds) = 0;
    LayerAutoX(clouds) = 1;  // scrolls by itself, a dot a frame to the left
    LayerSpeedX(clouds) = 1;
    st.vBackLayer.push_back(clouds);
    st.vPaletteChara.push_back(MakeShaker());
    UseCharacterRows(st.vPaletteChara.back());  // the flyer's row, as the others
    const int16_t shaker = int16_t(st.vPaletteChara.size() - 1);
    cCharaDef placed = st.vPaletteChara.back();
    placed.m_nPlaceValue = -1;
    placed.m_nParentKind = PALETTE_STAGE;
    placed.m_nParentIndex = shaker;
    placed.m_x = 12;
    placed.m_y = 2;
    st.vPlacedChara.push_back(placed);
  }

  pictures.emplace_back("bmp\\Character1.bmp", CharacterRows());
  pictures.emplace_back("bmp\\Word.bmp", BannerSheet());
  pictures.emplace_back("bmp\\StatusWindow.bmp", HudBar());
  pictures.emplace_back("bmp\\Accessory.bmp", IconSheet());
  pictures.emplace_back("bmp\\Hills.bmp", HillsPicture());
  pictures.emplace_back("bmp\\Clouds.bmp", CloudsPicture());
}

}  // namespace demo
