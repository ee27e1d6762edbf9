/*
 * Tests the platform's Direct3D 9 device against an oracle of its own. RawOf, ArgbOf and Stored
 * redo the format conversions, Mul and MapChannels the per-channel multiply, and Pattern the test
 * colours. Rig makes a device for one Depth (back-buffer format, texture format, windowed or not)
 * with the drawing layer's states. It gives Texture, RenderTarget, Blit and Read to draw and read
 * back, and each drawing test compares what it reads with a Picture built from the oracle, through
 * SamePicture. Drawing tests run at all three depths. The device, adapter, texture and file tests
 * set D3DTestSettings through Rig to force caps, memory budgets and failures, and Rig's destructor
 * puts the defaults back.
 */
#include "platform/d3d9.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/gdi.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using namespace os;

// ---- the pixel rules, written out again as the tests' own oracle ----

uint32_t W5(uint32_t v) { return (v << 3) | (v >> 2); }
// Widens a 6-bit channel to 8 bits by copying its top bits into the low ones, as W5 does for 5
// bits. 63 gives 252 | 3 = 255, 24 gives 96 | 1 = 97, and 0 stays 0, so full and empty channels
// stay full and empty.
uint32_t W6(uint32_t v) { return (v << 2) | (v >> 4); }

// Packs a 0xAARRGGBB colour into a format's raw pixel by dropping low bits. In R5G6B5, 0xFF426384
// keeps r = 0x42 >> 3 = 8, g = 0x63 >> 2 = 24, b = 0x84 >> 3 = 16, which gives 8 << 11 | 24 << 5 |
// 16 = 0x4310. Formats not in the switch give 0.
uint32_t RawOf(D3DFORMAT f, uint32_t c) {
  uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  switch (f) {
    case D3DFMT_A8R8G8B8: return c;
    // The X8 byte is not alpha, so the colour is stored as opaque whatever alpha it came with.
    case D3DFMT_X8R8G8B8: return c | 0xFF000000u;
    case D3DFMT_R5G6B5: return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    // The one alpha bit is set from alpha 128 up: 0x80 keeps the pixel, 0x7F makes it clear.
    case D3DFMT_A1R5G5B5: return (a >= 128 ? 0x8000u : 0) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    default: return 0;
  }
}

// Reads a raw pixel back as 0xAARRGGBB, widening 5- and 6-bit channels with W5 and W6. Formats
// with no alpha read as opaque. The 0x4310 of RawOf's example comes back as 0xFF426184, since the
// green lost two bits.
uint32_t ArgbOf(D3DFORMAT f, uint32_t v) {
  switch (f) {
    case D3DFMT_A8R8G8B8: return v;
    case D3DFMT_X8R8G8B8: return v | 0xFF000000u;
    case D3DFMT_R5G6B5: return 0xFF000000u | W5(v >> 11) << 16 | W6((v >> 5) & 63) << 8 | W5(v & 31);
    case D3DFMT_A1R5G5B5:
      return ((v & 0x8000) ? 0xFF000000u : 0) | W5((v >> 10) & 31) << 16 | W5((v >> 5) & 31) << 8 | W5(v & 31);
    default: return 0;
  }
}

// What a colour becomes when stored in a format and read back.
uint32_t Stored(D3DFORMAT f, uint32_t c) { return ArgbOf(f, RawOf(f, c)); }

// Multiplies two 0..255 channels as fractions of 255 and rounds to nearest: 128 × 66 / 255 = 33.1,
// which gives 33, and 255 × c / 255 = c.
uint32_t Mul(uint32_t a, uint32_t b) { return static_cast<uint32_t>(std::lround(a * b / 255.0)); }

// Applies op to each of the four bytes of x and y at the same shift and puts the results back at
// that shift. Each op used here gives at most 255, either through Mul of two bytes or by taking
// the min with 255, so no result reaches into the next channel.
uint32_t MapChannels(uint32_t x, uint32_t y, uint32_t (*op)(uint32_t, uint32_t)) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) out |= op((x >> s) & 255, (y >> s) & 255) << s;
  return out;
}

// Colours that every format keeps exactly (5-bit channels widened).
uint32_t Pattern(int x, int y) {
  // Each channel is a 5-bit value from its own mix of x and y modulo 32, widened by W5, so
  // neighbouring texels differ in every channel and the colour is opaque. Pattern(0, 0) is r = 0,
  // g = W5(1) = 8, b = W5(5) = 40 | 1 = 41, which gives 0xFF000829.
  return 0xFF000000u | W5((x * 7 + y * 3) % 32) << 16 | W5((x * 5 + y * 11 + 1) % 32) << 8 |
         W5((x * 3 + y * 13 + 5) % 32);
}

// One way the drawing layer sets a device up. name becomes the test-name suffix, back is the back
// buffer's format, texture is the format Rig's textures take by default, and windowed picks window
// or full screen.
struct Depth {
  const char* name;
  D3DFORMAT back;
  D3DFORMAT texture;
  BOOL windowed;
};
// Thirty-two-bit in a window, and two 16-bit depths, full screen on R5G6B5 and windowed on
// A1R5G5B5. Both 16-bit depths draw from A1R5G5B5 textures, so a texel there is either opaque or
// clear.
const Depth kDepths[] = {
    {"Bits32", D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, TRUE},
    {"Bits16FullScreen", D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, FALSE},
    {"Bits16Window", D3DFMT_A1R5G5B5, D3DFMT_A1R5G5B5, TRUE},
};

// Googletest uses this overload to print a Depth parameter in messages, by its name.
void PrintTo(const Depth& d, std::ostream* os) { *os << d.name; }

// Every Rig's back buffer is this size, and Picture and SamePicture take it as the picture's width
// and height.
constexpr int kW = 64, kH = 48;

// A device set up the way the drawing layer sets it up, with the helpers the
// tests draw through: quads built as the drawing layer builds them.
class Rig {
 public:
  // The settings are installed before Direct3DCreate9 so that the adapter and device made here see
  // them. The destructor puts the defaults back.
  explicit Rig(const Depth& depth, D3DTestSettings settings = D3DTestSettings{}) : depth_(depth) {
    SetD3DTestSettings(settings);
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    params_ = {};
    params_.BackBufferWidth = kW;
    params_.BackBufferHeight = kH;
    params_.BackBufferFormat = depth.back;
    params_.BackBufferCount = 1;
    params_.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params_.Windowed = depth.windowed;
    params_.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // Immediate presentation makes Present not wait for a refresh, so only the pacing test, which
    // resets to another interval, sees any waiting. The lockable flag lets a test lock the back
    // buffer.
    params_.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    HRESULT hr = d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &params_, &device_);
    EXPECT_EQ(hr, D3D_OK);
    SetStates();
    // 112 bytes is one quad, four vertices at the 28-byte stride that Blit sets on the stream.
    // Each Blit writes over the same buffer.
    device_->CreateVertexBuffer(112, D3DUSAGE_WRITEONLY, kTexturedVertexFVF, D3DPOOL_MANAGED, &vb_, nullptr);
    // back_ holds one reference to the back buffer. A Reset is refused while it is held, which is
    // why tests call ForgetBack before resetting.
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_);
  }
  // Each object Rig made or took is released once, the device before the Direct3D object, and the
  // settings go back to the defaults so the next test starts from them.
  ~Rig() {
    if (back_) back_->Release();
    if (vb_) vb_->Release();
    for (auto* t : textures_) t->Release();
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
    SetD3DTestSettings(D3DTestSettings{});
  }

  // Culling is off because Blit's quads turn counter-clockwise on screen and the default culling
  // drops them. Blending is source-alpha over inverse source-alpha, and both stages sample with
  // wrap and point filtering. A Reset puts the device's defaults back, so tests call this again
  // after one.
  void SetStates() {
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (DWORD s = 0; s < 2; ++s) {
      device_->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
      device_->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
      device_->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
      device_->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    }
  }

  // A managed texture filled from a function of the texel position.
  template <typename F>
  Direct3DTexture* Texture(UINT w, UINT h, F colour, D3DFORMAT format = D3DFMT_UNKNOWN) {
    // D3DFMT_UNKNOWN stands for the depth's own texture format.
    if (format == D3DFMT_UNKNOWN) format = depth_.texture;
    Direct3DTexture* t = nullptr;
    EXPECT_EQ(device_->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) {
        // Rows are Pitch bytes apart, and Pitch can be more than width times texel size.
        uint8_t* p = static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch;
        uint32_t raw = RawOf(format, colour(static_cast<int>(x), static_cast<int>(y)));
        // A 16-bit format takes the low half of RawOf's result, which holds the whole pixel.
        if (D3DFormatBytes(format) == 4) std::memcpy(p + x * 4, &raw, 4);
        else {
          uint16_t v = static_cast<uint16_t>(raw);
          std::memcpy(p + x * 2, &v, 2);
        }
      }
    t->UnlockRect(0);
    // The texture's one reference is Rig's. The destructor releases it, or ForgetTexture does so
    // earlier.
    textures_.push_back(t);
    return t;
  }

  // A render-target texture in the default pool, in the depth's texture format. It cannot be
  // locked, so it is read back only through Read's system-memory copy.
  Direct3DTexture* RenderTarget(UINT w, UINT h) {
    Direct3DTexture* t = nullptr;
    EXPECT_EQ(device_->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, depth_.texture, D3DPOOL_DEFAULT, &t, nullptr),
              D3D_OK);
    textures_.push_back(t);
    return t;
  }

  void Target(Direct3DSurface* s) { EXPECT_EQ(device_->SetRenderTarget(0, s), D3D_OK); }
  // GetSurfaceLevel adds a reference that is dropped once the level is set as the target. The
  // reset test shows the device keeps the target alive after the caller lets it go.
  void Target(Direct3DTexture* t) {
    Direct3DSurface* s;
    t->GetSurfaceLevel(0, &s);
    Target(s);
    s->Release();
  }

  // Clears the whole current target, colour only: the depth value passed is never used, since no
  // depth buffer is made.
  void Clear(D3DCOLOR c) { EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, c, 1.0f, 0), D3D_OK); }

  // Begins a scene only once, so many Blits share one scene. EndScene must come before Present,
  // which refuses an open scene.
  void Scene() {
    if (!inScene_) {
      EXPECT_EQ(device_->BeginScene(), D3D_OK);
    }
    inScene_ = true;
  }
  void EndScene() {
    if (inScene_) device_->EndScene();
    inScene_ = false;
  }

  // The quad of a blit: (x, y, w, h) on the target from (sx, sy, sw, sh) of
  // the texture, positions minus 0.5, texture coordinates over its size.
  void Blit(int x, int y, int w, int h, Direct3DTexture* tex, int sx, int sy, int sw, int sh,
            D3DCOLOR colour = 0xFFFFFFFF, DWORD colourOp = D3DTOP_MODULATE, DWORD alphaOp = D3DTOP_SELECTARG1,
            DWORD colourArg2 = D3DTA_DIFFUSE) {
    // d is zeroed so that nothing is read from it when no texture is given.
    D3DSURFACE_DESC d{};
    if (tex) tex->GetLevelDesc(0, &d);
    // With no texture the sizes are 1, so the texture coordinates are just the source numbers and
    // nothing samples them.
    float tw = tex ? static_cast<float>(d.Width) : 1, th = tex ? static_cast<float>(d.Height) : 1;
    // The half-pixel shift puts the quad's edges between pixel centres. x = 10 and w = 5 give l =
    // 9.5 and r = 14.5, which take the centres of pixels 10 to 14 and nothing more.
    float l = x - 0.5f, t = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
    // Coordinates are fractions of the whole texture. sx = 3 and sw = 5 on a 32-wide texture give
    // u from 3/32 to 8/32. A negative sw runs u backwards, which mirrors the picture.
    float u0 = sx / tw, v0 = sy / th, u1 = (sx + sw) / tw, v1 = (sy + sh) / th;
    // Strip order left-top, left-bottom, right-top, right-bottom makes two triangles that cover
    // the rectangle once and turn counter-clockwise on screen.
    TexturedVertex v[4] = {{l, t, 0, 1, colour, u0, v0},
                           {l, b, 0, 1, colour, u0, v1},
                           {r, t, 0, 1, colour, u1, v0},
                           {r, b, 0, 1, colour, u1, v1}};
    void* p;
    ASSERT_EQ(vb_->Lock(0, 112, &p, 0), D3D_OK);
    std::memcpy(p, v, sizeof(v));
    vb_->Unlock();
    Scene();
    // Stage 0 combines the texture as the first argument with colourArg2 for colour, and with the
    // vertex colour for alpha. The defaults, modulate colour and select the texture's alpha, are
    // the plain copy.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, colourOp);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, colourArg2);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device_->SetTexture(0, tex);
    device_->SetStreamSource(0, vb_, 0, 28);
    device_->SetFVF(kTexturedVertexFVF);
    // Two triangles of the strip, from vertex 0.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  }

  // The pixels of a render target, read back through a system-memory copy, as
  // A8R8G8B8 values.
  std::vector<uint32_t> Read(Direct3DSurface* rt) {
    // Render targets cannot be locked, so the pixels go through a system-memory surface of the
    // same size and format, made and released on each call. Each pixel's 2 or 4 raw bytes are
    // copied into a zeroed 32-bit word and widened with ArgbOf, so X8 and R5G6B5 targets read as
    // opaque.
    D3DSURFACE_DESC d;
    rt->GetDesc(&d);
    Direct3DSurface* sys = nullptr;
    EXPECT_EQ(device_->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &sys, nullptr),
              D3D_OK);
    EXPECT_EQ(device_->GetRenderTargetData(rt, sys), D3D_OK);
    std::vector<uint32_t> out(d.Width * d.Height);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (UINT y = 0; y < d.Height; ++y)
      for (UINT x = 0; x < d.Width; ++x) {
        const uint8_t* p = static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch;
        uint32_t raw = 0;
        std::memcpy(&raw, p + x * D3DFormatBytes(d.Format), D3DFormatBytes(d.Format));
        out[y * d.Width + x] = ArgbOf(d.Format, raw);
      }
    sys->UnlockRect();
    sys->Release();
    return out;
  }
  // Reads level 0 of the texture, the only level Rig's textures have.
  std::vector<uint32_t> Read(Direct3DTexture* t) {
    Direct3DSurface* s;
    t->GetSurfaceLevel(0, &s);
    auto out = Read(s);
    s->Release();
    return out;
  }
  // Reads the first back buffer Rig took. After ForgetBack this is null, so tests that reset read
  // the device's new back buffer themselves.
  std::vector<uint32_t> ReadBack() { return Read(back_); }

  Direct3DDevice* device() { return device_; }
  Direct3D* d3d() { return d3d_; }
  Direct3DSurface* back() { return back_; }
  const Depth& depth() const { return depth_; }
  D3DPRESENT_PARAMETERS& params() { return params_; }
  // Drops Rig's reference to the back buffer so that a Reset is not refused for it.
  void ForgetBack() {
    back_->Release();
    back_ = nullptr;
  }
  // Takes the texture out of textures_ before releasing it, so that the destructor does not
  // release it a second time.
  void ForgetTexture(Direct3DTexture* t) {
    textures_.erase(std::find(textures_.begin(), textures_.end(), t));
    t->Release();
  }

 private:
  Depth depth_;
  Direct3D* d3d_ = nullptr;
  Direct3DDevice* device_ = nullptr;
  Direct3DVertexBuffer* vb_ = nullptr;
  Direct3DSurface* back_ = nullptr;
  std::vector<Direct3DTexture*> textures_;
  // Kept after CreateDevice so that tests can copy it, change a field and pass it to Reset.
  D3DPRESENT_PARAMETERS params_;
  // True between Scene and EndScene, so that BeginScene is called once per scene.
  bool inScene_ = false;
};

