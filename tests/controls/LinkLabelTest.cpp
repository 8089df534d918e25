// The link label: the error texts, the browser command line, the fitting rule, the bound
// label's font, size, cursor, capture and tooltip, the shell's open and the ".htm" fallback
// with a recorder program standing in for the browser, and the message boxes of a failure.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include "ControlsHost.h"
#include "ControlsTestIds.h"
#include "skin/CLinkLabel.h"
#include "sys/BrowserWin32.h"
#include "sys/WideWin32.h"

using namespace controls_test;

namespace {

// A label whose shell answers what the test says: the shell itself cannot be made to answer
// 32 ("DLL not found"), the one result that leads to the registered browser.
class ScriptedShellLabel : public CLinkLabel {
 public:
  int shellResult = 32;
  int shellCalls = 0;
  int paints = 0;

 protected:
  int ShellOpen(const std::string&, int) override {
    ++shellCalls;
    return shellResult;
  }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_PAINT) ++paints;
    return CLinkLabel::WindowProc(msg, wParam, lParam);
  }
};

SIZE TextExtent(HWND label, HFONT font) {
  const std::wstring text = sys::Wide(WindowText(label));
  SIZE extent = {0, 0};
  HDC dc = GetDC(label);
  HGDIOBJ previous = SelectObject(dc, font);
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, previous);
  ReleaseDC(label, dc);
  return extent;
}

RECT ToolRect(HWND tip, HWND owner) {
  TOOLINFOA info = {};
  info.cbSize = TTTOOLINFOA_V2_SIZE;
  info.hwnd = owner;
  info.uId = 1;
  SendMessageA(tip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&info));
  return info.rect;
}

// Registry values of the test prefix's classes root.
bool SetDefaultValue(const std::string& key, const std::string& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &handle, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG status = RegSetValueExA(handle, nullptr, 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>(value.size() + 1));
  RegCloseKey(handle);
  return status == ERROR_SUCCESS;
}

void DeleteKeyPath(const std::string& key) {  // "a\\b\\c": deletes c, then b, then a
  std::string path = key;
  for (;;) {
    RegDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str());
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos) return;
    path.resize(slash);
  }
}

// The file's text, or false while it cannot be opened (for a moment after its rename into
// place, the writer may still hold it).
bool ReadFileText(const std::string& path, std::string* text) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD got = 0;
  const BOOL read = ReadFile(file, buffer, sizeof(buffer), &got, nullptr);
  CloseHandle(file);
  if (!read) return false;
  text->assign(buffer, got);
  return true;
}

const char kTestClass[] = "DedoTestPage";
const char kPackageUrl[] = "http://localhost/download/OrvakQPSetup.exe";

class LinkLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, folder, MAX_PATH);
    *strrchr(folder, '\\') = '\0';
    recorder = std::string(folder) + "\\url_recorder.exe";
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    record = std::string(temp) + "dedo-url-record-" + std::to_string(GetCurrentProcessId());
    SetEnvironmentVariableA("DEDO_URL_RECORD", record.c_str());
    DeleteFileA(record.c_str());

    // The prefix's own ".htm" class is put back afterwards.
    hadHtm = sys::QueryRegDefault(HKEY_CLASSES_ROOT, ".htm", &savedHtm) == ERROR_SUCCESS;

    ASSERT_TRUE(host.Open());
    ASSERT_TRUE(MovePointerTo(host, 420, 300));
  }
  void TearDown() override {
    MovePointerTo(host, 420, 300);
    PumpPending();
    if (hadHtm) SetDefaultValue(".htm", savedHtm);
    DeleteKeyPath(std::string(kTestClass) + "\\shell\\open\\command");
    DeleteKeyPath("dedotest\\shell\\open\\command");
    DeleteFileA(record.c_str());
  }
  // What the recorder was started with, once its whole record is there: the command line
  // and the line end the recorder writes after it.
  std::string RecordedCommandLine() {
    std::string text;
    const bool whole = PumpUntil([&] {
      return ReadFileText(record, &text) && !text.empty() && text.back() == '\n';
    });
    if (!whole) return "(no whole record: \"" + text + "\")";
    DeleteFileA(record.c_str());
    text.pop_back();
    return text;
  }

  HostDialog host;
  std::string recorder, record, savedHtm;
  bool hadHtm = false;
};

}  // namespace

