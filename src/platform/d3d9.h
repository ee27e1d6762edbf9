// The Direct3D 9 device of the drawing layer: an exact software rasteriser in
// memory. It offers the calls and the semantics the drawing code relies on:
// the adapter and its capabilities, a device with its back buffer, textures,
// surfaces, vertex and index buffers, render targets, pre-transformed quads
// with point sampling and the D3D9 pixel-centre convention (pixel centres sit
// on whole coordinates, so a quad whose corners are whole dot positions minus
// 0.5 covers exactly those dots), the texture-stage operations and the blend
// states, device loss and Reset, and the D3DX texture helpers.
//
// The numbers (formats, states, operations, result codes) keep their Direct3D
// values, because the drawing code stores them and writes them to the log.
//
// Colour arithmetic is fixed here so that every machine gives the same pixels:
// - 5- and 6-bit channels widen to 8 bits by repeating their high bits
//   (31 -> 255), and narrow by dropping low bits (255 -> 31); a 1-bit alpha is
//   set when the 8-bit alpha is 128 or more.
// - a product of two channels is round(a * b / 255), so 255 leaves a value
//   alone; blending rounds the same way and saturates at 255.
// - the X of X8R8G8B8 and X1R5G5B5 is written as all ones and read as opaque.
//
// Everything runs on the thread that draws; the objects are not locked.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace os {

using HRESULT = int32_t;
using D3DCOLOR = uint32_t;
using ULONG = uint32_t;

constexpr D3DCOLOR D3DCOLOR_ARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

// Result codes.
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017C);
constexpr HRESULT D3DERR_NOTFOUND = static_cast<HRESULT>(0x88760866);
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086A);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086C);
constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59);
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

constexpr UINT D3D_SDK_VERSION = 32;
constexpr UINT D3DADAPTER_DEFAULT = 0;

enum D3DFORMAT : uint32_t {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_P8 = 41,
  D3DFMT_INDEX16 = 101,
  D3DFMT_INDEX32 = 102,
};
// Bytes per pixel of a colour format this device keeps (0: not kept).
int D3DFormatBytes(D3DFORMAT format);

enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };
enum D3DRESOURCETYPE : uint32_t {
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_TEXTURE = 3,
  D3DRTYPE_VERTEXBUFFER = 6,
  D3DRTYPE_INDEXBUFFER = 7,
};
enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };
enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0 };
enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
enum D3DBACKBUFFER_TYPE : uint32_t { D3DBACKBUFFER_TYPE_MONO = 0 };
enum D3DPRIMITIVETYPE : uint32_t {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

// Usages.
constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x10;
constexpr DWORD D3DUSAGE_DONOTCLIP = 0x20;
constexpr DWORD D3DUSAGE_POINTS = 0x40;
constexpr DWORD D3DUSAGE_RTPATCHES = 0x80;
constexpr DWORD D3DUSAGE_NPATCHES = 0x100;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;
constexpr DWORD D3DUSAGE_AUTOGENMIPMAP = 0x400;
constexpr DWORD D3DUSAGE_DMAP = 0x4000;

// Device creation and presentation.
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr UINT D3DPRESENT_INTERVAL_ONE = 1;
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// Capability bits.
constexpr DWORD D3DCAPS2_DYNAMICTEXTURES = 0x20000000;
constexpr DWORD D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD = 0x20;
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x20;

// Vertex formats: only pre-transformed vertices are drawn (no transform).
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;

// The vertex of every quad the drawing layer makes (FVF 0x144, 28 bytes).
struct TexturedVertex {
  float x, y, z, rhw;
  D3DCOLOR diffuse;
  float u, v;
};
static_assert(sizeof(TexturedVertex) == 28);
constexpr DWORD kTexturedVertexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Clear flags.
constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DCLEAR_STENCIL = 0x4;

// Lock flags (accepted; a lock always gives the current pixels).
constexpr DWORD D3DLOCK_READONLY = 0x10;
constexpr DWORD D3DLOCK_DISCARD = 0x2000;
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;

// Render states.
enum D3DRENDERSTATETYPE : uint32_t {
  D3DRS_ZENABLE = 7,
  D3DRS_FILLMODE = 8,
  D3DRS_SHADEMODE = 9,
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15,
  D3DRS_LASTPIXEL = 16,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22,
  D3DRS_ZFUNC = 23,
  D3DRS_ALPHAREF = 24,
  D3DRS_ALPHAFUNC = 25,
  D3DRS_DITHERENABLE = 26,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_FOGENABLE = 28,
  D3DRS_SPECULARENABLE = 29,
  D3DRS_TEXTUREFACTOR = 60,
  D3DRS_LIGHTING = 137,
  D3DRS_COLORVERTEX = 141,
  D3DRS_DIFFUSEMATERIALSOURCE = 145,
  D3DRS_BLENDOP = 171,
  D3DRS_SEPARATEALPHABLENDENABLE = 206,
  D3DRS_SRCBLENDALPHA = 207,
  D3DRS_DESTBLENDALPHA = 208,
  D3DRS_BLENDOPALPHA = 209,
};
constexpr int kRenderStateCount = 210;
enum D3DBLEND : uint32_t {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
  D3DBLEND_SRCALPHASAT = 11,
};
enum D3DBLENDOP : uint32_t {
  D3DBLENDOP_ADD = 1,
  D3DBLENDOP_SUBTRACT = 2,
  D3DBLENDOP_REVSUBTRACT = 3,
  D3DBLENDOP_MIN = 4,
  D3DBLENDOP_MAX = 5,
};
enum D3DCMPFUNC : uint32_t {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
constexpr DWORD D3DMCS_COLOR1 = 1;

// Texture stages.
constexpr int kTextureStageCount = 8;
enum D3DTEXTURESTAGESTATETYPE : uint32_t {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  D3DTSS_TEXCOORDINDEX = 11,
  D3DTSS_COLORARG0 = 26,
  D3DTSS_ALPHAARG0 = 27,
  D3DTSS_RESULTARG = 28,
  D3DTSS_CONSTANT = 32,
};
constexpr int kTextureStageStateCount = 33;
enum D3DTEXTUREOP : uint32_t {
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  D3DTOP_MODULATE2X = 5,
  D3DTOP_MODULATE4X = 6,
  D3DTOP_ADD = 7,
  D3DTOP_ADDSIGNED = 8,
  D3DTOP_ADDSIGNED2X = 9,
  D3DTOP_SUBTRACT = 10,
  D3DTOP_ADDSMOOTH = 11,
  D3DTOP_BLENDDIFFUSEALPHA = 12,
  D3DTOP_BLENDTEXTUREALPHA = 13,
  D3DTOP_BLENDFACTORALPHA = 14,
  D3DTOP_BLENDTEXTUREALPHAPM = 15,
  D3DTOP_BLENDCURRENTALPHA = 16,
  D3DTOP_MULTIPLYADD = 25,
  D3DTOP_LERP = 26,
};
// Arguments of the stage operations, with their two modifiers.
constexpr DWORD D3DTA_DIFFUSE = 0x0;
constexpr DWORD D3DTA_CURRENT = 0x1;
constexpr DWORD D3DTA_TEXTURE = 0x2;
constexpr DWORD D3DTA_TFACTOR = 0x3;
constexpr DWORD D3DTA_SPECULAR = 0x4;
constexpr DWORD D3DTA_TEMP = 0x5;
constexpr DWORD D3DTA_SELECTMASK = 0xF;
constexpr DWORD D3DTA_COMPLEMENT = 0x10;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;

// Samplers. Filters other than point sampling are accepted and sample as point.
enum D3DSAMPLERSTATETYPE : uint32_t {
  D3DSAMP_ADDRESSU = 1,
  D3DSAMP_ADDRESSV = 2,
  D3DSAMP_ADDRESSW = 3,
  D3DSAMP_BORDERCOLOR = 4,
  D3DSAMP_MAGFILTER = 5,
  D3DSAMP_MINFILTER = 6,
  D3DSAMP_MIPFILTER = 7,
};
constexpr int kSamplerStateCount = 14;
enum D3DTEXTUREADDRESS : uint32_t {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4,
};
enum D3DTEXTUREFILTERTYPE : uint32_t { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2 };

struct D3DRECT {
  LONG x1, y1, x2, y2;
};

struct D3DLOCKED_RECT {
  int32_t Pitch;  // bytes from one row to the next
  void* pBits;
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  UINT Width;
  UINT Height;
};

struct D3DDISPLAYMODE {
  UINT Width;
  UINT Height;
  UINT RefreshRate;
  D3DFORMAT Format;
};

struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth;
  UINT BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
};

// The capabilities the drawing code and the display report read.
struct D3DCAPS9 {
  D3DDEVTYPE DeviceType;
  UINT AdapterOrdinal;
  DWORD Caps2;
  DWORD Caps3;
  DWORD PresentationIntervals;
  DWORD TextureCaps;
  DWORD MaxTextureWidth;
  DWORD MaxTextureHeight;
  DWORD MaxTextureBlendStages;
  DWORD MaxSimultaneousTextures;
};

struct D3DADAPTER_IDENTIFIER9 {
  char Driver[512];
  char Description[512];
  char DeviceName[32];
  int64_t DriverVersion;
  DWORD VendorId;
  DWORD DeviceId;
};

class Direct3DDevice;
struct DC;  // a device context of platform/gdi.h
using HDC = DC*;
namespace d3d9raster {
struct Vertex;
}

// Reference counting as on the system the drawing code was written for:
// Release returns the count left, and the object goes when nothing (neither
// the caller nor a binding in the device) holds it any more.
class Direct3DResource {
 public:
  virtual ULONG AddRef();
  virtual ULONG Release();
  Direct3DDevice* Device() const { return device_; }
  D3DPOOL Pool() const { return pool_; }

