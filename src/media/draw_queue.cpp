#include "media/draw_queue.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/log.h"
#include "media/blit.h"
#include "media/blit_d3d.h"
#include "media/draw_d3d.h"

namespace {

struct QueuedTexture {
  DDSURFACEDATA* lpSrc;
  int32_t nWeight;  // 100000 for the first registered, 200000 for the second ...
};

struct DrawQueue {
  int32_t bActive = 0;
  int32_t bKeyed = 0;
  std::vector<DDQUEUEREC> records;
  int32_t nSequence = 0;
  std::vector<QueuedTexture> textures;
} g_DrawQueue;

struct RectQueue {
  int32_t bActive = 0;
  std::vector<D3DRECTREC> records;
} g_RectQueue;

// The vertices of the run being drawn, kept from run to run.
std::vector<os::TexturedVertex> g_runVertices;

// A run's quads are numbered by 16-bit indices: longer runs are cut.
constexpr size_t kMaxRunQuads = 65536 / 4;

// How many records the walk moves on after trying a run.
enum class RunEnd { kPastRun, kRetryShorter };

// Draws the quads of one run into `target` from one vertex buffer and one
// index buffer: `prepare` sets the states once the target is current. A run
// whose buffers or target cannot be had is retried without its first record;
// a run whose buffers cannot be filled is skipped.
template <class Prepare>
RunEnd DrawRun(DDSURFACEDATA* target, size_t n, Prepare prepare) {
  const UINT vbBytes = UINT(n * 4 * sizeof(os::TexturedVertex));
  os::IDirect3DVertexBuffer9* vb = nullptr;
  if (os::FAILED(lpDevice->CreateVertexBuffer(vbBytes, os::D3DUSAGE_WRITEONLY, os::kTexturedVertexFVF,
                                              os::D3DPOOL_MANAGED, &vb, nullptr))) {
    LogPrintfTrace("CreateVertexBuffer Err");
    return RunEnd::kRetryShorter;
  }
  bool filled = false;
  os::IDirect3DIndexBuffer9* ib = nullptr;
  void* data = nullptr;
  if (os::SUCCEEDED(vb->Lock(0, vbBytes, &data, 0))) {
    std::memcpy(data, g_runVertices.data(), vbBytes);
    vb->Unlock();
    const UINT ibBytes = UINT(n * 4 * sizeof(uint16_t));
    if (os::SUCCEEDED(lpDevice->CreateIndexBuffer(ibBytes, os::D3DUSAGE_WRITEONLY, os::D3DFMT_INDEX16,
                                                  os::D3DPOOL_MANAGED, &ib, nullptr)) &&
        os::SUCCEEDED(ib->Lock(0, ibBytes, &data, 0))) {
      auto* idx = static_cast<uint16_t*>(data);
      for (size_t i = 0; i < n * 4; ++i) idx[i] = uint16_t(i);
      ib->Unlock();
      filled = true;
    }
  }
  if (filled) {
    if (!D3DBeginScene() || !D3DSetRenderTarget(0, target)) {
      ib->Release();
      vb->Release();
      return RunEnd::kRetryShorter;
    }
    prepare();
    lpDevice->SetStreamSource(0, vb, 0, sizeof(os::TexturedVertex));
    lpDevice->SetIndices(ib);
    lpDevice->SetFVF(os::kTexturedVertexFVF);
    for (size_t i = 0; i < n; ++i)
      lpDevice->DrawIndexedPrimitive(os::D3DPT_TRIANGLESTRIP, 0, UINT(4 * i), 4, UINT(4 * i), 2);
  }
  if (ib) ib->Release();
  vb->Release();
  // The run is over once drawn (or skipped), whether or not the resting
  // target could be set again: drawing it twice would double translucent
  // quads. D3DSetRenderTarget logs a failure.
  D3DSetRenderTarget(0, lpDTCon->lpRestSD);
  return RunEnd::kPastRun;
}

bool SameRun(const DDQUEUEREC& a, const DDQUEUEREC& b) {
  return a.lpSrc == b.lpSrc && a.lpDst == b.lpDst && a.dwBltColor == b.dwBltColor && a.dwFlags == b.dwFlags &&
         a.nColorOp == b.nColorOp && a.nAlphaOp == b.nAlphaOp && a.nReserved == b.nReserved;
}

}  // namespace

// ---------------------------------------------------------------- draw queue

void DDBeginQueue(int32_t keyed) {
  if (!lpDTCon) return;
  DrawQueue& q = g_DrawQueue;
  q.bActive = 1;
  q.bKeyed = keyed;
  q.records.clear();
  q.textures.clear();
  q.nSequence = 0;
}

void DDQueueAddTexture(DDSURFACEDATA* src) {
  DrawQueue& q = g_DrawQueue;
  if (!lpDTCon || !q.bActive || !q.bKeyed || !src) return;
  for (const QueuedTexture& t : q.textures)
    if (t.lpSrc == src) return;
  q.textures.push_back(QueuedTexture{src, int32_t(100000 * (q.textures.size() + 1))});
}

bool DDQueueIsOpen() { return lpDTCon && g_DrawQueue.bActive; }

void DDQueueAdd(const DDQUEUEREC& rec) {
  DrawQueue& q = g_DrawQueue;
  int32_t weight = 0;
  for (const QueuedTexture& t : q.textures)
    if (t.lpSrc == rec.lpSrc) weight = t.nWeight;
  DDQUEUEREC r = rec;
  // The weight sits above the order added, so that however many records come
  // the ones of one texture stay together and in their order.
  r.nKey = (int64_t(weight) << 32) + q.nSequence;
  r.nReserved = 0;
  q.records.push_back(r);
  ++q.nSequence;
}

