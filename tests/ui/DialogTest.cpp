// Template dialogs: the modal loop and its ways to end, the owner, centring, binding and
// reflection to bound controls, modeless child panels.
#include <gtest/gtest.h>

#include <string>

#include "ScriptedDialog.h"

namespace {

// Each row drives the running modal loop once, the way a user or the system would.
struct EndCase {
  // Printed with a failed check, so a failure inside the shared loop can be traced to its row.
  const char* name;
  // Runs as onInit, inside OnInitDialog, so most rows post their message: it then waits in the
  // queue until the modal loop fetches it.
  void (*drive)(ScriptedDialog&);
  // What DoModal must return: the id of the pressed button, the value handed to EndDialog, or -1
  // when the window went away without either.
  INT_PTR expected;
};

HWND Item(ScriptedDialog& d, int id) { return GetDlgItem(d.GetSafeHwnd(), id); }

// Posts a full key stroke to the queue, where the modal loop can see it before the control does; a
// sent message would go straight to the control's procedure and skip the loop's key handling. The
// last argument holds the key flags: 1 is a repeat count of one, and 0xC0000001 adds the "was
// down" and "being released" bits that mark a key-up.
void PostKey(HWND target, WPARAM key) {
  PostMessageA(target, WM_KEYDOWN, key, 1);
  PostMessageA(target, WM_KEYUP, key, 0xC0000001);
}

const EndCase kEndCases[] = {
    {"OK button clicked", [](ScriptedDialog& d) { PostMessageA(Item(d, IDOK), BM_CLICK, 0, 0); },
     IDOK},
    {"Cancel button clicked",
     [](ScriptedDialog& d) { PostMessageA(Item(d, IDCANCEL), BM_CLICK, 0, 0); }, IDCANCEL},
    {"Escape in the edit box",
     [](ScriptedDialog& d) {
       SetFocus(Item(d, IDC_TEST_EDIT));
       PostKey(Item(d, IDC_TEST_EDIT), VK_ESCAPE);
     },
     IDCANCEL},
    {"Enter in the edit box presses the default button",
     [](ScriptedDialog& d) {
       SetFocus(Item(d, IDC_TEST_EDIT));
       PostKey(Item(d, IDC_TEST_EDIT), VK_RETURN);
     },
     IDOK},
    {"WM_CLOSE", [](ScriptedDialog& d) { PostMessageA(d.GetSafeHwnd(), WM_CLOSE, 0, 0); },
     IDCANCEL},
    {"EndDialog from a handler", [](ScriptedDialog& d) { d.EndDialog(7); }, 7},
    {"destroyed from outside",
     [](ScriptedDialog& d) { PostMessageA(d.GetSafeHwnd(), kStepMessage, 0, 0); }, -1},
};

TEST(Dialog, ModalLoopEndsTheWayTheUserOrTheSystemAsks) {
  for (const EndCase& row : kEndCases) {
    ScriptedDialog dialog(IDD_TEST_MAIN);
    dialog.onInit = row.drive;
    // Only the "destroyed from outside" row posts kStepMessage. DestroyWindow then runs from
    // within the loop with no EndDialog before it, which is why that row expects -1. Other
    // messages return false and go on to the dialog's own handling.
    dialog.onMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT*) {
      if (msg == kStepMessage) DestroyWindow(dialog.GetSafeHwnd());
      return msg == kStepMessage;
    };
    EXPECT_EQ(dialog.DoModal(), row.expected) << row.name;
    // Checked while the object still exists: DoModal itself must clear the handle, not the
    // destructor.
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr) << row.name << ": the window is gone";
  }
}

TEST(Dialog, FailsWithoutTemplate) {
  // No template with this id is among the test dialogs, so the window is never created and DoModal
  // must return instead of entering a loop.
  ScriptedDialog dialog(4242);
  EXPECT_EQ(dialog.DoModal(), -1);
}

