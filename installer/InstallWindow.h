// What the install monitor may do to the installer window, and all it may know of it. The
// installer dialog implements it; the monitor depends on this and the download job alone.
//
// Every call comes from the monitor's thread and returns once the UI thread has carried it
// out: moving, texts, enabling and invalidating are carried there by Win32 itself, the rest
// (the focus, a new button picture, the dialog's end) is handed to the UI thread.
#pragma once
#include <windows.h>

class InstallWindow {
 public:
  virtual ~InstallWindow() = default;

  // The window is closing, or the agreement was withdrawn: the monitor ends at its next look.
  virtual bool IsHalted() const = 0;
  // The installation runs from now on; a window that began to close meanwhile stays halted.
  virtual void BeginInstalling() = 0;
  // The installation did not succeed: the start button starts again, unless the window is
  // closing.
  virtual void ReturnToReady() = 0;

  // Arranges the window for the installation, once for the dialog's life: the install folder,
  // the agreement box and the change-path button leave the view and the keyboard's reach, the
  // focus moves on to a control in reach, and the folder label widens into the status line.
  virtual void LayOutForInstall() = 0;
  virtual void SetStatus(const char* text) = 0;
  // A start button disabled hands the focus on, so the keyboard keeps working.
  virtual void EnableStart(bool enable) = 0;
  virtual void ShowStartPicture(UINT picture) = 0;
  // The progress strip's width, in percent of its full width (none before it exists).
  virtual void SetPercent(int percent) = 0;
  // Ends the dialog with result.
  virtual void EndWithResult(int result) = 0;
};
