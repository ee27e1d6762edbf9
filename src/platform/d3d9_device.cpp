// The Direct3D adapter, device and resources over the software rasteriser.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/clock.h"
#include "platform/d3d9.h"
#include "platform/internal/d3d9_raster.h"
#include "platform/display.h"
#include "platform/gdi.h"

namespace os {
namespace {

// The settings that every adapter query, device check and memory budget reads. SetD3DTestSettings
// replaces them whole.
D3DTestSettings g_settings;
// When set, Present hands each frame here instead of to the display host.
std::function<void(const PresentedFrame&)> g_presentHandler;
// When set, gives the client size for a windowed back buffer with zero width or height. If it
// returns false, 640×480 is used.
std::function<bool(HWND, int*, int*)> g_clientSizeQuery;

// Only formats with a known byte size count as colour formats: the 32-bit and 16-bit ones listed
// in D3DFormatBytes.
bool IsColourFormat(D3DFORMAT f) { return D3DFormatBytes(f) != 0; }

// The desktop as the display host knows it, unless a test says otherwise.
UINT RefreshRate() { return g_settings.refreshRate ? g_settings.refreshRate : GetMonitorFrequency(); }
// Each side comes from the test setting when that is non-zero. Otherwise it comes from the display
// host's mode when one is reported, and otherwise from 640×480.
void DesktopSize(UINT* w, UINT* h) {
  DEVMODE mode{};
  bool known = GetDisplayMode(&mode);
  *w = g_settings.desktopWidth ? g_settings.desktopWidth : known ? mode.dmPelsWidth : 640;
  *h = g_settings.desktopHeight ? g_settings.desktopHeight : known ? mode.dmPelsHeight : 480;
}

// Hands a presented frame to the display host, which takes 16-bit frames as
// R5G6B5 and 32-bit ones as X8R8G8B8.
void SubmitToDisplay(const PresentedFrame& f) {
  if (f.format == D3DFMT_X8R8G8B8 || f.format == D3DFMT_A8R8G8B8) {
    DisplaySubmitFrame(f.bits, f.pitch, f.width, f.height, 32);
  } else if (f.format == D3DFMT_R5G6B5) {
    DisplaySubmitFrame(f.bits, f.pitch, f.width, f.height, 16);
  } else {
    // The only other formats D3DFormatBytes accepts are two bytes wide. So each pixel is read at x
    // * 2, unpacked and repacked as R5G6B5 into a packed copy whose pitch is width * 2.
    std::vector<uint16_t> converted(static_cast<size_t>(f.width) * f.height);
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x)
        converted[static_cast<size_t>(y) * f.width + x] = static_cast<uint16_t>(d3d9raster::PackValue(
            D3DFMT_R5G6B5, d3d9raster::Unpack(f.format, f.bits + static_cast<size_t>(y) * f.pitch + x * 2)));
    DisplaySubmitFrame(converted.data(), f.width * 2, f.width, f.height, 16);
  }
}

// How the display host shows the device's frames: a full-screen device
// covers the display; a windowed one presents its whole back buffer into the
// whole client area (the host's way in a window).
void ShowOnDisplay(const D3DPRESENT_PARAMETERS& p) { DisplaySetFullScreen(!p.Windowed); }

// Zero is not a power of two. v & (v - 1) clears the lowest set bit, leaving zero only when
// exactly one bit was set.
bool IsPow2(UINT v) { return v != 0 && (v & (v - 1)) == 0; }

// Caps are built from the settings as they stand now. A device copies them when it is made, so
// later changes to the settings do not reach that device's caps_.
D3DCAPS9 CapsFor(UINT adapter) {
  D3DCAPS9 c{};
  c.DeviceType = D3DDEVTYPE_HAL;
  c.AdapterOrdinal = adapter;
  c.Caps2 = g_settings.caps2;
  c.Caps3 = g_settings.caps3;
  c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  c.TextureCaps = g_settings.textureCaps;
  c.MaxTextureWidth = g_settings.maxTextureWidth;
  c.MaxTextureHeight = g_settings.maxTextureHeight;
  c.MaxTextureBlendStages = kTextureStageCount;
  c.MaxSimultaneousTextures = kTextureStageCount;
  return c;
}

// Checks present parameters and fills in what they leave to the device.
HRESULT SettlePresentParameters(HWND window, D3DPRESENT_PARAMETERS* p) {
  // Changes *p in place; callers that must not see a failed attempt pass a copy.
  if (!p) return D3DERR_INVALIDCALL;
  // At most one back buffer is allowed. A count of zero becomes one at the end.
  if (p->BackBufferCount > 1) return D3DERR_INVALIDCALL;
  if (p->EnableAutoDepthStencil) return D3DERR_NOTAVAILABLE;  // no depth buffers are kept
  if (p->MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
  UINT interval = p->PresentationInterval;
  if (interval != D3DPRESENT_INTERVAL_DEFAULT && interval != D3DPRESENT_INTERVAL_ONE &&
      interval != D3DPRESENT_INTERVAL_IMMEDIATE)
    return D3DERR_INVALIDCALL;
  if (p->Windowed) {
    // A windowed device with no format is given X8R8G8B8, before the colour-format check below.
    if (p->BackBufferFormat == D3DFMT_UNKNOWN) p->BackBufferFormat = D3DFMT_X8R8G8B8;
    if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) {
      RECT client = DisplayClientScreenRect();
      int w = client.right - client.left, h = client.bottom - client.top;
      HWND target = p->hDeviceWindow ? p->hDeviceWindow : window;
      // The query, when set, overrides the display host's client rect. When the query fails,
      // 640×480 is used. Each side is kept at least 1.
      if (g_clientSizeQuery && !g_clientSizeQuery(target, &w, &h)) w = 640, h = 480;
      if (p->BackBufferWidth == 0) p->BackBufferWidth = static_cast<UINT>(std::max(1, w));
      if (p->BackBufferHeight == 0) p->BackBufferHeight = static_cast<UINT>(std::max(1, h));
    }
  } else if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) {
    // A full-screen device must name its own size.
    return D3DERR_INVALIDCALL;
  }
  // This runs after the windowed default, so a full-screen device asking for D3DFMT_UNKNOWN fails
  // here with NOTAVAILABLE.
  if (!IsColourFormat(p->BackBufferFormat)) return D3DERR_NOTAVAILABLE;
  if (p->BackBufferWidth > 16384 || p->BackBufferHeight > 16384) return D3DERR_OUTOFVIDEOMEMORY;
  if (p->BackBufferCount == 0) p->BackBufferCount = 1;
  return D3D_OK;
}