TEST(LinkLabelTexts, EveryShellErrorHasItsText) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {0, "The operating system is out\nof memory or resources."},
      {2, "The specified file was not found."},
      {3, "The specified path was not found."},
      {5, "The operating system denied\naccess to the specified file."},
      {8, "There was not enough memory to complete the operation."},
      {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
      {26, "A sharing violation occurred. "},
      {27, "The filename association is\nincomplete or invalid."},
      {28, "The DDE transaction could not\nbe completed because the request timed out."},
      {29, "The DDE transaction failed."},
      {30, "The DDE transaction could not\nbe completed because other DDE transactions\n"
           "were being processed."},
      {31, "There is no application associated\nwith the given filename extension."},
      {32, "The specified dynamic-link library was not found."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, CLinkLabel::OpenErrorText(c.code)) << c.code;
  const int unknown[] = {1, 4, 6, 7, 9, 10, 12, 18, 25, 33, 42, -1, -2147483647 - 1};
  for (int code : unknown) {
    EXPECT_EQ("Unknown Error (" + std::to_string(code) + ") occurred.",
              CLinkLabel::OpenErrorText(code));
  }
}

// A browser command that cannot start is told with the box for its cause, never as "out of
// memory" by default.
TEST(LinkLabelTexts, EachStartErrorGetsTheBoxOfItsCause) {
  const struct {
    DWORD error;
    int code;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, 2},      {ERROR_PATH_NOT_FOUND, 3},
      {ERROR_INVALID_NAME, 3},        {ERROR_ACCESS_DENIED, 5},
      {ERROR_NOT_ENOUGH_MEMORY, 8},   {ERROR_OUTOFMEMORY, 8},
      {ERROR_BAD_FORMAT, 11},         {ERROR_BAD_EXE_FORMAT, 11},
      {ERROR_EXE_MACHINE_TYPE_MISMATCH, 11},
      {ERROR_SHARING_VIOLATION, 26},  {ERROR_DDE_FAIL, 29},
      {ERROR_NO_ASSOCIATION, 31},     {ERROR_DLL_NOT_FOUND, 32},
      {ERROR_MOD_NOT_FOUND, 32},      {ERROR_NO_SYSTEM_RESOURCES, 0},
      {ERROR_COMMITMENT_LIMIT, 0},
      // No box of its own: the number is told, and it stays a failure.
      {740 /* elevation required */, -740}, {ERROR_INVALID_PARAMETER, -87},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, sys::LaunchErrorCode(c.error)) << c.error;
  EXPECT_EQ("The operating system denied\naccess to the specified file.",
            CLinkLabel::OpenErrorText(sys::LaunchErrorCode(ERROR_ACCESS_DENIED)));
  EXPECT_EQ("Unknown Error (-740) occurred.",
            CLinkLabel::OpenErrorText(sys::LaunchErrorCode(740)));
}