// Drawing tests run once for each entry of kDepths.
class platform_D3D9Draw : public ::testing::TestWithParam<Depth> {};

// The empty prefix leaves the names as the suite's own, and each test's suffix is the Depth's
// name, such as Bits16Window.
INSTANTIATE_TEST_SUITE_P(, platform_D3D9Draw, ::testing::ValuesIn(kDepths),
                         [](const auto& info) { return std::string(info.param.name); });

// Expected picture: `base` everywhere, with `f(x, y)` inside (x0, y0, w, h).
template <typename F>
std::vector<uint32_t> Picture(int width, int height, uint32_t base, int x0, int y0, int w, int h, F f) {
  // The rectangle is clipped to the picture. x0 = -3, w = 8 fill columns 0 to 4, as a target cuts
  // a quad that hangs over its edge.
  std::vector<uint32_t> out(static_cast<size_t>(width) * height, base);
  for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) out[y * width + x] = f(x, y);
  return out;
}

// Compares two pictures and names the first pixel that differs.
::testing::AssertionResult SamePicture(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                                       int width) {
  // Pictures are rows of width pixels, so index i is pixel (i % width, i / width).
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return ::testing::AssertionFailure() << "pixel (" << i % width << ", " << i / width << ") is " << std::hex
                                           << got[i] << ", expected " << want[i];
  return ::testing::AssertionSuccess();
}

// ---- drawing ----

TEST_P(platform_D3D9Draw, UnscaledQuadMapsEachTexelToOnePixel) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  // 20 x 12 picture in a 32 x 16 texture: coordinates divide by the texture's size.
  Direct3DTexture* tex = rig.Texture(32, 16, [](int x, int y) { return Pattern(x, y); });
  // The expected pictures use what the back buffer keeps of a colour. At R5G6B5 this base reads
  // back as 0xFF426184, and at A1R5G5B5 it is kept whole.
  uint32_t base = Stored(back, 0xFF426384);
  rig.Clear(base);
  struct Case {
    int x, y, w, h, sx, sy;
  } cases[] = {
      {10, 7, 5, 4, 3, 2},     // inside
      {0, 0, 20, 12, 0, 0},    // the whole picture at the corner
      {-3, -2, 8, 6, 4, 4},    // hanging over the top left: cut by the target
      {60, 44, 8, 8, 10, 5},   // hanging over the bottom right
  };
  for (const Case& c : cases) {
    rig.Clear(base);
    rig.Blit(c.x, c.y, c.w, c.h, tex, c.sx, c.sy, c.w, c.h);
    // Pixel (x, y) shows texel (sx + x - cx, sy + y - cy). In the case that hangs over the top
    // left, pixel (0, 0) of a blit at (-3, -2) from (4, 4) shows texel (7, 6).
    auto want = Picture(kW, kH, base, c.x, c.y, c.w, c.h,
                        [&](int x, int y) { return Stored(back, Pattern(c.sx + x - c.x, c.sy + y - c.y)); });
    EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW)) << "blit at " << c.x << "," << c.y;
  }
}

TEST_P(platform_D3D9Draw, ScaledAndMirroredQuadsSampleTheNearestTexelCentre) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  Direct3DTexture* tex = rig.Texture(16, 16, [](int x, int y) { return Pattern(x, y); });
  uint32_t base = Stored(back, 0xFF000000);
  struct Case {
    int w, h, sx, sy, sw, sh;
  } cases[] = {
      {8, 12, 2, 3, 4, 4},    // enlarged 2 x 3
      {3, 5, 0, 0, 16, 16},   // shrunk by odd factors
      {8, 4, 4, 0, -4, 4},    // mirrored left to right: read from sx leftwards
      {6, 6, 0, 9, 6, -6},    // mirrored top to bottom
  };
  for (const Case& c : cases) {
    rig.Clear(base);
    rig.Blit(5, 6, c.w, c.h, tex, c.sx, c.sy, c.sw, c.sh);
    // The texel under each pixel centre: sx + (i + 0.5) * sw / w, rounded down.
    auto want = Picture(kW, kH, base, 5, 6, c.w, c.h, [&](int x, int y) {
      // In the first case, 8 wide from 4, the pixel 3 from the left reads 2 + 3.5 × 4 / 8 = 3.75,
      // texel 3. In the mirrored case, 8 wide from sx = 4 with sw = -4, pixel 0 reads 3.75 (texel
      // 3) and pixel 7 reads 0.25 (texel 0).
      int tx = static_cast<int>(std::floor(c.sx + (x - 5 + 0.5) * c.sw / c.w));
      int ty = static_cast<int>(std::floor(c.sy + (y - 6 + 0.5) * c.sh / c.h));
      return Stored(back, Pattern(tx, ty));
    });
    EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW)) << c.w << "x" << c.h << " from " << c.sw << "x" << c.sh;
  }
}

TEST_P(platform_D3D9Draw, TransparentTexelsLeaveTheTargetAlone) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  // A ring of key texels (alpha 0, as the file loader leaves them) round an opaque middle.
  auto sprite = [](int x, int y) { return (x == 0 || y == 0 || x == 7 || y == 7) ? 0u : Pattern(x, y); };
  Direct3DTexture* tex = rig.Texture(8, 8, sprite);
  uint32_t base = Stored(back, 0xFFFF8400);
  rig.Clear(base);
  rig.Blit(20, 10, 8, 8, tex, 0, 0, 8, 8);
  auto want = Picture(kW, kH, base, 20, 10, 8, 8, [&](int x, int y) {
    uint32_t t = sprite(x - 20, y - 10);
    // With source-alpha blending a texel of alpha 0 adds nothing, and the cleared base shows
    // through.
    return t == 0 ? base : Stored(back, t);
  });
  EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW));

  // A copy without the key: the rectangle is first cleared to the key colour,
  // so the transparent texels come out as that colour.
  uint32_t key = Stored(back, 0xFFFF00FF);
  rig.Clear(base);
  // The right and bottom edges are exclusive: 20 to 28 and 10 to 18 are exactly the 8 by 8 blit.
  D3DRECT r{20, 10, 28, 18};
  EXPECT_EQ(rig.device()->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF00FF, 1.0f, 0), D3D_OK);
  rig.Blit(20, 10, 8, 8, tex, 0, 0, 8, 8);
  want = Picture(kW, kH, base, 20, 10, 8, 8, [&](int x, int y) {
    uint32_t t = sprite(x - 20, y - 10);
    return t == 0 ? key : Stored(back, t);
  });
  EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW));
}

