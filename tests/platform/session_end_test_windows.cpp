// The session window: the end of the user's session closes the book before
// the window answers, and another program's request to close starts the
// ordered shutdown. Messages are sent as Windows and the installer send them.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/session_end.h"

namespace orvanta::testing {
namespace {

HWND FindSessionWindow() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND window, LPARAM out) -> BOOL {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (pid != GetCurrentProcessId() || std::wstring(name) != L"OrvantaSessionWindow")
          return TRUE;
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

TEST(SessionEndWatch, TheSessionsEndClosesTheBookBeforeTheWindowAnswers) {
  std::atomic<int> closed{0};
  std::atomic<int> asked{0};
  {
    const platform::SessionEndWatch watch(
        [&closed] {
          // Closing the book takes a moment; the answer waits for it.
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          ++closed;
        },
        [&asked] { ++asked; }, "Orvanta is saving your books.");
    const HWND window = FindSessionWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK,
                                    30000, &answer));
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE)) << "the session may end";
    EXPECT_EQ(closed, 0) << "nothing closes before the session really ends";
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK,
                                    30000, &answer));
    EXPECT_EQ(closed, 1) << "closed before the answer";
    // Told again (a second top-level window of ours hears it too): once.
    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 30000, &answer);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(asked, 0);
  }
  EXPECT_EQ(FindSessionWindow(), nullptr) << "gone with the watch";
}

TEST(SessionEndWatch, ACancelledEndOrARequestToCloseClosesNothingItself) {
  std::atomic<int> closed{0};
  std::atomic<int> asked{0};
  const platform::SessionEndWatch watch([&closed] { ++closed; }, [&asked] { ++asked; },
                                        "Orvanta is saving your books.");
  const HWND window = FindSessionWindow();
  ASSERT_NE(window, nullptr);
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_BLOCK, 30000, &answer);
  // Another program refused, and the session goes on.
  SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, 0, SMTO_BLOCK, 30000, &answer);
  EXPECT_EQ(closed, 0);
  // The installer's request: the ordered shutdown starts, the window stays.
  SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_BLOCK, 30000, &answer);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(FindSessionWindow(), window);
}

}  // namespace
}  // namespace orvanta::testing
