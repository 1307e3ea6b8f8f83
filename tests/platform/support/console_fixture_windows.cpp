/*
 * Carries out the console fixture on Windows: standard input is swapped for an anonymous pipe
 * through the process's standard handle, and the termination request is a Ctrl+C event on a
 * console of the process's own. The controller window is found by going through this process's
 * top-level windows for the controller's class, then read through window-system calls. Each window
 * helper searches again on every call rather than keep a handle, so each acts on whichever
 * controller window exists at that moment.
 */
#include "platform/support/console_fixture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

namespace orvanta::testing {

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // A first call with no buffer returns the byte count; the second fills a string of exactly that
  // size.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

ShownWindow Describe(HWND window, HWND relative_to) {
  ShownWindow shown;
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  shown.class_name = Utf8(name);
  // One extra character for the terminating null, then the string is cut to the count actually
  // copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  shown.text = Utf8(text);
  shown.id = GetDlgCtrlID(window);
  RECT r{};
  GetWindowRect(window, &r);
  // Converts both corners of the rectangle from screen to the parent's client coordinates; the
  // frame itself, with no parent, stays in screen coordinates.
  if (relative_to != nullptr)
    MapWindowPoints(HWND_DESKTOP, relative_to, reinterpret_cast<POINT*>(&r), 2);
  shown.x = r.left;
  shown.y = r.top;
  shown.width = r.right - r.left;
  shown.height = r.bottom - r.top;
  shown.style = static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_STYLE));
  return shown;
}

HWND FindOwnController() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND window, LPARAM out) -> BOOL {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        // Skips windows of other processes and other classes; returning FALSE for the first match
        // stops the enumeration there.
        if (pid != GetCurrentProcessId() || std::wstring(name) != L"TavuniEngineControllerWin")
          return TRUE;
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace

struct FakeStdin::Parts {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  HANDLE saved = nullptr;
};

FakeStdin::FakeStdin() : parts_(std::make_unique<Parts>()) {
  EXPECT_TRUE(CreatePipe(&parts_->reader, &parts_->writer, nullptr, 0));
  parts_->saved = GetStdHandle(STD_INPUT_HANDLE);
  // The reader handle stays open until the destructor, after standard input has been restored.
  SetStdHandle(STD_INPUT_HANDLE, parts_->reader);
}

FakeStdin::~FakeStdin() {
  CloseWriter();
  SetStdHandle(STD_INPUT_HANDLE, parts_->saved);
  CloseHandle(parts_->reader);
}

void FakeStdin::Type(const std::string& text) {
  DWORD written = 0;
  ASSERT_TRUE(
      WriteFile(parts_->writer, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  ASSERT_EQ(written, text.size());
}

void FakeStdin::CloseWriter() {
  if (parts_->writer != nullptr) CloseHandle(parts_->writer);
  parts_->writer = nullptr;
}

bool SendTerminationRequest() {
  // A control event reaches the processes of a real console; the console a
  // test program inherits (a pipe under CTest, Wine's bare console) may be
  // none, so this process takes one of its own first.
  FreeConsole();
  // A Ctrl+C event with group 0 reaches every process attached to the caller's console, which
  // after AllocConsole is a console of this process's own.
  if (!AllocConsole()) return false;
  return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
}

std::string ControllerWindowUnavailableReason() {
  // Wine without a display creates windows only with its null graphics
  // driver (scripts/wine-run.sh sets it up in a new prefix).
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  if (probe == nullptr) return "no window can be created here (no display)";
  DestroyWindow(probe);
  return {};
}

std::optional<ControllerWindow> FindControllerWindow(int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  HWND window = FindOwnController();
  // Polls every 20 ms until the window exists and is visible; with a timeout of 0 only one look is
  // taken.
  while (window == nullptr || !IsWindowVisible(window)) {
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    window = FindOwnController();
  }
  ControllerWindow shown;
  shown.frame = Describe(window, nullptr);
  const auto style = shown.frame.style;
  shown.resizable = (style & WS_THICKFRAME) != 0;
  shown.maximizable = (style & WS_MAXIMIZEBOX) != 0;
  shown.minimizable = (style & WS_MINIMIZEBOX) != 0;
  // A non-zero big icon means the window set one.
  shown.has_icon = SendMessageW(window, WM_GETICON, ICON_BIG, 0) != 0;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT))
    shown.children.push_back(Describe(child, window));
  for (const ShownWindow& child : shown.children)
    if (child.id == 1001) shown.default_button = (child.style & 0x0F) == BS_DEFPUSHBUTTON;
  return shown;
}

void PressControllerButton(int id) {
  HWND window = FindOwnController();
  if (window == nullptr) return;
  if (id == 0) {
    // Posted rather than sent, so the call returns at once while the controller thread handles the
    // message.
    PostMessageW(window, WM_CLOSE, 0, 0);
  } else {
    // Builds the same WM_COMMAND that a clicked button sends, with the button's handle as lParam.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
  }
}

void ChangeControllerDpi(int dpi) {
  HWND window = FindOwnController();
  if (window == nullptr) return;
  RECT now{};
  GetWindowRect(window, &now);
  // The rectangle Windows suggests: the window's corner, its size scaled.
  RECT suggested{now.left, now.top, now.left + MulDiv(now.right - now.left, dpi, 96),
                 now.top + MulDiv(now.bottom - now.top, dpi, 96)};
  // Sent rather than posted, so the window has been laid out again before the next look at it.
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

int ControllerMessageTextHeight() {
  HWND window = FindOwnController();
  if (window == nullptr) return 0;
  HWND message = nullptr;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    // The last Static child found is taken as the message.
    if (_wcsicmp(name, L"Static") == 0) message = child;
  }
  if (message == nullptr) return 0;
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(message)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(message, text.data(), static_cast<int>(text.size()))));
  RECT box{};
  GetClientRect(message, &box);
  // With the bottom at 0 and DT_CALCRECT, DrawTextW draws nothing and sets the bottom to the
  // height the wrapped text needs at the box's width.
  box.bottom = 0;
  HDC dc = GetDC(message);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(message, WM_GETFONT, 0, 0));
  // Measures in the control's own font; with none, the device context's default font is used.
  const HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  if (old != nullptr) SelectObject(dc, old);
  ReleaseDC(message, dc);
  return box.bottom - box.top;
}

}  // namespace orvanta::testing