TEST_P(platform_D3D9Draw, ModulateMultipliesEachChannelByTheVertexColour) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  const D3DFORMAT texf = rig.depth().texture;
  Direct3DTexture* tex = rig.Texture(8, 8, [](int x, int y) { return Pattern(x, y); });
  for (D3DCOLOR diffuse : {0xFFFFFFFFu, 0xFF808080u, 0xFFFF4000u, 0xFF000000u}) {
    rig.Clear(0xFF000000);
    rig.Blit(0, 0, 8, 8, tex, 0, 0, 8, 8, diffuse, D3DTOP_MODULATE, D3DTOP_SELECTARG1);
    auto want = Picture(kW, kH, Stored(back, 0xFF000000), 0, 0, 8, 8, [&](int x, int y) {
      // The texel is taken as the texture format keeps it before it is multiplied by the vertex
      // colour. Mul of each channel with 0x80 gives round(c × 128 / 255), and the product of the
      // alphas is dropped because the pattern is opaque and the result is drawn whole.
      uint32_t t = Stored(texf, Pattern(x, y));
      return Stored(back, 0xFF000000u | (MapChannels(t, diffuse, Mul) & 0xFFFFFF));
    });
    EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW)) << std::hex << diffuse;
  }
}

TEST_P(platform_D3D9Draw, SelectAndDisableOperations) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  Direct3DTexture* tex = rig.Texture(8, 8, [](int x, int y) { return (x + y) % 3 ? Pattern(x, y) : 0u; });
  uint32_t base = Stored(back, 0xFF0000FF);
  // Colour from the vertex, alpha from the texture: a silhouette.
  rig.Clear(base);
  // SELECTARG2 takes the vertex's red for colour, while alpha still comes from the texture. Texels
  // where (x + y) % 3 == 0 are clear and keep the base.
  rig.Blit(0, 0, 8, 8, tex, 0, 0, 8, 8, 0xFFFF0000, D3DTOP_SELECTARG2, D3DTOP_SELECTARG1);
  auto want = Picture(kW, kH, base, 0, 0, 8, 8,
                      [&](int x, int y) { return (x + y) % 3 ? Stored(back, 0xFFFF0000) : base; });
  EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW));
  // Alpha disabled: the vertex alpha (opaque) passes, so every texel is copied,
  // the transparent ones as their black.
  rig.Clear(base);
  // With the alpha operation disabled the vertex's opaque alpha passes on, so clear texels are
  // drawn as the black their zero holds.
  rig.Blit(0, 0, 8, 8, tex, 0, 0, 8, 8, 0xFFFFFFFF, D3DTOP_MODULATE, D3DTOP_DISABLE);
  want = Picture(kW, kH, base, 0, 0, 8, 8,
                 [&](int x, int y) { return (x + y) % 3 ? Stored(back, Pattern(x, y)) : Stored(back, 0xFF000000); });
  EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW));
}

// Rows long enough for the copy to take its texels sixteen at a time: runs of
// clear, opaque, mixed and translucent texels, rows starting inside a run and
// ending short of one, each pixel as the per-pixel rules give it.
TEST_P(platform_D3D9Draw, WideRowsKeepEveryTexelsOwnRule) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  const D3DFORMAT texf = rig.depth().texture;
  // The kind of texel changes every 16 columns and moves one kind along on each row, so a row
  // meets all four kinds.
  const auto sprite = [](int x, int y) -> uint32_t {
    const uint32_t rgb = Pattern(x, y) & 0xFFFFFF;
    switch ((x / 16 + y) % 4) {
      case 0: return rgb;                                          // clear
      case 1: return 0xFF000000u | rgb;                            // opaque
      // The mixed kind changes with every texel: clear, opaque, half.
      case 2: return x % 3 == 0 ? rgb : x % 3 == 1 ? 0xFF000000u | rgb : 0x80000000u | rgb;
      // x runs from 0 to 63, so this alpha is 37 to 226, never clear and never opaque.
      default: return uint32_t(37 + x * 3) << 24 | rgb;            // translucent
    }
  };
  Direct3DTexture* tex = rig.Texture(64, 8, sprite);
  const uint32_t base = Stored(back, 0xFF84C6FF);
  struct Case {
    int x, w, sx;
  } cases[] = {{0, 64, 0}, {3, 57, 5}, {1, 31, 17}, {0, 16, 16}};
  for (const Case& c : cases) {
    rig.Clear(base);
    rig.Blit(c.x, 4, c.w, 8, tex, c.sx, 0, c.w, 8);
    auto want = Picture(kW, kH, base, c.x, 4, c.w, 8, [&](int x, int y) {
      // At the 16-bit depths the texture keeps one alpha bit, so a translucent texel becomes clear
      // (alpha below 128) or opaque. Only the 32-bit depth reaches the mixing below.
      const uint32_t t = Stored(texf, sprite(c.sx + x - c.x, y - 4));
      const uint32_t a = t >> 24;
      if (a == 0) return base;
      if (a == 255) return Stored(back, t);
      uint32_t mix = 0xFF000000u;
      // Each colour channel is t × a + base × (255 - a), over 255, rounded. With a = 128, a full
      // channel over an empty one gives 128.
      for (int s = 0; s < 24; s += 8)
        mix |= static_cast<uint32_t>(std::lround((((t >> s) & 255) * a + ((base >> s) & 255) * (255 - a)) / 255.0))
               << s;
      return Stored(back, mix);
    });
    EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW)) << c.w << " from " << c.sx;
  }
}

TEST_P(platform_D3D9Draw, VertexAlphaBlendsOverTheTarget) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  const D3DFORMAT texf = rig.depth().texture;
  Direct3DTexture* tex = rig.Texture(8, 8, [](int x, int y) { return y == 0 ? 0u : Pattern(x, y); });
  uint32_t base = Stored(back, 0xFF84C6FF);
  for (uint32_t alpha : {255u, 0u, 128u, 37u}) {
    rig.Clear(base);
    // As the translucent copy draws: texture times a white vertex of that alpha.
    rig.Blit(2, 2, 8, 8, tex, 0, 0, 8, 8, alpha << 24 | 0xFFFFFF, D3DTOP_MODULATE, D3DTOP_MODULATE);
    auto want = Picture(kW, kH, base, 2, 2, 8, 8, [&](int x, int y) {
      // Texture row 0 is clear, and it lands on target row 2.
      uint32_t t = Stored(texf, y == 2 ? 0u : Pattern(x - 2, y - 2));
      // The vertex alpha scales the texel's alpha: an opaque texel under vertex alpha 37 blends at
      // 37, and alpha 0 leaves the base everywhere.
      uint32_t a = Mul(t >> 24, alpha);
      uint32_t mix = 0xFF000000u;
      for (int s = 0; s < 24; s += 8)
        mix |= static_cast<uint32_t>(std::lround((((t >> s) & 255) * a + ((base >> s) & 255) * (255 - a)) / 255.0))
               << s;
      return Stored(back, mix);
    });
    EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW)) << "alpha " << alpha;
  }
}

TEST_P(platform_D3D9Draw, AdditiveAndTextureFactorBlends) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  const D3DFORMAT texf = rig.depth().texture;
  Direct3DTexture* tex = rig.Texture(4, 4, [](int x, int y) { return Pattern(x, y); });
  uint32_t base = Stored(back, 0xFF848484);
  auto each = [&](auto f) {
    return Picture(kW, kH, base, 0, 0, 4, 4, [&](int x, int y) { return Stored(back, f(Stored(texf, Pattern(x, y)))); });
  };

  // Additive: source times its alpha plus the target, saturated.
  rig.device()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  rig.Clear(base);
  rig.Blit(0, 0, 4, 4, tex, 0, 0, 4, 4);
  auto want = each([&](uint32_t t) {
    return 0xFF000000u | MapChannels(t & 0xFFFFFF, base & 0xFFFFFF, [](uint32_t a, uint32_t b) {
             return std::min(255u, a + b);
           });
  });
  EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW));
  // The usual destination factor goes back before the next draw on the same device.
  rig.device()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

  // Blend by the texture factor's alpha: texture * k + factor * (1 - k).
  const uint32_t k = 0x50, factor = k << 24 | 0xFF0000;
  rig.device()->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
  rig.Clear(base);
  // BLENDFACTORALPHA mixes the texture (argument 1) with the texture factor as argument 2, in
  // proportion to the factor's alpha.
  rig.Blit(0, 0, 4, 4, tex, 0, 0, 4, 4, 0xFFFFFFFF, D3DTOP_BLENDFACTORALPHA, D3DTOP_SELECTARG1, D3DTA_TFACTOR);
  want = each([&](uint32_t t) {
    uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8)
      out |= static_cast<uint32_t>(std::lround((((t >> s) & 255) * k + ((factor >> s) & 255) * (255 - k)) / 255.0))
             << s;
    return out;
  });
  EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW));
}

TEST_P(platform_D3D9Draw, UntexturedQuadsFillWithTheVertexColour) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  uint32_t base = Stored(back, 0xFF000000);
  rig.Clear(base);
  // The rectangle batch: colour from the vertex, alpha operation disabled.
  rig.Blit(-4, 40, 20, 20, nullptr, 0, 0, 20, 20, 0xFF42FF84, D3DTOP_SELECTARG2, D3DTOP_DISABLE);
  auto want = Picture(kW, kH, base, -4, 40, 20, 20, [&](int, int) { return Stored(back, 0xFF42FF84); });
  EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW));
  // A colour of alpha 0 blends to nothing.
  rig.Blit(30, 0, 10, 10, nullptr, 0, 0, 10, 10, 0x00FFFFFF, D3DTOP_SELECTARG2, D3DTOP_DISABLE);
  EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW));
  // A partial alpha darkens or tints what is there, as the fades do.
  for (uint32_t colour : {0x80000000u, 0x3CFF8442u}) {
    rig.Clear(Stored(back, 0xFFC68442));
    rig.Blit(0, 0, 64, 48, nullptr, 0, 0, 64, 48, colour, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2);
    uint32_t a = colour >> 24, d = Stored(back, 0xFFC68442), mix = 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8)
      mix |= static_cast<uint32_t>(std::lround((((colour >> sh) & 255) * a + ((d >> sh) & 255) * (255 - a)) / 255.0))
             << sh;
    EXPECT_EQ(rig.ReadBack(), std::vector<uint32_t>(kW * kH, Stored(back, mix))) << std::hex << colour;
  }
}

