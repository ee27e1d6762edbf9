// Clipping, mirror mapping and blits: the shared clipping rule on both
// back-ends, the mirror mapping of views, and copies, keyed copies and scaled
// blits on the DirectDraw back-end against the pixels they must give.
#include "media/blit.h"

#include <gtest/gtest.h>

#include "draw_fixture.h"
#include "media/draw_d3d.h"
#include "media/draw_queue.h"

using namespace q4test;

namespace {

// One clipping call's eight in/out values: the destination rectangle first, then the source
// rectangle. The defaulted equality lets a single EXPECT_EQ compare all eight at once.
struct Rect {
  int32_t x, y, w, h, sx, sy, sw, sh;
  bool operator==(const Rect&) const = default;
};
// Lets gtest print a mismatched Rect in both the dst and src halves, so a failing case shows which
// half went wrong.
std::ostream& operator<<(std::ostream& o, const Rect& r) {
  return o << "dst(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ") src(" << r.sx << "," << r.sy << " "
           << r.sw << "x" << r.sh << ")";
}

// Makes the clipping see the Direct3D back-end: the rule reads only whether
// the Direct3D state exists.
class BackEndAs {
 public:
  // Swaps the global pointer for this object's lifetime, and the destructor puts the saved value
  // back. Nested guards therefore unwind in reverse order, and each test leaves lpDTCon as it
  // found it.
  explicit BackEndAs(bool d3d) : saved_(lpDTCon) { lpDTCon = d3d ? &ctx_ : nullptr; }
  ~BackEndAs() { lpDTCon = saved_; }

 private:
  // lpDTCon points into this member, so the guard must outlive every clipping call made while it
  // is active.
  DTCONTEXT ctx_;
  DTCONTEXT* saved_;
};

// Sets the visible size and the texture size to the same value, so no case depends on padding
// between them.
DDSURFACEDATA Sized(int w, int h) {
  DDSURFACEDATA sd;
  sd.nWidth = sd.nTexWidth = w;
  sd.nHeight = sd.nTexHeight = h;
  return sd;
}

}  // namespace

TEST(media_ClipRect, EqualSizesClipAtEveryEdgeOnBothBackEnds) {
  DDSURFACEDATA screen = Sized(640, 480), pic = Sized(100, 50), wide = Sized(700, 50);
  struct Case {
    const char* what;
    DDSURFACEDATA* src;
    Rect in;
    int result;
    Rect out;
  };
  const Case cases[] = {
      {"inside", &pic, {10, 20, 30, 40, 5, 6, 30, 40}, 1, {10, 20, 30, 40, 5, 6, 30, 40}},
      {"source left of its surface: cut, not moved", &pic, {100, 0, 20, 10, -10, 0, 20, 10}, 1,
       {100, 0, 10, 10, 0, 0, 10, 10}},
      {"source above its surface", &pic, {0, 100, 10, 20, 0, -5, 10, 20}, 1, {0, 100, 10, 15, 0, 0, 10, 15}},
      {"source past its right and bottom", &pic, {0, 0, 30, 30, 80, 40, 30, 30}, 1, {0, 0, 20, 10, 80, 40, 20, 10}},
      {"destination left edge", &pic, {-20, 0, 100, 10, 0, 0, 100, 10}, 1, {0, 0, 80, 10, 20, 0, 80, 10}},
      {"destination right edge", &pic, {600, 0, 100, 10, 0, 0, 100, 10}, 1, {600, 0, 40, 10, 0, 0, 40, 10}},
      {"destination top edge", &pic, {0, -5, 10, 20, 0, 0, 10, 20}, 1, {0, 0, 10, 15, 0, 5, 10, 15}},
      {"destination bottom edge", &pic, {0, 470, 10, 20, 0, 0, 10, 20}, 1, {0, 470, 10, 10, 0, 0, 10, 10}},
      {"wider than the destination, cut on both sides", &wide, {-20, 0, 700, 10, 0, 0, 700, 10}, 1,
       {0, 0, 640, 10, 20, 0, 640, 10}},
      {"left edge and source left edge together", &pic, {-20, 0, 50, 10, -10, 0, 50, 10}, 1,
       {0, 0, 20, 10, 20, 0, 20, 10}},
      {"zero width", &pic, {0, 0, 0, 10, 0, 0, 0, 10}, 0, {}},
      {"zero height", &pic, {0, 0, 10, 0, 0, 0, 10, 0}, 0, {}},
      {"negative size", &pic, {0, 0, -5, 10, 0, 0, -5, 10}, 0, {}},
      {"just off the left", &pic, {-10, 0, 10, 10, 0, 0, 10, 10}, 0, {}},
      {"just off the right", &pic, {640, 0, 10, 10, 0, 0, 10, 10}, 0, {}},
      {"just off the bottom", &pic, {0, 480, 10, 10, 0, 0, 10, 10}, 0, {}},
      {"source past its surface", &pic, {0, 0, 10, 10, 100, 0, 10, 10}, 0, {}},
      {"source wholly above", &pic, {0, 0, 10, 10, 0, -10, 10, 10}, 0, {}},
      {"far positions do not wrap", &pic, {INT32_MAX - 5, 0, 100, 10, 0, 0, 100, 10}, 0, {}},
      {"far negative positions do not wrap", &pic, {INT32_MIN, 0, 100, 10, 0, 0, 100, 10}, 0, {}},
  };
  // The same table runs under each back-end. The guard lives inside the loop, so lpDTCon is
  // restored before the next back-end is tried.
  for (bool d3d : {false, true}) {
    BackEndAs backEnd(d3d);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (d3d ? " (Direct3D)" : " (DirectDraw)"));
      Rect r = c.in;
      // Each of the eight values is passed by pointer and rewritten in place when something is
      // drawable. Take "destination left edge": x=-20 cuts 20 columns, giving x=0, w=80, and the
      // source moves to sx=20, sw=80.
      const int got = DDClipRect(&screen, &r.x, &r.y, &r.w, &r.h, c.src, &r.sx, &r.sy, &r.sw, &r.sh);
      EXPECT_EQ(got, c.result);
      // When nothing is left, the inputs must come back untouched, so the expected value is the
      // input itself.
      EXPECT_EQ(r, got ? c.out : c.in);
    }
  }
}

