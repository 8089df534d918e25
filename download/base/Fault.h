// What stood in the way of a request or a segment: one value that travels up unchanged from
// where the fault is known (the connection, the reply, the part file) to the job, which alone
// decides what it means (download/FaultRules.h). Plain 32-bit values, so that a worker can
// leave one on its segment for other threads to read.
#pragma once
#include <cstdint>

enum class Fault : int32_t {
  None = 0,
  NoConnection,       // no server answered: none reached, a connection reset, cut or stalled
  Untrusted,          // the TLS handshake refused the server (its certificate, or a handshake
                      // nothing safe can come of)
  UntrustedDates,     // the TLS handshake refused the server's certificate for its dates alone:
                      // most often the computer's clock is wrong
  ProxyUnreachable,   // the proxy could not be reached, or it broke the connection without a
                      // reply of HTTP
  ProxyAuthRequired,  // the proxy answered 407: it wants a password
  ErrorStatus,        // the server answered with a status that is no success
  UnusableReply,      // a redirect whose Location cannot be followed
  OldProtocol,        // a success, but with an HTTP/1.0 status line (or another version)
  NoUsableLength,     // the length request was accepted without a length the engine takes
  RedirectLoop,       // the redirects went round in a loop, or on past their limit
  RangeRefused,       // 416: the file there is shorter than the length the segments were cut for
  RangesIgnored,      // a ranged request got the whole file (200) or a 206 for another range
  Disk,               // a part file or the destination could not be opened or written
  NoRoom,             // the destination's folder has no room for the file
  CheckFailed,        // the merged file failed its check (pinned digest or signature)
  FileChanged,        // a file that passed its check was no longer that file just before its
                      // program started: changed on disk, or another file put at its path
  NotTheFile,         // a reply that is not the file: an HTML page where the file was asked
                      // (a captive portal, a line that rewrites replies), or a range whose
                      // declared body is far shorter than its Content-Range says
};
const int kFaultCount = static_cast<int>(Fault::NotTheFile) + 1;

// What one request came to: its fault (Fault::None when it brought what was asked), the
// status of the last reply (0 when none came), and the delay the server asked for with its
// refusal (503 or 429 with Retry-After; 0 when none).
struct Outcome {
  Fault What = Fault::None;
  int32_t Status = 0;
  uint32_t RetryAfterMs = 0;
};
