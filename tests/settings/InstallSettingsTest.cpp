// The install settings against the real registry of the test prefix. Tests that use the
// install key itself remove it before and after; the others use a key of their own.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/InstallSettings.h"
#include "sys/WideWin32.h"

// Texts are UTF-8 here, as the program holds them; the registry is reached through the wide
// calls, as the program reaches it.
using sys::Wide;

namespace {

// Lives under HKEY_CURRENT_USER, apart from InstallKeyPath, so these tests never touch the
// program's own settings. Only the last part of the path is removed afterwards; its parent, made
// along with it, stays.
const char kScratchKey[] = "Software\\DedovizoTests\\InstallSettings";

// Removes a key with all below it. RegDeleteKeyA refuses a key that still has subkeys, so the
// children go first, by recursion. A key that does not exist is no error, which lets SetUp call
// this on a fresh prefix.
void DeleteTree(HKEY root, const char* path) {
  HKEY key;
  if (RegOpenKeyExA(root, path, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return;
  char child[256];
  DWORD length = sizeof child;
  // The index stays 0 because a deleted child moves the next one into its place; counting up would
  // skip every second child.
  while (RegEnumKeyExA(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS) {
    DeleteTree(key, child);
    // The call has replaced the length with that of the name it found, 3 for "abc". Without the
    // reset, a longer name after it would not fit and the loop would end with children left.
    length = sizeof child;
  }
  // Closed before the deletion: a key deleted while a handle is open is merely marked, and cannot
  // be created again until that handle closes.
  RegCloseKey(key);
  RegDeleteKeyA(root, path);  // the key paths are ASCII
}

// Opens the key, or creates it with any missing parents. The caller closes the handle. EXPECT is
// used because ASSERT needs a function that returns void; after a failure the result is nullptr.
HKEY CreateKey(const char* path) {
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0,
                                           KEY_READ | KEY_WRITE, nullptr, &key, nullptr));
  return key;
}

// The size is in bytes and is stored exactly as given, so the callers decide whether a NUL is part
// of the data. A failed ASSERT leaves this helper but not the test that called it.
void SetRaw(HKEY key, const char* name, DWORD type, const void* data, DWORD size) {
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, Wide(name).c_str(), 0, type,
                                          static_cast<const BYTE*>(data), size));
}

// A text stored without its NUL. The unit after the data must not be a NUL either: the
// registry then counts one in, as it does for writers that forgot it.
void SetTextWithoutNul(HKEY key, const char* name, const std::string& text) {
  std::wstring data = Wide(text + "x");
  // For "abc" the buffer holds the four units "abcx" and the size is 3 * 2 = 6 bytes, so the "x"
  // follows the data in memory but is not stored.
  SetRaw(key, name, REG_SZ, data.data(), static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t)));
}

void SetText(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ) {
  std::wstring data = Wide(text);
  // The + 1 stores the NUL as well: "abc" takes 8 bytes, and an empty text still takes 2.
  SetRaw(key, name, type, data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

// Every value of a key as "name type data" lines, to see that nothing was written.
std::vector<std::string> Snapshot(const char* path) {
  std::vector<std::string> lines;
  HKEY key;
  // A missing key gives the same empty list as a key without values.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return lines;
  for (DWORD index = 0;; ++index) {
    char name[256];
    BYTE data[1024];
    // Both sizes are overwritten by the call, so they are set anew for each value. A name or data
    // too large for the buffers ends the listing like the end of the key does.
    DWORD nameLength = sizeof name, size = sizeof data, type = 0;
    if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &size) !=
        ERROR_SUCCESS) {
      break;
    }
    // Built with the size, so that NULs inside the data take part in the comparison.
    lines.push_back(std::string(name) + " " + std::to_string(type) + " " +
                    std::string(reinterpret_cast<char*>(data), size));
  }
  RegCloseKey(key);
  return lines;
}