// Destination and source sizes differ, so a cut on one side maps through the ratio. In "doubled,
// left edge", 10 destination columns are cut, which is 5 source columns: x=0, w=30, sx=5, sw=15.
// In "halved", cutting 5 destination columns removes 10 source columns.
TEST(media_ClipRect, ScaledCopiesClipByBackEnd) {
  DDSURFACEDATA screen = Sized(640, 480), pic = Sized(100, 50), parent = Sized(64, 32);
  struct Case {
    const char* what;
    bool d3d;
    DDSURFACEDATA* src;
    Rect in;
    int result;
    Rect out;
  };
  const Case cases[] = {
      // DirectDraw clips the destination and moves the source in proportion.
      {"doubled, inside", false, &pic, {10, 10, 40, 20, 0, 0, 20, 10}, 1, {10, 10, 40, 20, 0, 0, 20, 10}},
      {"doubled, left edge", false, &pic, {-10, 0, 40, 20, 0, 0, 20, 10}, 1, {0, 0, 30, 20, 5, 0, 15, 10}},
      {"doubled, right edge", false, &pic, {620, 0, 40, 20, 0, 0, 20, 10}, 1, {620, 0, 20, 20, 0, 0, 10, 10}},
      {"doubled, top edge", false, &pic, {0, -4, 40, 20, 0, 0, 20, 10}, 1, {0, 0, 40, 16, 0, 2, 20, 8}},
      {"doubled, bottom edge", false, &pic, {0, 470, 40, 20, 0, 0, 20, 10}, 1, {0, 470, 40, 10, 0, 0, 20, 5}},
      {"doubled, source past its right edge", false, &pic, {0, 0, 40, 20, 90, 0, 20, 10}, 1,
       {0, 0, 20, 20, 90, 0, 10, 10}},
      {"doubled, wholly left", false, &pic, {-50, 0, 40, 20, 0, 0, 20, 10}, 0, {}},
      {"doubled, wholly right", false, &pic, {640, 0, 40, 20, 0, 0, 20, 10}, 0, {}},
      {"halved, left edge", false, &pic, {-5, 0, 20, 10, 0, 0, 40, 20}, 1, {0, 0, 15, 10, 10, 0, 30, 20}},
      // Direct3D clips only the source; the device clips the quad.
      {"doubled, left edge", true, &pic, {-10, 0, 40, 20, 0, 0, 20, 10}, 1, {-10, 0, 40, 20, 0, 0, 20, 10}},
      {"doubled, source past its right edge keeps its place", true, &pic, {30, 0, 40, 20, 90, 0, 20, 10}, 1,
       {30, 0, 20, 20, 90, 0, 10, 10}},
      {"mirrored cell", true, &parent, {0, 0, 32, 32, 32, 0, -32, 32}, 1, {0, 0, 32, 32, 32, 0, -32, 32}},
      {"mirrored past the left edge of the source", true, &parent, {0, 0, 20, 10, 10, 0, -20, 10}, 1,
       {0, 0, 10, 10, 10, 0, -10, 10}},
      {"mirrored upwards past the top", true, &parent, {0, 0, 10, 20, 0, 10, 10, -20}, 1,
       {0, 0, 10, 10, 0, 10, 10, -10}},
      {"mirrored wholly outside", true, &parent, {0, 0, 8, 8, 0, 0, -8, 8}, 0, {}},
      {"zero source width", true, &pic, {0, 0, 8, 8, 0, 0, 0, 8}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << (c.d3d ? " (Direct3D)" : " (DirectDraw)"));
    // Here each case picks its own back-end, so the guard is made per case rather than per pass.
    BackEndAs backEnd(c.d3d);
    Rect r = c.in;
    const int got = DDClipRect(&screen, &r.x, &r.y, &r.w, &r.h, c.src, &r.sx, &r.sy, &r.sw, &r.sh);
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(r, got ? c.out : c.in);
  }
}