 protected:
  // A standalone object holds the device while the caller holds it; a texture
  // level lives inside its texture and counts nothing of its own.
  Direct3DResource(Direct3DDevice* device, D3DPOOL pool, bool standalone = true);
  virtual ~Direct3DResource();
  // Bindings in the device (render target, textures, streams) hold the object
  // without counting as the caller's reference.
  void HoldInternal();
  void DropInternal();
  friend class Direct3DDevice;

  // Bytes of video memory the object takes (default and managed pools).
  size_t videoBytes_ = 0;

 private:
  void DestroyIfUnused();
  Direct3DDevice* device_;
  D3DPOOL pool_;
  bool standalone_;
  ULONG external_;
  ULONG internal_ = 0;
};

class Direct3DTexture;

// A rectangle of pixels: a texture level, the back buffer or a plain surface.
// A texture level shares its texture's reference count.
class Direct3DSurface : public Direct3DResource {
 public:
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDesc(D3DSURFACE_DESC* desc) const;
  // A rectangle (null: the whole surface) for reading and writing. Render
  // targets and other default-pool surfaces cannot be locked, save the back
  // buffer when the device was made with a lockable back buffer.
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT UnlockRect();
  // A GDI device context over the pixels, for X8R8G8B8 and R5G6B5 surfaces
  // (the formats GDI draws into); the surface counts as locked until released.
  HRESULT GetDC(HDC* dc);
  HRESULT ReleaseDC(HDC dc);
  Direct3DTexture* Container() const { return container_; }

  // The layer's own access to the pixels (no lock needed).
  D3DFORMAT Format() const { return desc_.Format; }
  int Width() const { return static_cast<int>(desc_.Width); }
  int Height() const { return static_cast<int>(desc_.Height); }
  int Pitch() const { return pitch_; }
  uint8_t* Bits() { return bits_.data(); }
  const uint8_t* Bits() const { return bits_.data(); }
  bool IsRenderTarget() const { return (desc_.Usage & D3DUSAGE_RENDERTARGET) != 0; }

