// Loads every resource of dedovizo.exe the way the program does, from a test program that links
// the same compiled resource script, and checks what the program relies on: the bitmaps' sizes
// and pixel format, the background's size and transparency, the colours under the text controls,
// the dialog templates' styles, fonts and controls, the string and the icon.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "res/resource.h"

namespace {

HMODULE Module() { return GetModuleHandleA(nullptr); }

// The bytes of a resource, or an empty vector when it is missing.
std::vector<uint8_t> ResourceBytes(LPCSTR name, LPCSTR type) {
  HRSRC found = FindResourceA(Module(), name, type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(Module(), found);
  const uint8_t* data = static_cast<const uint8_t*>(LockResource(loaded));
  return std::vector<uint8_t>(data, data + SizeofResource(Module(), found));
}

// ---------------------------------------------------------------------------------------------
// Bitmaps

struct BitmapCase {
  int id;
  int width;
  int height;
  bool strip;  // three equal cells side by side
};

const BitmapCase kBitmaps[] = {
    {IDB_PROGRESS_FILL, 460, 10, false},  {IDB_PROGRESS_MARKER, 7, 13, false},
    {IDB_MINIMIZE, 66, 21, true},         {IDB_CLOSE, 66, 21, true},
    {IDB_START, 267, 24, true},           {IDB_AGREE_CHECKED, 75, 21, true},
    {IDB_AGREE_UNCHECKED, 75, 21, true},  {IDB_START_DISABLED, 267, 24, true},
    {IDB_PAUSE, 267, 24, true},           {IDB_CONTINUE, 267, 24, true},
    {IDB_CHANGE_PATH, 282, 29, true},
};

TEST(Bitmaps, AreUncompressed32BitPicturesThatLoadBitmapLoads) {
  for (const BitmapCase& c : kBitmaps) {
    SCOPED_TRACE("bitmap " + std::to_string(c.id));
    std::vector<uint8_t> bytes = ResourceBytes(MAKEINTRESOURCEA(c.id), MAKEINTRESOURCEA(2));
    ASSERT_GE(bytes.size(), sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER info;
    std::memcpy(&info, bytes.data(), sizeof info);
    EXPECT_EQ(info.biSize, sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(info.biBitCount, 32);
    EXPECT_EQ(info.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(info.biWidth, c.width);
    EXPECT_EQ(info.biHeight, c.height);  // positive: rows bottom-up
    EXPECT_EQ(bytes.size(), sizeof info + size_t(c.width) * c.height * 4);
    if (c.strip) {
      EXPECT_EQ(c.width % 3, 0) << "cells of unequal width";
    }

    HBITMAP loaded = LoadBitmapA(Module(), MAKEINTRESOURCEA(c.id));
    ASSERT_NE(loaded, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(loaded, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, c.width);
    EXPECT_EQ(bm.bmHeight, c.height);
    DeleteObject(loaded);

    // The hover button loads its strips this way.
    HANDLE image = LoadImageA(Module(), MAKEINTRESOURCEA(c.id), IMAGE_BITMAP, 0, 0,
                              LR_LOADMAP3DCOLORS);
    EXPECT_NE(image, nullptr);
    if (image) DeleteObject(image);
  }
}

TEST(Bitmaps, ThreeCellsOfAStripDiffer) {
  // Normal, hover and pressed must look different, or the button gives no feedback; the greyed
  // start picture is the one strip whose cells are all alike.
  for (const BitmapCase& c : kBitmaps) {
    if (!c.strip) continue;
    SCOPED_TRACE("bitmap " + std::to_string(c.id));
    std::vector<uint8_t> bytes = ResourceBytes(MAKEINTRESOURCEA(c.id), MAKEINTRESOURCEA(2));
    ASSERT_FALSE(bytes.empty());
    const uint8_t* pixels = bytes.data() + sizeof(BITMAPINFOHEADER);
    int cell = c.width / 3;
    auto cellBytes = [&](int index) {
      std::string out;
      for (int y = 0; y < c.height; ++y)
        out.append(reinterpret_cast<const char*>(pixels + (y * c.width + index * cell) * 4),
                   cell * 4);
      return out;
    };
    bool allAlike = cellBytes(0) == cellBytes(1) && cellBytes(1) == cellBytes(2);
    EXPECT_EQ(allAlike, c.id == IDB_START_DISABLED);
  }
}

// ---------------------------------------------------------------------------------------------
// The background picture

class GdiplusSession : public ::testing::Test {
 protected:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&m_token, &input, nullptr), Gdiplus::Ok);
  }
  void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }

  // Decodes the background as the program does: from a copy of the resource in global memory.
  Gdiplus::GpBitmap* LoadBackground() {
    std::vector<uint8_t> bytes = ResourceBytes(MAKEINTRESOURCEA(IDR_BACKGROUND), RT_BACKGROUND_TYPE);
    if (bytes.empty()) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    IStream* stream = nullptr;
    if (CreateStreamOnHGlobal(block, TRUE, &stream) != S_OK) return nullptr;
    Gdiplus::GpBitmap* bitmap = nullptr;
    Gdiplus::DllExports::GdipCreateBitmapFromStream(stream, &bitmap);
    stream->Release();
    return bitmap;
  }

  ULONG_PTR m_token = 0;
};

uint32_t Pixel(Gdiplus::GpBitmap* bitmap, int x, int y) {
  Gdiplus::ARGB argb = 0;
  Gdiplus::DllExports::GdipBitmapGetPixel(bitmap, x, y, &argb);
  return argb;
}

TEST(Background, IsA502By371PngWithEightBitAlpha) {
  std::vector<uint8_t> bytes = ResourceBytes(MAKEINTRESOURCEA(IDR_BACKGROUND), RT_BACKGROUND_TYPE);
  ASSERT_GE(bytes.size(), 33u);
  EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 12, "IHDR", 4), 0);
  auto be32 = [&](size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
           uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
  };
  EXPECT_EQ(be32(16), uint32_t(BACKGROUND_WIDTH));
  EXPECT_EQ(be32(20), uint32_t(BACKGROUND_HEIGHT));
  EXPECT_EQ(bytes[24], 8);  // bits per channel
  EXPECT_EQ(bytes[25], 6);  // colour with alpha
  // It is not a bitmap resource: the bitmap path must not find it.
  EXPECT_EQ(FindResourceA(Module(), MAKEINTRESOURCEA(IDR_BACKGROUND), MAKEINTRESOURCEA(2)),
            nullptr);
}