// Multisampling is always off. Fields not set here stay zero.
D3DSURFACE_DESC Desc(D3DFORMAT format, D3DRESOURCETYPE type, DWORD usage, D3DPOOL pool, UINT w, UINT h) {
  D3DSURFACE_DESC d{};
  d.Format = format;
  d.Type = type;
  d.Usage = usage;
  d.Pool = pool;
  d.MultiSampleType = D3DMULTISAMPLE_NONE;
  d.Width = w;
  d.Height = h;
  return d;
}

// The bytes charged against video memory, with each row padded to four bytes as Direct3DSurface
// allocates it. For example, R5G6B5 at width 3 is 6 bytes, padded to 8.
size_t SurfaceBytes(D3DFORMAT f, UINT w, UINT h) {
  size_t pitch = (static_cast<size_t>(w) * D3DFormatBytes(f) + 3) & ~static_cast<size_t>(3);
  return pitch * h;
}

// A texture's level surface resolves to its texture, because the level's lifetime follows its
// container. A standalone surface is its own owner, and null stays null.
Direct3DResource* Owner(Direct3DSurface* s) {
  if (!s) return nullptr;
  return s->Container() ? static_cast<Direct3DResource*>(s->Container()) : s;
}

}  // namespace

// Bytes per pixel. Zero marks every format the device does not handle, and IsColourFormat relies
// on that.
int D3DFormatBytes(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return 2;
    default: return 0;
  }
}

void SetD3DTestSettings(const D3DTestSettings& settings) { g_settings = settings; }
const D3DTestSettings& GetD3DTestSettings() { return g_settings; }
void SetPresentHandler(std::function<void(const PresentedFrame&)> handler) { g_presentHandler = std::move(handler); }
void SetClientSizeQuery(std::function<bool(HWND, int*, int*)> query) { g_clientSizeQuery = std::move(query); }

// ---- reference counting ----

Direct3DResource::Direct3DResource(Direct3DDevice* device, D3DPOOL pool, bool standalone)
    : device_(device), pool_(pool), standalone_(standalone), external_(standalone ? 1 : 0) {
  // A standalone resource starts with one caller reference, holds one device reference for it, and
  // is listed with the device. A texture's level starts at zero and lives through its texture.
  if (standalone_) {
    device_->AddRef();
    device_->Track(this);
  }
}

Direct3DResource::~Direct3DResource() {
  // Untracking also refunds any video memory charged to this object.
  if (standalone_) device_->Untrack(this);
}

// Only the step from zero to one takes a device reference, so the device outlives every object a
// caller still holds.
ULONG Direct3DResource::AddRef() {
  if (external_++ == 0) device_->AddRef();
  return external_;
}

ULONG Direct3DResource::Release() {
  if (external_ == 0) return 0;  // released once too often: nothing left to give back
  ULONG left = --external_;
  // Copied first because DestroyIfUnused may delete this object, and device_ with it.
  Direct3DDevice* device = device_;
  if (left == 0) {
    DestroyIfUnused();
    device->Release();  // the object held the device while the caller held it
  }
  return left;
}

// Device-side holds (a bound texture, stream, index buffer or render target) keep the object
// alive. They do not count in external_ and take no device reference.
void Direct3DResource::HoldInternal() { ++internal_; }

// The guard keeps a surplus drop from wrapping the count. The object is deleted only once both
// counts are zero.
void Direct3DResource::DropInternal() {
  if (internal_ > 0) --internal_;
  DestroyIfUnused();
}

void Direct3DResource::DestroyIfUnused() {
  if (external_ == 0 && internal_ == 0) delete this;
}

// ---- surfaces and textures ----

Direct3DSurface::Direct3DSurface(Direct3DDevice* device, const D3DSURFACE_DESC& desc, Direct3DTexture* container)
    : Direct3DResource(device, desc.Pool, container == nullptr), container_(container), desc_(desc) {
  // Rows are padded to a multiple of four bytes, and the memory starts zero-filled.
  pitch_ = (static_cast<int>(desc.Width) * D3DFormatBytes(desc.Format) + 3) & ~3;
  bits_.assign(static_cast<size_t>(pitch_) * desc.Height, 0);
}

Direct3DSurface::~Direct3DSurface() {
  // A DC still open when the surface is destroyed goes with it.
  if (dc_) DestroyViewDC(dc_);
}

// A texture's level has no count of its own. Its references are counted on the texture, so holding
// the level keeps the texture alive.
ULONG Direct3DSurface::AddRef() { return container_ ? container_->AddRef() : Direct3DResource::AddRef(); }
ULONG Direct3DSurface::Release() { return container_ ? container_->Release() : Direct3DResource::Release(); }

HRESULT Direct3DSurface::GetDesc(D3DSURFACE_DESC* desc) const {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = desc_;
  return D3D_OK;
}

HRESULT Direct3DSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  // Only one lock at a time is allowed, and GetDC also counts as a lock. lockable_ is set by
  // whoever creates the surface.
  if (!locked || !lockable_ || locked_) return D3DERR_INVALIDCALL;
  int x = 0, y = 0;
  if (rect) {
    // The rect is half-open: right and bottom may equal the width and height, but each must be
    // greater than left and top.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > Width() || rect->bottom > Height())
      return D3DERR_INVALIDCALL;
    x = rect->left;
    y = rect->top;
  }
  locked->Pitch = pitch_;
  // The pitch stays that of the full row, and pBits points at the rect's top-left pixel.
  locked->pBits = bits_.data() + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * D3DFormatBytes(desc_.Format);
  locked_ = true;
  return D3D_OK;
}

HRESULT Direct3DSurface::UnlockRect() {
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  return D3D_OK;
}

HRESULT Direct3DSurface::GetDC(HDC* dc) {
  if (!dc || locked_) return D3DERR_INVALIDCALL;
  // Only the two formats a PixelView describes, as 32 or 16 bits, can give a DC.
  if (desc_.Format != D3DFMT_X8R8G8B8 && desc_.Format != D3DFMT_R5G6B5) return D3DERR_INVALIDCALL;
  PixelView view;
  view.bits = bits_.data();
  view.width = Width();
  view.height = Height();
  view.pitch = pitch_;
  view.bpp = desc_.Format == D3DFMT_X8R8G8B8 ? 32 : 16;
  dc_ = CreateViewDC(view);
  // Marks the surface locked so that LockRect and a second GetDC fail until ReleaseDC.
  locked_ = true;
  *dc = dc_;
  return D3D_OK;
}

HRESULT Direct3DSurface::ReleaseDC(HDC dc) {
  // Only the DC that GetDC returned is accepted.
  if (!dc_ || dc != dc_) return D3DERR_INVALIDCALL;
  DestroyViewDC(dc_);
  dc_ = nullptr;
  locked_ = false;
  return D3D_OK;
}