bool ReadText(const char* path, const char* name, std::string* text) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  wchar_t buffer[512] = {};
  // One unit less than the buffer is offered, 1022 of 1024 bytes. The last unit keeps its zero, so
  // the conversion below finds an end even when the stored text has none.
  DWORD size = sizeof buffer - sizeof(wchar_t), type = 0;
  LONG status = RegQueryValueExW(key, Wide(name).c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  *text = sys::Utf8(buffer);
  // The type must be REG_SZ exactly; a REG_EXPAND_SZ value counts as a failure here.
  return status == ERROR_SUCCESS && type == REG_SZ;
}

// Succeeds for a REG_DWORD of four bytes and nothing else. Callers preset their variable to 1, so
// a 0 seen afterwards was really read from the registry.
bool ReadDword(const char* path, const char* name, DWORD* value) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = sizeof *value, type = 0;
  LONG status =
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_DWORD && size == 4;
}

// Gives each test an empty key, open as key_. The deletion in SetUp clears what an interrupted run
// may have left, and TearDown closes the handle before it deletes.
class ScratchKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteTree(HKEY_CURRENT_USER, kScratchKey);
    key_ = CreateKey(kScratchKey);
  }
  void TearDown() override {
    RegCloseKey(key_);
    DeleteTree(HKEY_CURRENT_USER, kScratchKey);
  }
  HKEY key_ = nullptr;
};

// Starts each test without an install key, the state of a first run. Tests that need the key
// create it themselves.
class InstallKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { DeleteTree(HKEY_CURRENT_USER, InstallKeyPath); }
  void TearDown() override { DeleteTree(HKEY_CURRENT_USER, InstallKeyPath); }
};

}  // namespace

TEST(CollapseBackslashes, PairsBecomeOneAndTheScanGoesOnAfterEachPair) {
  // Counted in real backslashes, three become two (a pair, then a single one) and five become
  // three. Four become two, not one, because the result is not scanned again. The leading pair of
  // a network path is shortened like the others.
  struct Case {
    const char* text;
    const char* collapsed;
  } cases[] = {
      {"", ""},
      {"\\", "\\"},
      {"\\\\", "\\"},
      {"\\\\\\", "\\\\"},
      {"\\\\\\\\", "\\\\"},
      {"\\\\\\\\\\", "\\\\\\"},
      {"D:\\\\Games\\\\OrvakGame", "D:\\Games\\OrvakGame"},
      {"D:\\Games\\OrvakGame", "D:\\Games\\OrvakGame"},
      {"C:\\Program Files\\\\OrvakGame", "C:\\Program Files\\OrvakGame"},
      {"\\\\server\\share", "\\server\\share"},
      {"OrvakGame\\\\", "OrvakGame\\"},
      {"D:\\游戏\\\\大厅", "D:\\游戏\\大厅"},
      // "鋅" ends in the byte 0x5C in GBK, not in UTF-8: the separator after it stays single.
      {"D:\\鋅\\OrvakGame", "D:\\鋅\\OrvakGame"},
      {"D:\\鋅\\\\OrvakGame", "D:\\鋅\\OrvakGame"},
  };
  for (const Case& c : cases) {
    // Collapsing edits the string in place, so it works on a copy and the row keeps its input for
    // the message.
    std::string text = c.text;
    CollapseBackslashes(text);
    EXPECT_EQ(c.collapsed, text) << "input: " << c.text;
  }
}

