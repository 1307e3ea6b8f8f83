#include "platform/controller.h"

#include <windows.h>

#include "platform/shutdown_signal.h"
#include "platform/shutdown_signal_windows.h"
#include "platform/wide_text_windows.h"

namespace orvanta::platform {

namespace {

constexpr wchar_t kClassName[] = L"TavuniEngineControllerWin";
constexpr UINT kDefaultDpi = 96;

// The per-monitor DPI calls of Windows 10 (1607 and later), looked up when
// present so the program still starts on a system without them.
using DpiForWindow = UINT(WINAPI*)(HWND);
using ParametersForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);

template <typename Function>
Function User32Function(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

UINT WindowDpi(HWND window) {
  static const auto for_window = User32Function<DpiForWindow>("GetDpiForWindow");
  if (for_window != nullptr) {
    const UINT dpi = for_window(window);
    if (dpi != 0) return dpi;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

// The desktop's message font as it shows on a monitor at `dpi`, rather than
// the large bold system font, so the message fits its box as it does in the
// system's own dialogs.
HFONT MessageFont(UINT dpi) {
  static const auto for_dpi = User32Function<ParametersForDpi>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (for_dpi != nullptr && for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) != 0)
    return CreateFontIndirectW(&metrics.lfMessageFont);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
  // Metrics of the system's own DPI, brought to this monitor's.
  HDC screen = GetDC(nullptr);
  const int system_dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (system_dpi > 0)
    metrics.lfMessageFont.lfHeight =
        MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), system_dpi);
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

struct Controller {
  const std::function<void()>* open = nullptr;
  HWND message = nullptr;
  HWND open_button = nullptr;
  HWND quit_button = nullptr;
  HFONT font = nullptr;

  // The height the message's text takes at `width` in `font`.
  int MessageHeight(int width) const {
    const int length = GetWindowTextLengthW(message);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(message, text.data(), length + 1)));
    HDC dc = GetDC(message);
    const HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    RECT box{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    if (old != nullptr) SelectObject(dc, old);
    ReleaseDC(message, dc);
    return box.bottom - box.top;
  }

  // Lays the window out for `dpi`; `at` (when given) is where the system
  // wants the window's corner on its new monitor.
  void Layout(HWND window, UINT dpi, const POINT* at) {
    const HFONT fresh = MessageFont(dpi);
    for (HWND child : {message, open_button, quit_button})
      if (child != nullptr && fresh != nullptr)
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(fresh), FALSE);
    if (font != nullptr) DeleteObject(font);
    font = fresh;
    const int dpi_value = static_cast<int>(dpi);
    const int width = LayoutController(dpi_value, 0).message.width;
    const ControllerLayout layout = LayoutController(dpi_value, MessageHeight(width));
    const auto place = [](HWND child, const ControlBox& box) {
      if (child != nullptr) MoveWindow(child, box.x, box.y, box.width, box.height, TRUE);
    };
    place(message, layout.message);
    place(open_button, layout.open_button);
    place(quit_button, layout.quit_button);
    RECT now{};
    GetWindowRect(window, &now);
    const POINT corner = at != nullptr ? *at : POINT{now.left, now.top};
    SetWindowPos(window, nullptr, corner.x, corner.y, layout.window.width, layout.window.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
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
    case WM_DPICHANGED:
      // Moved to a monitor of another scale, or the scale changed.
      if (self != nullptr) {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        const POINT at{suggested->left, suggested->top};
        self->Layout(window, HIWORD(wparam), &at);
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
                 const ControlBox& box, int id) {
  return CreateWindowExW(0, window_class, WideFromUtf8(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                         box.x, box.y, box.width, box.height, parent,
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

  // Made at the designed size, then laid out for the monitor it is on.
  const ControllerLayout designed = LayoutController(kDefaultDpi, 0);
  Controller self{&open};
  HWND window = CreateWindowExW(0, kClassName, WideFromUtf8(texts.caption).c_str(),
                                WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, designed.window.x,
                                designed.window.y, designed.window.width, designed.window.height,
                                nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    // No window can be shown (no desktop): keep serving until asked to stop.
    UnregisterClassW(kClassName, instance);
    shutdown.Wait(-1);
    return;
  }
  if (icon != nullptr) {
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
  // The message is shown as written: the program's title has ampersands
  // ("P&L") that a static text would otherwise take for shortcut marks.
  self.message = CreateChild(window, L"STATIC", texts.message, SS_NOPREFIX | SS_EDITCONTROL,
                             designed.message, 0);
  self.open_button = CreateChild(window, L"BUTTON", texts.open_label, BS_DEFPUSHBUTTON,
                                 designed.open_button, kControllerOpenId);
  self.quit_button = CreateChild(window, L"BUTTON", texts.quit_label, BS_PUSHBUTTON,
                                 designed.quit_button, kControllerQuitId);
  // On a monitor at 100 % the layout is the designed one, and above it the
  // same scaled, grown as far as the message needs.
  const POINT corner{designed.window.x, designed.window.y};
  self.Layout(window, WindowDpi(window), &corner);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&self));
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);

  // The standard message loop, which also wakes when the shutdown signal is
  // raised and then closes the window as its close box would. The session's
  // end is handled by the program's session window (session_end.h).
  const HANDLE stop = ShutdownSignalEvent();
  bool closing = false;
  for (;;) {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        UnregisterClassW(kClassName, instance);
        if (icon_from_file) DestroyIcon(icon);
        if (self.font != nullptr) DeleteObject(self.font);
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
