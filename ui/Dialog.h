// Dialogs from resource templates: modal (own message loop with PreTranslateMessage and
// IsDialogMessage, the owner disabled) and modeless child dialogs. Data exchange is reduced to
// what the program uses: binding a control id to an object, and pushing one text to a control.
#pragma once
#include "ui/Window.h"
#include <string>

namespace ui {

class Dialog : public Window {
 public:
  explicit Dialog(UINT templateId) : m_nTemplateId(templateId) {}
  // parent: the owner of a modal dialog, the parent of a modeless one, when none is passed to
  // DoModal or Create.
  Dialog(UINT templateId, HWND parent) : m_nTemplateId(templateId), m_hParent(parent) {}
  ~Dialog() override;

  // Creates the dialog from its template, disables the owner and runs the modal loop until
  // EndDialog. Returns the value passed to EndDialog, or -1 when creation failed.
  // A top-level dialog that has neither moved nor been shown during its initialisation is
  // centred over its owner (or the work area) right after OnInitDialog.
  INT_PTR DoModal(HWND owner = nullptr);
  // Creates a modeless dialog (for example a child panel); returns false on failure. Without a
  // parent it gets the constructor's parent, else the application's main window (MainWindow).
  bool Create(HWND parent);
  // Ends the modal loop with result (or destroys a modeless dialog). UI thread only: a worker
  // goes through RunOnUiThread (ui/UiThread.h).
  void EndDialog(int result);

 protected:
  // WM_INITDIALOG: DoDataExchange runs first (as the class library's base does), then this.
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange() {}
  virtual void OnOK();       // IDOK: ends with IDOK
  virtual void OnCancel();   // IDCANCEL (Esc, close): ends with IDCANCEL
  // Binds template control id to an object (DDX_Control); false when there is no such control.
  // Binding the same object to the same control again is a no-op that returns true, so
  // DoDataExchange may run again to push texts.
  bool BindControl(int id, Window& control);
  void SetItemText(int id, const std::string& text);
  std::string GetItemText(int id) const;
  // Handles WM_COMMAND for a control; return true when handled. Default: IDOK/IDCANCEL.
  virtual bool OnCommand(int id, int code, HWND control);

  // Dialog messages arrive here (through WindowProc of the dialog window). The default
  // reflects WM_DRAWITEM, WM_CTLCOLOR* and WM_COMMAND notifications to bound children.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  UINT m_nTemplateId;
  HWND m_hParent = nullptr;
  bool m_bModal = false;

 private:
  static INT_PTR CALLBACK StartProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void RunModalLoop(HWND hwnd);
  bool m_bEnded = false;
  bool m_bMainWindow = false;
  int m_nResult = -1;
};

}  // namespace ui