 private:
  friend class Direct3DDevice;
  friend class Direct3DTexture;
  Direct3DSurface(Direct3DDevice* device, const D3DSURFACE_DESC& desc, Direct3DTexture* container);
  ~Direct3DSurface() override;
  bool lockable_ = false;
  bool locked_ = false;
  HDC dc_ = nullptr;
  Direct3DTexture* container_;
  D3DSURFACE_DESC desc_;
  int pitch_;
  std::vector<uint8_t> bits_;
};

// A texture of one level (no mipmaps are made or needed).
class Direct3DTexture : public Direct3DResource {
 public:
  // The level's surface; the caller holds a reference (of the texture).
  HRESULT GetSurfaceLevel(UINT level, Direct3DSurface** surface);
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT UnlockRect(UINT level);
  DWORD GetLevelCount() const { return 1; }
  Direct3DSurface* Level() const { return level_; }

 private:
  friend class Direct3DDevice;
  friend class Direct3DSurface;
  Direct3DTexture(Direct3DDevice* device, const D3DSURFACE_DESC& desc);
  ~Direct3DTexture() override;
  Direct3DSurface* level_;
};

// Bytes of vertices or indices.
class Direct3DBuffer : public Direct3DResource {
 public:
  // size 0 locks from offset to the end.
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
  HRESULT Unlock();
  const uint8_t* Data() const { return bytes_.data(); }
  UINT Size() const { return static_cast<UINT>(bytes_.size()); }

 protected:
  Direct3DBuffer(Direct3DDevice* device, UINT size, D3DPOOL pool);

 private:
  std::vector<uint8_t> bytes_;
  bool locked_ = false;
};

class Direct3DVertexBuffer : public Direct3DBuffer {
 private:
  friend class Direct3DDevice;
  Direct3DVertexBuffer(Direct3DDevice* device, UINT size, D3DPOOL pool) : Direct3DBuffer(device, size, pool) {}
};

class Direct3DIndexBuffer : public Direct3DBuffer {
 public:
  D3DFORMAT Format() const { return format_; }

 private:
  friend class Direct3DDevice;
  Direct3DIndexBuffer(Direct3DDevice* device, UINT size, D3DFORMAT format, D3DPOOL pool)
      : Direct3DBuffer(device, size, pool), format_(format) {}
  D3DFORMAT format_;
};

// The frame handed on by Present: the back buffer's pixels, valid for the call.
// Present itself keeps the presentation interval: with any interval but
// "immediate" it hands on no more than one frame per refresh (the clock of
// platform/clock.h, so a test clock paces it without waiting). Frames go to
// the display host (platform/display.h) unless a handler is set.
struct PresentedFrame {
  const uint8_t* bits;
  int pitch;
  int width;
  int height;
  D3DFORMAT format;
  UINT presentationInterval;
  BOOL windowed;
  HWND window;
};
// Another taker of presented frames (null: the display host again).
void SetPresentHandler(std::function<void(const PresentedFrame&)> handler);
// The size of a window's client area, which a windowed device with a 0 x 0
// back buffer takes. Without a query, the display host's picture size.
void SetClientSizeQuery(std::function<bool(HWND, int*, int*)> query);

class Direct3DDevice {
 public:
  ULONG AddRef();
  ULONG Release();

  // Device state.
  HRESULT TestCooperativeLevel() const;
  // Makes the device work again after a loss: every default-pool resource
  // (and every reference to the back buffer) must have been released first.
  // All states go back to their defaults; the back buffer is made again.
  HRESULT Reset(D3DPRESENT_PARAMETERS* params);
  HRESULT GetDeviceCaps(D3DCAPS9* caps) const;
  // Free texture memory in bytes, rounded down to whole megabytes.
  UINT GetAvailableTextureMem() const;
  HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) const;
  HRESULT SetDialogBoxMode(BOOL enable);
  BOOL DialogBoxMode() const { return dialogMode_; }