Direct3DTexture::Direct3DTexture(Direct3DDevice* device, const D3DSURFACE_DESC& desc)
    : Direct3DResource(device, desc.Pool) {
  // The level keeps the texture's size, format, usage and pool, and is described as a surface.
  D3DSURFACE_DESC level = desc;
  level.Type = D3DRTYPE_SURFACE;
  // Made with this texture as container, so the level is neither tracked nor counted by itself.
  // The destructor deletes it.
  level_ = new Direct3DSurface(device, level, this);
  // Render targets and plain default-pool textures live where the processor
  // cannot reach them; the rest can be locked.
  level_->lockable_ = desc.Pool != D3DPOOL_DEFAULT ||
                      ((desc.Usage & D3DUSAGE_DYNAMIC) && !(desc.Usage & D3DUSAGE_RENDERTARGET));
}

Direct3DTexture::~Direct3DTexture() { delete level_; }

HRESULT Direct3DTexture::GetSurfaceLevel(UINT level, Direct3DSurface** surface) {
  if (!surface || level != 0) return D3DERR_INVALIDCALL;
  // The level's references are the texture's, so the caller's reference is taken on the texture.
  AddRef();
  *surface = level_;
  return D3D_OK;
}

HRESULT Direct3DTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const {
  // Only level 0 exists.
  if (level != 0) return D3DERR_INVALIDCALL;
  return level_->GetDesc(desc);
}

HRESULT Direct3DTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (level != 0) return D3DERR_INVALIDCALL;
  return level_->LockRect(locked, rect, flags);
}

HRESULT Direct3DTexture::UnlockRect(UINT level) {
  if (level != 0) return D3DERR_INVALIDCALL;
  return level_->UnlockRect();
}

// ---- buffers ----

Direct3DBuffer::Direct3DBuffer(Direct3DDevice* device, UINT size, D3DPOOL pool)
    : Direct3DResource(device, pool), bytes_(size, 0) {}

HRESULT Direct3DBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  // An offset equal to the size is allowed, which leaves zero bytes to lock.
  if (!data || locked_ || offset > bytes_.size()) return D3DERR_INVALIDCALL;
  // A size of zero locks from offset to the end of the buffer.
  if (size == 0) size = static_cast<UINT>(bytes_.size()) - offset;
  // Summed in size_t so that a huge size cannot wrap past the check.
  if (static_cast<size_t>(offset) + size > bytes_.size()) return D3DERR_INVALIDCALL;
  *data = bytes_.data() + offset;
  locked_ = true;
  return D3D_OK;
}

HRESULT Direct3DBuffer::Unlock() {
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  return D3D_OK;
}

// ---- the adapter ----

Direct3D* Direct3DCreate9(UINT sdkVersion) {
  // refuseCreate lets a test make creation fail as if the runtime were missing.
  if (sdkVersion != D3D_SDK_VERSION || g_settings.refuseCreate) return nullptr;
  return new Direct3D();
}

ULONG Direct3D::AddRef() { return ++refs_; }

ULONG Direct3D::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

