// A skinned dialog on the installer's template 102 that records what the tests look at: the
// windows at initialisation, the fade levels (each paint the fade thread sends), and runs a
// scripted step once the fade has ended.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "res/resource.h"
#include "skin/CSkinDialog.h"

class ProbeDialog : public CSkinDialog {
 public:
  explicit ProbeDialog(UINT picture = IDR_BACKGROUND, HWND parent = nullptr)
      : CSkinDialog(IDD_INSTALLER, picture, RT_BACKGROUND_TYPE, nullptr, parent) {}

  RECT dialogAtInit = {}, fakeAtInit = {};
  std::vector<int> fadeLevels;
  std::vector<DWORD> fadeTicks;
  std::function<void(ProbeDialog&)> onSteady;  // once, after the last fade step
  std::function<bool(UINT, WPARAM, LPARAM)> onMessage;  // sees messages first; true = handled

  HWND FakeWnd() const { return m_hFakeWnd; }
  const std::string& FakeClassName() const { return m_strFakeClassName; }
  Gdiplus::GpImage* Background() const { return m_pBackground; }
  int Alpha() const { return m_nAlpha; }
  using CSkinDialog::EndDialog;

 protected:
  BOOL OnInitDialog() override {
    CSkinDialog::OnInitDialog();
    GetWindowRect(m_hWnd, &dialogAtInit);
    if (m_hFakeWnd) GetWindowRect(m_hFakeWnd, &fakeAtInit);
    return TRUE;
  }

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_PAINT && InSendMessage()) {  // only the fade thread sends paints
      fadeLevels.push_back(m_nAlpha);
      fadeTicks.push_back(GetTickCount());
      if (m_nAlpha == 255) PostMessageA(m_hWnd, kSteadyMessage, 0, 0);
    }
    if (msg == kSteadyMessage) {
      if (onSteady) onSteady(*this);
      return 0;
    }
    if (onMessage && onMessage(msg, wParam, lParam)) return 0;
    return CSkinDialog::WindowProc(msg, wParam, lParam);
  }

 private:
  static constexpr UINT kSteadyMessage = WM_APP + 7;
};
