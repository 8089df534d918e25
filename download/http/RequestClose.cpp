#include "download/http/RequestClose.h"

#include "download/http/HttpClient.h"

void CloseUnlessSendFailed(int connection, int status) {
  if (status != kSendFailedStatus) CloseConnection(connection);
}
