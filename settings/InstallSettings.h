// The install settings in the registry key HKCU\Software\OrvakGame\Install: the install folder
// (`Path`, with `UnionID` 0 written beside it) and the window classes of a running client
// (`LauncherClass`, `PlazaClass`). Texts are UTF-8, as the program holds them, and reach the
// registry and the shell through the wide calls. All of it runs on the UI thread.
#pragma once
#include <windows.h>

#include <string>

extern const char InstallKeyPath[];
// Capacity of the buffer a string value is read into (259 characters and the NUL).
const DWORD kStringValueCapacity = 260;

// Reads a REG_SZ or REG_EXPAND_SZ value (used as stored, not expanded) into text (UTF-8) through
// a zero-filled buffer of kStringValueCapacity UTF-16 units. Gives the length in those units
// with the terminating NUL, or 0 (text empty) when the value is missing, longer than the
// buffer, of another type, or not ended by a NUL.
DWORD ReadStringValue(HKEY key, const char* name, std::string* text);

// The top-level window of a running client: a window of the class named by LauncherClass,
// else of the class named by PlazaClass; nullptr when there is none.
HWND FindRunningClient();

// Fills folder when the installer dialog starts: the stored Path (backslashes collapsed,
// nothing written) when the key exists, otherwise the default folder, which is then stored.
// A stored Path that is unreadable, empty or does not fit (InstallFolderFits) gives the
// default folder, written nowhere.
void LoadInstallFolder(std::string& folder);

// The program-files folder followed by "\OrvakGame".
std::string DefaultInstallFolder();

// Replaces each pair of consecutive backslashes by one, scanning on after the pair: two
// become one, three become two, four become two.
void CollapseBackslashes(std::string& text);

// Stores folder as Path (REG_SZ) and then UnionID 0 (REG_DWORD) under an open key with write
// rights. Errors are ignored.
void WriteInstallPath(HKEY key, const std::string& folder);

// Whether the programs started from folder have paths the installers and the shell can take:
// folder + "\DeroDuviZev.exe" (the longer one) within MAX_PATH, 259 UTF-16 units.
bool InstallFolderFits(const std::string& folder);

// The install folder for a folder picked in the chooser: its "OrvakGame" sub-folder.
std::string InstallFolderForChoice(const std::string& chosen);

// Stores folder under the install key (creating it); false when the key cannot be created.
bool StoreInstallFolder(const std::string& folder);

// The change-path button: shows the folder chooser ("选择路径"), owned by (modal to) owner; a
// chosen folder becomes InstallFolderForChoice of it and is stored at once. Cancelled, or a
// choice that does not fit (told in a message box over owner): folder is unchanged.
void ChooseInstallFolder(HWND owner, std::string& folder);
