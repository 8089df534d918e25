// Tells a server that a file is complete by requesting a URL: status 200 is success, no body is
// read. WinInet on Windows (agent "DownLoadCallBack", the system's proxy settings, no cache);
// elsewhere the same GET through our HTTP client, with fallbackPort when the URL names none.
#pragma once
#include <string>

bool RequestNotifyUrl(const std::string& url, int fallbackPort);
