// The About box: a plain dialog on template 100 with the icon, the version line, a rights
// notice and an OK button. It handles nothing of its own.
#pragma once
#include "ui/Dialog.h"

class CAboutBox : public ui::Dialog {
 public:
  CAboutBox();
  ~CAboutBox() override = default;
};
