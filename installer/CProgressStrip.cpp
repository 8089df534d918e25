#include "installer/CProgressStrip.h"

#include "res/resource.h"

CProgressStrip::CProgressStrip(HWND parent)
    : ui::Dialog(IDD_PROGRESS_STRIP, parent) {}

void CProgressStrip::DoDataExchange() { BindControl(IDC_PROGRESS_FILL, m_wndFill); }

void CProgressStrip::SetFullWidth(uint32_t width) {
  m_nFullWidth = width;
  GetWindowRect(m_hWnd, &m_rcStrip);
  if (m_wndFill.GetSafeHwnd()) {
    RECT fill;
    GetWindowRect(m_wndFill, &fill);
    MoveWindow(m_wndFill, 0, 0, static_cast<int>(width), fill.bottom - fill.top, TRUE);
  }
  MapWindowPoints(nullptr, GetParent(m_hWnd), reinterpret_cast<POINT*>(&m_rcStrip), 2);
}

int CProgressStrip::RightEdgeForPercent(uint32_t fullWidth, uint32_t percent, int left) {
  const uint16_t counted = static_cast<uint16_t>(percent);
  const float factor = 0.01f;
  // The x87 unit may carry more than double precision; storing each step rounds it to double,
  // so the pixel results do not depend on the compiler's choice of registers.
  volatile double product =
      static_cast<double>(fullWidth) * counted * static_cast<double>(factor);
  volatile double edge = product + left;
  return static_cast<int>(edge);
}

void CProgressStrip::SetPercent(uint32_t percent) {
  const int right = RightEdgeForPercent(m_nFullWidth, percent, m_rcStrip.left);
  MoveWindow(m_hWnd, m_rcStrip.left, m_rcStrip.top, right - m_rcStrip.left,
             m_rcStrip.bottom - m_rcStrip.top, TRUE);
}