  // Resources.
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, Direct3DTexture** texture, void* sharedHandle);
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      Direct3DSurface** surface, void* sharedHandle);
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             Direct3DVertexBuffer** buffer, void* sharedHandle);
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            Direct3DIndexBuffer** buffer, void* sharedHandle);
  HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, Direct3DSurface** surface);

  // Copies between memory and render targets: a render target (default pool)
  // into a system-memory surface of its size and format, and back.
  HRESULT GetRenderTargetData(Direct3DSurface* renderTarget, Direct3DSurface* destination);
  HRESULT UpdateSurface(Direct3DSurface* source, const RECT* sourceRect, Direct3DSurface* destination,
                        const POINT* destinationPoint);
  HRESULT UpdateTexture(Direct3DTexture* source, Direct3DTexture* destination);

  // Drawing. Draws need an open scene; a lost device accepts draws and
  // clears and does nothing with them, and Present answers D3DERR_DEVICELOST.
  // Textures in system memory cannot be set; only triangles (list, strip,
  // fan) of pre-transformed vertices are drawn.
  HRESULT BeginScene();
  HRESULT EndScene();
  HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const void* dirtyRegion);
  HRESULT SetRenderTarget(DWORD index, Direct3DSurface* surface);
  HRESULT GetRenderTarget(DWORD index, Direct3DSurface** surface);
  // Fills rectangles (null: the whole target) with a colour, clipped to the target.
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) const;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) const;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) const;
  HRESULT SetTexture(DWORD stage, Direct3DTexture* texture);
  HRESULT SetStreamSource(UINT stream, Direct3DVertexBuffer* buffer, UINT offset, UINT stride);
  HRESULT SetIndices(Direct3DIndexBuffer* buffer);
  HRESULT SetFVF(DWORD fvf);
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount);
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, UINT minIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount);
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride);

  // Tests and the display host: the device is lost (another program took the
  // display); `resettable` says whether Reset may already be called.
  void SimulateDeviceLoss(bool resettable);
  // The device may be reset now (the display is back).
  void SimulateDeviceRegained();
  uint32_t PresentCount() const { return presentCount_; }
  const D3DPRESENT_PARAMETERS& PresentParameters() const { return params_; }

 private:
  friend class Direct3D;
  friend class Direct3DResource;
  Direct3DDevice(UINT adapter, HWND window, const D3DPRESENT_PARAMETERS& params, const D3DCAPS9& caps);
  ~Direct3DDevice();
  HRESULT MakeBackBuffer();
  void ResetStates();
  void Track(Direct3DResource* resource);
  void Untrack(Direct3DResource* resource);
  bool DrawableTarget() const;
  void PaceToRefresh();
  HRESULT CheckMemory(bool video, size_t bytes) const;
  void ChargeVideoMemory(Direct3DResource* resource, size_t bytes);
  HRESULT DrawVertices(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* vertices, UINT vertexBytes,
                       UINT stride, const uint8_t* indices, UINT indexBytes, D3DFORMAT indexFormat,
                       UINT startIndex, int32_t baseVertex);

  ULONG refs_ = 1;
  UINT adapter_;
  HWND window_;
  D3DPRESENT_PARAMETERS params_;
  D3DCAPS9 caps_;
  enum class Loss { kNone, kLost, kNotReset } loss_ = Loss::kNone;
  bool inScene_ = false;
  BOOL dialogMode_ = FALSE;
  uint32_t presentCount_ = 0;
  bool pacing_ = false;
  DWORD paceBase_ = 0;
  double nextDue_ = 0;
  size_t videoBytesUsed_ = 0;
  std::vector<Direct3DResource*> resources_;
  Direct3DSurface* backBuffer_ = nullptr;
  Direct3DSurface* renderTarget_ = nullptr;
  Direct3DTexture* textures_[kTextureStageCount] = {};
  Direct3DVertexBuffer* stream_ = nullptr;
  UINT streamOffset_ = 0;
  UINT streamStride_ = 0;
  Direct3DIndexBuffer* indices_ = nullptr;
  DWORD fvf_ = 0;
  DWORD renderStates_[kRenderStateCount];
  DWORD stageStates_[kTextureStageCount][kTextureStageStateCount];
  DWORD samplerStates_[kTextureStageCount][kSamplerStateCount];
  // Reused from draw to draw.
  std::vector<uint32_t> scratchOrder_, scratchTriangles_;
  std::vector<d3d9raster::Vertex> scratchVertices_;
};

