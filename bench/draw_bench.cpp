// A busy frame on each back-end: a full-screen background, 400 colour-keyed
// 32 x 32 sprites, 100 stretched keyed sprites (to 48 x 40), then the flip
// or present that hands the frame to the display. Under Direct3D each sprite
// is one textured quad written into its source's own vertex buffer and drawn
// with the destination made render target for that draw, as the blits do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "media/blit.h"
#include "media/draw_core.h"
#include "media/draw_queue.h"
#include "media/draw_d3d.h"
#include "media/pixel_effects.h"
#include "media/surface.h"
#include "platform/display.h"

namespace {

// The pictures of the busy frame: a striped background, a sheet of eight
// 32 x 32 sprites (each a ring around a transparent hole), and 500 places.
void Paint(DDSURFACEDATA& background, DDSURFACEDATA& sprites, std::vector<POINT>& at) {
  DDCreateSurface(&background, 640, 480, 0, 0, 0, 0, 0);
  for (int y = 0; y < 480; y += 16) DDFillRect(&background, 0, y, 640, 8, 1 + (y / 16) % 200);
  DDCreateSurface(&sprites, 256, 32, 1, 0, 0, 0, 0);
  for (int i = 0; i < 8; ++i) {
    DDFillRect(&sprites, i * 32, 0, 32, 32, 20 + i);
    DDFillRect(&sprites, i * 32 + 8, 8, 16, 16, 0);
  }
  uint32_t seed = 12345;
  for (int i = 0; i < 500; ++i) {
    seed = seed * 214013 + 2531011;
    LONG x = LONG((seed >> 16) % 700) - 30;
    seed = seed * 214013 + 2531011;
    LONG y = LONG((seed >> 16) % 540) - 30;
    at.push_back(POINT{x, y});
  }
}

struct Scene {
  DDSURFACEDATA table[1];
  BmpTableEntry descs[1];
  DDSURFACEDATA background, sprites;
  std::vector<POINT> at;

  explicit Scene(int bpp) {
    DDInit(0, nullptr, 640, 480, bpp, 0, 0, 1, 60, 0, table, descs, 0);
    for (int i = 0; i < 256; ++i) g_Palette[i] = PALETTEENTRY{BYTE(i), BYTE(i * 3), BYTE(i * 7), 0};
    g_dwTransColor = PalNumToRGB(0);
    Paint(background, sprites, at);
  }
  ~Scene() {
    DDReleaseSurface(&background);
    DDReleaseSurface(&sprites);
    DDEnd();
  }
  void Frame() {
    os::DirectDrawSurface* back = BackBuffer.lpDDData->lpSurface;
    os::DirectDrawSurface* sheet = sprites.lpDDData->lpSurface;
    back->BltFast(0, 0, background.lpDDData->lpSurface, nullptr, DDBLTFAST_WAIT);
    for (int i = 0; i < 400; ++i) {
      RECT src{(i % 8) * 32, 0, (i % 8) * 32 + 32, 32};
      back->BltFast(DWORD(at[i].x), DWORD(at[i].y), sheet, &src, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
    }
    for (int i = 400; i < 500; ++i) {
      RECT src{(i % 8) * 32, 0, (i % 8) * 32 + 32, 32};
      RECT dst{at[i].x, at[i].y, at[i].x + 48, at[i].y + 40};
      back->Blt(&dst, sheet, &src, DDBLT_KEYSRC | DDBLT_WAIT, nullptr);
    }
    PrimarySD.lpDDData->lpSurface->Flip(nullptr, DDFLIP_WAIT);
  }
};

void BM_DirectDrawBusyFrame(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  for (auto _ : state) scene.Frame();
  state.SetLabel(std::to_string(state.range(0)) + " bits");
}
BENCHMARK(BM_DirectDrawBusyFrame)->Arg(32)->Arg(16)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_DirectDrawFullScreenCopy(benchmark::State& state) {
  Scene scene(32);
  os::DirectDrawSurface* back = BackBuffer.lpDDData->lpSurface;
  for (auto _ : state) back->BltFast(0, 0, scene.background.lpDDData->lpSurface, nullptr, DDBLTFAST_WAIT);
}
BENCHMARK(BM_DirectDrawFullScreenCopy)->Unit(benchmark::kMicrosecond);

struct D3DScene {
  DDSURFACEDATA table[1];
  BmpTableEntry descs[1];
  DDSURFACEDATA background, sprites;
  std::vector<POINT> at;

