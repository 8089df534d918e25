#include "download/NotifyUrl.h"

#include "download/http/HttpClient.h"
#include "download/http/RequestClose.h"

bool RequestNotifyUrl(const std::string& url, int fallbackPort) {
  Url parsed = ParseUrl(url);
  if (!parsed.PortWritten) parsed.Port = fallbackPort;
  int connection = OpenConnection(parsed.Host, parsed.Port);
  if (connection == kNoConnection) return false;
  uint32_t total = 0;
  int status = 0;
  SendGetRequest(connection, parsed.Authority, parsed.FolderUrl, parsed.FileName, 0, total,
                 &status);
  CloseUnlessSendFailed(connection, status);
  return status == 200;
}
