// The system DLLs that the program takes at run time instead of importing them and needs from
// the start (GDI+, the common controls, WinHTTP for the proxy settings, the trust provider and
// crypt32 of the signature check, and the DLLs that the trust provider loads by name while it
// checks), all loaded at start-up from the system folder, so that a missing library or function
// is found before any window opens and no DLL of those names is ever taken from the program's
// folder. WinInet and secur32 come from there too, when first used.
#pragma once

// Loads every one of them; true when all are there with every function the program calls.
// Runs on the main thread right after the DLL search restriction, before any other static
// object is built.
bool LoadSystemLibraries();

// When LoadSystemLibraries gave false: the message box that names the missing library or
// function; the program then ends without showing its window.
void ReportMissingSystemLibrary();