  explicit D3DScene(int bpp) {
    DDInit(1, nullptr, 640, 480, bpp, 0, 0, 1, 60, 0, table, descs, 0);
    for (int i = 0; i < 256; ++i) g_Palette[i] = PALETTEENTRY{BYTE(i), BYTE(i * 3), BYTE(i * 7), 0};
    Paint(background, sprites, at);
  }
  ~D3DScene() {
    DDReleaseSurface(&background);
    DDReleaseSurface(&sprites);
    DDEnd();
  }
  static void Quad(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw,
                   int sh) {
    using namespace os;
    TexturedVertex q[4];
    D3DQuadVertices(q, x, y, w, h, src, sx, sy, sw, sh, 0xFFFFFFFF);
    void* data = nullptr;
    src->lpDT->lpVB->Lock(0, sizeof q, &data, 0);
    std::memcpy(data, q, sizeof q);
    src->lpDT->lpVB->Unlock();
    lpDevice->SetRenderTarget(0, dst->lpDT->lpSurface);
    lpDevice->SetTexture(0, src->lpDT->lpTexture);
    lpDevice->SetStreamSource(0, src->lpDT->lpVB, 0, sizeof(TexturedVertex));
    lpDevice->SetFVF(kTexturedVertexFVF);
    lpDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    lpDevice->SetRenderTarget(0, lpDTCon->lpRestSD->lpDT->lpSurface);
  }
  void Frame() {
    if (!lpDTCon->bInScene) {
      lpDevice->BeginScene();
      lpDTCon->bInScene = 1;
    }
    Quad(&BackBuffer, 0, 0, 640, 480, &background, 0, 0, 640, 480);
    for (int i = 0; i < 400; ++i) Quad(&BackBuffer, at[i].x, at[i].y, 32, 32, &sprites, (i % 8) * 32, 0, 32, 32);
    for (int i = 400; i < 500; ++i) Quad(&BackBuffer, at[i].x, at[i].y, 48, 40, &sprites, (i % 8) * 32, 0, 32, 32);
    DDFlip(0, 0, 0);
  }
};

void BM_Direct3DBusyFrame(benchmark::State& state) {
  D3DScene scene(int(state.range(0)));
  for (auto _ : state) scene.Frame();
  state.SetLabel(std::to_string(state.range(0)) + " bits");
}
BENCHMARK(BM_Direct3DBusyFrame)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);

// The same frame through the layer's own calls: DDBltFast for the background
// and the sprites, D3DBlt for the stretched ones, each clipped as the layer
// clips. Under Direct3D optionally inside a keyed draw queue, so that the
// sprites of the one sheet go out as one run.
template <class S>
void LayerFrame(S& scene, bool queued) {
  if (queued) {
    DDBeginQueue(1);
    DDQueueAddTexture(&scene.background);
    DDQueueAddTexture(&scene.sprites);
  }
  DDBltFast(&BackBuffer, 0, 0, 640, 480, &scene.background, 0, 0, 0);
  for (int i = 0; i < 400; ++i)
    DDBltFast(&BackBuffer, scene.at[i].x, scene.at[i].y, 32, 32, &scene.sprites, (i % 8) * 32, 0, 1);
  for (int i = 400; i < 500; ++i)
    D3DBlt(&BackBuffer, scene.at[i].x, scene.at[i].y, 48, 40, &scene.sprites, (i % 8) * 32, 0, 32, 32, 1);
  if (queued) DDFlushQueue();
}

void BM_DirectDrawLayerFrame(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  for (auto _ : state) {
    LayerFrame(scene, false);
    PrimarySD.lpDDData->lpSurface->Flip(nullptr, DDFLIP_WAIT);
  }
  state.SetLabel(std::to_string(state.range(0)) + " bits");
}
BENCHMARK(BM_DirectDrawLayerFrame)->Arg(32)->Arg(16)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_Direct3DLayerFrame(benchmark::State& state) {
  D3DScene scene(int(state.range(0)));
  const bool queued = state.range(1) != 0;
  for (auto _ : state) {
    LayerFrame(scene, queued);
    DDFlip(0, 0, 0);
  }
  state.SetLabel(std::to_string(state.range(0)) + " bits" + (queued ? ", queued" : ", one draw per blit"));
}
BENCHMARK(BM_Direct3DLayerFrame)->Args({32, 0})->Args({32, 1})->Args({16, 0})->Args({16, 1})
    ->Unit(benchmark::kMicrosecond);

// 100 keyed sprites stretched from 32 x 32 to 64 x 48 (and mirrored under
// Direct3D, through a negative source width), without the rest of the frame.
void BM_ScaledBlits(benchmark::State& state) {
  const bool d3d = state.range(0) != 0;
  auto run = [&](auto& scene) {
    for (auto _ : state) {
      for (int i = 0; i < 100; ++i) {
        const int sx = (i % 8) * 32;
        if (d3d && i % 2)
          D3DBlt(&BackBuffer, scene.at[i].x, scene.at[i].y, 64, 48, &scene.sprites, sx + 32, 0, -32, 32, 1);
        else
          D3DBlt(&BackBuffer, scene.at[i].x, scene.at[i].y, 64, 48, &scene.sprites, sx, 0, 32, 32, 1);
      }
      benchmark::ClobberMemory();
    }
  };
  if (d3d) {
    D3DScene scene(32);
    run(scene);
    DDFlip(0, 0, 0);
  } else {
    Scene scene(32);
    run(scene);
  }
  state.SetLabel(d3d ? "Direct3D 32 bits" : "DirectDraw 32 bits");
}
BENCHMARK(BM_ScaledBlits)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The screen colour over the whole frame, as the play scene lays it at the
// end of a tinted frame: under DirectDraw a work surface filled with the
// colour and blended over the back buffer; under Direct3D the frame times
// the colour.
void BM_ScreenColour(benchmark::State& state) {
  const int bpp = int(state.range(0));
  const bool d3d = state.range(1) != 0;
  auto run = [&](auto& scene) {
    DDSURFACEDATA work;
    DDCreateSurface(&work, 640, 480, 0, 0, 0, 0, 0);
    DDBltFast(&BackBuffer, 0, 0, 640, 480, &scene.background, 0, 0, 0);
    for (auto _ : state) {
      DDTintScreen(&BackBuffer, &work, 0, 255, 255, 255);
      benchmark::ClobberMemory();
    }
    DDReleaseSurface(&work);
  };
  if (d3d) {
    D3DScene scene(bpp);
    run(scene);
    DDFlip(0, 0, 0);
  } else {
    Scene scene(bpp);
    run(scene);
  }
  state.SetLabel(std::string(d3d ? "Direct3D " : "DirectDraw ") + std::to_string(bpp) + " bits");
}
BENCHMARK(BM_ScreenColour)->Args({32, 0})->Args({16, 0})->Args({32, 1})->Args({16, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
