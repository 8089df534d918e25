// Templates and control ids of the window layer's test dialogs (TestDialogs.rc).
#pragma once
#define IDD_TEST_MAIN     200  // a captioned top-level dialog with ordinary controls
#define IDD_TEST_CHILD    201  // a child panel (WS_CHILD, DS_CONTROL)
#define IDC_TEST_OWNERDRAW 210
#define IDC_TEST_LABEL     211
#define IDC_TEST_EDIT      212
#define IDC_TEST_PLAIN     213
#define IDC_TEST_PANEL_TEXT 220