TEST(LinkLabelTexts, BrowserCommandIsCutAtThePlaceholder) {
  const struct {
    const char* command;
    const char* expected;
  } cases[] = {
      // Quoted placeholder: the space before it stays, one more comes with the URL.
      {"\"C:\\Browser\\b.exe\" -nohome \"%1\"", "\"C:\\Browser\\b.exe\" -nohome  http://h/"},
      // Bare placeholder: what follows it is dropped.
      {"C:\\Browser\\b.exe %1 -new", "C:\\Browser\\b.exe  http://h/"},
      // No placeholder: the whole command, a space and the URL.
      {"C:\\Browser\\b.exe -url", "C:\\Browser\\b.exe -url http://h/"},
      // The quoted form is looked for first, even after a bare one.
      {"b.exe %1 \"%1\"", "b.exe %1  http://h/"},
      // Double-byte text before the placeholder stays whole.
      {"\"C:\\浏览器\\b.exe\" \"%1\"", "\"C:\\浏览器\\b.exe\"  http://h/"},
      {"", " http://h/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, sys::BrowserCommandLine(c.command, "http://h/")) << c.command;
  }
}

TEST(LinkLabelFit, RectangleFollowsTheAlignmentBits) {
  const struct {
    DWORD style;
    RECT rect;
    SIZE text;
    RECT expected;
  } cases[] = {
      {SS_LEFT, {10, 20, 110, 40}, {41, 12}, {10, 20, 51, 32}},
      {SS_CENTER, {10, 20, 110, 40}, {41, 12}, {39, 20, 81, 32}},  // 29 in from each side
      {SS_RIGHT, {10, 20, 110, 40}, {41, 12}, {69, 20, 110, 32}},
      {SS_CENTER | SS_RIGHT, {10, 20, 110, 40}, {41, 12}, {39, 20, 81, 32}},  // centre first
      {SS_CENTERIMAGE, {10, 20, 110, 50}, {41, 12}, {10, 29, 51, 41}},
      {SS_CENTERIMAGE, {10, 20, 110, 29}, {41, 12}, {10, 19, 51, 30}},  // -1: grows
      {SS_CENTER, {0, 0, 30, 10}, {41, 10}, {-5, 0, 35, 10}},  // (30-41)/2 = -5 each side
      {SS_LEFT, {0, 0, 30, 10}, {0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const RECT r = CLinkLabel::FitRect(c.rect, c.text, c.style);
    EXPECT_EQ(c.expected.left, r.left) << "style " << c.style << " width " << c.text.cx;
    EXPECT_EQ(c.expected.top, r.top) << "style " << c.style << " width " << c.text.cx;
    EXPECT_EQ(c.expected.right, r.right) << "style " << c.style << " width " << c.text.cx;
    EXPECT_EQ(c.expected.bottom, r.bottom) << "style " << c.style << " width " << c.text.cx;
  }
}

TEST_F(LinkLabelTest, BindingUnderlinesFitsAndAddsTheTip) {
  const struct {
    int id;
    const char* urlBeforeBinding;
  } cases[] = {
      {IDC_LINK_LEFT, nullptr},          // no URL: the text becomes the URL
      {IDC_LINK_CENTER, "http://localhost/"},
      {IDC_LINK_RIGHT, "http://localhost/"},
      {IDC_LINK_CENTERIMAGE, "http://localhost/"},
      {IDC_LINK_EMPTY, kPackageUrl},     // no text: the URL becomes the text
  };
  CLinkLabel labels[5];
  for (size_t i = 0; i < 5; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(testing::Message() << "control " << c.id);
    HWND control = host.Item(c.id);
    const RECT before = RectIn(host, control);
    const std::string text = WindowText(control);
    HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    if (c.urlBeforeBinding) labels[i].SetUrl(c.urlBeforeBinding);
    ASSERT_TRUE(host.Bind(c.id, labels[i]));

    const std::string url = c.urlBeforeBinding ? c.urlBeforeBinding : text;
    EXPECT_EQ(url, labels[i].Url());
    EXPECT_EQ(text.empty() ? url : text, WindowText(control));
    EXPECT_TRUE(GetWindowLongA(control, GWL_STYLE) & SS_NOTIFY);

    LOGFONTA original = {}, link = {};
    GetObjectA(dialogFont, sizeof(original), &original);
    GetObjectA(labels[i].LinkFont(), sizeof(link), &link);
    EXPECT_TRUE(link.lfUnderline);
    EXPECT_EQ(original.lfHeight, link.lfHeight);
    EXPECT_STREQ(original.lfFaceName, link.lfFaceName);
    EXPECT_EQ(labels[i].LinkFont(),
              reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));

    const RECT expected = CLinkLabel::FitRect(before, TextExtent(control, labels[i].LinkFont()),
                                              GetWindowLongA(control, GWL_STYLE));
    const RECT now = RectIn(host, control);
    EXPECT_EQ(expected.left, now.left);
    EXPECT_EQ(expected.top, now.top);
    EXPECT_EQ(expected.right, now.right);
    EXPECT_EQ(expected.bottom, now.bottom);

    HWND tip = labels[i].ToolTipWindow();
    ASSERT_NE(nullptr, tip);
    EXPECT_EQ(1, SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0));
    EXPECT_EQ(url, ToolText(tip, control));
    EXPECT_NE(nullptr, labels[i].LinkCursor());
  }

  // A new URL changes the tip's text and refits; the tool keeps its first rectangle.
  HWND control = labels[0].GetSafeHwnd();
  const RECT toolBefore = ToolRect(labels[0].ToolTipWindow(), control);
  SetWindowTextA(control, "手动下载");
  labels[0].SetUrl(kPackageUrl);
  EXPECT_EQ(kPackageUrl, ToolText(labels[0].ToolTipWindow(), control));
  RECT client;
  GetClientRect(control, &client);
  EXPECT_EQ(TextExtent(control, labels[0].LinkFont()).cx, client.right);
  const RECT toolAfter = ToolRect(labels[0].ToolTipWindow(), control);
  EXPECT_EQ(toolBefore.right, toolAfter.right);
  EXPECT_EQ(toolBefore.bottom, toolAfter.bottom);
  SaveScreenshot(host, "link-labels");

  // What the fitted labels show is what a full repaint draws: no stale text where a label
  // was before it moved or shrank.
  PumpPending();
  std::vector<std::vector<unsigned>> shown;
  for (CLinkLabel& label : labels) shown.push_back(WindowPixels(label));
  RedrawWindow(host, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpPending();
  for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(shown[i] == WindowPixels(labels[i])) << cases[i].id;
}

// Real keys: Tab reaches the link while it is enabled, and Space and Enter on it open the URL,
// once per press; Enter never goes to the dialog's default button instead.
TEST_F(LinkLabelTest, TabReachesTheLinkAndSpaceOrEnterOpensIt) {
  ScriptedShellLabel label;
  label.shellResult = 33;
  label.SetUrl(kPackageUrl);
  ASSERT_TRUE(host.Bind(IDC_LINK_LEFT, label));
  HWND link = label.GetSafeHwnd();
  EXPECT_TRUE(GetWindowLongA(link, GWL_STYLE) & WS_TABSTOP);
  // Without a window manager, X gives the keys to the window under the pointer.
  ASSERT_TRUE(MovePointerTo(host, 420, 300));
  HWND before = host.Item(IDC_HOST_BUTTON2);  // the Tab stop before the link
  struct KeysThroughHost {
    explicit KeysThroughHost(HWND dialog) { RouteKeysThrough(dialog); }
    ~KeysThroughHost() { RouteKeysThrough(nullptr); }
  } keys(host);

  SetFocus(before);
  ASSERT_TRUE(Xdo("key Tab"));
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == link; }));
  ASSERT_TRUE(Xdo("key space"));
  ASSERT_TRUE(PumpUntil([&] { return label.shellCalls == 1; }));
  ASSERT_TRUE(Xdo("key Return"));
  ASSERT_TRUE(PumpUntil([&] { return label.shellCalls == 2; }));
  PumpUntil([] { return false; }, 300);  // a second open would come now
  EXPECT_EQ(2, label.shellCalls);
  EXPECT_TRUE(IsWindowVisible(host)) << "Enter ended the dialog";
  SaveScreenshot(host, "link-focused");

  // Disabled, it is out of reach: Tab from the same place goes past it.
  EnableWindow(link, FALSE);
  SetFocus(before);
  ASSERT_TRUE(Xdo("key Tab"));
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() != before; }));
  EXPECT_NE(link, GetFocus());
  EnableWindow(link, TRUE);
}

