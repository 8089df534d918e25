// Resource and control ids of dedovizo.exe. Shared by the resource script (res/dedovizo.rc) and
// by the C++ code that loads the resources or talks to the controls. Plain #defines only, so
// that windres can read this file too.
#pragma once

// Dialog templates.
#define IDD_ABOUTBOX            100  // the About box
#define IDD_INSTALLER           102  // the installer window (skinned, borderless)
#define IDD_PROGRESS_STRIP      130  // the progress strip, a child panel of the installer window

// String table.
#define IDS_ABOUTBOX            101  // the system-menu item that opens the About box

// Icon.
#define IDR_MAINFRAME           128  // the application icon

// Background picture of the installer window: a 502 x 371 PNG with alpha, of the custom
// resource type below (a string type, so it is not taken for a bitmap).
#define IDR_BACKGROUND          129
#define RT_BACKGROUND_TYPE      "IMG"
#define BACKGROUND_WIDTH        502
#define BACKGROUND_HEIGHT       371

// Bitmaps, 32 bits per pixel. 133 to 141 are strips of three equal cells side by side:
// normal, hover, pressed.
#define IDB_PROGRESS_FILL       131  // 460 x 10, the progress bar's fill (one picture, no cells)
#define IDB_PROGRESS_MARKER     132  // 7 x 13, marks the progress strip's place in the template
#define IDB_MINIMIZE            133  // 66 x 21
#define IDB_CLOSE               134  // 66 x 21
#define IDB_START               135  // 267 x 24, "开始安装"
#define IDB_AGREE_CHECKED       136  // 75 x 21, ticked box
#define IDB_AGREE_UNCHECKED     137  // 75 x 21, empty box
#define IDB_START_DISABLED      138  // 267 x 24, "开始安装" greyed
#define IDB_PAUSE               139  // 267 x 24, "暂停安装"
#define IDB_CONTINUE            140  // 267 x 24, "继续安装"
#define IDB_CHANGE_PATH         141  // 282 x 29, "更改路径"

// System-menu command of the About item (the low four bits of a system command are the
// system's own, so the id is a multiple of 16 below 0xF000).
#define IDM_ABOUTBOX            0x0010

// Controls of the installer window (template 102). IDOK (1) is the start button.
#define IDC_START               1     // same value as IDOK: the start button is the OK command
#define IDC_PROGRESS_PLACE      1002  // static picture 132: where the progress strip goes
#define IDC_CLOSE               1003
#define IDC_STATUS              1004  // "安装路径" label, later the status line
#define IDC_MINIMIZE            1006
#define IDC_AGREE               1007
#define IDC_INSTALL_PATH        1008  // the install folder's text
#define IDC_CHANGE_PATH         1009
#define IDC_LINK_SITE           1010  // "我已阅读并同意使用协议", link to the web site
#define IDC_LINK_FULL_PACKAGE   1011  // "手动下载完整安装包", link to the full package

// Control of the progress strip (template 130).
#define IDC_PROGRESS_FILL       1000  // static picture 131

// Controls of the About box (template 100); its OK button is IDOK (1).
#define IDC_ABOUT_ICON          1101
#define IDC_ABOUT_VERSION       1102
#define IDC_ABOUT_RIGHTS        1103