UINT Direct3D::GetAdapterCount() const { return g_settings.adapterCount; }

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* id) const {
  if (!id || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
  std::memset(id, 0, sizeof(*id));
  std::snprintf(id->Driver, sizeof(id->Driver), "q4raster");
  std::snprintf(id->Description, sizeof(id->Description), "Software rasteriser %u", adapter);
  // Display names count from 1 while adapters count from 0, so adapter 0 is the first display.
  std::snprintf(id->DeviceName, sizeof(id->DeviceName), "\\\\.\\DISPLAY%u", adapter + 1);
  id->DriverVersion = (int64_t{9} << 48) | 1;
  return D3D_OK;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) const {
  if (!caps || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  *caps = CapsFor(adapter);
  return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) const {
  if (!mode || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
  DesktopSize(&mode->Width, &mode->Height);
  mode->RefreshRate = RefreshRate();
  mode->Format = D3DFMT_X8R8G8B8;
  return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) const {
  if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  // Usages of vertex and index buffers say nothing about a pixel format.
  constexpr DWORD kBufferUsages =
      D3DUSAGE_WRITEONLY | D3DUSAGE_DONOTCLIP | D3DUSAGE_POINTS | D3DUSAGE_RTPATCHES | D3DUSAGE_NPATCHES;
  // Checked before the resource type, so buffer usages fail as invalid calls rather than as
  // unavailable.
  if (usage & kBufferUsages) return D3DERR_INVALIDCALL;
  if (resourceType != D3DRTYPE_SURFACE && resourceType != D3DRTYPE_TEXTURE) return D3DERR_NOTAVAILABLE;
  // Dynamic usage is an invalid call for plain surfaces, but may be available for textures.
  if ((usage & D3DUSAGE_DYNAMIC) && resourceType == D3DRTYPE_SURFACE) return D3DERR_INVALIDCALL;
  if (!IsColourFormat(adapterFormat) || !IsColourFormat(checkFormat)) return D3DERR_NOTAVAILABLE;
  if (usage & (D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_DMAP)) return D3DERR_NOTAVAILABLE;
  // Dynamic textures are reported only when the settings' Caps2 allows them.
  if ((usage & D3DUSAGE_DYNAMIC) && !(g_settings.caps2 & D3DCAPS2_DYNAMICTEXTURES)) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* params, Direct3DDevice** device) {
  if (!device) return D3DERR_INVALIDCALL;
  *device = nullptr;
  if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  bool hardware = behaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING;
  bool software = behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  // Exactly one of hardware or software vertex processing must be asked for. Asking for both or
  // neither is an invalid call.
  if (hardware == software) return D3DERR_INVALIDCALL;
  if ((hardware && g_settings.failHardwareDevice) || (software && g_settings.failSoftwareDevice))
    return D3DERR_NOTAVAILABLE;
  // This is checked before the parameters are settled, so the caller's parameters are left as they
  // were.
  if (g_settings.failDeviceForMemory) return D3DERR_OUTOFVIDEOMEMORY;
  // Fills in the caller's parameters in place, so after success the caller sees the chosen sizes,
  // format and back buffer count.
  HRESULT hr = SettlePresentParameters(focusWindow, params);
  if (FAILED(hr)) return hr;
  // The device keeps copies of the settled parameters and of the adapter's caps as they are now.
  auto* d = new Direct3DDevice(adapter, focusWindow, *params, CapsFor(adapter));
  hr = d->MakeBackBuffer();
  if (FAILED(hr)) {
    // The device made here is let go on failure, and the caller's pointer stays null.
    d->Release();
    return hr;
  }
  // The display is switched only after the back buffer exists.
  ShowOnDisplay(*params);
  *device = d;
  return D3D_OK;
}

// ---- the device ----

Direct3DDevice::Direct3DDevice(UINT adapter, HWND window, const D3DPRESENT_PARAMETERS& params, const D3DCAPS9& caps)
    : adapter_(adapter), window_(window), params_(params), caps_(caps) {
  ResetStates();
}

Direct3DDevice::~Direct3DDevice() {
  // Only objects the device alone still holds are left; letting go ends them.
  for (auto& t : textures_)
    if (t) std::exchange(t, nullptr)->DropInternal();
  if (stream_) std::exchange(stream_, nullptr)->DropInternal();
  if (indices_) std::exchange(indices_, nullptr)->DropInternal();
  // The render target's hold sits on its owner, the same place SetRenderTarget and MakeBackBuffer
  // put it.
  if (renderTarget_) Owner(std::exchange(renderTarget_, nullptr))->DropInternal();
  if (backBuffer_) std::exchange(backBuffer_, nullptr)->DropInternal();
  // The display host shows its pictures as it did before the device.
  if (!params_.Windowed) DisplaySetFullScreen(false);
}

ULONG Direct3DDevice::AddRef() { return ++refs_; }

ULONG Direct3DDevice::Release() {
  // A release past zero returns 0 without deleting again.
  if (refs_ == 0) return 0;
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

void Direct3DDevice::Track(Direct3DResource* r) { resources_.push_back(r); }

void Direct3DDevice::Untrack(Direct3DResource* r) {
  // From the back: the buffers a frame makes and releases are the newest.
  auto it = std::find(resources_.rbegin(), resources_.rend(), r);
  if (it != resources_.rend()) {
    *it = resources_.back();
    resources_.pop_back();
  }
  // The refund is clamped so that a mismatch cannot wrap the used total below zero.
  videoBytesUsed_ -= std::min(videoBytesUsed_, r->videoBytes_);
}

HRESULT Direct3DDevice::MakeBackBuffer() {
  D3DSURFACE_DESC d = Desc(params_.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                           params_.BackBufferWidth, params_.BackBufferHeight);
  auto* s = new Direct3DSurface(this, d, nullptr);
  s->lockable_ = (params_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
  // The new standalone surface has one caller reference and a device reference. This hold makes
  // internal_ 1. The Release below then drops external_ to 0 and gives the device reference back,
  // and the surface survives because internal_ is 1. So the device holds no reference to itself
  // through its back buffer.
  s->HoldInternal();
  s->Release();  // the device keeps it; callers take references with GetBackBuffer
  backBuffer_ = s;
  // A second hold stands for the render-target binding, leaving internal_ at 2.
  s->HoldInternal();
  renderTarget_ = s;
  return D3D_OK;
}

// Every state not named below is 0.
void Direct3DDevice::ResetStates() {
  std::fill(std::begin(renderStates_), std::end(renderStates_), 0u);
  DWORD* rs = renderStates_;
  rs[D3DRS_ZENABLE] = FALSE;
  rs[D3DRS_FILLMODE] = 3;   // solid
  rs[D3DRS_SHADEMODE] = 2;  // Gouraud
  rs[D3DRS_ZWRITEENABLE] = TRUE;
  rs[D3DRS_LASTPIXEL] = TRUE;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_LIGHTING] = TRUE;
  rs[D3DRS_COLORVERTEX] = TRUE;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  // Stage 0 modulates its texture with the incoming colour and takes alpha from the texture. Every
  // other stage is disabled. Stage i reads texture-coordinate set i.
  for (int i = 0; i < kTextureStageCount; ++i) {
    DWORD* t = stageStates_[i];
    std::fill(t, t + kTextureStageStateCount, 0u);
    t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    t[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(i);
    DWORD* s = samplerStates_[i];
    std::fill(s, s + kSamplerStateCount, 0u);
    // Samplers wrap and point-filter, without mipmaps.
    s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
  }
  fvf_ = 0;
}

HRESULT Direct3DDevice::TestCooperativeLevel() const {
  switch (loss_) {
    case Loss::kLost: return D3DERR_DEVICELOST;
    case Loss::kNotReset: return D3DERR_DEVICENOTRESET;
    default: return D3D_OK;
  }
}

// A resettable loss goes straight to the state in which Reset may be called. Otherwise
// SimulateDeviceRegained must come first.
void Direct3DDevice::SimulateDeviceLoss(bool resettable) { loss_ = resettable ? Loss::kNotReset : Loss::kLost; }

void Direct3DDevice::SimulateDeviceRegained() {
  // Only a lost device moves on. A device waiting for a reset or running normally is left as it
  // is.
  if (loss_ == Loss::kLost) loss_ = Loss::kNotReset;
}

HRESULT Direct3DDevice::Reset(D3DPRESENT_PARAMETERS* params) {
  // Reset on a device that is still lost fails and changes nothing.
  if (loss_ == Loss::kLost) return D3DERR_DEVICELOST;
  // Settled on a copy so that the caller's parameters change only on success. Null params make
  // SettlePresentParameters return an invalid call.
  D3DPRESENT_PARAMETERS settled = params ? *params : D3DPRESENT_PARAMETERS{};
  HRESULT hr = SettlePresentParameters(window_, params ? &settled : nullptr);
  // Everything in the default pool, and every reference to the back buffer,
  // must be gone: those are what a reset throws away.
  bool held = backBuffer_ && backBuffer_->external_ > 0;
  // The back buffer is skipped here because the check above covers it.
  for (Direct3DResource* r : resources_)
    if (r != backBuffer_ && r->pool_ == D3DPOOL_DEFAULT && r->external_ > 0) held = true;
  // Any failure, including references still held, leaves the device waiting for a reset.
  if (held) hr = D3DERR_INVALIDCALL;
  if (FAILED(hr)) {
    loss_ = Loss::kNotReset;
    return hr;
  }
  *params = settled;
  // Device holds are dropped before the new back buffer is made. The old back buffer has no caller
  // references left, so dropping its last hold deletes it.
  for (auto& t : textures_)
    if (t) std::exchange(t, nullptr)->DropInternal();
  if (stream_) std::exchange(stream_, nullptr)->DropInternal();
  if (indices_) std::exchange(indices_, nullptr)->DropInternal();
  if (renderTarget_) Owner(std::exchange(renderTarget_, nullptr))->DropInternal();
  if (backBuffer_) std::exchange(backBuffer_, nullptr)->DropInternal();
  params_ = settled;
  ShowOnDisplay(params_);
  ResetStates();
  // The scene ends, pacing starts over from the next present, and the device counts as regained.
  inScene_ = false;
  pacing_ = false;
  loss_ = Loss::kNone;
  return MakeBackBuffer();
}

HRESULT Direct3DDevice::GetDeviceCaps(D3DCAPS9* caps) const {
  if (!caps) return D3DERR_INVALIDCALL;
  *caps = caps_;
  return D3D_OK;
}

UINT Direct3DDevice::GetAvailableTextureMem() const {
  uint64_t total = g_settings.videoMemoryBytes;
  uint64_t free = total > videoBytesUsed_ ? total - videoBytesUsed_ : 0;
  // The free budget is rounded down to whole MiB and capped just under 4 GiB. For example, 64 MiB
  // total with 1.5 MiB used gives 62.5 MiB, reported as 62 MiB.
  free &= ~uint64_t{0xFFFFF};
  return static_cast<UINT>(std::min<uint64_t>(free, 0xFFF00000u));
}

HRESULT Direct3DDevice::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) const {
  if (!mode || swapChain != 0) return D3DERR_INVALIDCALL;
  // A windowed device reports the desktop mode. A full-screen one reports its back buffer's size
  // and format, with the refresh rate from its parameters or else the desktop's.
  if (params_.Windowed) {
    DesktopSize(&mode->Width, &mode->Height);
    mode->RefreshRate = RefreshRate();
    mode->Format = D3DFMT_X8R8G8B8;
  } else {
    mode->Width = params_.BackBufferWidth;
    mode->Height = params_.BackBufferHeight;
    mode->RefreshRate = params_.FullScreen_RefreshRateInHz ? params_.FullScreen_RefreshRateInHz : RefreshRate();
    mode->Format = params_.BackBufferFormat;
  }
  return D3D_OK;
}

HRESULT Direct3DDevice::SetDialogBoxMode(BOOL enable) {
  // Dialogs over a full-screen device need a back buffer the processor can write.
  if (enable && !params_.Windowed && !(params_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER))
    return D3DERR_INVALIDCALL;
  // Any non-zero enable is stored as TRUE.
  dialogMode_ = enable ? TRUE : FALSE;
  return D3D_OK;
}

// ---- resources ----

// Video memory (default and managed pools) is the test settings' budget;
// system memory fails only when a test says so.
HRESULT Direct3DDevice::CheckMemory(bool video, size_t bytes) const {
  // Only video memory is measured against the budget. The check comes before ChargeVideoMemory
  // adds the bytes.
  if (video && videoBytesUsed_ + bytes > g_settings.videoMemoryBytes) return D3DERR_OUTOFVIDEOMEMORY;
  if (!video && g_settings.failSystemMemory) return E_OUTOFMEMORY;
  return D3D_OK;
}

void Direct3DDevice::ChargeVideoMemory(Direct3DResource* r, size_t bytes) {
  // Recorded on the resource so that Untrack refunds exactly this amount.
  r->videoBytes_ = bytes;
  videoBytesUsed_ += bytes;
}

HRESULT Direct3DDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool, Direct3DTexture** texture, void* sharedHandle) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  // Shared handles are not supported, and zero sizes or unknown formats are refused.
  if (width == 0 || height == 0 || !IsColourFormat(format) || sharedHandle) return D3DERR_INVALIDCALL;
  if (pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  // Under the POW2 cap, sizes must already be powers of two. D3DXCheckTextureRequirements rounds
  // them for its callers.
  if ((caps_.TextureCaps & D3DPTEXTURECAPS_POW2) && (!IsPow2(width) || !IsPow2(height))) return D3DERR_INVALIDCALL;
  if ((caps_.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) && width != height) return D3DERR_INVALIDCALL;
  if (width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight) return D3DERR_INVALIDCALL;
  // Render targets exist only in the default pool, and dynamic textures never in the managed pool.
  if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_DEFAULT && !(caps_.Caps2 & D3DCAPS2_DYNAMICTEXTURES))
    return D3DERR_INVALIDCALL;
  // There are no depth buffers, so depth-stencil textures are refused.
  if (usage & D3DUSAGE_DEPTHSTENCIL) return D3DERR_INVALIDCALL;
  size_t bytes = SurfaceBytes(format, width, height);
  // The default and managed pools are charged against video memory. System memory and scratch are
  // not.
  bool video = pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED;
  HRESULT hr = CheckMemory(video, bytes);
  if (FAILED(hr)) return hr;
  auto* t = new Direct3DTexture(this, Desc(format, D3DRTYPE_TEXTURE, usage, pool, width, height));
  if (video) ChargeVideoMemory(t, bytes);
  *texture = t;
  return D3D_OK;
}

HRESULT Direct3DDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                    Direct3DSurface** surface, void* sharedHandle) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (width == 0 || height == 0 || !IsColourFormat(format) || sharedHandle) return D3DERR_INVALIDCALL;
  // The managed pool is refused for plain surfaces, and only the default pool is charged.
  if (pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  size_t bytes = SurfaceBytes(format, width, height);
  bool video = pool == D3DPOOL_DEFAULT;
  HRESULT hr = CheckMemory(video, bytes);
  if (FAILED(hr)) return hr;
  auto* s = new Direct3DSurface(this, Desc(format, D3DRTYPE_SURFACE, 0, pool, width, height), nullptr);
  // Plain offscreen surfaces can be locked in every pool accepted here.
  s->lockable_ = true;
  if (video) ChargeVideoMemory(s, bytes);
  *surface = s;
  return D3D_OK;
}

HRESULT Direct3DDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                           Direct3DVertexBuffer** buffer, void* sharedHandle) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  if (length == 0 || pool > D3DPOOL_SCRATCH || sharedHandle) return D3DERR_INVALIDCALL;
  // Buffers are never charged against video memory. Only system-memory buffers can fail, and only
  // when the settings say so.
  if (pool == D3DPOOL_SYSTEMMEM && g_settings.failSystemMemory) return E_OUTOFMEMORY;
  *buffer = new Direct3DVertexBuffer(this, length, pool);
  return D3D_OK;
}