TEST_F(LinkLabelTest, PointerOverTheLabelCapturesAndShowsTheHandAndTip) {
  ScriptedShellLabel label;
  label.SetUrl(kPackageUrl);
  ASSERT_TRUE(host.Bind(IDC_LINK_LEFT, label));
  PumpPending();
  ASSERT_FALSE(label.IsHover());

  ASSERT_TRUE(MovePointerTo(label, 5, 5));
  ASSERT_TRUE(PumpUntil([&] { return label.IsHover() && GetCapture() == label.GetSafeHwnd(); }));
  EXPECT_TRUE(SendMessageA(label, WM_SETCURSOR, reinterpret_cast<WPARAM>(label.GetSafeHwnd()),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  EXPECT_EQ(label.LinkCursor(), GetCursor());

  // Moving within does not redraw; only entering and leaving do.
  PumpPending();
  const int paints = label.paints;
  ASSERT_TRUE(MovePointerTo(label, 9, 6));
  POINT cursor;
  ASSERT_TRUE(PumpUntil([&] {
    GetCursorPos(&cursor);
    ScreenToClient(label, &cursor);
    return cursor.x == 9;
  }));
  PumpPending();
  EXPECT_EQ(paints, label.paints);
  EXPECT_TRUE(label.IsHover());

  // Resting there brings up the tooltip with the URL.
  HWND tip = label.ToolTipWindow();
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(tip) != FALSE; }));
  SaveScreenshot(host, "link-label-tooltip");

  ASSERT_TRUE(MovePointerTo(host, 420, 300));
  ASSERT_TRUE(PumpUntil([&] { return !label.IsHover(); }));
  EXPECT_NE(label.GetSafeHwnd(), GetCapture());
  EXPECT_GT(label.paints, paints);
}