// A quad whose stage reads a texture with none bound (a picture that has no
// texture) samples opaque black: the copy's operations then give black, laid
// over the target by the vertex alpha.
TEST_P(platform_D3D9Draw, StagesReadingNoTextureSeeOpaqueBlack) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  const uint32_t base = Stored(back, 0xFFC68442);
  rig.Clear(base);
  // With the defaults the stage multiplies the missing texture's black by white and takes its
  // opaque alpha, so the square is plain black.
  rig.Blit(3, 2, 16, 16, nullptr, 0, 0, 16, 16);  // texture x white, the texture's alpha
  auto want = Picture(kW, kH, base, 3, 2, 16, 16, [&](int, int) { return Stored(back, 0xFF000000); });
  EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW));
  for (uint32_t alpha : {0u, 0x80u, 0xFFu}) {
    rig.Clear(base);
    rig.Blit(0, 0, 64, 48, nullptr, 0, 0, 64, 48, alpha << 24 | 0x42FF84, D3DTOP_MODULATE, D3DTOP_MODULATE);
    uint32_t mix = 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8)
      mix |= static_cast<uint32_t>(std::lround(((base >> sh) & 255) * (255 - alpha) / 255.0)) << sh;
    EXPECT_EQ(rig.ReadBack(), std::vector<uint32_t>(kW * kH, Stored(back, mix))) << std::hex << alpha;
  }
}

TEST_P(platform_D3D9Draw, ClearFillsClippedRectangles) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  rig.Clear(0xFF000000);
  // The first rectangle is clipped to rows 5 and 6 across the whole width, the second to rows 0
  // and 1 of columns 3 and 4, and the third to the bottom-right corner. The fourth is zero wide
  // and fills nothing.
  D3DRECT rects[] = {{-10, 5, 690, 7}, {3, -4, 5, 2}, {60, 40, 80, 90}, {30, 30, 30, 40}};
  ASSERT_EQ(rig.device()->Clear(4, rects, D3DCLEAR_TARGET, 0xFFC6FF42, 1.0f, 0), D3D_OK);
  std::vector<uint32_t> want(kW * kH, Stored(back, 0xFF000000));
  for (const D3DRECT& r : rects)
    for (int y = std::max(0, r.y1); y < std::min(kH, r.y2); ++y)
      for (int x = std::max(0, r.x1); x < std::min(kW, r.x2); ++x) want[y * kW + x] = Stored(back, 0xFFC6FF42);
  EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW));
  // No rectangle: the whole target. A depth clear has no depth buffer to clear.
  rig.Clear(0xFF4284C6);
  EXPECT_EQ(rig.ReadBack(), std::vector<uint32_t>(kW * kH, Stored(back, 0xFF4284C6)));
  // With no depth buffer, a clear that names one is refused.
  EXPECT_EQ(rig.device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  // A count of one rectangle with no rectangles is refused.
  EXPECT_EQ(rig.device()->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST_P(platform_D3D9Draw, RenderTargetTexturesKeepTransparencyAndReadBack) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  const D3DFORMAT texf = rig.depth().texture;
  Direct3DTexture* sprite = rig.Texture(8, 8, [](int x, int y) { return x < 2 ? 0u : Pattern(x, y); });
  Direct3DTexture* work = rig.RenderTarget(32, 32);
  // Compose into the work texture cleared to transparent, then lay it on the back buffer.
  rig.Target(work);
  // Zero is transparent black, so the work texture starts out clear.
  rig.Clear(0);
  rig.Blit(4, 4, 8, 8, sprite, 0, 0, 8, 8);
  auto composed = rig.Read(work);
  auto wantWork = Picture(32, 32, 0u, 4, 4, 8, 8, [&](int x, int y) {
    uint32_t t = x - 4 < 2 ? 0u : Pattern(x - 4, y - 4);
    // What the work texture holds is the sprite as its own format keeps it, alpha included, with
    // the two clear left columns and the rest left transparent.
    return Stored(texf, t);
  });
  EXPECT_TRUE(SamePicture(composed, wantWork, 32));

  rig.Target(rig.back());
  uint32_t base = Stored(back, 0xFF848400);
  rig.Clear(base);
  rig.Blit(10, 10, 32, 32, work, 0, 0, 32, 32);
  auto want = Picture(kW, kH, base, 10, 10, 32, 32, [&](int x, int y) {
    uint32_t t = wantWork[(y - 10) * 32 + (x - 10)];
    // Laid on the back buffer, the work texture's clear texels keep the base.
    return (t >> 24) ? Stored(back, t) : base;
  });
  EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW));

  // Writing a render target through memory: read it out, change it, put it back.
  Direct3DSurface* level;
  work->GetSurfaceLevel(0, &level);
  D3DLOCKED_RECT lr;
  // A default-pool render target cannot be locked, so it is changed through a system-memory copy
  // and UpdateSurface.
  EXPECT_EQ(level->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);  // not reachable by the processor
  Direct3DSurface* sys;
  ASSERT_EQ(rig.device()->CreateOffscreenPlainSurface(32, 32, texf, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  ASSERT_EQ(rig.device()->GetRenderTargetData(level, sys), D3D_OK);
  ASSERT_EQ(sys->LockRect(&lr, nullptr, 0), D3D_OK);
  // Writes opaque red at texel (31, 31), the last of the copy.
  uint32_t raw = RawOf(texf, 0xFFFF0000);
  std::memcpy(static_cast<uint8_t*>(lr.pBits) + 31 * lr.Pitch + 31 * D3DFormatBytes(texf), &raw,
              D3DFormatBytes(texf));
  sys->UnlockRect();
  ASSERT_EQ(rig.device()->UpdateSurface(sys, nullptr, level, nullptr), D3D_OK);
  wantWork[31 * 32 + 31] = Stored(texf, 0xFFFF0000);
  EXPECT_TRUE(SamePicture(rig.Read(work), wantWork, 32));
  // Sizes or formats that differ are refused.
  Direct3DSurface* small;
  ASSERT_EQ(rig.device()->CreateOffscreenPlainSurface(16, 16, texf, D3DPOOL_SYSTEMMEM, &small, nullptr), D3D_OK);
  EXPECT_EQ(rig.device()->GetRenderTargetData(level, small), D3DERR_INVALIDCALL);
  EXPECT_EQ(rig.device()->UpdateSurface(small, nullptr, level, nullptr), D3DERR_INVALIDCALL);
  // A 16 by 16 surface at (16, 16) ends exactly at the 32 by 32 level's corner. At (17, 16) it
  // would run one column past, and it is refused.
  POINT at{16, 16};
  EXPECT_EQ(rig.device()->UpdateSurface(small, nullptr, level, &at), D3D_OK);
  at = {17, 16};
  EXPECT_EQ(rig.device()->UpdateSurface(small, nullptr, level, &at), D3DERR_INVALIDCALL);
  small->Release();
  sys->Release();
  level->Release();
}

TEST_P(platform_D3D9Draw, UpdateTextureCopiesSystemMemoryIntoTheDevice) {
  Rig rig(GetParam());
  const D3DFORMAT texf = rig.depth().texture;
  Direct3DTexture* sys = nullptr;
  ASSERT_EQ(rig.device()->CreateTexture(16, 8, 1, D3DUSAGE_DYNAMIC, texf, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(sys->LockRect(0, &lr, nullptr, 0), D3D_OK);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      uint32_t raw = RawOf(texf, Pattern(x, y));
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * D3DFormatBytes(texf), &raw,
                  D3DFormatBytes(texf));
    }
  sys->UnlockRect(0);
  // The device cannot draw from system memory.
  EXPECT_EQ(rig.device()->SetTexture(0, sys), D3DERR_INVALIDCALL);
  Direct3DTexture* rt = rig.RenderTarget(16, 8);
  ASSERT_EQ(rig.device()->UpdateTexture(sys, rt), D3D_OK);
  std::vector<uint32_t> want(16 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) want[y * 16 + x] = Stored(texf, Pattern(x, y));
  EXPECT_TRUE(SamePicture(rig.Read(rt), want, 16));
  // The copy goes only from system memory into the device.
  EXPECT_EQ(rig.device()->UpdateTexture(rt, sys), D3DERR_INVALIDCALL);  // only into the device
  sys->Release();
}

TEST_P(platform_D3D9Draw, TurnedQuadsUseTheTriangleRules) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  Direct3DTexture* tex = rig.Texture(8, 4, [](int x, int y) { return Pattern(x, y); });
  uint32_t base = Stored(back, 0xFF000000);
  // The same quad turned by 90 degrees: texel (tx, ty) lands at (x0 + 3 - ty, y0 + tx).
  rig.Clear(base);
  float l = 20 - 0.5f, t = 10 - 0.5f;
  // The first vertex, at the top right, takes texel (0, 0), and u runs down the screen while v
  // runs right to left. Texel (tx, ty) lands at (20 + 3 - ty, 10 + tx).
  TexturedVertex v[4] = {{l + 4, t, 0, 1, 0xFFFFFFFF, 0, 0},
                         {l, t, 0, 1, 0xFFFFFFFF, 0, 1},
                         {l + 4, t + 8, 0, 1, 0xFFFFFFFF, 1, 0},
                         {l, t + 8, 0, 1, 0xFFFFFFFF, 1, 1}};
  rig.Scene();
  rig.device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  rig.device()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  rig.device()->SetTexture(0, tex);
  rig.device()->SetFVF(kTexturedVertexFVF);
  // Drawn from the caller's memory at the 28-byte stride, with no vertex buffer.
  ASSERT_EQ(rig.device()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, 28), D3D_OK);
  auto want = Picture(kW, kH, base, 20, 10, 4, 8, [&](int x, int y) {
    // The inverse of the mapping above: the pixel (x, y) shows texel (y - 10, 3 - (x - 20)).
    int tx = y - 10, ty = 3 - (x - 20);
    return Stored(back, Pattern(tx, ty));
  });
  EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW));

  // A rectangle drawn as two separate triangles gives what the quad gives.
  rig.Clear(base);
  rig.Blit(3, 5, 7, 9, tex, 1, 0, 3, 4);
  auto quad = rig.ReadBack();
  rig.Clear(base);
  // The same rectangle as the blit: 7 by 9 at (3, 5), from texels 1 to 4 of the 8-wide texture, so
  // u runs from 1/8 to 4/8.
  float L = 3 - 0.5f, T = 5 - 0.5f, R = L + 7, B = T + 9;
  TexturedVertex tri1[3] = {{L, T, 0, 1, 0xFFFFFFFF, 1 / 8.f, 0}, {R, T, 0, 1, 0xFFFFFFFF, 4 / 8.f, 0},
                            {L, B, 0, 1, 0xFFFFFFFF, 1 / 8.f, 1}};
  TexturedVertex tri2[3] = {{R, T, 0, 1, 0xFFFFFFFF, 4 / 8.f, 0}, {R, B, 0, 1, 0xFFFFFFFF, 4 / 8.f, 1},
                            {L, B, 0, 1, 0xFFFFFFFF, 1 / 8.f, 1}};
  rig.device()->SetTexture(0, tex);
  rig.device()->SetFVF(kTexturedVertexFVF);
  ASSERT_EQ(rig.device()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri1, 28), D3D_OK);
  ASSERT_EQ(rig.device()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri2, 28), D3D_OK);
  EXPECT_TRUE(SamePicture(rig.ReadBack(), quad, kW));
}

