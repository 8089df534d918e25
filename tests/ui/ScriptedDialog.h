// A test dialog whose initialisation and messages are scripted by the test: onInit runs inside
// OnInitDialog (post messages there to drive the modal loop), onMessage sees every message
// before the layer's own handling and may answer it.
#pragma once
#include <functional>
#include <vector>

#include "TestDialogIds.h"
#include "ui/Dialog.h"

class ScriptedDialog : public ui::Dialog {
 public:
  using Dialog::Dialog;
  std::function<void(ScriptedDialog&)> onInit;
  std::function<bool(UINT, WPARAM, LPARAM, LRESULT*)> onMessage;
  std::vector<int> commands;  // ids that reached OnCommand

  using Dialog::BindControl;
  using Dialog::EndDialog;
  using Dialog::GetItemText;
  using Dialog::SetItemText;

 protected:
  BOOL OnInitDialog() override {
    if (onInit) onInit(*this);
    return TRUE;
  }
  bool OnCommand(int id, int code, HWND control) override {
    commands.push_back(id);
    return Dialog::OnCommand(id, code, control);
  }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    LRESULT result = 0;
    if (onMessage && onMessage(msg, wParam, lParam, &result)) return result;
    return Dialog::WindowProc(msg, wParam, lParam);
  }
};

// A message posted to the dialog itself that the test uses to run a step inside the loop.
constexpr UINT kStepMessage = WM_APP + 1;