// The view's cells are 32 x 16 inside a 64 x 64 parent. An axis that fits inside one cell is
// reflected within that cell: sx becomes cellStart + cellWidth - (sx - cellStart), and the width
// turns negative. For sx=40: 32 + 32 - 8 = 56, sw=-8. An axis wider than a cell keeps its values.
TEST(media_ClipRect, MirrorViewsReadTheirCellsFromTheFarEdge) {
  DDSURFACEDATA parent = Sized(64, 64);
  DDSURFACEDATA view = Sized(64, 64);
  view.lpParent = &parent;
  view.nMirrorWidth = 32;
  view.nMirrorHeight = 16;
  struct Case {
    int sx, sy, sw, sh;
    int wantSx, wantSy, wantSw, wantSh;
  };
  const Case cases[] = {
      {0, 0, 32, 16, 32, 16, -32, -16},  // whole cells: columns 31..0, rows 15..0
      {40, 0, 8, 16, 56, 16, -8, -16},   // columns 55..48, inside the second cell
      {0, 20, 64, 4, 0, 28, 64, -4},    // wider than a cell: that axis left alone
      {8, 16, 4, 64, 24, 16, -4, 64},  // columns 23..20
  };
  {
    // These braces end the Direct3D guard before the DirectDraw one below is made, so the two
    // never overlap.
    BackEndAs backEnd(true);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy << " " << c.sw << "x" << c.sh);
      int sx = c.sx, sy = c.sy, sw = c.sw, sh = c.sh;
      D3DMirrorSrcRect(&view, &sx, &sy, &sw, &sh);
      EXPECT_EQ((std::vector<int>{sx, sy, sw, sh}), (std::vector<int>{c.wantSx, c.wantSy, c.wantSw, c.wantSh}));
    }
    // Not a view: nothing changes.
    int sx = 0, sy = 0, sw = 32, sh = 16;
    // parent has no lpParent, so it is not a view and its rectangle passes through unchanged.
    D3DMirrorSrcRect(&parent, &sx, &sy, &sw, &sh);
    EXPECT_EQ((std::vector<int>{sx, sy, sw, sh}), (std::vector<int>{0, 0, 32, 16}));
  }
  // DirectDraw mirrors whole surfaces when they are made: no mapping.
  BackEndAs backEnd(false);
  int sx = 0, sy = 0, sw = 32, sh = 16;
  // This is the same view as above, but with no Direct3D state the mapping does nothing.
  D3DMirrorSrcRect(&view, &sx, &sy, &sw, &sh);
  EXPECT_EQ((std::vector<int>{sx, sy, sw, sh}), (std::vector<int>{0, 0, 32, 16}));
}

// ---------------------------------------------------------------- DirectDraw copies

class media_BltDirectDraw : public DrawTest {
 protected:
  // A 4 x 2 source of known pixels, transparent (0) at (1, 0) and (2, 1).
  void MakeSource(DDSURFACEDATA* sd, int bpp, int colourKey) {
    ASSERT_TRUE(DDCreateSurface(sd, 4, 2, colourKey, 1, 0, 0, 0));
    const uint32_t px[2][4] = {{0x11, 0x00, 0x33, 0x44}, {0x55, 0x66, 0x00, 0x88}};
    // At 16 and 32 bits each 8-bit value is repeated by multiplying by 0x101, so 0x33 becomes
    // 0x3333. The transparent pixels stay 0 at every depth.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) D3DFillRect(sd, x, y, 1, 1, bpp == 8 ? px[y][x] : px[y][x] * 0x101);
  }
  // A 32-bit source as above and a w x h target of colour `fill`.
  DDSURFACEDATA& SourceAndTarget(int w, int h, uint32_t fill, int colourKey) {
    // Later tests assume this layout: the source in table_[0] and the target in table_[1]. The
    // returned reference points into table_.
    Open(32);
    MakeSource(&table_[0], 32, colourKey);
    EXPECT_TRUE(DDCreateSurface(&table_[1], w, h, 0, 1, 0, 0, 0));
    D3DClear(&table_[1], fill);
    return table_[1];
  }
};

TEST_F(media_BltDirectDraw, CopiesWithAndWithoutTheColourKeyAtEachDepth) {
  // Each depth opens the drawing core again and closes it with DDEnd at the end of the iteration,
  // so no surface carries over to the next depth.
  for (int bpp : {8, 16, 32}) {
    SCOPED_TRACE(testing::Message() << bpp << " bits");
    Open(bpp);
    // k is the same widening factor MakeSource applies, so expected colours can be written once
    // for all depths.
    const uint32_t k = bpp == 8 ? 1 : 0x101;
    DDSURFACEDATA& src = table_[0];
    DDSURFACEDATA& dst = table_[1];
    MakeSource(&src, bpp, 1);
    ASSERT_TRUE(DDCreateSurface(&dst, 6, 3, 0, 1, 0, 0, 0));
    D3DFillRect(&dst, 0, 0, 6, 3, 0x77 * k);
    const uint32_t b = 0x77 * k;
    // Flag 1 skips the 0 pixels, so row 0 reads 0x11, then the background where (1, 0) was, then
    // 0x33 and 0x44, shifted one column right.
    EXPECT_EQ(DDBltFast(&dst, 1, 0, 4, 2, &src, 0, 0, 1), DD_OK);
    EXPECT_EQ(Dump(&dst), (Rows{{b, 0x11 * k, b, 0x33 * k, 0x44 * k, b},
                                {b, 0x55 * k, 0x66 * k, b, 0x88 * k, b},
                                {b, b, b, b, b, b}}));
    // Without the key every pixel goes over, the transparent ones too; the
    // copy is clipped at the bottom-right.
    EXPECT_EQ(DDBltFast(&dst, 3, 2, 4, 2, &src, 0, 0, 0), DD_OK);
    // At (3, 2) only source row 0 and columns 0..2 fit. Column 1 is 0 and, without the key,
    // overwrites the background.
    EXPECT_EQ(Dump(&dst)[2], (std::vector<uint32_t>{b, b, b, 0x11 * k, 0, 0x33 * k}));
    // Nothing left after clipping: 0, nothing drawn.
    const Rows before = Dump(&dst);
    // x=6 equals the target width and the next call has w=0; in both cases nothing is drawn and
    // the result is 0, not DD_OK.
    EXPECT_EQ(DDBltFast(&dst, 6, 0, 4, 2, &src, 0, 0, 0), 0);
    EXPECT_EQ(DDBltFast(&dst, 0, 0, 0, 2, &src, 0, 0, 0), 0);
    EXPECT_EQ(Dump(&dst), before);
    DDReleaseSurface(&src);
    DDReleaseSurface(&dst);
    DDEnd();
  }
}

TEST_F(media_BltDirectDraw, ClippedCopyStartsAtTheCutSourceColumn) {
  DDSURFACEDATA& dst = SourceAndTarget(4, 2, 0, 0);
  DDSURFACEDATA& src = table_[0];
  // x = -2: source columns 2 and 3 land at 0 and 1.
  DDBltFast(&dst, -2, 0, 4, 2, &src, 0, 0, 0);
  EXPECT_EQ(Dump(&dst), (Rows{{0x3333, 0x4444, 0, 0}, {0, 0x8888, 0, 0}}));
  // sx = -1 at x = 2: column 0 at x = 2, one narrower.
  D3DClear(&dst, 0);
  // x=3 receives source column 1, whose value is 0, so it looks unchanged against the zero-cleared
  // target.
  DDBltFast(&dst, 2, 0, 3, 1, &src, -1, 0, 0);
  EXPECT_EQ(Dump(&dst)[0], (std::vector<uint32_t>{0, 0, 0x1111, 0}));
}