HRESULT Direct3DDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                          Direct3DIndexBuffer** buffer, void* sharedHandle) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  if (length == 0 || pool > D3DPOOL_SCRATCH || sharedHandle) return D3DERR_INVALIDCALL;
  if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
  if (pool == D3DPOOL_SYSTEMMEM && g_settings.failSystemMemory) return E_OUTOFMEMORY;
  *buffer = new Direct3DIndexBuffer(this, length, format, pool);
  return D3D_OK;
}

HRESULT Direct3DDevice::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, Direct3DSurface** surface) {
  // Only swap chain 0 with its single mono back buffer exists.
  if (!surface || swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
  // The caller gets its own reference and must release it. Reset fails while it is still held.
  backBuffer_->AddRef();
  *surface = backBuffer_;
  return D3D_OK;
}

namespace {
// Nothing is checked here. Callers make sure both rectangles lie inside their surfaces and that
// the formats match.
void CopyRows(const Direct3DSurface* from, int fx, int fy, Direct3DSurface* to, int tx, int ty, int w, int h) {
  int bpp = D3DFormatBytes(from->Format());
  for (int y = 0; y < h; ++y)
    std::memcpy(to->Bits() + static_cast<size_t>(ty + y) * to->Pitch() + static_cast<size_t>(tx) * bpp,
                from->Bits() + static_cast<size_t>(fy + y) * from->Pitch() + static_cast<size_t>(fx) * bpp,
                static_cast<size_t>(w) * bpp);
}
}  // namespace

HRESULT Direct3DDevice::GetRenderTargetData(Direct3DSurface* rt, Direct3DSurface* dst) {
  // Copies a render target into a system-memory surface of the same format and size. Unlike the
  // update calls, it fails while the device is lost.
  if (!rt || !dst || !rt->IsRenderTarget() || dst->Pool() != D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
  if (rt->Format() != dst->Format() || rt->Width() != dst->Width() || rt->Height() != dst->Height())
    return D3DERR_INVALIDCALL;
  if (loss_ != Loss::kNone) return D3DERR_DEVICELOST;
  CopyRows(rt, 0, 0, dst, 0, 0, rt->Width(), rt->Height());
  return D3D_OK;
}

HRESULT Direct3DDevice::UpdateSurface(Direct3DSurface* src, const RECT* srcRect, Direct3DSurface* dst,
                                      const POINT* dstPoint) {
  if (!src || !dst || src->Pool() != D3DPOOL_SYSTEMMEM || dst->Pool() != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  if (src->Format() != dst->Format()) return D3DERR_INVALIDCALL;
  RECT r{0, 0, src->Width(), src->Height()};
  if (srcRect) r = *srcRect;
  if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || r.right > src->Width() ||
      r.bottom > src->Height())
    return D3DERR_INVALIDCALL;
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = dstPoint ? dstPoint->x : 0, y = dstPoint ? dstPoint->y : 0;
  // With neither a rect nor a point given, the whole source must match the destination's size
  // exactly.
  if (!srcRect && !dstPoint && (w != dst->Width() || h != dst->Height())) return D3DERR_INVALIDCALL;
  // The destination point must keep the copied block inside the destination.
  if (x < 0 || y < 0 || x + w > dst->Width() || y + h > dst->Height()) return D3DERR_INVALIDCALL;
  if (loss_ != Loss::kNone) return D3D_OK;  // the target's contents are gone anyway
  CopyRows(src, r.left, r.top, dst, x, y, w, h);
  return D3D_OK;
}

HRESULT Direct3DDevice::UpdateTexture(Direct3DTexture* src, Direct3DTexture* dst) {
  if (!src || !dst || src->Pool() != D3DPOOL_SYSTEMMEM || dst->Pool() != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  Direct3DSurface* s = src->Level();
  Direct3DSurface* d = dst->Level();
  if (s->Format() != d->Format() || s->Width() != d->Width() || s->Height() != d->Height()) return D3DERR_INVALIDCALL;
  // On a lost device, success is returned without copying.
  if (loss_ != Loss::kNone) return D3D_OK;
  CopyRows(s, 0, 0, d, 0, 0, s->Width(), s->Height());
  return D3D_OK;
}

// ---- drawing ----

HRESULT Direct3DDevice::BeginScene() {
  // Scenes do not nest. A second BeginScene without an EndScene fails.
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT Direct3DDevice::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

HRESULT Direct3DDevice::Present(const RECT*, const RECT*, HWND destWindow, const void*) {
  ParkIfSuspended();
  // Loss is checked before scene state, so a lost device reports loss even inside a scene.
  if (loss_ != Loss::kNone) return D3DERR_DEVICELOST;
  if (inScene_) return D3DERR_INVALIDCALL;
  // Pacing happens before the frame is counted and handed over.
  PaceToRefresh();
  ++presentCount_;
  {
    PresentedFrame f;
    f.bits = backBuffer_->Bits();
    f.pitch = backBuffer_->Pitch();
    f.width = backBuffer_->Width();
    f.height = backBuffer_->Height();
    f.format = backBuffer_->Format();
    f.presentationInterval = params_.PresentationInterval;
    f.windowed = params_.Windowed;
    // The window is chosen in this order: the one passed to Present, then the device window from
    // the parameters, then the focus window given at creation.
    f.window = destWindow ? destWindow : (params_.hDeviceWindow ? params_.hDeviceWindow : window_);
    if (g_presentHandler) g_presentHandler(f);
    else SubmitToDisplay(f);
  }
  return D3D_OK;
}

// With a presentation interval other than "immediate" a frame is shown no
// sooner than one refresh after the one before, as waiting for the vertical
// blank would. A frame that comes late is shown at once and the count starts
// again from it.
void Direct3DDevice::PaceToRefresh() {
  // Immediate presentation is never delayed.
  if (params_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE) return;
  // A full-screen device with its own refresh rate uses that rate. Otherwise the desktop's rate is
  // used.
  UINT rate = (!params_.Windowed && params_.FullScreen_RefreshRateInHz) ? params_.FullScreen_RefreshRateInHz
                                                                        : RefreshRate();
  // max(1u, rate) avoids dividing by zero. At 60 Hz the period is 16.67 ms.
  double period = 1000.0 / std::max(1u, rate);
  DWORD now = timeGetTime();
  // The first paced present is shown at once and becomes the base that later due times are
  // measured from.
  if (!pacing_) {
    pacing_ = true;
    paceBase_ = now;
    nextDue_ = period;
    return;
  }
  // Taken as a DWORD difference, so a wrap of timeGetTime still gives the right elapsed time.
  double elapsed = static_cast<DWORD>(now - paceBase_);
  if (elapsed < nextDue_) {
    // Sleeps until the due time, rounded up. With 16.67 ms due and 10 ms elapsed, it sleeps 7 ms.
    Sleep(static_cast<DWORD>(std::ceil(nextDue_ - elapsed)));
    elapsed = static_cast<DWORD>(timeGetTime() - paceBase_);
  }
  // Normally the next frame is due one period later. If elapsed time has passed due + period (60
  // ms when 33.33 ms was due at 60 Hz), the schedule restarts at elapsed + period, 76.67 ms.
  nextDue_ = elapsed > nextDue_ + period ? elapsed + period : nextDue_ + period;
}

HRESULT Direct3DDevice::SetRenderTarget(DWORD index, Direct3DSurface* surface) {
  // Only index 0 is accepted, and only a render-target surface of this device.
  if (index != 0 || !surface || !surface->IsRenderTarget() || surface->Device() != this) return D3DERR_INVALIDCALL;
  // The new target is held before the old one is dropped, so setting the current target again
  // cannot delete it.
  Owner(surface)->HoldInternal();
  if (renderTarget_) Owner(renderTarget_)->DropInternal();
  renderTarget_ = surface;
  return D3D_OK;
}

HRESULT Direct3DDevice::GetRenderTarget(DWORD index, Direct3DSurface** surface) {
  if (index != 0 || !surface) return D3DERR_INVALIDCALL;
  // The caller gets a reference. For a texture's level, it is counted on the texture.
  renderTarget_->AddRef();
  *surface = renderTarget_;
  return D3D_OK;
}

HRESULT Direct3DDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float, DWORD) {
  // Depth or stencil flags fail even when the target flag is also given.
  if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;  // no depth buffer
  if (count > 0 && !rects) return D3DERR_INVALIDCALL;
  // Without the target flag, or while the device is lost, the call succeeds and nothing is
  // cleared.
  if (!(flags & D3DCLEAR_TARGET) || loss_ != Loss::kNone) return D3D_OK;
  Direct3DSurface* t = renderTarget_;
  // The colour is converted once into the target's raw pixel format.
  uint32_t raw = d3d9raster::PackValue(t->Format(), color);
  D3DRECT whole{0, 0, t->Width(), t->Height()};
  if (count == 0) {
    rects = &whole;
    count = 1;
  }
  for (DWORD i = 0; i < count; ++i) {
    // Each rect is clipped to the target, and empty results are skipped. For example, x from -5 to
    // 10 on a target 8 wide clears columns 0 to 7.
    int x0 = std::max(0, rects[i].x1), y0 = std::max(0, rects[i].y1);
    int x1 = std::min(t->Width(), rects[i].x2), y1 = std::min(t->Height(), rects[i].y2);
    if (x0 < x1 && y0 < y1) d3d9raster::FillRaw(t, x0, y0, x1, y1, raw);
  }
  return D3D_OK;
}

namespace {
// Reads and writes of the state tables, with the index checks they share.
template <size_t N, size_t M>
HRESULT SetState(DWORD (&table)[N][M], DWORD i, uint32_t j, DWORD value) {
  // Both indices are checked against the table's own dimensions.
  if (i >= N || j >= M) return D3DERR_INVALIDCALL;
  table[i][j] = value;
  return D3D_OK;
}
template <size_t N, size_t M>
HRESULT GetState(const DWORD (&table)[N][M], DWORD i, uint32_t j, DWORD* value) {
  if (!value || i >= N || j >= M) return D3DERR_INVALIDCALL;
  *value = table[i][j];
  return D3D_OK;
}
}  // namespace

HRESULT Direct3DDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  // Cast to unsigned so that negative enum values also fail.
  if (static_cast<uint32_t>(state) >= kRenderStateCount) return D3DERR_INVALIDCALL;
  renderStates_[state] = value;
  return D3D_OK;
}

HRESULT Direct3DDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) const {
  if (!value || static_cast<uint32_t>(state) >= kRenderStateCount) return D3DERR_INVALIDCALL;
  *value = renderStates_[state];
  return D3D_OK;
}

HRESULT Direct3DDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  return SetState(stageStates_, stage, type, value);
}