TEST_F(GdiplusSession, BackgroundHasTransparentSoftCornersAndAnOpaqueMiddle) {
  Gdiplus::GpBitmap* bitmap = LoadBackground();
  ASSERT_NE(bitmap, nullptr);
  UINT width = 0, height = 0;
  Gdiplus::DllExports::GdipGetImageWidth(bitmap, &width);
  Gdiplus::DllExports::GdipGetImageHeight(bitmap, &height);
  EXPECT_EQ(width, UINT(BACKGROUND_WIDTH));
  EXPECT_EQ(height, UINT(BACKGROUND_HEIGHT));
  const int w = BACKGROUND_WIDTH, h = BACKGROUND_HEIGHT;
  for (POINT corner : {POINT{0, 0}, POINT{w - 1, 0}, POINT{0, h - 1}, POINT{w - 1, h - 1},
                       POINT{3, 3}, POINT{w - 4, h - 4}}) {
    EXPECT_EQ(Pixel(bitmap, corner.x, corner.y) >> 24, 0u)
        << "at " << corner.x << "," << corner.y;
  }
  // The window's face is opaque everywhere inside the rounded outline: a translucent spot would
  // let the desktop show through the middle of the window.
  int translucent = 0;
  for (int y = 16; y < h - 16; ++y)
    for (int x = 16; x < w - 16; ++x)
      if (Pixel(bitmap, x, y) >> 24 != 255u) ++translucent;
  EXPECT_EQ(translucent, 0);
  // Soft: along the bottom edge the alpha passes through values between 0 and 255.
  int partial = 0;
  for (int y = h - 12; y < h; ++y) {
    uint32_t alpha = Pixel(bitmap, w / 2, y) >> 24;
    if (alpha > 0 && alpha < 255) ++partial;
  }
  EXPECT_GE(partial, 2);
  Gdiplus::DllExports::GdipDisposeImage(bitmap);
}