TEST_P(platform_D3D9Draw, QuadsThatShareAnEdgeNeverDrawAPixelTwice) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  // ONE and ONE add source to target, so a pixel drawn twice would show twice the green.
  rig.device()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  rig.device()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  rig.Clear(0xFF000000);
  // Four quads tiling a square, and a fan of four triangles round a centre on
  // whole-pixel corners, each adding 0x42 to green: any overlap would show 0x84.
  rig.Blit(0, 0, 5, 5, nullptr, 0, 0, 0, 0, 0xFF004200, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2);
  rig.Blit(5, 0, 5, 5, nullptr, 0, 0, 0, 0, 0xFF004200, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2);
  rig.Blit(0, 5, 5, 5, nullptr, 0, 0, 0, 0, 0xFF004200, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2);
  rig.Blit(5, 5, 5, 5, nullptr, 0, 0, 0, 0, 0xFF004200, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2);
  // The fan's corners are at c ± 6, 23.5 and 35.5, so the four triangles meet at the centre and
  // cover the centres of pixels 24 to 35 in both directions.
  float c = 30 - 0.5f;
  TexturedVertex fan[6] = {{c, c, 0, 1, 0xFF004200, 0, 0},       {c - 6, c - 6, 0, 1, 0xFF004200, 0, 0},
                           {c + 6, c - 6, 0, 1, 0xFF004200, 0, 0}, {c + 6, c + 6, 0, 1, 0xFF004200, 0, 0},
                           {c - 6, c + 6, 0, 1, 0xFF004200, 0, 0}, {c - 6, c - 6, 0, 1, 0xFF004200, 0, 0}};
  ASSERT_EQ(rig.device()->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 4, fan, 28), D3D_OK);
  // Two quads on whole coordinates: a pixel centre on the shared edge belongs
  // to the right-hand quad only, one on the far right edge to neither.
  for (float left : {40.0f, 44.0f}) {
    TexturedVertex q[4] = {{left, 0, 0, 1, 0xFF004200, 0, 0}, {left, 4, 0, 1, 0xFF004200, 0, 0},
                           {left + 4, 0, 0, 1, 0xFF004200, 0, 0}, {left + 4, 4, 0, 1, 0xFF004200, 0, 0}};
    ASSERT_EQ(rig.device()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, 28), D3D_OK);
  }
  auto got = rig.ReadBack();
  auto want = Picture(kW, kH, Stored(back, 0xFF000000), 0, 0, 10, 10, [&](int, int) { return Stored(back, 0xFF004200); });
  for (int y = 24; y < 36; ++y)
    for (int x = 24; x < 36; ++x) want[y * kW + x] = Stored(back, 0xFF004200);
  for (int y = 0; y < 4; ++y)
    for (int x = 40; x < 48; ++x) want[y * kW + x] = Stored(back, 0xFF004200);
  EXPECT_TRUE(SamePicture(got, want, kW));
}

TEST_P(platform_D3D9Draw, CullingAndAlphaTest) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  uint32_t base = Stored(back, 0xFF000000);
  // The drawing layer's quads turn counter-clockwise on screen: the default
  // culling drops them, which is why culling is switched off.
  rig.device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  rig.Clear(base);
  // Counter-clockwise culling drops Blit's quad, so nothing is drawn.
  rig.Blit(0, 0, 8, 8, nullptr, 0, 0, 0, 0, 0xFFFFFFFF, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2);
  EXPECT_EQ(rig.ReadBack(), std::vector<uint32_t>(kW * kH, base));
  // Clockwise culling keeps it.
  rig.device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  rig.Blit(0, 0, 8, 8, nullptr, 0, 0, 0, 0, 0xFFFFFFFF, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2);
  EXPECT_EQ(rig.ReadBack()[0], Stored(back, 0xFFFFFFFF));
  rig.device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

  // Alpha test: only pixels whose alpha passes are drawn.
  rig.device()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  rig.device()->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  rig.device()->SetRenderState(D3DRS_ALPHAREF, 0x7F);
  // Only alpha greater than 0x7F passes: the quad of alpha 0x7F is dropped, and the quad of 0x80
  // is drawn.
  rig.device()->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  rig.Clear(base);
  rig.Blit(0, 0, 4, 4, nullptr, 0, 0, 0, 0, 0x7FFFFFFF, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2);
  rig.Blit(4, 0, 4, 4, nullptr, 0, 0, 0, 0, 0x80FF0000, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2);
  auto want = Picture(kW, kH, base, 4, 0, 4, 4, [&](int, int) { return Stored(back, 0x80FF0000); });
  EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW));
}

TEST_P(platform_D3D9Draw, IndexedStripsDrawEachQuadOfABatch) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  Direct3DTexture* tex = rig.Texture(16, 16, [](int x, int y) { return Pattern(x, y); });
  // Three quads in one buffer drawn one by one through an index buffer, as the batches draw.
  std::vector<TexturedVertex> quads;
  for (int i = 0; i < 3; ++i) {
    // Quad i sits at (10i, 3i) and takes texel columns 4i to 4i + 3 of the texture's top four
    // rows.
    float l = i * 10 - 0.5f, t = i * 3 - 0.5f;
    float u0 = i * 4 / 16.f, u1 = (i * 4 + 4) / 16.f;
    quads.push_back({l, t, 0, 1, 0xFFFFFFFF, u0, 0});
    quads.push_back({l, t + 4, 0, 1, 0xFFFFFFFF, u0, 4 / 16.f});
    quads.push_back({l + 4, t, 0, 1, 0xFFFFFFFF, u1, 0});
    quads.push_back({l + 4, t + 4, 0, 1, 0xFFFFFFFF, u1, 4 / 16.f});
  }
  Direct3DVertexBuffer* vb;
  Direct3DIndexBuffer* ib;
  ASSERT_EQ(rig.device()->CreateVertexBuffer(3 * 112, D3DUSAGE_WRITEONLY, kTexturedVertexFVF, D3DPOOL_MANAGED, &vb,
                                             nullptr),
            D3D_OK);
  // Twelve 16-bit indices, 0 to 11, one run of four per quad.
  ASSERT_EQ(rig.device()->CreateIndexBuffer(3 * 8, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
            D3D_OK);
  void* p;
  vb->Lock(0, 0, &p, 0);
  std::memcpy(p, quads.data(), 3 * 112);
  vb->Unlock();
  ib->Lock(0, 0, &p, 0);
  for (uint16_t i = 0; i < 12; ++i) static_cast<uint16_t*>(p)[i] = i;
  ib->Unlock();
  uint32_t base = Stored(back, 0xFF000000);
  rig.Clear(base);
  rig.Scene();
  rig.device()->SetTexture(0, tex);
  rig.device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  rig.device()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  rig.device()->SetStreamSource(0, vb, 0, 28);
  rig.device()->SetIndices(ib);
  rig.device()->SetFVF(kTexturedVertexFVF);
  // Each call draws a strip of two triangles from index 4i on, over the four vertices from 4i on.
  for (UINT i = 0; i < 3; ++i) EXPECT_EQ(rig.device()->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 4 * i, 4, 4 * i, 2), D3D_OK);
  // Past the end of the index buffer: refused, nothing read.
  EXPECT_EQ(rig.device()->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 0, 4, 10, 2), D3DERR_INVALIDCALL);
  std::vector<uint32_t> want(kW * kH, base);
  for (int i = 0; i < 3; ++i)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) want[(i * 3 + y) * kW + i * 10 + x] = Stored(back, Pattern(i * 4 + x, y));
  EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW));
  rig.device()->SetIndices(nullptr);
  rig.device()->SetStreamSource(0, nullptr, 0, 0);
  vb->Release();
  ib->Release();
}

