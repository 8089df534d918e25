// Closing a connection after SendGetRequest has given false: a failed send has closed it
// already (the status is then kSendFailedStatus), a refused or empty reply has not. Every
// connection is closed exactly once.
#pragma once

const int kSendFailedStatus = -1;

void CloseUnlessSendFailed(int connection, int status);
