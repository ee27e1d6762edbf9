// Bringing the drawing layer back after a loss of video memory: the Direct3D
// device reset with its textures made again, and the DirectDraw frame step
// restoring the surface table and the registered surface lists.
#include "media/device_restore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <list>
#include <memory>
#include <vector>

#include "common/draw_state.h"
#include "play/scene_manager.h"
#include "d3d_fixture.h"
#include "frame_steps_fake.h"
#include "media/blit.h"
#include "media/font.h"
#include "media/surface.h"

using namespace q4test;

namespace {

FontTableEntry DigitFontEntry() {
  FontTableEntry e{};
  std::strcpy(e.szFaceName, "ＭＳ ゴシック");
  e.nHeight = 16;
  e.nSpacing = 16;
  e.nPitch = 20;
  e.nColorNum = 200;
  e.nWindowPic = -1;
  e.nIconPic = -1;
  e.nGlyphCache = 1;
  return e;
}

// A digit-strip descriptor: keyed, in the given memories.
BmpTableEntry DigitDesc(int ddMemory, int d3dMemory) {
  BmpTableEntry d{};
  d.nParam0 = 1;
  d.nParam1 = ddMemory;
  d.nParam2 = d3dMemory;
  return d;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Keeps the frame step's hooks, the window procedure's services and the
// registered sources of every test apart, and releases what a test made
// before the drawing layer closes.
class media_DeviceRestore : public D3DDrawTest {
  q4test::KeepGame keepGame_;

 protected:
  void SetUp() override {
    D3DDrawTest::SetUp();
    steps_.restoreLostSurfaces = [] { return RestoreLostSurfaces(); };
    SetFrameSteps(&steps_);
    g_RestoreSources = cRestoreSources{};
    g_Palette[0] = PALETTEENTRY{0, 0, 0, 0};
    Bmp("bmp/a.bmp", WriteBmp(4, 2, 24, kPicture));
  }
  void TearDown() override {
    g_RestoreSources = cRestoreSources{};
    for (DDSURFACEDATA* sd : {&pic_, &mirror_, &target_, &system_, &text_}) DDReleaseSurface(sd);
    for (DDSURFACEDATA& sd : digits_) DDReleaseSurface(&sd);
    DDReleaseSurfaceVector(charas_);
    DDReleaseSurfaceArray(pictures_);
    DDReleaseSurfaceArray(messages_);
    fonts_.reset();
    SetFrameSteps(nullptr);
    D3DDrawTest::TearDown();
  }
  // One font with its glyph sheets and its digit strip, registered for the
  // restore.
  void MakeFontAndDigits(int ddMemory, int d3dMemory) {
    fonts_ = std::make_unique<Font[]>(1);
    entry_ = DigitFontEntry();
    ASSERT_EQ(FontInitTable(fonts_.get(), &entry_, 1), 1);
    const BmpTableEntry desc = DigitDesc(ddMemory, d3dMemory);
    ASSERT_EQ(InitDigitSurfaces(digits_, &desc, 1, fonts_.get(), &entry_), 1);
    g_RestoreSources.digits = digits_;
    g_RestoreSources.digitFonts = fonts_.get();
    g_RestoreSources.digitCount = 1;
  }

  q4test::FakeFrameSteps steps_;
  DDSURFACEDATA pic_, mirror_, target_, system_, text_;
  DDSURFACEDATA digits_[1];
  std::unique_ptr<Font[]> fonts_;
  FontTableEntry entry_{};
  std::vector<DDSURFACEDATA> charas_;
  std::list<DDSURFACEDATA> pictures_, messages_;
};

// ---------------------------------------------------------------- Direct3D

TEST_F(media_DeviceRestore, Direct3DLossAndRestoreRemakesEveryTextureWithItsPixels) {
  Open3D(32);
  ASSERT_EQ(DDCreateSurfaceFromFile(&pic_, "bmp\\a.bmp", 1, 32, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(DDCreateSurfaceFromFile(&mirror_, "bmp\\a.bmp", 1, 32, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0, 2, 0, 0), 0);
  ASSERT_TRUE(DDCreateSurface(&target_, 8, 8, 1, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
  ASSERT_TRUE(DDCreateSurface(&system_, 8, 8, 1, 0, DTMEMORYTYPE_SYSTEM, 0, 0));
  ASSERT_TRUE(DDCreateSurface(&text_, 120, 24, 1, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
  MakeFontAndDigits(0, DTMEMORYTYPE_VIDEO_RT);
  Font& font = fonts_[0];

  D3DClear(&target_, 0xFF123456);
  D3DClear(&system_, 0xFF654321);
  ASSERT_EQ(TexPixel(&system_, 3, 3), 0xFF654321u);
  // 表 is not among the sheet's first characters: drawing it adds it.
  ASSERT_EQ(font.DrawText(&text_, 2, 2, "Ab12表"), 1);
  const Rows textBefore = TexDump(&text_);
  const Rows picBefore = TexDump(&pic_), mirrorBefore = TexDump(&mirror_), digitsBefore = TexDump(&digits_[0]);
  const Rows halfBefore = TexDump(&font.m_lpFastFont_Half->m_Sheet);
  const Rows fullBefore = TexDump(&font.m_lpFastFont_FullAdd->m_Sheet);
  const size_t listed = g_TextureList.size();
  os::Direct3DTexture* systemTexture = system_.lpDT->lpTexture;
  os::Direct3DSurface* targetCopy = target_.lpDT->lpSystemSurface;

  // A device that is not lost cannot be reset: nothing is released.
  os::Direct3DTexture* picTexture = pic_.lpDT->lpTexture;
  EXPECT_EQ(DDRestoreSurface(), 0);
  EXPECT_EQ(pic_.lpDT->lpTexture, picTexture);

  // Lost and not resettable yet: the present fails, the restore is refused
  // and every record keeps its texture for the frames drawn meanwhile.
  lpDevice->SimulateDeviceLoss(false);
  EXPECT_EQ(DDFlip(60, 0, 0), 0);
  EXPECT_EQ(DDRestoreSurface(), 0);
  EXPECT_TRUE(Contains(Trace(), "復旧失敗…リセット可能な状態ではありません…"));
  for (DDSURFACEDATA* sd : g_TextureList) EXPECT_NE(sd->lpDT->lpTexture, nullptr) << sd->szName;
  DDBltFast(&BackBuffer, 0, 0, 4, 2, &pic_, 0, 0, 1);
  EXPECT_EQ(DDFlip(60, 0, 0), 0);

  // The display is back: the window procedure's restore resets the device.
  lpDevice->SimulateDeviceRegained();
  DDRestoreSurface();
  EXPECT_TRUE(Contains(Trace(), "Restore Out"));
  EXPECT_EQ(lpDevice->TestCooperativeLevel(), os::D3D_OK);
  EXPECT_EQ(g_TextureList.size(), listed) << "remaking adds nothing to the list";
  for (DDSURFACEDATA* sd : g_TextureList) {
    SCOPED_TRACE(sd->szName);
    ASSERT_NE(sd->lpDT->lpTexture, nullptr);
    ASSERT_NE(sd->lpDT->lpSurface, nullptr);
  }
  ASSERT_NE(BackBuffer.lpDT->lpSurface, nullptr);

  // Bitmaps read again from their files, mirrored cells included.
  EXPECT_EQ(TexDump(&pic_), picBefore);
  EXPECT_EQ(TexDump(&mirror_), mirrorBefore);
  EXPECT_EQ(pic_.bLost, 0);
  // A blank render target comes back cleared to the key colour, marked for
  // its owner; its system-memory copy stays.
  for (const auto& row : TexDump(&target_))
    for (uint32_t px : row) ASSERT_EQ(px, lpDTCon->dwKeyColor);
  EXPECT_EQ(target_.bLost, 1);
  EXPECT_EQ(target_.lpDT->lpSystemSurface, targetCopy);
  // A system-memory texture is not touched by the reset.
  EXPECT_EQ(system_.lpDT->lpTexture, systemTexture);
  EXPECT_EQ(TexPixel(&system_, 3, 3), 0xFF654321u);
  // The glyph sheets and the digit strip are drawn again.
  EXPECT_TRUE(TexDump(&font.m_lpFastFont_Half->m_Sheet) == halfBefore);
  EXPECT_TRUE(TexDump(&font.m_lpFastFont_FullAdd->m_Sheet) == fullBefore);
  EXPECT_EQ(font.m_lpFastFont_FullAdd->m_Sheet.bLost, 0);
  EXPECT_TRUE(TexDump(&digits_[0]) == digitsBefore);
  EXPECT_EQ(digits_[0].bLost, 0);
  // The font draws the same text again, and frames are presented.
  ASSERT_EQ(font.DrawText(&text_, 2, 2, "Ab12表"), 1);
  EXPECT_TRUE(TexDump(&text_) == textBefore);
  EXPECT_EQ(DDFlip(60, 0, 0), 1);
}

TEST_F(media_DeviceRestore, Direct3DResetThatFailsIsTriedAgainAtTheNextRequest) {
  Open3D(16);
  ASSERT_EQ(DDCreateSurfaceFromFile(&pic_, "bmp\\a.bmp", 1, 16, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0, 0, 0, 0), 0);
  ASSERT_TRUE(DDCreateSurface(&target_, 8, 8, 1, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
  const Rows picBefore = TexDump(&pic_);
  lpDevice->SimulateDeviceLoss(true);
  EXPECT_EQ(DDFlip(60, 0, 0), 0);

  // Something still holds a default-pool texture: the reset fails, quietly.
  os::Direct3DTexture* stray = target_.lpDT->lpTexture;
  stray->AddRef();
  EXPECT_EQ(DDRestoreSurface(), 0);
  EXPECT_FALSE(Contains(Trace(), "Restore Out"));
  EXPECT_EQ(pic_.lpDT->lpTexture, nullptr);
  // The game goes on drawing until the next request: records without a
  // texture are skipped.
  DDBltFast(&BackBuffer, 0, 0, 4, 2, &pic_, 0, 0, 1);
  DDBltFast(&pic_, 0, 0, 4, 2, &target_, 0, 0, 0);
  DDFillRect(&target_, 0, 0, 8, 8, 3);
  EXPECT_EQ(DDFlip(60, 0, 0), 0);

  // Once nothing holds it any more, the next request restores the device.
  stray->Release();
  EXPECT_EQ(DDRestoreSurface(), 1);
  EXPECT_EQ(TexDump(&pic_), picBefore);
  EXPECT_EQ(target_.bLost, 1);
  EXPECT_EQ(DDFlip(60, 0, 0), 1);
}

TEST_F(media_DeviceRestore, Direct3DTextureThatCannotBeMadeAgainIsTracedAndTheOthersComeBack) {
  Bmp("bmp/b.bmp", WriteBmp(4, 2, 24, kTwoColours));
  Open3D(32);
  ASSERT_EQ(DDCreateSurfaceFromFile(&mirror_, "bmp\\b.bmp", 1, 32, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(DDCreateSurfaceFromFile(&pic_, "bmp\\a.bmp", 1, 32, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0, 0, 0, 0), 0);
  const Rows picBefore = TexDump(&pic_);
  std::filesystem::remove(dir_->path() / "bmp" / "b.bmp");
  lpDevice->SimulateDeviceLoss(true);

  EXPECT_EQ(DDRestoreSurface(), 1);
  EXPECT_TRUE(Contains(Trace(), "\nErr\r\n")) << Trace();
  EXPECT_EQ(mirror_.lpDT->lpTexture, nullptr) << "its file is gone";
  EXPECT_EQ(TexDump(&pic_), picBefore);
  // Drawing from the record that is left without a texture does nothing.
  DDBltFast(&BackBuffer, 0, 0, 4, 2, &mirror_, 0, 0, 1);
  EXPECT_EQ(DDFlip(60, 0, 0), 1);
}

TEST_F(media_DeviceRestore, EachBackEndRefusesTheOthersRestore) {
  Open3D(32);
  EXPECT_TRUE(DDRestore());
  EXPECT_TRUE(RestoreLostSurfaces());
  EXPECT_TRUE(Contains(Trace(), "D3DではDDRestoreは未対応"));
  DDEnd();

  Open(32);
  ASSERT_EQ(DDCreateSurfaceFromFile(&pic_, "bmp\\a.bmp", 1, 32, 0, 0, 0, 0, 0, 0, 0), 0);
  lpDD->LoseAllSurfaces();
  EXPECT_EQ(DDRestoreSurface(), 1);
  EXPECT_TRUE(Contains(Trace(), "DDではDDRestoreSurfaceは未対応"));
  EXPECT_EQ(pic_.lpDDData->lpSurface->IsLost(), DDERR_SURFACELOST) << "the Direct3D restore changes nothing";
}

// ---------------------------------------------------------------- DirectDraw

TEST_F(media_DeviceRestore, DirectDrawFrameStepRestoresTheListsAndMarksWhatItCannotReload) {
  Open(32);
  charas_.resize(2);
  ASSERT_EQ(DDCreateSurfaceFromFile(&charas_[0], "bmp\\a.bmp", 1, 32, 0, 0, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(DDCreateSurfaceFromFile(&charas_[1], "bmp\\a.bmp", 1, 32, 1, 0, 0, 0, 0, 0, 0), 0);  // system memory
  pictures_.emplace_back();
  ASSERT_EQ(DDCreateSurfaceFromFile(&pictures_.back(), "bmp\\a.bmp", 1, 32, 0, 0, 0, 0, 2, 0, 0), 0);
  messages_.emplace_back();
  ASSERT_TRUE(DDCreateSurface(&messages_.back(), 8, 4, 1, 0, 0, 0, 0));  // a blank message window
  MakeFontAndDigits(0, 0);
  g_RestoreSources.charaBitmaps = &charas_;
  g_RestoreSources.pictures = &pictures_;
  g_RestoreSources.messages = &messages_;
  EXPECT_EQ(DrawBackEnd(), kBackEndDirectDraw);

  const Rows picture = Dump(&charas_[0]), mirrored = Dump(&pictures_.back()), digits = Dump(&digits_[0]);
  std::vector<DDSURFACEDATA*> all = {&charas_[0], &charas_[1], &pictures_.back(), &messages_.back(), &digits_[0]};
  for (DDSURFACEDATA* sd : all) D3DClear(sd, 0x5A5A5A);  // drawn over

  // Nothing lost: nothing is touched.
  ASSERT_TRUE(FrameSteps().RestoreLostSurfaces());
  for (DDSURFACEDATA* sd : all) EXPECT_EQ(Pixel(sd, 0, 0), 0x5A5A5Au);

  lpDD->LoseAllSurfaces();
  ASSERT_TRUE(FrameSteps().RestoreLostSurfaces());
  for (DDSURFACEDATA* sd : all) EXPECT_EQ(sd->lpDDData->lpSurface->IsLost(), DD_OK);
  // Video-memory bitmaps are read again from their files and marked.
  EXPECT_EQ(Dump(&charas_[0]), picture);
  EXPECT_EQ(charas_[0].bLost, 1);
  EXPECT_EQ(Dump(&pictures_.back()), mirrored);
  // System memory kept its pixels and is neither reloaded nor marked.
  EXPECT_EQ(Pixel(&charas_[1], 0, 0), 0x5A5A5Au);
  EXPECT_EQ(charas_[1].bLost, 0);
  // A blank message window has no file: it is marked for its owner to draw
  // again, and the game goes on.
  EXPECT_EQ(messages_.back().bLost, 1);
  EXPECT_TRUE(Contains(Trace(), "if ( !RestoreSurface(Off_Msg) ) Off_Msg[0].bLost = 1"));
  // The digit strip is drawn again with its font.
  EXPECT_TRUE(Dump(&digits_[0]) == digits);
}

TEST_F(media_DeviceRestore, DirectDrawRestoreThatCannotBeDoneEndsTheFrame) {
  Open(16);
  charas_.resize(1);
  ASSERT_EQ(DDCreateSurfaceFromFile(&charas_[0], "bmp\\a.bmp", 1, 16, 0, 0, 0, 0, 0, 0, 0), 0);
  messages_.emplace_back();
  ASSERT_TRUE(DDCreateSurface(&messages_.back(), 8, 4, 1, 0, 0, 0, 0));
  g_RestoreSources.charaBitmaps = &charas_;
  g_RestoreSources.messages = &messages_;
  // The bitmap is gone when the surface must be read again.
  std::filesystem::remove(dir_->path() / "bmp" / "a.bmp");
  lpDD->LoseAllSurfaces();

  const int32_t fps = g_SceneMgr.m_nFps;
  g_SceneMgr.m_nFps = 60;
  EXPECT_FALSE(g_SceneMgr.GameFrame());
  g_SceneMgr.m_nFps = fps;
  // The walk stopped at the failure: the later list was not reached.
  EXPECT_EQ(messages_.back().lpDDData->lpSurface->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(g_SceneMgr.GetScene(g_SceneMgr.m_nScene), nullptr) << "no scene ran in that frame";
}
