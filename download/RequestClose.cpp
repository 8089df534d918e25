/*
 * Closes the connection of a failed request unless the send already did.
 */
#include "download/RequestClose.h"

#include "download/HttpClient.h"

void CloseUnlessSendFailed(int connection, int status) {
  if (status != kSendFailedStatus) CloseConnection(connection);
}