TEST(Dialog, OwnerIsDisabledWhileTheDialogRunsAndEnabledAfter) {
  HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ScriptedDialog dialog(IDD_TEST_MAIN);
  BOOL enabledDuring = TRUE;
  HWND ownerSeen = nullptr;
  // The owner's state is sampled here because it is disabled only while the dialog runs; after
  // DoModal returns, the samples are compared and the owner must be enabled again.
  dialog.onInit = [&](ScriptedDialog& d) {
    enabledDuring = IsWindowEnabled(owner);
    // GW_OWNER asks for the owner alone, so a parent window could not be mistaken for it.
    ownerSeen = GetWindow(d.GetSafeHwnd(), GW_OWNER);
    d.EndDialog(IDOK);
  };
  EXPECT_EQ(dialog.DoModal(owner), IDOK);
  EXPECT_FALSE(enabledDuring);
  EXPECT_EQ(ownerSeen, owner);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST(Dialog, CentredAfterInitialisationUnlessItMoved) {
  RECT area;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  for (bool movesItself : {false, true}) {
    ScriptedDialog dialog(IDD_TEST_MAIN);
    RECT shown = {};
    dialog.onInit = [&](ScriptedDialog& d) {
      // SWP_NOSIZE makes the two zeros for width and height count for nothing; only the position
      // changes, to (3, 4).
      if (movesItself) SetWindowPos(d.GetSafeHwnd(), nullptr, 3, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      // The position is read in a later step, not here, since centring comes after initialisation.
      // By the time the loop delivers this message the dialog has its final place.
      PostMessageA(d.GetSafeHwnd(), kStepMessage, 0, 0);
    };
    dialog.onMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT*) {
      if (msg != kStepMessage) return false;
      GetWindowRect(dialog.GetSafeHwnd(), &shown);
      dialog.EndDialog(IDOK);
      return true;
    };
    ASSERT_EQ(dialog.DoModal(), IDOK);
    if (movesItself) {
      EXPECT_EQ(shown.left, 3);
      EXPECT_EQ(shown.top, 4);
    } else {
      const int width = shown.right - shown.left, height = shown.bottom - shown.top;
      // In a work area from 0 to 1920, a dialog 400 wide belongs at (0 + 1920 - 400) / 2 = 760.
      // The tolerance of 1 covers the rounding of odd sizes.
      EXPECT_NEAR(shown.left, (area.left + area.right - width) / 2, 1);
      EXPECT_NEAR(shown.top, (area.top + area.bottom - height) / 2, 1);
    }
  }
}

// A bound control that answers the messages its parent reflects to it.
class ReflectingControl : public ui::Window {
 public:
  UINT handles = 0;  // the reflected message this control answers
  LRESULT answer = 0;
  int reflected = 0;
  WPARAM lastWParam = 0;

 protected:
  bool OnReflect(UINT msg, WPARAM wParam, LPARAM, LRESULT* result) override {
    // Returning false leaves the message to the parent's normal handling. Since one value decides
    // what is taken, a test can switch the control from one message to another while the dialog
    // runs.
    if (msg != handles) return false;
    ++reflected;
    lastWParam = wParam;
    *result = answer;
    return true;
  }
};

TEST(Dialog, ReflectsDrawColourAndNotificationsToBoundControls) {
  ScriptedDialog dialog(IDD_TEST_MAIN);
  ReflectingControl button, label, plain;
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  button.handles = WM_DRAWITEM;
  button.answer = TRUE;
  label.handles = WM_COMMAND;
  plain.handles = WM_CTLCOLORSTATIC;  // a push button never asks for static colours
  LRESULT colourAnswer = 0, otherColour = 0;
  // Each flag starts as the opposite of what is expected below, so the checks cannot pass if
  // onInit never ran.
  bool bindsMissing = true, rebinds = false, othersBind = true;
  dialog.onInit = [&](ScriptedDialog& d) {
    EXPECT_TRUE(d.BindControl(IDC_TEST_OWNERDRAW, button));
    EXPECT_TRUE(d.BindControl(IDC_TEST_LABEL, label));
    EXPECT_TRUE(d.BindControl(IDC_TEST_PLAIN, plain));
    // There is no control 999 in the template, so the bind must fail.
    bindsMissing = d.BindControl(999, plain);
    // Binding the same object to its own control again counts as success, while a different object
    // on a control already taken is refused.
    rebinds = d.BindControl(IDC_TEST_LABEL, label);
    othersBind = d.BindControl(IDC_TEST_LABEL, button);
    PostMessageA(d.GetSafeHwnd(), kStepMessage, 0, 0);
  };
  dialog.onMessage = [&](UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg != kStepMessage) return false;
    HWND hwnd = dialog.GetSafeHwnd();
    // The owner-drawn button paints through WM_DRAWITEM to its parent.
    RedrawWindow(Item(dialog, IDC_TEST_OWNERDRAW), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW);
    // The label answers colour requests only between here and the switch back to WM_COMMAND.
    // Requests from ordinary painting before or after are therefore not counted, and the exact
    // count of 2 below holds.
    label.handles = WM_CTLCOLORSTATIC;
    label.answer = reinterpret_cast<LRESULT>(brush);
    HDC dc = GetDC(hwnd);
    // The request is sent by hand in the system's form, device context in wParam and control in
    // lParam. The lParam selects the bound object, so the same message naming the unbound edit box
    // must not return the label's brush.
    colourAnswer = SendMessageA(hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                reinterpret_cast<LPARAM>(Item(dialog, IDC_TEST_LABEL)));
    otherColour = SendMessageA(hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                               reinterpret_cast<LPARAM>(Item(dialog, IDC_TEST_EDIT)));
    ReleaseDC(hwnd, dc);
    label.handles = WM_COMMAND;
    // A click on the SS_NOTIFY label sends STN_CLICKED, which the label takes itself; the
    // plain button's click goes on to the dialog's OnCommand.
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_TEST_LABEL, STN_CLICKED),
                 reinterpret_cast<LPARAM>(Item(dialog, IDC_TEST_LABEL)));
    // BM_CLICK makes the button send WM_COMMAND to the dialog. The plain object answers only
    // WM_CTLCOLORSTATIC, so it declines the command and the id ends up in the commands list.
    SendMessageA(Item(dialog, IDC_TEST_PLAIN), BM_CLICK, 0, 0);
    dialog.EndDialog(IDOK);
    return true;
  };
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_FALSE(bindsMissing);
  EXPECT_TRUE(rebinds);
  EXPECT_FALSE(othersBind);
  EXPECT_GT(button.reflected, 0) << "WM_DRAWITEM reaches the owner-drawn button";
  EXPECT_EQ(colourAnswer, reinterpret_cast<LRESULT>(brush)) << "the label chose its colours";
  EXPECT_NE(otherColour, reinterpret_cast<LRESULT>(brush)) << "unbound controls get the default";
  EXPECT_EQ(label.reflected, 2);  // one colour request, one STN_CLICKED
  EXPECT_EQ(HIWORD(label.lastWParam), STN_CLICKED);
  EXPECT_EQ(dialog.commands.size(), 1u) << "the reflected notification did not go on";
  // Stops the test before commands[0] is read from an empty vector.
  ASSERT_FALSE(dialog.commands.empty());
  EXPECT_EQ(dialog.commands[0], IDC_TEST_PLAIN);
  EXPECT_EQ(plain.reflected, 0);
  // The label handed this brush out as its answer, so it is deleted only after the dialog is gone.
  DeleteObject(brush);
}

