// A running item: an item placed on the stage or summoned by a flow (kept in
// g_ItemList), or the item a stage character carries and drops when it is
// defeated. It holds its own copy of its definition, whose item commands run
// on the character that takes it (cChara::RunItemCmds).
//
// An item floats (no gravity) in a 32-dot cell with the stage's item judge
// size centred in it, and keeps its bottom when it grows.
#pragma once
#include <cstdint>

#include "runtime/game_obj.h"
#include "stage/palette_records.h"

struct DDSURFACEDATA;

class cItemObj : public cGameObj {
 public:
  // An empty definition copy: item sheet, graphic 0, giant level 1.
  cItemObj();
  ~cItemObj() override = default;
  cItemObj(const cItemObj&) = default;
  cItemObj& operator=(const cItemObj&) = default;

  void OnScaleChanged(double newScale, double oldScale, int32_t flag) override;

  // Copies every field of another running item, the definition copy included.
  void CopyFromDef(const cItemObj& other);
  // Sets the item up from a definition; a carried item is not scaled but
  // marked carried. Loop commands of the item are unrolled.
  void Setup(int32_t identity, const cItem& def, int32_t carried);
  // Places the item at a cell of the playfield (from the scene's block origin).
  void SetBlockPos(int32_t bx, int32_t by, int32_t flag);
  void Draw(DDSURFACEDATA* target, int32_t frozen);

  cItem m_Def;
  int32_t m_bCondMet = 0;  // its definition's conditions were met (latched)
  int32_t m_bCarried = 0;  // an item a character carries (its presence word)
};
