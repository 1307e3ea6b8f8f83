/*
 * Runs a hidden top-level window on a thread of its own, so that the process hears when the
 * session ends and when it is asked to close. The constructor starts the thread and blocks on a
 * promise until Run has registered the class and made the window. Procedure then finds the Parts
 * through the window's user data and sends WM_ENDSESSION to close_now and WM_CLOSE to
 * asked_to_close. The destructor posts kStopWatch, which destroys the window; WM_DESTROY then ends
 * the message loop, and the thread is joined.
 */
#include "platform/session_end.h"

#include <windows.h>

#include <future>
#include <thread>

#include "platform/wide_text_windows.h"

namespace orvanta::platform {

namespace {

// Ends the watch's message loop (private to this window).
constexpr UINT kStopWatch = WM_APP + 1;

}  // namespace

struct SessionEndWatch::Parts {
  std::function<void()> close_now;
  std::function<void()> asked_to_close;
  std::wstring reason;
  HWND window = nullptr;
  std::thread thread;
  bool closed = false;  // the book was closed for the session's end

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Parts*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
      case WM_QUERYENDSESSION:
        // The session may end; say why this program holds it up, should
        // closing the book take a moment.
        ShutdownBlockReasonCreate(window, self->reason.c_str());
        return TRUE;
      case WM_ENDSESSION:
        // A zero wparam means the session goes on after all. closed keeps close_now from running a
        // second time should WM_ENDSESSION come again.
        if (wparam != 0 && !self->closed) {
          self->closed = true;
          self->close_now();
        }
        ShutdownBlockReasonDestroy(window);
        return 0;
      case WM_CLOSE:
        self->asked_to_close();
        return 0;
      case kStopWatch:
        DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
  }

  void Run(std::promise<HWND>& created) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const std::wstring class_name = WideFromUtf8(kSessionWindowClass);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Procedure;
    wc.hInstance = instance;
    wc.lpszClassName = class_name.c_str();
    RegisterClassExW(&wc);
    // A top-level window that is never shown: a message-only window would
    // not hear of the session's end.
    HWND made = CreateWindowExW(0, class_name.c_str(), L"Orvanta", WS_OVERLAPPED, 0, 0, 0, 0,
                                nullptr, nullptr, instance, nullptr);
    // The user data is set only after the window exists, so messages sent during creation find no
    // self and go to DefWindowProcW.
    if (made != nullptr) SetWindowLongPtrW(made, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    created.set_value(made);
    if (made == nullptr) return;
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    UnregisterClassW(class_name.c_str(), instance);
  }
};

SessionEndWatch::SessionEndWatch(std::function<void()> close_now,
                                 std::function<void()> asked_to_close, std::string reason)
    : parts_(std::make_unique<Parts>()) {
  parts_->close_now = std::move(close_now);
  parts_->asked_to_close = std::move(asked_to_close);
  parts_->reason = WideFromUtf8(reason);
  std::promise<HWND> created;
  std::future<HWND> window = created.get_future();
  // Capturing created by reference holds up because window.get() below blocks until Run has called
  // set_value, and Run does not touch the promise after that.
  parts_->thread = std::thread([this, &created] { parts_->Run(created); });
  parts_->window = window.get();
}

SessionEndWatch::~SessionEndWatch() {
  // When the window could not be made, Run has already returned, and the join ends at once.
  if (parts_->window != nullptr) PostMessageW(parts_->window, kStopWatch, 0, 0);
  if (parts_->thread.joinable()) parts_->thread.join();
}

}  // namespace orvanta::platform
