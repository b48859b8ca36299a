// GoogleTest's own settings for a compiler of the win32 thread model (the PE32
// tree): GCC 12's runtime of that model has no std::mutex or
// std::condition_variable, which GoogleTest's Notification is made of, so it
// waits on an event here. GoogleTest's other locks are its own, on Windows.
#ifndef QUORVEL_GTEST_WIN32THREADS_PORT_H
#define QUORVEL_GTEST_WIN32THREADS_PORT_H

#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Notification() { CloseHandle(event_); }
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { SetEvent(event_); }
  void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;
};

}  // namespace internal
}  // namespace testing

#endif