// The adapter object.
class Direct3D {
 public:
  ULONG AddRef();
  ULONG Release();
  UINT GetAdapterCount() const;
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) const;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) const;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) const;
  // Whether resources of `checkFormat` with `usage` can be made: D3D_OK,
  // D3DERR_NOTAVAILABLE, or D3DERR_INVALIDCALL for a usage that does not apply.
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) const;
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* params, Direct3DDevice** device);

 private:
  friend Direct3D* Direct3DCreate9(UINT sdkVersion);
  Direct3D() = default;
  ULONG refs_ = 1;
};

// Null when the version is not this layer's or a test refuses it.
Direct3D* Direct3DCreate9(UINT sdkVersion);

// Names as the drawing code spells them.
using IDirect3D9 = Direct3D;
using IDirect3DDevice9 = Direct3DDevice;
using IDirect3DTexture9 = Direct3DTexture;
using IDirect3DSurface9 = Direct3DSurface;
using IDirect3DVertexBuffer9 = Direct3DVertexBuffer;
using IDirect3DIndexBuffer9 = Direct3DIndexBuffer;

// What a test can make the adapter be and do. Every field has the value of an
// ordinary machine by default (D3DTestSettings{}).
struct D3DTestSettings {
  bool refuseCreate = false;             // Direct3DCreate9 gives null
  UINT adapterCount = 1;
  DWORD textureCaps = 0;                 // D3DPTEXTURECAPS_POW2, _SQUAREONLY
  DWORD caps2 = D3DCAPS2_DYNAMICTEXTURES;
  DWORD caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
  DWORD maxTextureWidth = 4096;
  DWORD maxTextureHeight = 4096;
  uint64_t videoMemoryBytes = 256ull << 20;  // default and managed pools draw on it
  bool failHardwareDevice = false;       // CreateDevice with hardware vertex processing
  bool failSoftwareDevice = false;       // ... with software vertex processing
  bool failDeviceForMemory = false;      // CreateDevice answers D3DERR_OUTOFVIDEOMEMORY
  bool failSystemMemory = false;         // system-memory resources answer E_OUTOFMEMORY
  UINT refreshRate = 0;                  // 0: the display host's (the monitor's)
  UINT desktopWidth = 0;                 // 0: the display host's desktop
  UINT desktopHeight = 0;
};
void SetD3DTestSettings(const D3DTestSettings& settings);
const D3DTestSettings& GetD3DTestSettings();

// ---- D3DX helpers ----

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr UINT D3DX_DEFAULT_NONPOW2 = 0xFFFFFFFEu;
constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;

enum D3DXIMAGE_FILEFORMAT : uint32_t { D3DXIFF_BMP = 0 };
struct D3DXIMAGE_INFO {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// Adjusts a texture size to what the device takes: 0 becomes 1 and
// D3DX_DEFAULT 256, then powers of two and square shapes as the caps ask, then
// the caps' largest size. An unknown format becomes A8R8G8B8; one level.
HRESULT D3DXCheckTextureRequirements(Direct3DDevice* device, UINT* width, UINT* height, UINT* levels,
                                     DWORD usage, D3DFORMAT* format, D3DPOOL pool);
// A blank texture of at least the given size (adjusted as above).
HRESULT D3DXCreateTexture(Direct3DDevice* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, Direct3DTexture** texture);
// A texture from a BMP file (a path in the system's form). Width and
// height 0 or D3DX_DEFAULT take the image's size (adjusted to the caps),
// D3DX_DEFAULT_NONPOW2 the image's size as it is. With D3DX_FILTER_NONE the
// image is put at the top left and the rest of the texture is transparent
// black; any other filter scales it to the texture by point sampling. A
// non-zero colour key turns every pixel whose opaque colour equals it into
// transparent black (0). `palette` is not used.
HRESULT D3DXCreateTextureFromFileExA(Direct3DDevice* device, const char* file, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* sourceInfo, void* palette, Direct3DTexture** texture);

}  // namespace os