TEST_P(platform_D3D9Draw, AddressModesReadOutsideTheTexture) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  // Four texels in one row, so only U wraps past the edges. V keeps the wrap that Rig set.
  Direct3DTexture* tex = rig.Texture(4, 1, [](int x, int) { return Pattern(x, 0); });
  const uint32_t border = 0xFF84FF00;
  // Twelve pixels reading texels -4 .. 7.
  struct Case {
    DWORD mode;
    int texel[12];  // -1: the border colour
  } cases[] = {
      {D3DTADDRESS_WRAP, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
      {D3DTADDRESS_CLAMP, {0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3}},
      {D3DTADDRESS_MIRROR, {3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0}},
      {D3DTADDRESS_BORDER, {-1, -1, -1, -1, 0, 1, 2, 3, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    rig.device()->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
    rig.device()->SetSamplerState(0, D3DSAMP_BORDERCOLOR, border);
    rig.Clear(0xFF000000);
    // From texel -4, 12 wide over a 4-wide texture, u runs from -1 to 2: the 12 pixels read texels
    // -4 to 7.
    rig.Blit(0, 0, 12, 1, tex, -4, 0, 12, 1);
    auto got = rig.ReadBack();
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(got[i], Stored(back, c.texel[i] < 0 ? border : Pattern(c.texel[i], 0)))
          << "mode " << c.mode << " pixel " << i;
  }
}

TEST_P(platform_D3D9Draw, SecondStageWorksOnTheFirstStagesResult) {
  Rig rig(GetParam());
  const D3DFORMAT back = rig.depth().back;
  const D3DFORMAT texf = rig.depth().texture;
  Direct3DTexture* tex = rig.Texture(4, 4, [](int x, int y) { return Pattern(x, y); });
  const uint32_t factor = 0xFF80C040;
  // Stage 1 multiplies stage 0's result (CURRENT) by the texture factor and passes stage 0's alpha
  // on. Stage 0 selects the texture alone.
  rig.device()->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
  rig.device()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  rig.device()->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
  rig.device()->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  rig.device()->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  rig.device()->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
  rig.Clear(0xFF000000);
  rig.Blit(0, 0, 4, 4, tex, 0, 0, 4, 4, 0xFFFFFFFF, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1);
  auto want = Picture(kW, kH, Stored(back, 0xFF000000), 0, 0, 4, 4, [&](int x, int y) {
    // The texel as the texture format keeps it, multiplied channel by channel by the factor's RGB.
    return Stored(back, 0xFF000000u | (MapChannels(Stored(texf, Pattern(x, y)), factor, Mul) & 0xFFFFFF));
  });
  EXPECT_TRUE(SamePicture(rig.ReadBack(), want, kW));
}

TEST_P(platform_D3D9Draw, PresentHandsTheBackBufferOn) {
  Rig rig(GetParam());
  rig.Clear(0xFF84FF42);
  int frames = 0;
  PresentedFrame seen{};
  uint32_t first = 0;
  // The handler sees each presented frame. The first pixel is copied in the back buffer's own raw
  // format.
  SetPresentHandler([&](const PresentedFrame& f) {
    ++frames;
    seen = f;
    std::memcpy(&first, f.bits, D3DFormatBytes(f.format));
  });
  rig.Scene();
  EXPECT_EQ(rig.device()->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);  // scene still open
  rig.EndScene();
  EXPECT_EQ(rig.device()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  SetPresentHandler(nullptr);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(rig.device()->PresentCount(), 1u);
  EXPECT_EQ(seen.width, kW);
  EXPECT_EQ(seen.height, kH);
  EXPECT_EQ(seen.format, rig.depth().back);
  EXPECT_EQ(seen.presentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
  EXPECT_EQ(first, RawOf(rig.depth().back, 0xFF84FF42));
}

// At 60 Hz the waited-for times in whole milliseconds are rounded up: 16 2/3 becomes 17 and 33 1/3
// becomes 34. After the clock is moved 40 ms on to 90 the present goes at once, and the next one
// waits a refresh, to 106 2/3, which is 107. Immediate presents never wait.
TEST(platform_D3D9Device, PresentationIntervalPacesFramesToTheRefresh) {
  InstallTestClock(1000);
  SetTestMonitorFrequency(60);
  for (UINT interval : {D3DPRESENT_INTERVAL_ONE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_IMMEDIATE}) {
    Rig rig(kDepths[0]);
    D3DPRESENT_PARAMETERS p = rig.params();
    p.PresentationInterval = interval;
    rig.ForgetBack();
    // The interval takes effect through a Reset, which needs Rig's back-buffer reference dropped
    // first.
    ASSERT_EQ(rig.device()->Reset(&p), D3D_OK);
    DWORD start = timeGetTime();
    std::vector<DWORD> shown;
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(rig.device()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
      shown.push_back(timeGetTime() - start);
    }
    // A frame that took longer than a refresh is shown at once.
    AdvanceTestClock(40);
    ASSERT_EQ(rig.device()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    shown.push_back(timeGetTime() - start);
    ASSERT_EQ(rig.device()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    shown.push_back(timeGetTime() - start);
    if (interval == D3DPRESENT_INTERVAL_IMMEDIATE)
      EXPECT_EQ(shown, (std::vector<DWORD>{0, 0, 0, 0, 40, 40}));
    else  // 60 Hz: every 16 2/3 ms
      EXPECT_EQ(shown, (std::vector<DWORD>{0, 17, 34, 50, 90, 107}));
  }
  SetTestMonitorFrequency(0);
  UninstallTestClock();
}

TEST(platform_D3D9Device, PresentedFramesReachTheDisplayHost) {
  ASSERT_TRUE(DisplayOpen(nullptr));
  for (const Depth& depth : kDepths) {
    Rig rig(depth);
    // Magenta's channels are all 0 or 255, and RawOf and ArgbOf keep those values at every depth.
    rig.Clear(0xFFFF00FF);  // full and empty channels: every depth keeps them
    uint64_t before = DisplaySubmittedFrames();
    ASSERT_EQ(rig.device()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(DisplaySubmittedFrames(), before + 1);
    DisplayPresentLatest();
    std::vector<uint32_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(DisplayReadFrame(shown, &w, &h));
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    // The alpha of what is shown is not compared: only the RGB must be magenta.
    EXPECT_EQ(shown[0] | 0xFF000000u, 0xFFFF00FFu) << depth.name;
    EXPECT_EQ(shown[kW * kH - 1] | 0xFF000000u, 0xFFFF00FFu) << depth.name;
  }
  DisplayClose();
}

// The display host shows what the device presents as the device is made: a
// full-screen device covers the display, a windowed one shows in the window.
// A reset into the other mode follows it, and the display is given back when
// the device ends.
TEST(platform_D3D9Device, TheDisplayShowsTheDeviceAsItsModeSays) {
  for (const Depth& depth : kDepths) {
    SCOPED_TRACE(depth.name);
    {
      Rig rig(depth);
      // A full-screen depth covers the display as soon as the device is made.
      EXPECT_EQ(DisplayFullScreen(), !depth.windowed);
      D3DPRESENT_PARAMETERS p = rig.params();
      p.Windowed = !depth.windowed;
      rig.ForgetBack();
      ASSERT_EQ(rig.device()->Reset(&p), D3D_OK);
      EXPECT_EQ(DisplayFullScreen(), bool(depth.windowed));
    }
    // Once the Rig's device is gone, the display is no longer full screen.
    EXPECT_FALSE(DisplayFullScreen());
  }
}

// ---- device loss ----

TEST(platform_D3D9Device, LossDropsTheDefaultPoolAndResetRestores) {
  Rig rig(kDepths[0]);
  Direct3DDevice* dev = rig.device();
  Direct3DTexture* managed = rig.Texture(8, 8, [](int x, int y) { return Pattern(x, y); });
  Direct3DTexture* target = rig.RenderTarget(16, 16);
  Direct3DSurface* sys;
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  sys->LockRect(&lr, nullptr, 0);
  // Word 5 of the system-memory surface, kept to check after the reset.
  static_cast<uint32_t*>(lr.pBits)[5] = 0x12345678;
  sys->UnlockRect();
  rig.Clear(0xFF0000FF);

  dev->SimulateDeviceLoss(false);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(dev->Reset(&rig.params()), D3DERR_DEVICELOST);
  Direct3DSurface* level;
  target->GetSurfaceLevel(0, &level);
  EXPECT_EQ(dev->GetRenderTargetData(level, sys), D3DERR_DEVICELOST);
  level->Release();
  // Frames go on while lost: their drawing does nothing and reports nothing.
  rig.Scene();
  rig.Blit(0, 0, 8, 8, managed, 0, 0, 8, 8);
  EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  rig.EndScene();

  dev->SimulateDeviceRegained();
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // What the reset throws away must be released first: the render target and
  // the reference to the back buffer.
  EXPECT_EQ(dev->Reset(&rig.params()), D3DERR_INVALIDCALL);
  rig.ForgetTexture(target);
  EXPECT_EQ(dev->Reset(&rig.params()), D3DERR_INVALIDCALL);
  rig.ForgetBack();
  ASSERT_EQ(dev->Reset(&rig.params()), D3D_OK);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);

  // The states are the defaults again; the back buffer is a new, black one.
  DWORD v;
  dev->GetRenderState(D3DRS_CULLMODE, &v);
  // A reset brings back the default states: counter-clockwise culling and no blending.
  EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_CCW));
  dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  EXPECT_EQ(v, 0u);
  Direct3DSurface* back;
  ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  auto pixels = rig.Read(back);
  EXPECT_EQ(pixels[0], 0xFF000000u);
  // Managed and system memory kept their pixels.
  ASSERT_EQ(managed->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  // Index 9 is texel (1, 1) when a row of this 8-wide A8R8G8B8 texture is 32 bytes.
  EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[9], Pattern(1, 1));
  managed->UnlockRect(0);
  sys->LockRect(&lr, nullptr, 0);
  EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[5], 0x12345678u);
  sys->UnlockRect();
  // Drawing works again, with the device's new back buffer as the target.
  rig.SetStates();
  rig.Clear(0xFF808080);
  rig.Blit(0, 0, 8, 8, managed, 0, 0, 8, 8);
  EXPECT_EQ(rig.Read(back)[1 * kW + 1], Pattern(1, 1));
  back->Release();
  sys->Release();
}

TEST(platform_D3D9Device, ResetFromAnOrdinaryStateRejectsHeldResourcesUntilReleased) {
  Rig rig(kDepths[0]);
  Direct3DDevice* dev = rig.device();
  // A render-target texture released by the caller but still the device's
  // target is the device's to drop: it does not stop the reset.
  Direct3DTexture* rt = rig.RenderTarget(8, 8);
  rig.Target(rt);
  rig.ForgetTexture(rt);
  rig.ForgetBack();
  D3DPRESENT_PARAMETERS p = rig.params();
  p.BackBufferWidth = 32;
  p.BackBufferFormat = D3DFMT_R5G6B5;
  ASSERT_EQ(dev->Reset(&p), D3D_OK);
  Direct3DSurface* back;
  dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  D3DSURFACE_DESC d;
  back->GetDesc(&d);
  EXPECT_EQ(d.Width, 32u);
  EXPECT_EQ(d.Format, D3DFMT_R5G6B5);
  // A held back buffer makes the reset fail, and the device then waits for one.
  EXPECT_EQ(dev->Reset(&p), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  back->Release();
  EXPECT_EQ(dev->Reset(&p), D3D_OK);
}

TEST(platform_D3D9Device, DialogModeNeedsAWritableBackBufferInFullScreen) {
  for (const Depth& depth : kDepths) {
    for (DWORD flags : {DWORD{0}, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER}) {
      Rig rig(depth);
      D3DPRESENT_PARAMETERS p = rig.params();
      p.Flags = flags;
      rig.ForgetBack();
      ASSERT_EQ(rig.device()->Reset(&p), D3D_OK);
      // Only full screen without a lockable back buffer refuses dialog mode. A window, or the
      // flag, allows it.
      HRESULT want = (!depth.windowed && !flags) ? D3DERR_INVALIDCALL : D3D_OK;
      EXPECT_EQ(rig.device()->SetDialogBoxMode(TRUE), want) << depth.name << " " << flags;
      EXPECT_EQ(rig.device()->DialogBoxMode(), want == D3D_OK ? TRUE : FALSE);
      EXPECT_EQ(rig.device()->SetDialogBoxMode(FALSE), D3D_OK);
      // The back buffer of a device made without the flag cannot be locked.
      Direct3DSurface* back;
      rig.device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
      D3DLOCKED_RECT lr;
      HRESULT lock = back->LockRect(&lr, nullptr, 0);
      EXPECT_EQ(lock, flags ? D3D_OK : D3DERR_INVALIDCALL);
      if (lock == D3D_OK) back->UnlockRect();
      back->Release();
    }
  }
}

TEST(platform_D3D9Device, ReferenceCountsFollowTheCallersAndTheBindings) {
  Rig rig(kDepths[0]);
  Direct3DDevice* dev = rig.device();
  Direct3DTexture* t = nullptr;
  ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
  Direct3DSurface* level;
  // Creation gives the texture one reference and its level a second, so AddRef returns 3.
  t->GetSurfaceLevel(0, &level);  // a level counts for its texture
  EXPECT_EQ(t->AddRef(), 3u);
  EXPECT_EQ(t->Release(), 2u);
  EXPECT_EQ(level->Release(), 1u);
  EXPECT_EQ(dev->SetTexture(0, t), D3D_OK);
  // Release reports 0, yet the binding keeps the texture alive until SetTexture(0, nullptr).
  EXPECT_EQ(t->Release(), 0u);  // bound: it lives on until unbound
  EXPECT_EQ(dev->SetTexture(0, nullptr), D3D_OK);
  // The device lives while its objects do.
  Direct3DVertexBuffer* vb;
  ASSERT_EQ(dev->CreateVertexBuffer(28, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  dev->AddRef();
  // The vertex buffer still holds the device, so releasing the AddRef leaves more than one
  // reference.
  EXPECT_GT(dev->Release(), 1u);
  vb->Release();
}

TEST(platform_D3D9Device, CreationFailuresAndTheVideoMemoryBudget) {
  D3DTestSettings s;
  s.videoMemoryBytes = 3u << 20;
  Rig rig(kDepths[0], s);
  Direct3DDevice* dev = rig.device();
  EXPECT_EQ(dev->GetAvailableTextureMem(), 3u << 20);
  Direct3DTexture* a = nullptr;
  // A 512 by 512 A8R8G8B8 render target is 512 × 512 × 4 = 1 MB of the 3 MB budget.
  ASSERT_EQ(dev->CreateTexture(512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &a, nullptr),
            D3D_OK);  // 1 MB
  EXPECT_EQ(dev->GetAvailableTextureMem(), 2u << 20);
  Direct3DTexture* b = nullptr;
  // 1024 × 1024 × 4 is 4 MB, more than the 2 MB left, so the managed texture is refused and the
  // pointer stays null.
  EXPECT_EQ(dev->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &b, nullptr),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(b, nullptr);
  // System memory is not the device's: it still works.
  ASSERT_EQ(dev->CreateTexture(1024, 1024, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &b, nullptr),
            D3D_OK);
  b->Release();
  a->Release();
  EXPECT_EQ(dev->GetAvailableTextureMem(), 3u << 20);

  // failSystemMemory makes system-memory creations fail with E_OUTOFMEMORY, for textures and
  // surfaces alike.
  s.failSystemMemory = true;
  SetD3DTestSettings(s);
  EXPECT_EQ(dev->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &b, nullptr),
            E_OUTOFMEMORY);
  Direct3DSurface* sys = nullptr;
  EXPECT_EQ(dev->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), E_OUTOFMEMORY);
}

TEST(platform_D3D9Device, CreateDeviceFallsBackAndFails) {
  struct Case {
    bool failHard, failSoft, failMemory;
    HRESULT hard, soft;
  } cases[] = {
      {false, false, false, D3D_OK, D3D_OK},
      {true, false, false, D3DERR_NOTAVAILABLE, D3D_OK},
      {true, true, false, D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE},
      {false, false, true, D3DERR_OUTOFVIDEOMEMORY, D3DERR_OUTOFVIDEOMEMORY},
  };
  for (const Case& c : cases) {
    D3DTestSettings s;
    s.failHardwareDevice = c.failHard;
    s.failSoftwareDevice = c.failSoft;
    s.failDeviceForMemory = c.failMemory;
    SetD3DTestSettings(s);
    Direct3D* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    for (DWORD flag : {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_SOFTWARE_VERTEXPROCESSING}) {
      D3DPRESENT_PARAMETERS p{};
      p.Windowed = TRUE;
      p.SwapEffect = D3DSWAPEFFECT_COPY;
      p.BackBufferFormat = D3DFMT_X8R8G8B8;
      Direct3DDevice* dev = nullptr;
      HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, flag, &p, &dev);
      // A failed hardware device does not stop software vertex processing. Failing both, or
      // failing for memory, leaves neither.
      EXPECT_EQ(hr, flag == D3DCREATE_HARDWARE_VERTEXPROCESSING ? c.hard : c.soft);
      EXPECT_EQ(dev != nullptr, hr == D3D_OK);
      if (dev) {
        // A window's 0 x 0 back buffer takes the client size (640 x 480 here).
        EXPECT_EQ(p.BackBufferWidth, 640u);
        EXPECT_EQ(p.BackBufferHeight, 480u);
        dev->Release();
      }
    }
    d3d->Release();
  }
  D3DTestSettings s;
  s.refuseCreate = true;
  SetD3DTestSettings(s);
  EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
  SetD3DTestSettings(D3DTestSettings{});
  // Any version other than D3D_SDK_VERSION is refused, here 31.
  EXPECT_EQ(Direct3DCreate9(31), nullptr);
  // Full screen needs a size; a depth buffer is not kept.
  Direct3D* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferFormat = D3DFMT_R5G6B5;
  Direct3DDevice* dev = nullptr;
  // Zeroed parameters are full screen, and with no width or height the call is refused.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev),
            D3DERR_INVALIDCALL);
  p.BackBufferWidth = 640;
  p.BackBufferHeight = 480;
  p.EnableAutoDepthStencil = TRUE;
  // A size makes the call valid, but an automatic depth buffer is not available.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev),
            D3DERR_NOTAVAILABLE);
  d3d->Release();
}

// ---- the adapter report ----

TEST(platform_D3D9Adapter, ReportsCapsFormatsAndIdentity) {
  D3DTestSettings s;
  s.adapterCount = 2;
  s.textureCaps = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY;
  s.caps2 = 0;
  s.maxTextureWidth = 2048;
  s.maxTextureHeight = 1024;
  SetD3DTestSettings(s);
  Direct3D* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  EXPECT_EQ(d3d->GetAdapterCount(), 2u);
  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3D_OK);
  EXPECT_STRNE(id.Description, "");
  EXPECT_STRNE(id.Driver, "");
  // With an adapter count of 2, the valid ordinals are 0 and 1.
  EXPECT_EQ(d3d->GetAdapterIdentifier(2, 0, &id), D3DERR_INVALIDCALL);
  D3DCAPS9 caps;
  ASSERT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_EQ(caps.TextureCaps, D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY);
  EXPECT_EQ(caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES, 0u);
  EXPECT_TRUE(caps.Caps3 & D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD);
  EXPECT_EQ(caps.MaxTextureWidth, 2048u);
  EXPECT_EQ(caps.MaxTextureHeight, 1024u);
  EXPECT_GE(caps.MaxTextureBlendStages, 2u);
  // Only HAL devices are reported, and the reference type is not available.
  EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);

  // The format answers of the report's table, surface then texture.
  struct Case {
    DWORD usage;
    HRESULT surface, texture;
  } cases[] = {
      {D3DUSAGE_AUTOGENMIPMAP, D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_DEPTHSTENCIL, D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_DYNAMIC, D3DERR_INVALIDCALL, D3DERR_NOTAVAILABLE},  // this adapter has no dynamic textures
      {D3DUSAGE_RENDERTARGET, D3D_OK, D3D_OK},
      {D3DUSAGE_WRITEONLY, D3DERR_INVALIDCALL, D3DERR_INVALIDCALL},
      {D3DUSAGE_POINTS, D3DERR_INVALIDCALL, D3DERR_INVALIDCALL},
      {0, D3D_OK, D3D_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, D3DRTYPE_SURFACE, D3DFMT_X8R8G8B8),
              c.surface)
        << std::hex << c.usage;
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8),
              c.texture)
        << std::hex << c.usage;
  }
  // The display mode is the desktop's, as the display host tells it.
  D3DDISPLAYMODE mode;
  // A test monitor frequency gives the mode's refresh rate.
  SetTestMonitorFrequency(50);
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.RefreshRate, 50u);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  SetTestMonitorFrequency(0);
  // With the frequency set back to 0, the refresh rate comes from the settings.
  s.refreshRate = 75;
  SetD3DTestSettings(s);
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.RefreshRate, 75u);
  d3d->Release();
  SetD3DTestSettings(D3DTestSettings{});
}

