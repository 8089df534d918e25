// What a download job is meeting while it runs, and why an ended job failed. Both are plain
// 32-bit values so that the window can read them without a lock.
#pragma once
#include <cstdint>

// The fault the job is working around right now, for the status line.
enum JobCondition : int32_t {
  ConditionNormal = 0,
  ConditionNoConnection = 1,    // the server cannot be reached, or segments keep breaking or
                                // stalling
  ConditionServerAnswered = 2,  // the length request got an error status
                                // (JobProgress::ServerStatus)
  ConditionDiskFault = 3,       // a write or merge failed for lack of room or an unwritable
                                // temporary folder, and the job waits to try again
  ConditionLengthUnusable = 4,  // the length request was accepted, but with no length, or one the
                                // engine cannot take
  ConditionNotAvailable = 5,    // the server keeps refusing the file (404, 403, 410) and the
                                // waits between tries have reached their longest
  ConditionOldProtocol = 8,     // the length request was answered with an HTTP/1.0 success
  ConditionProxyUnreachable = 6,   // the file's proxy cannot be reached
  ConditionProxyAuthRequired = 7,  // the file's proxy answers 407: it wants a password
  ConditionUntrusted = 9,       // the TLS handshake refused the server; the job tries a few times
                                // more before it ends with FailureUntrusted
  ConditionCertificateDates = 10,  // as ConditionUntrusted, the certificate refused for its dates
                                   // alone; the job ends with FailureCertificateDates
  ConditionFileChanged = 11,    // a checked file was changed on disk before its program started:
                                // it is fetched again (shown until it is back); the job ends
                                // with FailureFileChanged
  ConditionIntercepted = 12,    // replies that are not the file come back (a captive portal's
                                // login page, a line that rewrites replies): the network's
                                // fault, never the package's; the job keeps trying
};

// Why an ended job failed.
enum JobFailure : int32_t {
  FailureNone = 0,
  FailureProgramNotStarted = 1,  // a downloaded program could not be started
  FailureProgramExitCode = 2,    // a program ended with a non-zero exit code
  FailurePackageMismatch = 3,    // a file kept failing its check after its download: the server's
                                 // file is another one
  FailureDisk = 4,               // writes or merges kept failing for lack of room or permission
  FailureUntrusted = 6,          // the TLS connection to the server kept failing its check:
                                 // its certificate is not trusted, or the handshake failed
  FailureRedirectLoop = 5,       // the server's redirects kept going round in a loop, or on
                                 // past their limit
  FailureCertificateDates = 7,   // as FailureUntrusted, but the certificate was refused for its
                                 // dates alone: most often the computer's clock is wrong
  FailureFileChanged = 8,        // a checked file kept being changed on this computer before its
                                 // program could start (the server's file was right)
};
