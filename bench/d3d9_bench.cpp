// Drawing speed of the Direct3D device: a full-screen copy, and a busy frame
// (a full-screen background, 400 keyed 32 x 32 sprites, 100 stretched ones)
// drawn as the drawing layer draws: one four-vertex quad per blit through the
// source's own vertex buffer. Run at 32 and 16 bits.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/d3d9.h"

namespace {

using namespace os;

struct Scene {
  Direct3D* d3d = nullptr;
  Direct3DDevice* dev = nullptr;
  Direct3DTexture* background = nullptr;
  Direct3DTexture* sprites = nullptr;
  Direct3DVertexBuffer* vb = nullptr;
  // Set once in the constructor before any call to Make, which reads it to choose how each pixel
  // is stored.
  D3DFORMAT texFormat;

  explicit Scene(int bits) {
    SetD3DTestSettings(D3DTestSettings{});
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 640;
    p.BackBufferHeight = 480;
    // At 32 bits the back buffer has no alpha and the textures get 8 bits of it; at 16 bits the
    // textures keep a single alpha bit, just enough for the sprites' transparent corners.
    p.BackBufferFormat = bits == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev);
    texFormat = bits == 32 ? D3DFMT_A8R8G8B8 : D3DFMT_A1R5G5B5;
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Standard source-over blending: each result is source × alpha plus destination × (1 − alpha).
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The colour is the texel times the vertex colour, but the alpha comes from the texel alone,
    // so a vertex alpha has no effect until a benchmark changes ALPHAOP.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev->SetFVF(kTexturedVertexFVF);
    dev->CreateVertexBuffer(112, D3DUSAGE_WRITEONLY, kTexturedVertexFVF, D3DPOOL_MANAGED, &vb, nullptr);
    // Red is (x × 3) << 16, whose bits above the red byte land in the alpha byte, which is already
    // full, so red wraps: x = 100 gives 300 and red 0x2C.
    background = Make(640, 480, [](int x, int y) { return 0xFF000000u | (x * 3) << 16 | (y * 5 & 255) << 8 | 0x40; });
    // A sheet of 8 x 8 sprites with transparent corners.
    sprites = Make(256, 256, [](int x, int y) {
      // cx and cy run from −16 to 15 within each 32-pixel cell; beyond a squared distance of 200
      // (radius about 14) the pixel is 0, fully transparent, e.g. the corner (−16, −16) gives 512.
      int cx = x % 32 - 16, cy = y % 32 - 16;
      return cx * cx + cy * cy > 200 ? 0u : 0xFF000000u | (x << 16) | (y << 8) | 0x80;
    });
  }
  ~Scene() {
    vb->Release();
    background->Release();
    sprites->Release();
    dev->Release();
    d3d->Release();
  }

  template <typename F>
  Direct3DTexture* Make(UINT w, UINT h, F colour) {
    Direct3DTexture* t = nullptr;
    dev->CreateTexture(w, h, 1, 0, texFormat, D3DPOOL_MANAGED, &t, nullptr);
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, 0);
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) {
        uint32_t c = colour(static_cast<int>(x), static_cast<int>(y));
        uint8_t* p = static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch;
        if (texFormat == D3DFMT_A8R8G8B8) {
          std::memcpy(p + x * 4, &c, 4);
        } else {
          // Any nonzero alpha sets the one alpha bit, and each channel keeps its top 5 bits:
          // 0xFF804020 becomes 0x8000 | 16 << 10 | 8 << 5 | 4 = 0xC104.
          uint16_t v = static_cast<uint16_t>((c >> 24 ? 0x8000 : 0) | ((c >> 19) & 31) << 10 |
                                             ((c >> 11) & 31) << 5 | ((c >> 3) & 31));
          std::memcpy(p + x * 2, &v, 2);
        }
      }
    t->UnlockRect(0);
    return t;
  }

  // Every blit rewrites the one shared vertex buffer and draws from it at once, so the quads are
  // drawn in call order.
  void Blit(int x, int y, int w, int h, Direct3DTexture* tex, int sx, int sy, int sw, int sh,
            D3DCOLOR colour = 0xFFFFFFFF) {
    D3DSURFACE_DESC d;
    tex->GetLevelDesc(0, &d);
    float tw = static_cast<float>(d.Width), th = static_cast<float>(d.Height);
    // Moving the corners by −0.5 lines pixel centres up with texel centres. The source rectangle
    // becomes texture coordinates by dividing by the texture size: cell (1, 1) of the 256 sheet
    // spans u 0.125 to 0.25.
    float l = x - 0.5f, t = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
    // The order left-top, left-bottom, right-top, right-bottom makes a strip of two triangles that
    // covers the rectangle.
    TexturedVertex v[4] = {{l, t, 0, 1, colour, sx / tw, sy / th},
                           {l, b, 0, 1, colour, sx / tw, (sy + sh) / th},
                           {r, t, 0, 1, colour, (sx + sw) / tw, sy / th},
                           {r, b, 0, 1, colour, (sx + sw) / tw, (sy + sh) / th}};
    void* p;
    vb->Lock(0, 112, &p, 0);
    std::memcpy(p, v, sizeof(v));
    vb->Unlock();
    dev->SetTexture(0, tex);
    dev->SetStreamSource(0, vb, 0, 28);
    dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  }
};