TEST(InstallFolderForChoice, TheChosenFolderGetsAnOrvakGameSubFolder) {
  // A separator is added where the choice lacks one, but "D:\" and "D:\Games\" must not get a
  // second.
  struct Case {
    const char* chosen;
    const char* folder;
  } cases[] = {
      {"D:\\", "D:\\OrvakGame"},
      {"D:\\Games", "D:\\Games\\OrvakGame"},
      {"D:\\Games\\", "D:\\Games\\OrvakGame"},
      {"C:\\Program Files", "C:\\Program Files\\OrvakGame"},
      {"D:\\鋅", "D:\\鋅\\OrvakGame"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.folder, InstallFolderForChoice(c.chosen)) << c.chosen;
}

TEST(DefaultInstallFolder, IsTheProgramFilesFolderWithOrvakGame) {
  EXPECT_EQ("C:\\Program Files\\OrvakGame", DefaultInstallFolder());
}

TEST_F(ScratchKeyTest, ReadStringValueAcceptsOnlyNulEndedTextsThatFit) {
  const std::string longest(259, 'x');  // 259 characters and the NUL: exactly 260 units
  const std::string tooLong(260, 'x');
  // 259 units in 777 bytes of UTF-8, and one character more.
  std::string longestChinese;
  // One character of three UTF-8 bytes but one UTF-16 unit. A limit counted in bytes would refuse
  // this text, although it fits as exactly as the ASCII one.
  for (int i = 0; i < 259; ++i) longestChinese += "\xE6\xB8\xB8";
  const std::string koreanAndEmoji = "C:\\\xEA\xB2\x8C\xEC\x9E\x84\xF0\x9F\x98\x80";
  const DWORD number = 7;
  SetText(key_, "text", "LauncherClass");
  SetText(key_, "expand", "%TEMP%\\Plaza", REG_EXPAND_SZ);
  SetText(key_, "chinese", "D:\\游戏");
  SetText(key_, "longest", longest);
  SetText(key_, "longestChinese", longestChinese);
  SetText(key_, "tooLongChinese", longestChinese + "\xE6\xB8\xB8");
  SetText(key_, "korean", koreanAndEmoji);
  SetText(key_, "tooLong", tooLong);
  SetText(key_, "empty", "");
  SetTextWithoutNul(key_, "noNul", "abc");
  SetRaw(key_, "noData", REG_SZ, "", 0);
  SetRaw(key_, "dword", REG_DWORD, &number, sizeof number);
  // These 8 bytes are "abc" with its NUL, which would be accepted as REG_SZ; the type alone makes
  // the value unusable.
  SetRaw(key_, "binary", REG_BINARY, L"abc", 8);
  // Ten bytes are five units: a, NUL, b, NUL and the literal's own NUL, which together form a
  // properly ended list.
  SetRaw(key_, "multi", REG_MULTI_SZ, L"a\0b\0", 10);

  struct Case {
    const char* name;
    // The returned length in UTF-16 units, NUL included: "LauncherClass" has 13 characters and
    // gives 14. Hence 1 is a stored empty text, while 0 is a value that was not accepted.
    DWORD length;
    std::string text;
  } cases[] = {
      {"text", 14, "LauncherClass"},
      {"expand", 13, "%TEMP%\\Plaza"},  // used as stored, not expanded
      {"chinese", 6, "D:\\游戏"},
      {"longest", 260, longest},
      {"longestChinese", 260, longestChinese},
      {"tooLongChinese", 0, ""},
      {"korean", 8, koreanAndEmoji},  // the emoji takes two units
      {"tooLong", 0, ""},
      {"empty", 1, ""},
      {"noNul", 0, ""},
      {"noData", 0, ""},
      {"dword", 0, ""},
      {"binary", 0, ""},
      {"multi", 0, ""},
      {"missing", 0, ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that a refused value also empties the text.
    std::string text = "left over";
    DWORD length = ReadStringValue(key_, c.name, &text);
    EXPECT_EQ(c.length, length) << c.name;
    EXPECT_EQ(c.text, text) << c.name;
  }
}

TEST_F(ScratchKeyTest, WriteInstallPathStoresPathThenUnionIdZero) {
  WriteInstallPath(key_, "D:\\Games\\OrvakGame");
  std::string path;
  DWORD unionId = 1;
  ASSERT_TRUE(ReadText(kScratchKey, "Path", &path));
  EXPECT_EQ("D:\\Games\\OrvakGame", path);
  ASSERT_TRUE(ReadDword(kScratchKey, "UnionID", &unionId));
  EXPECT_EQ(0u, unionId);
  // The stored length is the text and its NUL, nothing more.
  std::string text;
  // sizeof counts the literal's NUL too: 18 characters give 19. Bytes and units agree because the
  // path is ASCII.
  EXPECT_EQ(sizeof "D:\\Games\\OrvakGame", ReadStringValue(key_, "Path", &text));
  EXPECT_EQ(2u, Snapshot(kScratchKey).size());
}

TEST_F(InstallKeyTest, FirstRunStoresTheDefaultFolderAndUnionIdZero) {
  std::string folder = "C:\\Program Files\\OrvakGame";
  // The argument works both ways: it brings in the default folder and takes back the one to show.
  LoadInstallFolder(folder);
  EXPECT_EQ("C:\\Program Files\\OrvakGame", folder);
  std::string path;
  DWORD unionId = 1;
  ASSERT_TRUE(ReadText(InstallKeyPath, "Path", &path));
  EXPECT_EQ(folder, path);
  ASSERT_TRUE(ReadDword(InstallKeyPath, "UnionID", &unionId));
  EXPECT_EQ(0u, unionId);
}

TEST_F(InstallKeyTest, LaterRunsShowTheStoredPathCollapsedAndWriteNothing) {
  // "<folder>\DeroDuviZev.exe" in 259 characters fits; one more does not, and a folder is never
  // cut: the default is shown. Collapsing comes first: the doubled one fits once collapsed.
  const std::string fits = "D:\\" + std::string(240, 'a');  // 243 + 16 = 259
  const std::string tooLong = fits + "a";
  // 244 characters as stored, one too many, but 243 after collapsing. A length check made before
  // collapsing would show the default instead.
  const std::string doubled = "D:\\\\" + std::string(240, 'a');
  struct Case {
    const char* stored;  // nullptr: the key exists without Path
    const char* shown;
  } cases[] = {
      {fits.c_str(), fits.c_str()},
      {tooLong.c_str(), "C:\\Program Files\\OrvakGame"},
      {doubled.c_str(), fits.c_str()},
      {"E:\\\xEA\xB2\x8C\xEC\x9E\x84\xF0\x9F\x98\x80\\OrvakGame",
       "E:\\\xEA\xB2\x8C\xEC\x9E\x84\xF0\x9F\x98\x80\\OrvakGame"},
      {"D:\\\\Games\\\\OrvakGame", "D:\\Games\\OrvakGame"},
      {"D:\\Games\\\\\\\\OrvakGame", "D:\\Games\\\\OrvakGame"},
      {"E:\\游戏\\OrvakGame", "E:\\游戏\\OrvakGame"},
      // No usable Path: the default folder is shown, still without writing.
      {nullptr, "C:\\Program Files\\OrvakGame"},
      {"", "C:\\Program Files\\OrvakGame"},
  };
  for (const Case& c : cases) {
    // Starts each row from a new key; otherwise the row without Path would find the one stored by
    // the row before it.
    DeleteTree(HKEY_CURRENT_USER, InstallKeyPath);
    HKEY key = CreateKey(InstallKeyPath);
    if (c.stored) SetText(key, "Path", c.stored);
    RegCloseKey(key);
    std::vector<std::string> before = Snapshot(InstallKeyPath);
    std::string folder = "C:\\Program Files\\OrvakGame";
    LoadInstallFolder(folder);
    EXPECT_EQ(c.shown, folder) << (c.stored ? c.stored : "(no Path)");
    // Also shows that a collapsed path is not written back: the registry keeps the doubled
    // separators.
    EXPECT_EQ(before, Snapshot(InstallKeyPath)) << (c.stored ? c.stored : "(no Path)");
  }
}

TEST_F(InstallKeyTest, StoreInstallFolderCreatesTheKey) {
  ASSERT_TRUE(StoreInstallFolder("D:\\OrvakGame"));
  std::string path;
  DWORD unionId = 1;
  ASSERT_TRUE(ReadText(InstallKeyPath, "Path", &path));
  EXPECT_EQ("D:\\OrvakGame", path);
  ASSERT_TRUE(ReadDword(InstallKeyPath, "UnionID", &unionId));
  EXPECT_EQ(0u, unionId);
}

namespace {

// Hidden top-level windows of classes of our own, standing in for a running client.
class ClientWindows {
 public:
  HWND Create(const char* className) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);
    // Created without WS_VISIBLE, so nothing appears on the screen. The destructor destroys the
    // windows, while their classes stay registered for the rest of the process.
    HWND hwnd = CreateWindowExA(0, className, "client", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    windows_.push_back(hwnd);
    return hwnd;
  }
  ~ClientWindows() {
    for (HWND hwnd : windows_) DestroyWindow(hwnd);
  }

 private:
  std::vector<HWND> windows_;
};

}  // namespace

TEST_F(InstallKeyTest, FindRunningClientAsksLauncherClassFirstThenPlazaClass) {
  ClientWindows windows;
  HWND launcher = windows.Create("DedovizoTestLauncher");
  HWND plaza = windows.Create("DedovizoTestPlaza");
  // The class name contains the percent signs literally, so the window is found only if the stored
  // text is used without expansion.
  HWND expanded = windows.Create("%TEMP%DedovizoTest");
  const DWORD number = 1;

  enum Kind { Absent, Text, Expand, NoNul, Dword };
  struct Value {
    Kind kind;
    const char* text;
  };
  // A class value that is missing, unusable or names no window passes the search on to PlazaClass.
  // In the row without NUL the launcher window does exist, so nullptr there shows that the value
  // was refused rather than the window not found.
  struct Case {
    const char* what;
    Value launcherClass;
    Value plazaClass;
    HWND expected;
  } cases[] = {
      {"launcher only", {Text, "DedovizoTestLauncher"}, {Absent, ""}, launcher},
      {"plaza only", {Absent, ""}, {Text, "DedovizoTestPlaza"}, plaza},
      {"launcher names no window", {Text, "NoSuchClass"}, {Text, "DedovizoTestPlaza"}, plaza},
      {"both: launcher wins", {Text, "DedovizoTestLauncher"}, {Text, "DedovizoTestPlaza"},
       launcher},
      {"expand value as stored", {Expand, "%TEMP%DedovizoTest"}, {Absent, ""}, expanded},
      {"launcher without NUL", {NoNul, "DedovizoTestLauncher"}, {Absent, ""}, nullptr},
      {"launcher not a string", {Dword, ""}, {Text, "DedovizoTestPlaza"}, plaza},
      {"neither names a window", {Text, "NoSuchClass"}, {Text, "NoSuchClassEither"}, nullptr},
      {"no class values", {Absent, ""}, {Absent, ""}, nullptr},
  };
  for (const Case& c : cases) {
    DeleteTree(HKEY_CURRENT_USER, InstallKeyPath);
    HKEY key = CreateKey(InstallKeyPath);
    const std::pair<const char*, Value> values[] = {{"LauncherClass", c.launcherClass},
                                                     {"PlazaClass", c.plazaClass}};
    for (const auto& value : values) {
      const char* text = value.second.text;
      switch (value.second.kind) {
        case Absent: break;
        case Text: SetText(key, value.first, text); break;
        case Expand: SetText(key, value.first, text, REG_EXPAND_SZ); break;
        case NoNul: SetTextWithoutNul(key, value.first, text); break;
        case Dword: SetRaw(key, value.first, REG_DWORD, &number, sizeof number); break;
      }
    }
    RegCloseKey(key);
    EXPECT_EQ(c.expected, FindRunningClient()) << c.what;
  }
  // All three windows are still open here, so nullptr comes from the missing key and not from
  // missing windows.
  DeleteTree(HKEY_CURRENT_USER, InstallKeyPath);
  EXPECT_EQ(nullptr, FindRunningClient()) << "no install key";
}