TEST(Dialog, ItemTextsRoundTripAnsiText) {
  ScriptedDialog dialog(IDD_TEST_MAIN);
  std::string read;
  dialog.onInit = [&](ScriptedDialog& d) {
    // Written and read back within onInit because the edit box exists only while the dialog does;
    // the comparison can wait until after the loop.
    d.SetItemText(IDC_TEST_EDIT, "C:\\Program Files\\青枫");
    read = d.GetItemText(IDC_TEST_EDIT);
    d.EndDialog(IDOK);
  };
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(read, "C:\\Program Files\\青枫");
}

TEST(Dialog, ModelessChildPanelTakesTheMainWindowAsParent) {
  ScriptedDialog dialog(IDD_TEST_MAIN);
  ScriptedDialog panel(IDD_TEST_CHILD);
  ScriptedDialog leftOpen(IDD_TEST_CHILD);
  HWND parent = nullptr, mainWindow = nullptr, leftOpenHwnd = nullptr;
  bool panelGone = false;
  dialog.onInit = [&](ScriptedDialog& d) {
    mainWindow = ui::MainWindow();
    // With no parent given, the panel falls back to ui::MainWindow(), which is this dialog while
    // its modal loop runs.
    EXPECT_TRUE(panel.Create(nullptr));
    parent = GetParent(panel.GetSafeHwnd());
    // Kept before EndDialog, because the object's own handle is null afterwards and could not be
    // used to ask whether the window still exists.
    HWND panelHwnd = panel.GetSafeHwnd();
    panel.EndDialog(0);
    panelGone = !IsWindow(panelHwnd) && panel.GetSafeHwnd() == nullptr;
    {
      // The inner scope ends the object's life without any EndDialog call, leaving the window to
      // its destructor.
      ScriptedDialog scoped(IDD_TEST_CHILD);
      EXPECT_TRUE(scoped.Create(d.GetSafeHwnd()));
      leftOpenHwnd = scoped.GetSafeHwnd();
    }
    d.EndDialog(IDOK);
  };
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(mainWindow, parent) << "the running modal dialog is the main window";
  // Needed beside the comparison above, which two null handles would also satisfy.
  EXPECT_TRUE(parent != nullptr);
  EXPECT_TRUE(panelGone) << "EndDialog destroys a modeless panel";
  EXPECT_FALSE(IsWindow(leftOpenHwnd)) << "a panel goes with its object";
  EXPECT_EQ(ui::MainWindow(), nullptr) << "no main window after the loop";
  // The same call succeeded for the other panel during the loop; now there is no main window to
  // fall back on.
  EXPECT_FALSE(leftOpen.Create(nullptr)) << "a child panel needs a parent";
}

}  // namespace
