#include "platform/win32/win32_mouse_listener.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace mirvane::win32 {
namespace {

struct Click {
  int button;
  bool pressed;
  bool operator==(const Click&) const = default;
};

TEST(MouseListenerTest, ReportsEachPressAndReleaseOnItsOwnThread) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Click> clicks;
  std::thread::id handler_thread;
  DWORD handler_thread_id = 0;
  int handler_priority = 0;
  Win32MouseListener listener;
  listener.start([&](int, int, int button, bool pressed) {
    std::lock_guard lock(mutex);
    clicks.push_back({button, pressed});
    handler_thread = std::this_thread::get_id();
    handler_thread_id = GetCurrentThreadId();
    handler_priority = GetThreadPriority(GetCurrentThread());
    changed.notify_all();
  });
  // Under load a hook thread of normal priority can miss the system's hook time-out; the
  // handler, which may take its time, runs at normal priority elsewhere.
  HANDLE hook_thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, listener.hook_thread_id());
  ASSERT_NE(hook_thread, nullptr);
  EXPECT_EQ(GetThreadPriority(hook_thread), THREAD_PRIORITY_TIME_CRITICAL);
  CloseHandle(hook_thread);

  INPUT inputs[4] = {};
  for (auto& input : inputs) input.type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  inputs[2].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
  inputs[3].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
  ASSERT_EQ(SendInput(4, inputs, sizeof(INPUT)), 4u);

  std::unique_lock lock(mutex);
  // A bounded wait for real input, not a timing assertion.
  changed.wait_for(lock, std::chrono::seconds(10), [&] { return clicks.size() >= 4; });
  EXPECT_EQ(clicks, (std::vector<Click>{{1, true}, {1, false}, {2, true}, {2, false}}));
  EXPECT_NE(handler_thread, std::this_thread::get_id());
  EXPECT_NE(handler_thread_id, listener.hook_thread_id());
  EXPECT_EQ(handler_priority, THREAD_PRIORITY_NORMAL);
  lock.unlock();
  EXPECT_THROW(Win32MouseListener().start([](int, int, int, bool) {}), std::exception) << "one listener at a time";
  listener.stop();
  Win32MouseListener next;
  EXPECT_NO_THROW(next.start([](int, int, int, bool) {}));
}

}  // namespace
}  // namespace mirvane::win32