TEST_F(GdiplusSession, TextControlsLieOnTheFlatColoursTheirOwnerPaints) {
  // The folder label and line (and later the status line, 200 pixels wider) paint
  // RGB(242, 245, 248) behind their text, link 1011 RGB(247, 249, 251). The picture must be
  // exactly that colour there, with room for other font metrics (a few pixels each way).
  struct Area {
    const char* name;
    int x, y, cx, cy;  // dialog units
    int extraWidth;    // pixels
    uint32_t rgb;
  };
  const Area areas[] = {
      {"status line", 16, 169, 47, 8, 200, 0xF2F5F8},
      {"folder line", 62, 170, 187, 8, 0, 0xF2F5F8},
      {"full package link", 169, 220, 73, 8, 0, 0xF7F9FB},
  };
  Gdiplus::GpBitmap* bitmap = LoadBackground();
  ASSERT_NE(bitmap, nullptr);
  for (const Area& a : areas) {
    // One dialog unit is about 1.5 pixels of the picture each way.
    int left = a.x * 3 / 2 - 2, top = a.y * 3 / 2 - 3;
    int right = (a.x + a.cx) * 3 / 2 + a.extraWidth + 2, bottom = (a.y + a.cy) * 3 / 2 + 3;
    int wrong = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (Pixel(bitmap, x, y) != (0xFF000000u | a.rgb)) ++wrong;
    EXPECT_EQ(wrong, 0) << a.name;
  }
  Gdiplus::DllExports::GdipDisposeImage(bitmap);
}

// ---------------------------------------------------------------------------------------------
// Dialog templates, read from the resource bytes (extended template form)

struct TemplateControl {
  uint32_t exStyle = 0, style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  uint32_t id = 0;
  std::wstring className;  // or "#n" for a predefined class ordinal
  std::wstring text;       // or "#n" for a resource ordinal
};

struct DialogTemplate {
  uint32_t exStyle = 0, style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::wstring title;
  int pointSize = 0, charset = 0;
  std::wstring face;
  std::vector<TemplateControl> controls;
};

class TemplateReader {
 public:
  explicit TemplateReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
  uint16_t Word() { uint16_t v = 0; Copy(&v, 2); return v; }
  uint32_t Dword() { uint32_t v = 0; Copy(&v, 4); return v; }
  uint8_t Byte() { uint8_t v = 0; Copy(&v, 1); return v; }
  int Short() { return static_cast<int16_t>(Word()); }
  std::wstring String() {
    std::wstring s;
    for (uint16_t c = Word(); c != 0 && Ok(); c = Word()) s += wchar_t(c);
    return s;
  }
  std::wstring StringOrOrdinal() {
    uint16_t first = Word();
    if (first == 0xFFFF) return L"#" + std::to_wstring(Word());
    std::wstring s;
    for (uint16_t c = first; c != 0 && Ok(); c = Word()) s += wchar_t(c);
    return s;
  }
  void AlignDword() { m_at = (m_at + 3) & ~size_t(3); }
  bool Ok() const { return m_at <= m_bytes.size(); }

 private:
  void Copy(void* out, size_t n) {
    if (m_at + n <= m_bytes.size()) std::memcpy(out, m_bytes.data() + m_at, n);
    m_at += n;
  }
  const std::vector<uint8_t>& m_bytes;
  size_t m_at = 0;
};

