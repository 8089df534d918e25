// Process-wide pieces of the layer: the application's title for message boxes, the resource
// module and the main window.
#include <string>
#include <vector>

#include "sys/WideWin32.h"
#include "ui/Window.h"

namespace ui {
namespace {

std::string& TitleStore() {
  static std::string title;
  return title;
}

// The program's file name without folder and extension, as the title of its message boxes.
std::string ProgramName() {
  std::vector<wchar_t> path(32768);
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::string name = sys::Utf8(path.data(), static_cast<int>(n < path.size() ? n : 0));
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

HINSTANCE g_resourceModule = nullptr;
HWND g_mainWindow = nullptr;

}  // namespace

void SetAppTitle(const char* title) { TitleStore() = title ? title : ""; }

const char* AppTitle() {
  std::string& title = TitleStore();
  if (title.empty()) title = ProgramName();
  return title.c_str();
}

int MessageBoxApp(const char* text, UINT type) {
  HWND owner = GetActiveWindow();
  if (!owner) owner = MainWindow();
  if (owner && !IsWindowVisible(owner)) owner = nullptr;
  return MessageBoxW(owner, sys::Wide(text ? text : "").c_str(), sys::Wide(AppTitle()).c_str(),
                     type);
}

HINSTANCE ResourceModule() {
  return g_resourceModule ? g_resourceModule : GetModuleHandleA(nullptr);
}

void SetResourceModule(HINSTANCE module) { g_resourceModule = module; }

HWND MainWindow() { return IsWindow(g_mainWindow) ? g_mainWindow : nullptr; }

void SetMainWindow(HWND hwnd) { g_mainWindow = hwnd; }

}  // namespace ui
