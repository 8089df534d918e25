#include "download/NotifyUrl.h"

#include "download/http/HttpClient.h"
#include "download/http/RequestClose.h"

bool RequestNotifyUrl(const std::string& url, int fallbackPort) {
  std::string host, folderUrl, fileName;
  SplitUrl(url, host, folderUrl, fileName);
  int port = fallbackPort;
  SplitHostPort(host, port);
  int connection = OpenConnection(host, port);
  if (connection == kNoConnection) return false;
  uint32_t total = 0;
  int status = 0;
  SendGetRequest(connection, host, folderUrl, fileName, 0, total, &status);
  CloseUnlessSendFailed(connection, status);
  return status == 200;
}
