// The change-path button's folder chooser.
#include <shlobj.h>

#include <cstring>

#include "settings/InstallSettings.h"
#include "sys/WideWin32.h"
#include "ui/Window.h"

namespace {
const char kChooserTitle[] = "选择路径";
const char kFolderTooLong[] = "安装路径过长，请选择较短的路径";
const int kChoiceCapacity = 512;
}  // namespace

void ChooseInstallFolder(HWND owner, std::string& folder) {
  wchar_t choice[kChoiceCapacity];
  std::memset(choice, 0, sizeof choice);
  const std::wstring title = sys::Wide(kChooserTitle);
  BROWSEINFOW info;
  std::memset(&info, 0, sizeof info);
  // Owned, the chooser disables its owner while it is open, as a modal dialog does.
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;  // the desktop
  info.pszDisplayName = choice;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST item = SHBrowseForFolderW(&info);
  if (!item) return;  // cancelled: the folder text stays
  // The display name is a name, not a path; the path replaces it in the same buffer. A choice
  // with no file-system path (already excluded by the flag) leaves the folder text alone.
  bool havePath = SHGetPathFromIDListW(item, choice) && choice[0] != L'\0';
  CoTaskMemFree(item);
  if (!havePath) return;
  const std::string chosen = InstallFolderForChoice(sys::Utf8(choice));
  // The client could not be started from a folder that long: the choice is refused, never cut.
  if (!InstallFolderFits(chosen)) {
    ui::MessageBoxApp(kFolderTooLong, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  folder = chosen;
  StoreInstallFolder(folder);
}