HRESULT Direct3DDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) const {
  return GetState(stageStates_, stage, type, value);
}

HRESULT Direct3DDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  return SetState(samplerStates_, sampler, type, value);
}

HRESULT Direct3DDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) const {
  return GetState(samplerStates_, sampler, type, value);
}

HRESULT Direct3DDevice::SetTexture(DWORD stage, Direct3DTexture* texture) {
  // Only stages below kTextureStageCount exist. Null unbinds the stage.
  if (stage >= kTextureStageCount) return D3DERR_INVALIDCALL;
  // The device draws only from textures it can reach: not from system memory.
  if (texture && (texture->Pool() == D3DPOOL_SYSTEMMEM || texture->Pool() == D3DPOOL_SCRATCH ||
                  texture->Device() != this))
    return D3DERR_INVALIDCALL;
  // Held before the old texture is dropped, so binding the same texture again cannot delete it.
  if (texture) texture->HoldInternal();
  if (textures_[stage]) textures_[stage]->DropInternal();
  textures_[stage] = texture;
  return D3D_OK;
}

HRESULT Direct3DDevice::SetStreamSource(UINT stream, Direct3DVertexBuffer* buffer, UINT offset, UINT stride) {
  // Only stream 0 exists. The offset and stride are checked only when drawing.
  if (stream != 0) return D3DERR_INVALIDCALL;
  if (buffer) buffer->HoldInternal();
  if (stream_) stream_->DropInternal();
  stream_ = buffer;
  streamOffset_ = offset;
  streamStride_ = stride;
  return D3D_OK;
}