void DDFlushQueue() {
  DrawQueue& q = g_DrawQueue;
  if (!lpDTCon || !lpDevice || q.records.empty()) {
    q.bActive = 0;
    q.records.clear();
    q.textures.clear();
    q.nSequence = 0;
    return;
  }
  std::vector<DDQUEUEREC>& recs = q.records;
  if (q.bKeyed)
    std::sort(recs.begin(), recs.end(), [](const DDQUEUEREC& a, const DDQUEUEREC& b) { return a.nKey < b.nKey; });
  size_t pos = 0;
  while (pos < recs.size()) {
    size_t n = 1;
    while (pos + n < recs.size() && n < kMaxRunQuads && SameRun(recs[pos], recs[pos + n])) ++n;
    const DDQUEUEREC& first = recs[pos];
    DDSURFACEDATA* src = first.lpSrc;
    g_runVertices.resize(n * 4);
    for (size_t i = 0; i < n; ++i) {
      const DDQUEUEREC& r = recs[pos + i];
      D3DQuadVertices(&g_runVertices[i * 4], r.x, r.y, r.w, r.h, src, r.sx, r.sy, r.sw, r.sh, r.dwBltColor);
    }
    const RunEnd end = DrawRun(first.lpDst, n, [&] {
      if (first.dwFlags == 0 && src->lpDT->bColorKey)
        for (size_t i = 0; i < n; ++i) {
          const DDQUEUEREC& r = recs[pos + i];
          D3DClearForKeyedCopy(first.lpDst, r.x, r.y, r.w, r.h);
        }
      D3DSetBltStage(first.nColorOp, first.nAlphaOp);
      lpDevice->SetTexture(0, src->lpDT->lpTexture);
    });
    pos += end == RunEnd::kPastRun ? n : 1;
  }
  recs.clear();
  q.textures.clear();
  q.nSequence = 0;
  q.bActive = 0;
}

// ---------------------------------------------------------------- rectangle batch

namespace {
// The fills of render targets come here while the batch is open.
bool TakeFill(DDSURFACEDATA* dst, int32_t x, int32_t y, int32_t w, int32_t h, os::D3DCOLOR color) {
  if (!g_RectQueue.bActive) return false;
  g_RectQueue.records.push_back(D3DRECTREC{dst, x, y, w, h, color});
  return true;
}
}  // namespace

void D3DBeginRectQueue() {
  if (!lpDTCon) return;
  // A batch begun again starts empty.
  g_RectQueue.bActive = 1;
  g_RectQueue.records.clear();
  g_pfnD3DRectBatch = &TakeFill;
}

bool D3DRectQueueIsOpen() { return lpDTCon && g_RectQueue.bActive; }

void D3DFlushRectQueue() {
  RectQueue& q = g_RectQueue;
  g_pfnD3DRectBatch = nullptr;
  if (!lpDTCon || !lpDevice || q.records.empty()) {
    q.bActive = 0;
    q.records.clear();
    return;
  }
  std::vector<D3DRECTREC>& recs = q.records;
  size_t pos = 0;
  while (pos < recs.size()) {
    size_t n = 1;
    while (pos + n < recs.size() && n < kMaxRunQuads && recs[pos + n].lpDst == recs[pos].lpDst) ++n;
    g_runVertices.resize(n * 4);
    for (size_t i = 0; i < n; ++i) {
      const D3DRECTREC& r = recs[pos + i];
      os::TexturedVertex* v = &g_runVertices[i * 4];
      const float l = float(r.x) - 0.5f, t = float(r.y) - 0.5f, rt = float(r.x + r.w) - 0.5f,
                  b = float(r.y + r.h) - 0.5f;
      v[0] = {l, t, 0.0f, 1.0f, r.dwColor, 0.0f, 0.0f};
      v[1] = {l, b, 0.0f, 1.0f, r.dwColor, 0.0f, float(r.h)};
      v[2] = {rt, t, 0.0f, 1.0f, r.dwColor, float(r.w), 0.0f};
      v[3] = {rt, b, 0.0f, 1.0f, r.dwColor, float(r.w), float(r.h)};
    }
    DWORD blend = 1;
    bool blendSaved = false;
    const RunEnd end = DrawRun(recs[pos].lpDst, n, [&] {
      lpDevice->SetTextureStageState(0, os::D3DTSS_COLOROP, os::D3DTOP_SELECTARG2);
      lpDevice->SetTextureStageState(0, os::D3DTSS_COLORARG2, os::D3DTA_DIFFUSE);
      lpDevice->SetTextureStageState(0, os::D3DTSS_ALPHAOP, os::D3DTOP_DISABLE);
      lpDevice->SetTexture(0, WorkSD.lpDT ? WorkSD.lpDT->lpTexture : nullptr);
      // A fill writes its colour as the fill without the batch does: the
      // transparent value (palette colour 0) included, which blending would
      // drop.
      lpDevice->GetRenderState(os::D3DRS_ALPHABLENDENABLE, &blend);
      lpDevice->SetRenderState(os::D3DRS_ALPHABLENDENABLE, 0);
      blendSaved = true;
    });
    if (blendSaved) lpDevice->SetRenderState(os::D3DRS_ALPHABLENDENABLE, blend);
    pos += end == RunEnd::kPastRun ? n : 1;
  }
  recs.clear();
  q.bActive = 0;
}