void BM_FullScreenCopy(benchmark::State& state) {
  Scene s(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    s.dev->BeginScene();
    s.Blit(0, 0, 640, 480, s.background, 0, 0, 640, 480);
    s.dev->EndScene();
  }
  // kIsRate reports iterations per second, so the counter is frames per second.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullScreenCopy)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);

// Whole-screen effects of the play frame: a fade (a black quad of partial
// alpha) and a colour tint (the screen's texture times a coloured,
// translucent vertex colour).
void BM_FullScreenFade(benchmark::State& state) {
  Scene s(static_cast<int>(state.range(0)));
  // Half-alpha black quad, sent straight from memory through DrawPrimitiveUP rather than through
  // the vertex buffer.
  TexturedVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0x80000000, 0, 0},
                         {-0.5f, 479.5f, 0, 1, 0x80000000, 0, 0},
                         {639.5f, -0.5f, 0, 1, 0x80000000, 0, 0},
                         {639.5f, 479.5f, 0, 1, 0x80000000, 0, 0}};
  // Colour and alpha both come from the vertex colour, so the texture is not sampled.
  s.dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  s.dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  s.dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  for (auto _ : state) {
    s.dev->BeginScene();
    s.dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, 28);
    s.dev->EndScene();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullScreenFade)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_FullScreenTint(benchmark::State& state) {
  Scene s(static_cast<int>(state.range(0)));
  // Alpha becomes the texel alpha times the vertex alpha, so 0x80 draws the opaque background at
  // about half strength, coloured by (FF, 80, 40).
  s.dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  s.dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  for (auto _ : state) {
    s.dev->BeginScene();
    s.Blit(0, 0, 640, 480, s.background, 0, 0, 640, 480, 0x80FF8040);
    s.dev->EndScene();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullScreenTint)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_BusyFrame(benchmark::State& state) {
  Scene s(static_cast<int>(state.range(0)));
  // Fixed positions, spread over the screen and partly off it.
  std::vector<int> pos;
  // A linear congruential generator with a fixed seed; bits 16 to 30 give 0 to 32767, and the same
  // 500 x, y pairs come out every run.
  uint32_t seed = 12345;
  for (int i = 0; i < 1000; ++i) {
    seed = seed * 214013 + 2531011;
    pos.push_back(static_cast<int>((seed >> 16) & 0x7FFF));
  }
  for (auto _ : state) {
    s.dev->BeginScene();
    s.dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    s.Blit(0, 0, 640, 480, s.background, 0, 0, 640, 480);
    for (int i = 0; i < 400; ++i) {
      int cell = i % 64;
      // pos % 680 − 20 ranges over −20 to 659, so some sprites hang off each edge; i % 64 walks
      // all 64 cells of the 8 × 8 sheet.
      s.Blit(pos[2 * i] % 680 - 20, pos[2 * i + 1] % 520 - 20, 32, 32, s.sprites, cell % 8 * 32, cell / 8 * 32, 32, 32);
    }
    for (int i = 400; i < 500; ++i) {
      int cell = i % 64;
      // Cells of 32 × 32 are stretched to 56 × 48, placed from −30 to 649.
      s.Blit(pos[2 * i] % 680 - 30, pos[2 * i + 1] % 520 - 30, 56, 48, s.sprites, cell % 8 * 32, cell / 8 * 32, 32, 32);
    }
    s.dev->EndScene();
    // Of these benchmarks only this one presents, so its time includes handing the frame to the
    // display.
    s.dev->Present(nullptr, nullptr, nullptr, nullptr);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BusyFrame)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace
