// The texts of the installer window's status line while it installs. They are the program's
// own words, shown exactly as written (ANSI code page text in the Windows build).
#pragma once

namespace installer {

extern const char kStatusStarting[];      // once, when the monitor starts
extern const char kStatusPercentFormat[]; // ordinary cycles below 100 percent; %d is the percent
extern const char kStatusConfiguring[];   // from 100 percent on, and at completion
extern const char kStatusRestarted[];     // the received count fell below the highest seen
extern const char kStatusNoNetwork[];     // no growth for more than 5000 ms
extern const char kStatusLaunching[];     // at completion, before the client starts
extern const char kStatusPathTooLong[];   // the client's path does not fit: nothing is started

}  // namespace installer
