// Resource ids of the control tests' own host dialog and strips (clear of the program's ids).
#pragma once

#define IDD_CONTROLS_HOST    300  // host dialog with buttons and labels
#define IDB_TEST_STRIP267    301  // 267 x 24: cells 89 wide, red / green / blue
#define IDB_TEST_STRIP100    302  // 100 x 10: cells 33 wide, column 99 magenta
#define IDB_TEST_STRIP66     303  // 66 x 21: cells 22 wide

#define IDC_HOST_SIBLING     310  // a static under the button, to see the button raised
#define IDC_HOST_BUTTON      311  // owner-drawn button
#define IDC_HOST_BUTTON2     312  // second owner-drawn button
#define IDC_LINK_LEFT        320  // left-aligned label
#define IDC_LINK_CENTER      321  // SS_CENTER
#define IDC_LINK_RIGHT       322  // SS_RIGHT
#define IDC_LINK_CENTERIMAGE 323  // SS_CENTERIMAGE
#define IDC_LINK_EMPTY       324  // label without text
#define IDC_HOST_PLACE       330  // where the progress strip goes
