// Keeps the DLLs that the process loads while it runs to the system folder. The installer runs
// elevated, usually from a downloads folder full of other files, so a DLL lying beside it must
// never be picked up in place of a system one.
#pragma once

// SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) where the system has it (looked up
// by name: older systems lack it), and SetDllDirectoryA("") in any case, which takes the
// current folder out of the search. Runs before any other code of the program.
void RestrictDllSearchToSystem();