bool ReadTemplate(int id, DialogTemplate& out) {
  std::vector<uint8_t> bytes = ResourceBytes(MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));
  if (bytes.empty()) return false;
  TemplateReader r(bytes);
  if (r.Word() != 1 || r.Word() != 0xFFFF) return false;  // extended template
  r.Dword();                                               // help id
  out.exStyle = r.Dword();
  out.style = r.Dword();
  int count = r.Word();
  out.x = r.Short(); out.y = r.Short(); out.cx = r.Short(); out.cy = r.Short();
  r.StringOrOrdinal();  // menu
  r.StringOrOrdinal();  // class
  out.title = r.String();
  if (out.style & DS_SETFONT) {
    out.pointSize = r.Word();
    r.Word();  // weight
    r.Byte();  // italic
    out.charset = r.Byte();
    out.face = r.String();
  }
  for (int i = 0; i < count; ++i) {
    r.AlignDword();
    TemplateControl c;
    r.Dword();  // help id
    c.exStyle = r.Dword();
    c.style = r.Dword();
    c.x = r.Short(); c.y = r.Short(); c.cx = r.Short(); c.cy = r.Short();
    c.id = r.Dword();
    c.className = r.StringOrOrdinal();
    c.text = r.StringOrOrdinal();
    uint16_t extra = r.Word();
    for (uint16_t k = 0; k < extra; ++k) r.Byte();
    out.controls.push_back(c);
  }
  return r.Ok();
}

const wchar_t kSongTi[] = L"\u5b8b\u4f53";  // 宋体
const wchar_t kButton[] = L"BUTTON";
const wchar_t kStatic[] = L"STATIC";

// A template names a system class by ordinal (0x80 button, 0x82 static) or by name.
std::wstring ClassName(const std::wstring& inTemplate) {
  if (inTemplate == L"#128") return kButton;
  if (inTemplate == L"#130") return kStatic;
  std::wstring upper;
  for (wchar_t c : inTemplate) upper += (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c;
  return upper;
}

TEST(Templates, InstallerWindowIsBorderlessWithItsControlsInTabOrder) {
  DialogTemplate t;
  ASSERT_TRUE(ReadTemplate(IDD_INSTALLER, t));
  EXPECT_EQ(t.style & (WS_POPUP | WS_VISIBLE), DWORD(WS_POPUP | WS_VISIBLE));
  EXPECT_EQ(t.style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME | DS_MODALFRAME | WS_DLGFRAME), 0u);
  EXPECT_EQ(t.exStyle, DWORD(WS_EX_APPWINDOW));
  EXPECT_EQ(t.cx, 335);
  EXPECT_EQ(t.cy, 249);
  EXPECT_EQ(t.pointSize, 9);
  EXPECT_EQ(t.face, kSongTi);

  struct Expected {
    uint32_t id;
    const wchar_t* cls;
    uint32_t style;  // the bits that must be set (besides WS_CHILD | WS_VISIBLE)
    int x, y, cx, cy;
    bool transparent;
    const wchar_t* text;
  };
  const uint32_t ownerDrawn = BS_OWNERDRAW | WS_TABSTOP;
  const Expected expected[] = {
      {IDC_START, kButton, ownerDrawn, 264, 216, 50, 14, false, L""},
      {IDC_PROGRESS_PLACE, kStatic, SS_BITMAP, 14, 199, 5, 9, false, L"#132"},
      {IDC_CLOSE, kButton, ownerDrawn, 313, 9, 14, 14, false, L""},
      {IDC_MINIMIZE, kButton, ownerDrawn, 295, 9, 14, 14, false, L""},
      {IDC_AGREE, kButton, ownerDrawn, 15, 219, 16, 14, false, L""},
      {IDC_LINK_SITE, kStatic, SS_LEFT, 35, 222, 89, 8, true,
       L"\u6211\u5df2\u9605\u8bfb\u5e76\u540c\u610f\u4f7f\u7528\u534f\u8bae"},
      {IDC_CHANGE_PATH, kButton, ownerDrawn, 263, 167, 50, 16, false, L""},
      {IDC_STATUS, kStatic, SS_LEFT, 16, 169, 47, 8, true, L"\u5b89\u88c5\u8def\u5f84"},
      // One line, never wrapped: a folder too long for it is shortened in the middle.
      {IDC_INSTALL_PATH, kStatic, SS_LEFTNOWORDWRAP, 62, 170, 187, 8, true, L""},
      {IDC_LINK_FULL_PACKAGE, kStatic, SS_LEFT, 169, 220, 73, 8, true,
       L"\u624b\u52a8\u4e0b\u8f7d\u5b8c\u6574\u5b89\u88c5\u5305"},
  };
  ASSERT_EQ(t.controls.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const TemplateControl& c = t.controls[i];
    SCOPED_TRACE("control " + std::to_string(e.id));
    EXPECT_EQ(c.id, e.id);
    EXPECT_EQ(ClassName(c.className), e.cls);
    EXPECT_EQ(c.style & (WS_CHILD | WS_VISIBLE), DWORD(WS_CHILD | WS_VISIBLE));
    if (e.cls == kButton)
      EXPECT_EQ(c.style & (0xF | WS_TABSTOP), e.style);  // the button type bits
    else
      EXPECT_EQ(c.style & SS_TYPEMASK, e.style);
    EXPECT_EQ(c.x, e.x); EXPECT_EQ(c.y, e.y); EXPECT_EQ(c.cx, e.cx); EXPECT_EQ(c.cy, e.cy);
    EXPECT_EQ((c.exStyle & WS_EX_TRANSPARENT) != 0, e.transparent);
    EXPECT_EQ(c.text, e.text);
    EXPECT_EQ((c.style & SS_PATHELLIPSIS) != 0, e.id == IDC_INSTALL_PATH);
  }
}

