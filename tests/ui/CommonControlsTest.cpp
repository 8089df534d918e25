// The common controls come from the system, as the process's activation context names them: a
// manifest that asks for version 6 gets the side-by-side copy, not the system folder's older
// one. This test program's manifest asks for version 6.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "ui/CommonControls.h"

namespace {

std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

TEST(CommonControls, ManifestAskingForVersion6GetsTheSideBySideCopy) {
  sys::SystemLibrary library = ui::LoadCommonControls();
  ASSERT_TRUE(library.Complete()) << library.MissingFunction();
  HMODULE loaded = GetModuleHandleA("comctl32.dll");
  ASSERT_NE(loaded, nullptr);
  char path[MAX_PATH] = {};
  GetModuleFileNameA(loaded, path, MAX_PATH);
  const std::string file = LowerCase(path);
  EXPECT_NE(file.find("\\winsxs\\"), std::string::npos) << file;
  EXPECT_NE(file.find("common-controls"), std::string::npos) << file;
  EXPECT_NE(file.find("_6."), std::string::npos) << file;
}

}  // namespace