HRESULT Direct3DDevice::SetIndices(Direct3DIndexBuffer* buffer) {
  // Null unbinds. The new buffer is held before the old one is dropped.
  if (buffer) buffer->HoldInternal();
  if (indices_) indices_->DropInternal();
  indices_ = buffer;
  return D3D_OK;
}

HRESULT Direct3DDevice::SetFVF(DWORD fvf) {
  // Any value is stored. It is checked only when drawing, by LayoutOf.
  fvf_ = fvf;
  return D3D_OK;
}

namespace {

// A list needs three vertices per triangle. A strip or fan needs the primitive count plus two, so
// 4 strip triangles take 6 vertices. Every other type gives 0.
UINT VertexCountFor(D3DPRIMITIVETYPE type, UINT primitives) {
  switch (type) {
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
  }
}

// The bytes of one vertex of a pre-transformed format, and where its parts are.
struct VertexLayout {
  // 16 bytes is the four floats of the position: x, y, z and rhw.
  UINT size = 16;
  int diffuse = -1, specular = -1, texture = -1;
};

bool LayoutOf(DWORD fvf, VertexLayout* l) {
  // Only pre-transformed positions are accepted. Any other position type makes the draw an invalid
  // call.
  if ((fvf & 0xE) != D3DFVF_XYZRHW) return false;
  if (fvf & D3DFVF_DIFFUSE) {
    // Parts follow the position in the order diffuse, specular, texture coordinates. Each colour
    // takes 4 bytes.
    l->diffuse = static_cast<int>(l->size);
    l->size += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    l->specular = static_cast<int>(l->size);
    l->size += 4;
  }
  UINT texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  // Only the first coordinate set is read, but the size counts every set.
  if (texCount > 0) l->texture = static_cast<int>(l->size);
  l->size += texCount * 8;  // two-component coordinates
  return true;
}

d3d9raster::Vertex DecodeVertex(const uint8_t* p, const VertexLayout& l) {
  float f[4];
  // z (f[2]) is copied but not used.
  std::memcpy(f, p, 16);
  d3d9raster::Vertex v;
  v.x = f[0];
  v.y = f[1];
  v.rhw = f[3];
  // A missing diffuse colour reads as opaque white, a missing specular as 0, and missing
  // coordinates as 0.
  v.diffuse = 0xFFFFFFFF;
  v.specular = 0;
  v.u = v.v = 0;
  if (l.diffuse >= 0) std::memcpy(&v.diffuse, p + l.diffuse, 4);
  if (l.specular >= 0) std::memcpy(&v.specular, p + l.specular, 4);
  if (l.texture >= 0) {
    float t[2];
    std::memcpy(t, p + l.texture, 8);
    v.u = t[0];
    v.v = t[1];
  }
  return v;
}

}  // namespace

