#include "platform/controller.h"

#include <windows.h>

#include "platform/shutdown_signal.h"
#include "platform/shutdown_signal_windows.h"
#include "platform/wide_text_windows.h"

namespace orvanta::platform {

namespace {

constexpr wchar_t kClassName[] = L"TavuniEngineControllerWin";

// The log-off or shut-down of the session ends the process once the window
// has answered WM_ENDSESSION: hold on that long while the main sequence,
// woken by the shutdown signal, closes the book and leaves.
constexpr DWORD kSessionEndGraceMs = 20000;

struct Controller {
  const std::function<void()>* open = nullptr;
  ShutdownSignal* shutdown = nullptr;
};

LRESULT CALLBACK ControllerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<Controller*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) == kControllerOpenId && self != nullptr) {
        (*self->open)();
        return 0;
      }
      if (LOWORD(wparam) == kControllerQuitId) {
        DestroyWindow(window);
        return 0;
      }
      break;
    case WM_ENDSESSION:
      if (wparam != 0 && self != nullptr) {
        self->shutdown->Raise();
        Sleep(kSessionEndGraceMs);
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The icon file at its default size, or null.
HICON LoadIconFile(const std::string& icon_path) {
  if (icon_path.empty()) return nullptr;
  return static_cast<HICON>(LoadImageW(nullptr, WideFromUtf8(icon_path).c_str(), IMAGE_ICON, 0, 0,
                                       LR_LOADFROMFILE | LR_DEFAULTSIZE));
}

HWND CreateChild(HWND parent, const wchar_t* window_class, const std::string& text, DWORD style,
                 int x, int y, int width, int height, int id) {
  return CreateWindowExW(0, window_class, WideFromUtf8(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                         x, y, width, height, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

void RunController(const ControllerTexts& texts, const std::function<void()>& open,
                   ShutdownSignal& shutdown) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // The icon file, else the program's own "MAINICON" (shared: never destroyed).
  HICON icon = LoadIconFile(texts.icon_path);
  const bool icon_from_file = icon != nullptr;
  if (icon == nullptr) icon = LoadIconW(instance, L"MAINICON");

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ControllerProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.hIcon = icon;
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);

  Controller self{&open, &shutdown};
  HWND window = CreateWindowExW(0, kClassName, WideFromUtf8(texts.caption).c_str(),
                                WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 180, 180, 480, 190,
                                nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    // No window can be shown (no desktop): keep serving until asked to stop.
    UnregisterClassW(kClassName, instance);
    shutdown.Wait(-1);
    return;
  }
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&self));
  if (icon != nullptr) {
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
  // The message is shown as written: the program's title has ampersands
  // ("P&L") that a static text would otherwise take for shortcut marks.
  const HWND children[] = {
      CreateChild(window, L"STATIC", texts.message, SS_NOPREFIX, 18, 16, 430, 68, 0),
      CreateChild(window, L"BUTTON", texts.open_label, BS_DEFPUSHBUTTON, 18, 98, 210, 36,
                  kControllerOpenId),
      CreateChild(window, L"BUTTON", texts.quit_label, BS_PUSHBUTTON, 244, 98, 200, 36,
                  kControllerQuitId)};
  // The desktop's message font rather than the large bold system font, so
  // the message fits its box as it does in the system's own dialogs.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  const HFONT font = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)
                         ? CreateFontIndirectW(&metrics.lfMessageFont)
                         : nullptr;
  for (HWND child : children)
    if (child != nullptr && font != nullptr)
      SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);

  // The standard message loop, which also wakes when the shutdown signal is
  // raised and then closes the window as its close box would.
  const HANDLE stop = ShutdownSignalEvent();
  bool closing = false;
  for (;;) {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        UnregisterClassW(kClassName, instance);
        if (icon_from_file) DestroyIcon(icon);
        if (font != nullptr) DeleteObject(font);
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    const DWORD waited =
        MsgWaitForMultipleObjects(closing ? 0 : 1, &stop, FALSE, INFINITE, QS_ALLINPUT);
    if (waited == WAIT_OBJECT_0 && !closing) {
      closing = true;
      DestroyWindow(window);
    }
  }
}

}  // namespace orvanta::platform
