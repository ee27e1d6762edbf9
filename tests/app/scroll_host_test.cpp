// The scroll hosts of a dialog whose content is larger than its frame, on
// the headless dialog host: their place and range, the scroll requests of
// keys and of the mouse on a bar, the focus that never stays on a bar, and
// the GDI holder.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/dialog.h"
#include "dialog_input.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace {

using q4test::Key;

constexpr int kTemplate = 9201;
constexpr int kEdit = 1003;
constexpr int kEndKey = 0x79;  // F10: the probe ends the dialog
constexpr UINT kEndMessage = WM_USER + 9;

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) return 0;
  return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

// A child that notes the scroll requests offered to it and ends the dialog
// on F10, noting where the bars are then.
struct ScrollProbe : cCtrl {
  ScrollProbe() : cCtrl(2) {}
  int32_t OnScroll(UINT msg, WPARAM wParam, LPARAM) override {
    requests.push_back({msg, int(wParam & 0xFFFF)});
    return 0;
  }
  int32_t OnKey(WPARAM vk, LPARAM, int32_t) override;
  std::vector<std::pair<UINT, int>> requests;
};

class cScrollDlg;
cScrollDlg* g_pScrollDlg = nullptr;

class cScrollDlg : public cDlg {
 public:
  cScrollDlg() {
    g_pScrollDlg = this;
    m_pfnThunk = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      return g_pScrollDlg ? g_pScrollDlg->WindowProc(h, m, w, l) : 0;
    };
    SetTemplate(kTemplate, nullptr, nullptr);
    // Content of 600 x 400 in a client area of 240 x 150: both bars.
    SetDlgLayout(600, 400, 100, 100, 640, 480, WS_CAPTION, 0, 0, 0, 0, 3);
  }
  ~cScrollDlg() override { g_pScrollDlg = nullptr; }
  LRESULT OnInitDialog(WPARAM wParam, LPARAM lParam) override {
    cDlg::OnInitDialog(wParam, lParam);
    char none[1] = "";
    auto* edit = new cEditCtrl(EditBinding{kEdit, none, 1, 0, 1, 0});
    edit->Attach(this, kEdit);
    AddChild(edit);
    probe = new ScrollProbe;
    AddChild(probe);
    return 1;
  }
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    LRESULT r = DlgProc(hwnd, msg, wParam, lParam);
    if (msg == kEndMessage) End();
    return r;
  }
  void OnPaint() override { ++paints; }
  void End() {
    endH = m_pHScroll->m_nPos, endV = m_pVScroll->m_nPos;
    focusAtEnd = os::GetDlgCtrlID(os::GetFocus());
    EndDlg(1);
  }
  ScrollProbe* probe = nullptr;
  int paints = 0;
  int32_t endH = -1, endV = -1;
  int focusAtEnd = -1;  // the focused item's id
};

// The scroll requests that keys post come after the keys themselves: F10
// ends the dialog once those before it are served.
int32_t ScrollProbe::OnKey(WPARAM vk, LPARAM, int32_t) {
  if (vk == kEndKey) os::PostMessage(g_pScrollDlg->m_hWnd, kEndMessage, 0, 0);
  return 0;
}

os::SCROLLINFO InfoOf(HWND bar) {
  os::SCROLLINFO si{sizeof(os::SCROLLINFO), os::SIF_ALL, -1, -1, 0, -1, -1};
  os::GetScrollInfo(bar, os::SB_CTL, &si);
  return si;
}

class app_ScrollHost : public ::testing::Test {
 protected:
  void SetUp() override {
    os::RegisterClass(os::WNDCLASS{"Q4ScrollHostTestMain", &MainProc, 0});
    main_ = os::CreateWindow("Q4ScrollHostTestMain", "main", 0, 0, 0, 640, 480);
    ASSERT_NE(main_, nullptr);
    os::DlgTemplate t;
    t.id = kTemplate;
    t.caption = "スクロール";
    t.cx = 160, t.cy = 100;  // 240 x 150 pixels
    t.items = {{kEdit, os::DlgItemKind::Edit, 4, 4, 60, 12, ""}};
    os::RegisterDialogTemplate(t);
    Drain();
  }
  void TearDown() override {
    os::SetDialogResponder(nullptr);
    RemoveHooks();
    if (main_) os::DestroyWindow(main_);
    Drain();
  }
  static void Drain() {
    os::MSG m;
    while (os::PeekMessage(&m, nullptr, 0, 0, os::PM_REMOVE)) os::DispatchMessage(&m);
  }
  // A point of the dialog's client area in the main window's client area.
  POINT InMain(HWND dlg, int x, int y) {
    RECT r{};
    os::GetDialogRect(dlg, &r);
    POINT o{0, 0};
    os::ClientToScreen(main_, &o);
    return POINT{r.left - o.x + GetFrameMetric(SM_CXDLGFRAME) + x,
                 r.top - o.y + GetFrameMetric(SM_CYDLGFRAME) + GetFrameMetric(SM_CYCAPTION) + y};
  }
  void Click(HWND dlg, int x, int y) {
    POINT p = InMain(dlg, x, y);
    os::InjectMouseButton(main_, 1, true, p.x, p.y);
    os::InjectMouseButton(main_, 1, false, p.x, p.y);
  }
  HWND main_ = nullptr;
};

}  // namespace