bool Direct3DDevice::DrawableTarget() const { return loss_ == Loss::kNone && renderTarget_ != nullptr; }

HRESULT Direct3DDevice::DrawVertices(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* vertices,
                                     UINT vertexBytes, UINT stride, const uint8_t* indices, UINT indexBytes,
                                     D3DFORMAT indexFormat, UINT startIndex, int32_t baseVertex) {
  // Draws are accepted only between BeginScene and EndScene.
  if (!inScene_) return D3DERR_INVALIDCALL;
  UINT count = VertexCountFor(type, primitiveCount);
  if (count == 0) return primitiveCount == 0 ? D3D_OK : D3DERR_INVALIDCALL;  // only triangles are drawn
  VertexLayout layout;
  // The stride must hold at least one whole vertex of the current FVF.
  if (!LayoutOf(fvf_, &layout) || stride < layout.size) return D3DERR_INVALIDCALL;

  // The vertex number of each of the `count` positions of the primitive.
  std::vector<uint32_t>& order = scratchOrder_;
  order.resize(count);
  if (indices) {
    UINT indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    // The index range is checked in 64 bits so that startIndex + count cannot wrap.
    if ((static_cast<uint64_t>(startIndex) + count) * indexSize > indexBytes) return D3DERR_INVALIDCALL;
    for (UINT i = 0; i < count; ++i) {
      uint32_t index = 0;
      // Copies 2 or 4 index bytes into a zeroed 32-bit value.
      std::memcpy(&index, indices + (static_cast<size_t>(startIndex) + i) * indexSize, indexSize);
      // The base vertex is added in 64 bits, and a negative result is refused.
      int64_t v = static_cast<int64_t>(index) + baseVertex;
      if (v < 0) return D3DERR_INVALIDCALL;
      order[i] = static_cast<uint32_t>(v);
    }
  } else {
    // A non-indexed draw takes consecutive vertices starting at the base vertex.
    for (UINT i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(baseVertex) + i;
  }
  uint32_t first = *std::min_element(order.begin(), order.end());
  uint32_t last = *std::max_element(order.begin(), order.end());
  // Only the highest vertex used needs checking: its start plus one vertex must fit in the bytes
  // given.
  if (static_cast<uint64_t>(last) * stride + layout.size > vertexBytes) return D3DERR_INVALIDCALL;
  // All checks are done first, so a lost device still reports bad calls. With no target or while
  // lost, it draws nothing and succeeds.
  if (!DrawableTarget()) return D3D_OK;  // a lost device draws nothing

  std::vector<d3d9raster::Vertex>& decoded = scratchVertices_;
  // Only the range from lowest to highest vertex used is decoded. Indices 10, 11 and 12 decode
  // three vertices into slots 0 to 2.
  decoded.resize(last - first + 1);
  for (uint32_t v = first; v <= last; ++v)
    decoded[v - first] = DecodeVertex(vertices + static_cast<size_t>(v) * stride, layout);
  std::vector<uint32_t>& triangles = scratchTriangles_;
  triangles.clear();
  // For a strip, triangle 1 takes order[2], order[1], order[3]. A fan always shares order[0], so
  // triangle p is order[0], order[p+1], order[p+2].
  for (UINT p = 0; p < primitiveCount; ++p) {
    uint32_t a, b, c;
    if (type == D3DPT_TRIANGLELIST) {
      a = order[3 * p], b = order[3 * p + 1], c = order[3 * p + 2];
    } else if (type == D3DPT_TRIANGLESTRIP) {
      // Every second triangle of a strip is turned back to the strip's winding.
      a = order[p + (p & 1)], b = order[p + 1 - (p & 1)], c = order[p + 2];
    } else {
      a = order[0], b = order[p + 1], c = order[p + 2];
    }
    // Stored relative to first, to index into decoded.
    triangles.push_back(a - first);
    triangles.push_back(b - first);
    triangles.push_back(c - first);
  }
  d3d9raster::DrawContext ctx;
  ctx.target = renderTarget_;
  // Each stage gets the level surface of its bound texture, or null.
  for (int i = 0; i < kTextureStageCount; ++i) ctx.textures[i] = textures_[i] ? textures_[i]->Level() : nullptr;
  ctx.renderStates = renderStates_;
  ctx.stageStates = stageStates_;
  ctx.samplerStates = samplerStates_;
  d3d9raster::DrawTriangles(ctx, decoded.data(), triangles.data(), primitiveCount);
  return D3D_OK;
}

HRESULT Direct3DDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  // The offset must lie inside the buffer. Vertices are counted from it, and startVertex becomes
  // the base vertex.
  if (!stream_ || streamStride_ == 0 || streamOffset_ > stream_->Size()) return D3DERR_INVALIDCALL;
  return DrawVertices(type, primitiveCount, stream_->Data() + streamOffset_, stream_->Size() - streamOffset_,
                      streamStride_, nullptr, 0, D3DFMT_UNKNOWN, 0, static_cast<int32_t>(startVertex));
}

HRESULT Direct3DDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, UINT, UINT, UINT startIndex,
                                             UINT primitiveCount) {
  // Needs both a stream and an index buffer. The two unnamed vertex-range parameters are not used.
  if (!stream_ || !indices_ || streamStride_ == 0 || streamOffset_ > stream_->Size()) return D3DERR_INVALIDCALL;
  return DrawVertices(type, primitiveCount, stream_->Data() + streamOffset_, stream_->Size() - streamOffset_,
                      streamStride_, indices_->Data(), indices_->Size(), indices_->Format(), startIndex, baseVertex);
}

HRESULT Direct3DDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
  if (!vertices || stride == 0) return D3DERR_INVALIDCALL;
  UINT count = VertexCountFor(type, primitiveCount);
  // The caller's memory is taken to hold exactly count × stride bytes. The result is kept so that
  // stream 0 is unset whether or not the draw succeeded.
  HRESULT hr = DrawVertices(type, primitiveCount, static_cast<const uint8_t*>(vertices), count * stride, stride,
                            nullptr, 0, D3DFMT_UNKNOWN, 0, 0);
  // As on the system this stands for, drawing from the caller's memory unsets stream 0.
  SetStreamSource(0, nullptr, 0, 0);
  return hr;
}

}  // namespace os
