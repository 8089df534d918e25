/*
 * Builds the About dialog from its template and leaves the rest to ui::Dialog.
 */
#include "installer/CAboutBox.h"

#include "res/resource.h"

CAboutBox::CAboutBox() : ui::Dialog(IDD_ABOUTBOX) {}