// ---- textures ----

TEST(platform_D3D9Texture, SizesAreRoundedAsTheCapsAsk) {
  // POW2 rounds each side up to a power of two: 640 by 480 becomes 1024 by 512. SQUAREONLY takes
  // the larger side for both: 100 by 20 becomes 128 by 32, then 128 by 128. With no caps, 5000 is
  // cut to 4096.
  struct Case {
    DWORD caps;
    UINT w, h, wantW, wantH;
  } cases[] = {
      {D3DPTEXTURECAPS_POW2, 640, 480, 1024, 512},
      {D3DPTEXTURECAPS_POW2, 33, 64, 64, 64},
      {D3DPTEXTURECAPS_POW2, 512, 256, 512, 256},
      {D3DPTEXTURECAPS_SQUAREONLY, 512, 256, 512, 512},
      {D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, 100, 20, 128, 128},
      {0, 640, 480, 640, 480},
      {0, 5000, 3, 4096, 3},  // no larger than the largest texture
  };
  for (const Case& c : cases) {
    D3DTestSettings s;
    s.textureCaps = c.caps;
    Rig rig(kDepths[0], s);
    Direct3DTexture* t = nullptr;
    ASSERT_EQ(D3DXCreateTexture(rig.device(), c.w, c.h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t),
              D3D_OK);
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(d.Height, c.wantH) << c.w << "x" << c.h;
    // The device itself takes only sizes the caps allow.
    Direct3DTexture* raw = nullptr;
    HRESULT hr = rig.device()->CreateTexture(c.w, c.h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &raw, nullptr);
    // CreateTexture only accepts the sizes that D3DXCreateTexture leaves unchanged.
    EXPECT_EQ(hr == D3D_OK, c.w == c.wantW && c.h == c.wantH) << c.w << "x" << c.h;
    if (raw) raw->Release();
    t->Release();
  }
}

