// The texts of the installer window's status line while it installs. They are the program's
// own words, shown exactly as written (UTF-8, set through the wide calls). The status
// line is one line of about 22 Chinese characters: every text fits it, with its number
// (tests/installer/StatusWidthTest.cpp measures them in the dialog's font).
#pragma once

namespace installer {

extern const char kStatusStarting[];      // once, when the monitor starts
extern const char kStatusPercentFormat[]; // ordinary cycles below 100 percent; %d is the percent
extern const char kStatusConfiguring[];   // from 100 percent on, and at completion
extern const char kStatusRestarted[];     // the received count fell below the highest seen
extern const char kStatusNoNetwork[];     // no growth for more than 5000 ms, or no connection
extern const char kStatusLaunching[];     // at completion, before the client starts
extern const char kStatusPathTooLong[];   // the client's path does not fit: nothing is started

// While the job waits to try again.
extern const char kStatusServerAnsweredFormat[];  // %d: the server's error status (400 and up)
extern const char kStatusReplyRefused[];          // a reply that is no error, yet cannot be used
extern const char kStatusNotAvailable[];          // the file keeps being refused (404, 403, 410)
extern const char kStatusDiskWaiting[];           // a write or merge failed for lack of room
extern const char kStatusLengthUnusable[];        // the server gave no length, or one too long
extern const char kStatusOldProtocol[];           // an HTTP/1.0 reply, which the engine refuses
extern const char kStatusProxyUnreachable[];      // the system's proxy cannot be reached
extern const char kStatusProxyAuth[];             // the proxy wants a password (407)
extern const char kStatusFileChanged[];           // a checked file changed before its start
extern const char kStatusIntercepted[];           // replies that are not the file (a portal)

// The job has ended failed, or the client is missing after it: nothing is started, and the
// user may press start again or download the full package through the link.
extern const char kFailedNotStarted[];           // a downloaded installer could not be started
extern const char kFailedComponentFormat[];      // %s: the runtime component's exit code
extern const char kFailedPackageFormat[];        // %s: the game-hall package's exit code
extern const char kFailedPackageMismatch[];      // the server's package is not the pinned one
extern const char kFailedDisk[];                 // the disk or the temporary folder
extern const char kFailedUntrusted[];            // the server's TLS connection failed its check
extern const char kFailedCertificateDates[];     // its certificate failed for its dates alone
extern const char kFailedRedirectLoop[];         // the server's redirects loop or never end
extern const char kFailedClientMissing[];        // the package said 0, the client is not there
extern const char kFailedFileChanged[];          // a checked file kept being changed here
extern const char kFailedOther[];                // a failure without a known reason

}  // namespace installer
