// What the reply to a file's length request says besides its status: whether its length is
// one this engine can download into the destination's folder, and how long the server asks
// to be left alone before the next try.
#pragma once
#include <cstdint>
#include <string>

#include "download/http/HeaderField.h"

// The longest file the engine takes. Byte counts are 32-bit and files stay below 2^31; 2^31 - 1
// itself is what servers and proxies write for a length they do not know, never a package.
const uint32_t kLongestFile = 0x7FFFFFFEu;
// The longest delay a server's hint is taken for, in seconds (longer ones are cut to it).
const int64_t kLongestHintSeconds = 24 * 3600;

// What a success reply to a length request says of the length: one the engine takes, or
// why not.
enum LengthVerdict : int32_t {
  LengthUsable = 0,
  LengthMissing = 1,  // no Content-Length, a negative one, 0, or a body in another coding
  LengthTooLong = 2,  // beyond kLongestFile
};

// The verdict on a 2xx reply's Content-Length; *length is set when it is usable. A body sent
// in a transfer coding (chunked) is no file of that length, whatever Content-Length says.
LengthVerdict JudgeLength(const char* header, uint32_t* length);
// True for a reply that would be a success but for its protocol version: its status line is
// not HTTP/1.1.
bool OldProtocolSuccess(const char* header, int status);
// True when the folder of destinationPath has room for a file of length twice over: its parts
// and the merged copy are both there until the copy has passed its check. True also when the
// free space cannot be asked (the writes will tell).
bool HasRoomFor(uint32_t length, const std::string& destinationPath);

// True for a reply whose Content-Type is an HTML page (text/html, any parameters).
bool LooksLikeAPage(const char* header);
// True for an HTML page given for fileName, a file that is no page, whose length is far from
// the one expected (under half or over twice it; any length when expected is 0): a captive
// portal's login page or a line's notice, never the package.
bool PageForAFile(const char* header, uint32_t length, const std::string& fileName,
                  uint32_t expected);
// True for an accepted reply that is not the file's bytes from the asked offset on, rest bytes
// of them: a declared body under half of the span its own Content-Range gives, or an HTML page
// of another length than rest. A captive portal's login page or a line that rewrites replies
// sends these; nothing of such a body may reach a part. A range that agrees with its length
// is the file, also where the file has changed on the server (its total is another).
bool NotTheFile(const char* header, uint32_t rest);

// The delay "Retry-After:" asks for, in seconds up to kLongestHintSeconds: a number, or an HTTP
// date counted from the reply's own "Date:" (the server's clock against the server's clock)
// or, without one, from nowUnix. A date already past gives 0; -1 when there is no hint or it
// cannot be read.
int64_t RetryAfterSeconds(const char* header, int64_t nowUnix);
// An HTTP date as seconds since 1970: "Sun, 06 Nov 1994 08:49:37 GMT" and the two older forms
// ("Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"); -1 when it is not one.
int64_t ParseHttpDate(const std::string& text);