TEST(Templates, ProgressStripIsAChildPanelWithTheFillPicture) {
  DialogTemplate t;
  ASSERT_TRUE(ReadTemplate(IDD_PROGRESS_STRIP, t));
  EXPECT_EQ(t.style, DWORD(WS_CHILD | DS_CONTROL | DS_SETFONT));
  EXPECT_EQ(t.x, 0); EXPECT_EQ(t.y, 0); EXPECT_EQ(t.cx, 307); EXPECT_EQ(t.cy, 7);
  EXPECT_EQ(t.pointSize, 9);
  EXPECT_EQ(t.face, kSongTi);
  ASSERT_EQ(t.controls.size(), 1u);
  const TemplateControl& fill = t.controls[0];
  EXPECT_EQ(fill.id, DWORD(IDC_PROGRESS_FILL));
  EXPECT_EQ(ClassName(fill.className), kStatic);
  EXPECT_EQ(fill.style, DWORD(WS_CHILD | WS_VISIBLE | SS_BITMAP));
  EXPECT_EQ(fill.x, 0); EXPECT_EQ(fill.y, 0); EXPECT_EQ(fill.cx, 307); EXPECT_EQ(fill.cy, 15);
  EXPECT_EQ(fill.text, L"#131");
}

TEST(Templates, AboutBoxHasCaptionIconVersionRightsAndOk) {
  DialogTemplate t;
  ASSERT_TRUE(ReadTemplate(IDD_ABOUTBOX, t));
  EXPECT_EQ(t.cx, 235);
  EXPECT_EQ(t.cy, 55);
  EXPECT_EQ(t.title, L"\u5173\u4e8e RIzedidore");
  EXPECT_EQ(t.pointSize, 9);
  EXPECT_EQ(t.face, kSongTi);
  ASSERT_EQ(t.controls.size(), 4u);
  EXPECT_EQ(t.controls[0].style & SS_TYPEMASK, DWORD(SS_ICON));
  EXPECT_EQ(t.controls[0].text, L"#128");
  EXPECT_EQ(t.controls[1].text, L"RIzedidore 1.0 \u7248");
  EXPECT_FALSE(t.controls[2].text.empty());
  EXPECT_EQ(t.controls[3].id, DWORD(IDOK));
  EXPECT_EQ(t.controls[3].text, L"\u786e\u5b9a");
}

// ---------------------------------------------------------------------------------------------
// The templates made into windows

INT_PTR CALLBACK PlainDialogProc(HWND, UINT msg, WPARAM, LPARAM) {
  return msg == WM_INITDIALOG;
}