TEST_F(LinkLabelTest, TheShellOpensWhatIsRegisteredAndItsFailuresStand) {
  // A URL scheme registered in the prefix: the real shell starts its command.
  ASSERT_TRUE(SetDefaultValue("dedotest", "URL:dedotest"));
  HKEY scheme = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, "dedotest", 0, KEY_SET_VALUE, &scheme));
  RegSetValueExA(scheme, "URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
  RegCloseKey(scheme);
  ASSERT_TRUE(SetDefaultValue("dedotest\\shell\\open\\command", "\"" + recorder + "\" \"%1\""));
  // A browser registered for ".htm" that must not be used unless the shell answers 32.
  ASSERT_TRUE(SetDefaultValue(".htm", kTestClass));
  ASSERT_TRUE(SetDefaultValue(std::string(kTestClass) + "\\shell\\open\\command",
                              "\"" + recorder + "\" -fallback \"%1\""));

  CLinkLabel label;
  EXPECT_GT(label.OpenUrl("dedotest:page-1", SW_SHOW), 32);
  const std::string line = RecordedCommandLine();
  EXPECT_NE(std::string::npos, line.find("dedotest:page-1")) << line;
  EXPECT_EQ(std::string::npos, line.find("-fallback")) << line;

  // No association: the shell's 31 is the result; the registered browser is not tried.
  EXPECT_EQ(31, label.OpenUrl("dedonone:page-2", SW_SHOW));
  ScriptedShellLabel scripted;
  for (int result : {0, 2, 26, 31, 33}) {
    scripted.shellResult = result;
    EXPECT_EQ(result, scripted.OpenUrl(kPackageUrl, SW_SHOW));
  }
}

