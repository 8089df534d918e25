// Asking about a client of the product that is already running (used at start-up and when the
// user starts the installation).
#pragma once

// Looks for a running client (FindRunningClient). None: true. Otherwise asks prompt in a
// Yes/No box: Yes posts WM_CLOSE to the client's window and gives true (without waiting for it
// to close); any other answer posts WM_SHOWWINDOW TRUE, so the client shows itself, and gives
// false.
bool ConfirmReinstall(const char* prompt);
