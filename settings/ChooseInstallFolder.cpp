// The change-path button's folder chooser.
#include <shlobj.h>

#include <cstring>

#include "settings/InstallSettings.h"

namespace {
const char kChooserTitle[] = "选择路径";
const int kChoiceCapacity = 512;
}  // namespace

void ChooseInstallFolder(HWND owner, std::string& folder) {
  char choice[kChoiceCapacity];
  std::memset(choice, 0, sizeof choice);
  BROWSEINFOA info;
  std::memset(&info, 0, sizeof info);
  // Owned, the chooser disables its owner while it is open, as a modal dialog does.
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;  // the desktop
  info.pszDisplayName = choice;
  info.lpszTitle = kChooserTitle;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST item = SHBrowseForFolderA(&info);
  if (!item) return;  // cancelled: the folder text stays
  // The display name is a name, not a path; the path replaces it in the same buffer. A choice
  // with no file-system path (already excluded by the flag) leaves the folder text alone.
  bool havePath = SHGetPathFromIDListA(item, choice) && choice[0] != '\0';
  CoTaskMemFree(item);
  if (!havePath) return;
  folder = InstallFolderForChoice(choice);
  StoreInstallFolder(folder);
}