TEST_F(app_ScrollHost, BarsLieAlongTheEdgesWithTheContentAsRangeAndFollowANewSize) {
  cScrollDlg dlg;
  std::vector<RECT> rects;
  std::vector<os::SCROLLINFO> infos;
  os::SetDialogResponder([&](HWND h) {
    for (int id : {kScrollHostH, kScrollHostV}) {
      HWND bar = os::GetDlgItem(h, id);
      RECT r{};
      os::GetDlgItemRect(bar, &r);
      rects.push_back(r);
      infos.push_back(InfoOf(bar));
      // The bar's procedure is the host's, in front of the control's own.
      EXPECT_EQ(os::GetProp(bar, "CTRL_SCROLL_CLASS"), id == kScrollHostH ? dlg.m_pHScroll : dlg.m_pVScroll);
    }
    os::SendMessage(h, WM_SIZE, 0, LPARAM(200 | (120 << 16)));
    for (int id : {kScrollHostH, kScrollHostV}) {
      RECT r{};
      os::GetDlgItemRect(os::GetDlgItem(h, id), &r);
      rects.push_back(r);
      infos.push_back(InfoOf(os::GetDlgItem(h, id)));
    }
    dlg.EndDlg(1);
  });
  ASSERT_EQ(dlg.DoModal(0), 1);
  ASSERT_EQ(rects.size(), 4u);
  auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  EXPECT_TRUE(same(rects[0], RECT{0, 134, 224, 150}));
  EXPECT_TRUE(same(rects[1], RECT{224, 0, 240, 134}));
  EXPECT_TRUE(same(rects[2], RECT{0, 104, 184, 120}));
  EXPECT_TRUE(same(rects[3], RECT{184, 0, 200, 104}));
  const int want[4][4] = {{0, 599, 224, 0}, {0, 399, 134, 0}, {0, 599, 184, 0}, {0, 399, 104, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(infos[size_t(i)].nMin, want[i][0]) << i;
    EXPECT_EQ(infos[size_t(i)].nMax, want[i][1]) << i;
    EXPECT_EQ(int(infos[size_t(i)].nPage), want[i][2]) << i;
    EXPECT_EQ(infos[size_t(i)].nPos, want[i][3]) << i;
  }
}

TEST_F(app_ScrollHost, KeysScrollByLineAndPageAndOnlyAChangeRepaints) {
  cScrollDlg dlg;
  os::SetDialogResponder([&](HWND) {
    // Up at the top changes nothing; Down a line; Page Down a page of 134;
    // Page Up back; Right a line, End a page of 224, Home back; Up to 0.
    for (int vk : {0x26, 0x28, 0x22, 0x21, 0x27, 0x23, 0x24, 0x26, 0x22, 0x22, 0x22, kEndKey}) Key(vk);
  });
  ASSERT_EQ(dlg.DoModal(0), 1);
  // Three pages from 0 stop at the last position, 400 - 134.
  EXPECT_EQ(dlg.endV, 266);
  EXPECT_EQ(dlg.endH, 1);
  // Every request but the first Up and the last Page Down moved a bar.
  EXPECT_EQ(dlg.paints, 9);
  std::vector<std::pair<UINT, int>> want = {
      {WM_VSCROLL, os::SB_LINEUP},   {WM_VSCROLL, os::SB_LINEDOWN},  {WM_VSCROLL, os::SB_PAGEDOWN},
      {WM_VSCROLL, os::SB_PAGEUP},   {WM_HSCROLL, os::SB_LINERIGHT}, {WM_HSCROLL, os::SB_PAGERIGHT},
      {WM_HSCROLL, os::SB_PAGELEFT}, {WM_VSCROLL, os::SB_LINEUP},    {WM_VSCROLL, os::SB_PAGEDOWN},
      {WM_VSCROLL, os::SB_PAGEDOWN}, {WM_VSCROLL, os::SB_PAGEDOWN},
  };
  EXPECT_EQ(dlg.probe->requests, want);
}

TEST_F(app_ScrollHost, TheMouseOnABarScrollsAndTheFocusGoesBackToTheEdit) {
  // The vertical bar: 16 x 134 at x 224; arrows of 16, a track of 102, a
  // thumb of 102 * 134 / 400 = 34 with 68 pixels of travel over positions
  // 0 .. 266.
  cScrollDlg dlg;
  os::SetDialogResponder([&](HWND h) {
    Click(h, 232, 8);    // the up arrow at the top: nothing moves
    Click(h, 232, 128);  // the down arrow: 1
    Click(h, 232, 100);  // the track below the thumb: a page, 135
    // The thumb now spans 50 .. 84: taken at 60 and dragged down 20 pixels,
    // its start at 70 is position (70 - 16) * 266 / 68 = 211.
    POINT from = InMain(h, 232, 60), to = InMain(h, 232, 80);
    os::InjectMouseButton(main_, 1, true, from.x, from.y);
    os::InjectMouseMove(main_, to.x, to.y);
    os::InjectMouseButton(main_, 1, false, to.x, to.y);
    Key(kEndKey);
  });
  ASSERT_EQ(dlg.DoModal(0), 1);
  EXPECT_EQ(dlg.endV, 211);
  EXPECT_EQ(dlg.endH, 0);
  std::vector<std::pair<UINT, int>> want = {
      {WM_VSCROLL, os::SB_LINEUP},     {WM_VSCROLL, os::SB_ENDSCROLL},      {WM_VSCROLL, os::SB_LINEDOWN},
      {WM_VSCROLL, os::SB_ENDSCROLL},  {WM_VSCROLL, os::SB_PAGEDOWN},       {WM_VSCROLL, os::SB_ENDSCROLL},
      {WM_VSCROLL, os::SB_THUMBTRACK}, {WM_VSCROLL, os::SB_THUMBPOSITION}, {WM_VSCROLL, os::SB_ENDSCROLL},
  };
  EXPECT_EQ(dlg.probe->requests, want);
  EXPECT_EQ(dlg.paints, 3);
  // A click gives a bar the focus; the dialog gives it back to its edit.
  EXPECT_EQ(dlg.focusAtEnd, kEdit);
}

TEST(app_GdiCtrl, HoldsTwoContextsWithBitmapsAndAFontUntilReleased) {
  cGdiCtrl gdi;
  EXPECT_EQ(gdi.m_nKind, 4);
  EXPECT_FALSE(gdi.Create(0, 4));
  ASSERT_TRUE(gdi.Create(8, 4));
  os::BITMAP bm{};
  ASSERT_NE(os::GetObject(gdi.m_hBmp2, sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 8);
  EXPECT_EQ(bm.bmHeight, 4);
  // The two contexts draw into their own bitmaps.
  gdi.m_hBmp->image.pixels[9] = 0x123456;
  ASSERT_TRUE(os::BitBlt(gdi.m_hDC2, 0, 0, 8, 4, gdi.m_hDC, 0, 0, os::SRCCOPY));
  EXPECT_EQ(gdi.m_hBmp2->image.pixels[9] & 0xFFFFFF, 0x123456u);
  // Made again, the old pair is released first (the leak check sees it).
  ASSERT_TRUE(gdi.Create(2, 2));
  EXPECT_EQ(gdi.m_hBmp->image.pixels.size(), 4u);
  gdi.Release();
  EXPECT_EQ(gdi.m_hDC, nullptr);
  EXPECT_EQ(gdi.m_hBmp2, nullptr);
  gdi.Release();  // twice is harmless
  if (gdi.CreateFont(-12, "ＭＳ Ｐゴシック")) {
    EXPECT_NE(gdi.m_hFont, nullptr);
    gdi.ReleaseFont();
  }
  EXPECT_EQ(gdi.m_hFont, nullptr);
  ASSERT_TRUE(gdi.Create(3, 3));  // the destructor releases what is held
}