TEST(Windows, InstallerTemplateMakesAWindowTheSizeOfThePicture) {
  HWND dialog = CreateDialogParamA(Module(), MAKEINTRESOURCEA(IDD_INSTALLER), nullptr,
                                   PlainDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  RECT rc;
  GetWindowRect(dialog, &rc);
  int width = rc.right - rc.left, height = rc.bottom - rc.top;
  std::printf("template %d makes a window of %d x %d pixels\n", IDD_INSTALLER, width, height);
  // Within a tenth of the picture's size; with an unmapped dialog font it comes out about
  // twice as large and every picture is stretched.
  EXPECT_NEAR(width, BACKGROUND_WIDTH, BACKGROUND_WIDTH / 10);
  EXPECT_NEAR(height, BACKGROUND_HEIGHT, BACKGROUND_HEIGHT / 10);
  EXPECT_NE(GetSystemMenu(dialog, FALSE), nullptr) << "the About item needs a system menu";

  // The templates' texts, read through the wide call.
  wchar_t text[64] = {};
  GetDlgItemTextW(dialog, IDC_STATUS, text, 64);
  EXPECT_STREQ(text, L"安装路径");
  GetDlgItemTextW(dialog, IDC_LINK_FULL_PACKAGE, text, 64);
  EXPECT_STREQ(text, L"手动下载完整安装包");

  // The marker shows its picture.
  HBITMAP marker = reinterpret_cast<HBITMAP>(
      SendDlgItemMessageA(dialog, IDC_PROGRESS_PLACE, STM_GETIMAGE, IMAGE_BITMAP, 0));
  ASSERT_NE(marker, nullptr);
  BITMAP bm{};
  GetObjectA(marker, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 7);
  EXPECT_EQ(bm.bmHeight, 13);

  // The strip as a child of the window: its picture control takes the fill's size.
  HWND strip = CreateDialogParamA(Module(), MAKEINTRESOURCEA(IDD_PROGRESS_STRIP), dialog,
                                  PlainDialogProc, 0);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(GetParent(strip), dialog);
  RECT fill;
  GetWindowRect(GetDlgItem(strip, IDC_PROGRESS_FILL), &fill);
  EXPECT_EQ(fill.right - fill.left, 460);
  EXPECT_EQ(fill.bottom - fill.top, 10);
  RECT stripRect;
  GetWindowRect(strip, &stripRect);
  std::printf("template %d makes a strip of %ld x %ld pixels\n", IDD_PROGRESS_STRIP,
              stripRect.right - stripRect.left, stripRect.bottom - stripRect.top);
  DestroyWindow(dialog);
}

// ---------------------------------------------------------------------------------------------
// String, icon, manifest

// The program loads it through the wide call, whatever the ANSI code page.
TEST(Strings, AboutItemTextLoadsWide) {
  wchar_t wide[64] = {};
  ASSERT_GT(LoadStringW(Module(), IDS_ABOUTBOX, wide, 64), 0);
  EXPECT_STREQ(wide, L"\u5173\u4e8e RIzedidore(&A)...");
}

TEST(Icon, HasSmallAndLargeImages) {
  for (int size : {16, 32, 48}) {
    HANDLE icon = LoadImageA(Module(), MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON, size, size, 0);
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(static_cast<HICON>(icon), &info));
    BITMAP bm{};
    GetObjectA(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, size);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(static_cast<HICON>(icon));
  }
  EXPECT_NE(LoadIconA(Module(), MAKEINTRESOURCEA(IDR_MAINFRAME)), nullptr);
}

TEST(Manifest, AsksForAdministratorRights) {
  std::vector<uint8_t> bytes = ResourceBytes(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("level=\"requireAdministrator\""), std::string::npos);
  EXPECT_NE(text.find("uiAccess=\"false\""), std::string::npos);
  EXPECT_NE(text.find("name=\"dedovizo.exe.manifest\""), std::string::npos);
  EXPECT_NE(text.find("version=\"1.0.0.0\""), std::string::npos);
  EXPECT_NE(text.find("processorArchitecture=\"X86\""), std::string::npos);
}

}  // namespace