TEST_F(LinkLabelTest, ShellResult32StartsTheBrowserRegisteredForHtm) {
  ASSERT_TRUE(SetDefaultValue(".htm", kTestClass));
  const std::string quoted = "\"" + recorder + "\"";
  const struct {
    std::string command, expected;
  } cases[] = {
      {quoted + " -nohome \"%1\"", quoted + " -nohome  " + kPackageUrl},
      {recorder + " %1 -new-window", recorder + "  " + kPackageUrl},
      {quoted, quoted + " " + kPackageUrl},
  };
  ScriptedShellLabel label;
  for (const auto& c : cases) {
    ASSERT_TRUE(SetDefaultValue(std::string(kTestClass) + "\\shell\\open\\command", c.command));
    EXPECT_GT(label.OpenUrl(kPackageUrl, SW_SHOW), 32) << c.command;
    EXPECT_EQ(c.expected, RecordedCommandLine());
  }

  // The same through a real click on the bound label: the browser starts, no box appears.
  MessageBoxWatcher boxes;
  label.SetUrl(kPackageUrl);
  ASSERT_TRUE(host.Bind(IDC_LINK_LEFT, label));
  const int calls = label.shellCalls;
  ASSERT_TRUE(MovePointerTo(label, 5, 5));
  ASSERT_TRUE(Xdo("click 1"));
  EXPECT_EQ(quoted + " " + kPackageUrl, RecordedCommandLine());
  EXPECT_EQ(calls + 1, label.shellCalls);
  EXPECT_EQ(0u, boxes.Count());
}

TEST_F(LinkLabelTest, TheBrowserCommandHoldsUpTo259CharactersAndMayBeEmpty) {
  ASSERT_TRUE(SetDefaultValue(".htm", kTestClass));
  const std::string commandKey = std::string(kTestClass) + "\\shell\\open\\command";
  const std::string quoted = "\"" + recorder + "\" ";
  ASSERT_LT(quoted.size(), 259u);
  const std::string longest = quoted + std::string(259 - quoted.size(), 'x');
  ScriptedShellLabel label;

  // 259 characters and the terminator fill the 260 bytes: the whole command runs.
  ASSERT_TRUE(SetDefaultValue(commandKey, longest));
  std::string read;
  EXPECT_EQ(ERROR_SUCCESS, sys::QueryRegDefault(HKEY_CLASSES_ROOT, commandKey.c_str(),
                                                       &read));
  EXPECT_EQ(longest, read);
  EXPECT_GT(label.OpenUrl(kPackageUrl, SW_SHOW), 32);
  EXPECT_EQ(longest + " " + kPackageUrl, RecordedCommandLine());

  // One more does not fit: the shell's own result stands.
  ASSERT_TRUE(SetDefaultValue(commandKey, longest + "x"));
  EXPECT_NE(ERROR_SUCCESS, sys::QueryRegDefault(HKEY_CLASSES_ROOT, commandKey.c_str(),
                                                       &read));
  EXPECT_EQ(32, label.OpenUrl(kPackageUrl, SW_SHOW));

  // An empty command is a command: the URL alone is run, and its failure is what comes back.
  ASSERT_TRUE(SetDefaultValue(commandKey, ""));
  read = "not read";
  EXPECT_EQ(ERROR_SUCCESS, sys::QueryRegDefault(HKEY_CLASSES_ROOT, commandKey.c_str(),
                                                       &read));
  EXPECT_EQ("", read);
  const std::string urlAlone = std::string(" ") + kPackageUrl;
  EXPECT_EQ(static_cast<int>(WinExec(urlAlone.c_str(), SW_SHOW)),
            label.OpenUrl(kPackageUrl, SW_SHOW));
}