TEST_F(media_BltDirectDraw, ScaledBlitsStretchClipAndKey) {
  DDSURFACEDATA& dst = SourceAndTarget(8, 4, 0x7777, 1);
  DDSURFACEDATA& src = table_[0];
  const uint32_t b = 0x7777;
  // Doubled with the key: each source pixel becomes a 2 x 2 block.
  D3DBlt(&dst, 0, 0, 8, 4, &src, 0, 0, 4, 2, 1);
  EXPECT_EQ(Dump(&dst), (Rows{{0x1111, 0x1111, b, b, 0x3333, 0x3333, 0x4444, 0x4444},
                              {0x1111, 0x1111, b, b, 0x3333, 0x3333, 0x4444, 0x4444},
                              {0x5555, 0x5555, 0x6666, 0x6666, b, b, 0x8888, 0x8888},
                              {0x5555, 0x5555, 0x6666, 0x6666, b, b, 0x8888, 0x8888}}));
  // Doubled past the left edge: the source moves by half the cut.
  D3DFillRect(&dst, 0, 0, 8, 4, b);
  // The cut of 2 destination columns removes 1 source column. Source columns 1..3 then fill
  // x=0..5, and column 1's 0 is copied because this blit has no key. x=6 and 7 keep the
  // background.
  D3DBlt(&dst, -2, 0, 8, 2, &src, 0, 0, 4, 1, 0);
  EXPECT_EQ(Dump(&dst)[0], (std::vector<uint32_t>{0, 0, 0x3333, 0x3333, 0x4444, 0x4444, b, b}));
  // Only a flags value of exactly 1 keys.
  D3DFillRect(&dst, 0, 0, 8, 4, b);
  D3DBlt(&dst, 0, 0, 4, 1, &src, 0, 0, 4, 1, 3);
  // With flags 3 the 0 at source (1, 0) is written rather than skipped.
  EXPECT_EQ(Dump(&dst)[0][1], 0u);
  // Null records draw nothing.
  D3DBlt(nullptr, 0, 0, 4, 1, &src, 0, 0, 4, 1, 0);
  D3DBlt(&dst, 0, 0, 4, 1, nullptr, 0, 0, 4, 1, 0);
  // Unlike D3DBlt, whose result is not checked here, DDBltFast reports a null source as
  // DDERR_INVALIDOBJECT.
  EXPECT_EQ(DDBltFast(&dst, 0, 0, 4, 1, nullptr, 0, 0, 0), DDERR_INVALIDOBJECT);
}

TEST_F(media_BltDirectDraw, StateFormsIgnoreTheStateAndQueuesDrawAtOnce) {
  DDSURFACEDATA& dst = SourceAndTarget(4, 2, 0, 0);
  DDSURFACEDATA& src = table_[0];
  const D3DBLTSTATE half{0x80FF0000, 4};
  // Under DirectDraw both queue openings have no effect, which the two checks that follow confirm.
  DDBeginQueue(1);
  D3DBeginRectQueue();
  EXPECT_FALSE(DDQueueIsOpen());
  EXPECT_FALSE(D3DRectQueueIsOpen());
  // A 2 x 1 copy from sx=2 gives 0x3333 and 0x4444. The state argument does not alter the colours.
  EXPECT_EQ(DDBltFastEx(&dst, 0, 0, 2, 1, &src, 2, 0, 0, &half), DD_OK);
  // This doubles source (0, 1)..(1, 1) across the 4 x 1 row, so each value appears twice.
  DDBltFastState(&dst, 0, 1, 4, 1, &src, 0, 1, 2, 1, 0, &half);
  // Drawn already, as plain copies.
  EXPECT_EQ(Dump(&dst), (Rows{{0x3333, 0x4444, 0, 0}, {0x5555, 0x5555, 0x6666, 0x6666}}));
  DDFlushQueue();
  D3DFlushRectQueue();
  // The flushes change nothing, which shows nothing was held back for later.
  EXPECT_EQ(Dump(&dst), (Rows{{0x3333, 0x4444, 0, 0}, {0x5555, 0x5555, 0x6666, 0x6666}}));
}