TEST(platform_D3D9Texture, LocksGivePitchAndRespectThePool) {
  Rig rig(kDepths[1]);
  Direct3DDevice* dev = rig.device();
  Direct3DTexture* t = nullptr;
  ASSERT_EQ(dev->CreateTexture(5, 3, 1, 0, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
  D3DLOCKED_RECT whole, part;
  ASSERT_EQ(t->LockRect(0, &whole, nullptr, 0), D3D_OK);
  // Five A1R5G5B5 texels are 10 bytes, and the pitch is a multiple of 4, so at least 12.
  EXPECT_GE(whole.Pitch, 10);
  EXPECT_EQ(whole.Pitch % 4, 0);
  EXPECT_EQ(t->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
  t->UnlockRect(0);
  RECT r{2, 1, 4, 3};
  ASSERT_EQ(t->LockRect(0, &part, &r, 0), D3D_OK);
  // The rectangle's corner (2, 1) is one pitch down and 2 × 2 bytes in.
  EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits), whole.Pitch + 4);
  t->UnlockRect(0);
  EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
  RECT outside{4, 0, 6, 1};
  // Right edge 6 is past the texture's width of 5, so the rectangle is refused.
  EXPECT_EQ(t->LockRect(0, &part, &outside, 0), D3DERR_INVALIDCALL);
  t->Release();

  struct Case {
    DWORD usage;
    D3DPOOL pool;
    HRESULT create, lock;
  } cases[] = {
      {D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3D_OK, D3DERR_INVALIDCALL},
      {0, D3DPOOL_DEFAULT, D3D_OK, D3DERR_INVALIDCALL},
      {D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, D3D_OK, D3D_OK},
      {D3DUSAGE_DYNAMIC, D3DPOOL_SYSTEMMEM, D3D_OK, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, D3D_OK},
      {D3DUSAGE_DYNAMIC, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, D3D_OK},
  };
  for (const Case& c : cases) {
    Direct3DTexture* x = nullptr;
    EXPECT_EQ(dev->CreateTexture(8, 8, 1, c.usage, D3DFMT_A1R5G5B5, c.pool, &x, nullptr), c.create);
    if (!x) continue;
    D3DLOCKED_RECT lr;
    EXPECT_EQ(x->LockRect(0, &lr, nullptr, 0), c.lock);
    if (c.lock == D3D_OK) x->UnlockRect(0);
    x->Release();
  }
  // The back buffer can be locked when the device was made so.
  D3DLOCKED_RECT lr;
  ASSERT_EQ(rig.back()->LockRect(&lr, nullptr, 0), D3D_OK);
  rig.back()->UnlockRect();
}

TEST(platform_D3D9Texture, DeviceContextsDrawIntoTheSurface) {
  Rig rig(kDepths[0]);
  Direct3DDevice* dev = rig.device();
  // The formats GDI draws into give a context over the pixels; others do not.
  struct Case {
    D3DFORMAT format;
    HRESULT dc;
  } cases[] = {{D3DFMT_X8R8G8B8, D3D_OK}, {D3DFMT_R5G6B5, D3D_OK}, {D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},
               {D3DFMT_A1R5G5B5, D3DERR_INVALIDCALL}};
  for (const Case& c : cases) {
    Direct3DSurface* s = nullptr;
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(8, 4, c.format, D3DPOOL_SYSTEMMEM, &s, nullptr), D3D_OK);
    HDC dc = nullptr;
    ASSERT_EQ(s->GetDC(&dc), c.dc);
    if (dc) {
      // Copy a 2 x 1 bitmap into the surface through the context.
      Direct3DSurface* src = nullptr;
      ASSERT_EQ(dev->CreateOffscreenPlainSurface(2, 1, c.format, D3DPOOL_SYSTEMMEM, &src, nullptr), D3D_OK);
      D3DLOCKED_RECT lr;
      ASSERT_EQ(src->LockRect(&lr, nullptr, 0), D3D_OK);
      uint32_t red = RawOf(c.format, 0xFFFF0000), blue = RawOf(c.format, 0xFF0000FF);
      int bytes = D3DFormatBytes(c.format);
      std::memcpy(static_cast<uint8_t*>(lr.pBits), &red, bytes);
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + bytes, &blue, bytes);
      src->UnlockRect();
      HDC from = nullptr;
      ASSERT_EQ(src->GetDC(&from), D3D_OK);
      EXPECT_EQ(s->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);  // held by the context
      EXPECT_TRUE(BitBlt(dc, 3, 2, 2, 1, from, 0, 0, SRCCOPY));
      EXPECT_EQ(src->ReleaseDC(from), D3D_OK);
      EXPECT_EQ(s->ReleaseDC(dc), D3D_OK);
      EXPECT_EQ(s->ReleaseDC(dc), D3DERR_INVALIDCALL);
      ASSERT_EQ(s->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
      uint32_t got[2] = {};
      std::memcpy(&got[0], static_cast<uint8_t*>(lr.pBits) + 2 * lr.Pitch + 3 * bytes, bytes);
      std::memcpy(&got[1], static_cast<uint8_t*>(lr.pBits) + 2 * lr.Pitch + 4 * bytes, bytes);
      EXPECT_EQ(ArgbOf(c.format, got[0]), 0xFFFF0000u);
      EXPECT_EQ(ArgbOf(c.format, got[1]), 0xFF0000FFu);
      s->UnlockRect();
      src->Release();
    }
    s->Release();
  }
}

// ---- textures from files ----

// A BMP file: 14-byte file header, 40-byte information header, colour table,
// rows bottom-up (top-down with a negative height) padded to four bytes.
std::string Bmp(int width, int height, int bits, const std::vector<uint32_t>& table,
                const std::vector<std::vector<uint32_t>>& rowsTopFirst, bool topDown = false) {
  auto u32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [](std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
  };
  // Rows are padded to whole 32-bit words: 3 pixels of 24 bits take (72 + 31) / 32 = 3 words, 12
  // bytes, and 3 of 8 bits take one word, 4 bytes.
  int rowBytes = ((width * bits + 31) / 32) * 4;
  // 54 bytes of headers, then 4 bytes per table entry, so the pixels start at 54 with no table and
  // at 66 with three entries.
  uint32_t off = 14 + 40 + static_cast<uint32_t>(table.size()) * 4;
  std::string s = "BM";
  u32(s, off + rowBytes * height);
  u32(s, 0);
  u32(s, off);
  u32(s, 40);
  u32(s, static_cast<uint32_t>(width));
  // A negative height marks rows stored top-down.
  u32(s, static_cast<uint32_t>(topDown ? -height : height));
  u16(s, 1);
  u16(s, static_cast<uint16_t>(bits));
  u32(s, 0);
  u32(s, rowBytes * height);
  // The two resolution fields, horizontal and vertical, get the same value.
  u32(s, 2835);
  u32(s, 2835);
  u32(s, static_cast<uint32_t>(table.size()));
  u32(s, 0);
  // The alpha byte is masked off, so an entry is written little-endian as blue, green, red, 0.
  for (uint32_t c : table) u32(s, c & 0xFFFFFF);  // blue, green, red, 0
  for (int i = 0; i < height; ++i) {
    const auto& row = rowsTopFirst[topDown ? i : height - 1 - i];
    std::string r;
    for (uint32_t v : row) {
      // At 8 bits a pixel is one index byte. Otherwise it is blue, green, red from the low bytes
      // up, with a zero fourth byte at 32 bits.
      if (bits == 8) r.push_back(static_cast<char>(v));
      else {
        r.push_back(static_cast<char>(v));
        r.push_back(static_cast<char>(v >> 8));
        r.push_back(static_cast<char>(v >> 16));
        if (bits == 32) r.push_back(0);
      }
    }
    r.resize(rowBytes, 0);
    s += r;
  }
  return s;
}

TEST(platform_D3D9X, TextureFromFileKeysTheTransparentColour) {
  q4test::TempDir dir(true);
  const uint32_t key = 0x00FF00FF, a = 0x00FF0000, b = 0x000042C6;
  // 3 x 2, 24 bits: the key colour in two places.
  q4test::WriteFile(dir.path() / "bmp" / "Chara.bmp", Bmp(3, 2, 24, {}, {{key, a, b}, {b, key, a}}));
  // The same picture with 8-bit indices.
  q4test::WriteFile(dir.path() / "bmp" / "pal.bmp", Bmp(3, 2, 8, {key, a, b}, {{0, 1, 2}, {2, 0, 1}}, true));

  for (const Depth& depth : kDepths) {
    for (DWORD caps : {DWORD{0}, D3DPTEXTURECAPS_POW2}) {
      D3DTestSettings s;
      s.textureCaps = caps;
      Rig rig(depth, s);
      // The names differ from the files written in case and use backslashes, and both load.
      for (const char* name : {"BMP\\chara.bmp", "bmp\\Pal.BMP"}) {
        Direct3DTexture* t = nullptr;
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXCreateTextureFromFileExA(rig.device(), name, 3, 2, 1, 0, depth.texture, D3DPOOL_MANAGED,
                                               D3DX_FILTER_NONE, D3DX_DEFAULT, 0xFF000000u | key, &info, nullptr, &t),
                  D3D_OK)
            << name;
        EXPECT_EQ(info.Width, 3u);
        EXPECT_EQ(info.Height, 2u);
        D3DSURFACE_DESC d;
        t->GetLevelDesc(0, &d);
        // Under POW2 the 3-wide picture is in a 4-wide texture, while info reports the file's 3 by
        // 2.
        EXPECT_EQ(d.Width, caps ? 4u : 3u);
        EXPECT_EQ(d.Height, 2u);
        EXPECT_EQ(d.Format, depth.texture);
        // The picture sits at the top left; keyed pixels and the rest are transparent black.
        const uint32_t pic[2][4] = {{0, 0xFF000000u | a, 0xFF000000u | b, 0}, {0xFF000000u | b, 0, 0xFF000000u | a, 0}};
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (UINT y = 0; y < d.Height; ++y)
          for (UINT x = 0; x < d.Width; ++x) {
            uint32_t raw = 0;
            std::memcpy(&raw, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * D3DFormatBytes(d.Format),
                        D3DFormatBytes(d.Format));
            EXPECT_EQ(raw, RawOf(depth.texture, pic[y][x])) << name << " " << x << "," << y;
          }
        t->UnlockRect(0);
        t->Release();
      }
    }
  }
}

TEST(platform_D3D9X, TextureFromFileFailuresAndScaling) {
  q4test::TempDir dir(true);
  Rig rig(kDepths[0]);
  // A non-null value shows that a failed load sets the output to nullptr.
  Direct3DTexture* t = reinterpret_cast<Direct3DTexture*>(1);
  EXPECT_EQ(D3DXCreateTextureFromFileExA(rig.device(), "bmp\\none.bmp", 0, 0, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                         D3DX_FILTER_NONE, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(t, nullptr);
  q4test::WriteFile(dir.path() / "bad.bmp", "BM not really");
  EXPECT_EQ(D3DXCreateTextureFromFileExA(rig.device(), "bad.bmp", 0, 0, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                         D3DX_FILTER_NONE, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
            D3DXERR_INVALIDDATA);

  // A point filter scales the picture to the size asked; none asked: its own size.
  q4test::WriteFile(dir.path() / "Two.bmp", Bmp(2, 1, 24, {}, {{0x102030, 0x405060}}));
  // A point filter to 4 by 2 doubles each of the two texels across and down, so each row reads
  // 102030, 102030, 405060, 405060.
  ASSERT_EQ(D3DXCreateTextureFromFileExA(rig.device(), "two.BMP", 4, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                         D3DX_FILTER_POINT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
            D3D_OK);
  Direct3DTexture* own = nullptr;
  // A width of D3DX_DEFAULT, with a height of 0, takes the file's own 2 by 1.
  ASSERT_EQ(D3DXCreateTextureFromFileExA(rig.device(), "Two.bmp", D3DX_DEFAULT, 0, 1, 0, D3DFMT_A8R8G8B8,
                                         D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_DEFAULT, 0, nullptr, nullptr, &own),
            D3D_OK);
  D3DSURFACE_DESC d;
  own->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Width, 2u);
  EXPECT_EQ(d.Height, 1u);
  own->Release();
  D3DLOCKED_RECT lr;
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
  for (int y = 0; y < 2; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
    EXPECT_EQ(row[0], 0xFF102030u);
    EXPECT_EQ(row[1], 0xFF102030u);
    EXPECT_EQ(row[2], 0xFF405060u);
    EXPECT_EQ(row[3], 0xFF405060u);
  }
  t->UnlockRect(0);
  t->Release();
}

}  // namespace