// Real starts that fail: each cause comes back as its own code. (A missing folder is told as a
// missing file by Wine; the table above has its code.)
TEST_F(LinkLabelTest, ABrowserThatCannotStartGivesItsCause) {
  char temp[MAX_PATH] = "";
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + "dedo-link-start";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string notAProgram = folder + "\\page.exe";
  HANDLE file = CreateFileA(notAProgram.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                            nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  DWORD written = 0;
  WriteFile(file, "not a program", 13, &written, nullptr);
  CloseHandle(file);

  EXPECT_EQ(2, sys::RunCommandLine("\"" + folder + "\\absent.exe\" " + kPackageUrl, SW_SHOW));
  EXPECT_EQ(11, sys::RunCommandLine("\"" + notAProgram + "\" " + kPackageUrl, SW_SHOW));
  EXPECT_GT(sys::RunCommandLine("\"" + recorder + "\" " + kPackageUrl, SW_SHOW), 32);
  EXPECT_EQ("\"" + recorder + "\" " + kPackageUrl, RecordedCommandLine());

  DeleteFileA(notAProgram.c_str());
  RemoveDirectoryA(folder.c_str());
}

TEST_F(LinkLabelTest, AMissingBrowserKeyLeavesTheShellsResult) {
  MessageBoxWatcher boxes;
  ScriptedShellLabel label;
  // ".htm" names a class without an open command.
  ASSERT_TRUE(SetDefaultValue(".htm", "DedoNoSuchClass"));
  EXPECT_EQ(32, label.OpenUrl(kPackageUrl, SW_SHOW));
  // Its command key exists but holds no default value.
  ASSERT_TRUE(SetDefaultValue(".htm", kTestClass));
  const std::string commandKey = std::string(kTestClass) + "\\shell\\open\\command";
  ASSERT_TRUE(SetDefaultValue(commandKey, "unused"));
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, commandKey.c_str(), 0,
                                         KEY_SET_VALUE, &key));
  RegDeleteValueA(key, nullptr);
  RegCloseKey(key);
  EXPECT_EQ(32, label.OpenUrl(kPackageUrl, SW_SHOW));

  // Clicked, the failure is explained.
  label.SetUrl(kPackageUrl);
  ASSERT_TRUE(host.Bind(IDC_LINK_LEFT, label));
  ASSERT_TRUE(MovePointerTo(label, 5, 5));
  ASSERT_TRUE(Xdo("click 1"));
  ASSERT_TRUE(PumpUntil([&] { return boxes.Count() == 1; }));
  EXPECT_EQ("Unable to open hyperlink:\n\nThe specified dynamic-link library was not found.",
            boxes.Texts()[0]);
  EXPECT_EQ(ui::AppTitle(), boxes.Captions()[0]);
}

TEST_F(LinkLabelTest, FailuresAreReportedWithTheTableText) {
  MessageBoxWatcher boxes;
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {31, "There is no application associated\nwith the given filename extension."},
      {26, "A sharing violation occurred. "},
      {7, "Unknown Error (7) occurred."},
      {-3, "Unknown Error (-3) occurred."},
  };
  for (const auto& c : cases) CLinkLabel::ReportOpenError(c.code);
  ASSERT_EQ(4u, boxes.Count());
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(std::string("Unable to open hyperlink:\n\n") + cases[i].text, boxes.Texts()[i]);
    EXPECT_EQ(ui::AppTitle(), boxes.Captions()[i]);
  }

  // A click whose open fails with 31 shows that box once, and the label stays usable.
  ScriptedShellLabel label;
  label.shellResult = 31;
  ASSERT_TRUE(host.Bind(IDC_LINK_LEFT, label));
  for (size_t clicks = 1; clicks <= 2; ++clicks) {
    // As a user does after pressing OK: back onto the link, and click it.
    ASSERT_TRUE(MovePointerTo(host, 420, 300));
    ASSERT_TRUE(MovePointerTo(label, 5, 5));
    ASSERT_TRUE(Xdo("click 1"));
    ASSERT_TRUE(PumpUntil([&] { return boxes.Count() == 4 + clicks; })) << "click " << clicks;
    EXPECT_EQ(std::string("Unable to open hyperlink:\n\n") + cases[0].text, boxes.Texts().back());
  }
  EXPECT_EQ(2, label.shellCalls);
}
