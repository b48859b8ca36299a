// The runtime's thread calls as runtime/threads.cpp answers them, under real
// contention: threads that throw and catch at once, meet at one function
// static whose constructor is slow, keep thread-local counts, and end with
// thread-specific values whose destructors must run. A plain program, as the
// shipped ones are: GoogleTest needs the POSIX thread library itself.
#include <pthread.h>
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++failures;
}

constexpr int kThreads = 8;
constexpr int kRounds = 300;

volatile LONG constructed = 0;
struct TSlow {
  TSlow() {
    InterlockedIncrement(&constructed);
    Sleep(200);  // the other threads arrive meanwhile and wait on the guard
  }
  int value = 7;
};
int SlowStatic() {
  static TSlow slow;
  return slow.value;
}

thread_local int caughtHere = 0;
volatile LONG caughtInAll = 0;
volatile LONG staticSeen = 0;

pthread_once_t once = PTHREAD_ONCE_INIT;
volatile LONG onceRuns = 0;
void OnceBody() {
  Sleep(50);
  InterlockedIncrement(&onceRuns);
}

pthread_mutex_t counterMutex = PTHREAD_MUTEX_INITIALIZER;
long counter = 0;  // changed only under counterMutex, read and written in two steps

pthread_key_t key;
volatile LONG destroyed = 0;
void Destroy(void* value) {
  if (value == reinterpret_cast<void*>(0x51)) InterlockedIncrement(&destroyed);
}

HANDLE start = nullptr;

DWORD WINAPI Worker(LPVOID) {
  WaitForSingleObject(start, INFINITE);
  if (SlowStatic() == 7) InterlockedIncrement(&staticSeen);
  pthread_once(&once, OnceBody);
  pthread_setspecific(key, reinterpret_cast<void*>(0x51));
  for (int i = 0; i < kRounds; ++i) {
    try {
      throw std::runtime_error("round " + std::to_string(i));
    } catch (const std::runtime_error& e) {
      if (std::string(e.what()) == "round " + std::to_string(i)) ++caughtHere;
    }
    pthread_mutex_lock(&counterMutex);
    const long seen = counter;
    SwitchToThread();
    counter = seen + 1;
    pthread_mutex_unlock(&counterMutex);
  }
  InterlockedExchangeAdd(&caughtInAll, caughtHere);
  return 0;
}

}  // namespace

int main() {
  Check(pthread_key_create(&key, Destroy) == 0, "a key with a destructor is made");
  start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE threads[kThreads];
  for (HANDLE& t : threads) t = CreateThread(nullptr, 0, Worker, nullptr, 0, nullptr);
  SetEvent(start);
  WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
  for (HANDLE t : threads) CloseHandle(t);

  Check(constructed == 1, "a function static met by every thread is made once");
  Check(staticSeen == kThreads, "every thread sees it made");
  Check(onceRuns == 1, "pthread_once runs its function once");
  Check(caughtInAll == kThreads * kRounds, "every thread catches each of its exceptions");
  Check(counter == kThreads * kRounds, "the mutex lets one thread in at a time");
  Check(destroyed == kThreads, "each ending thread's value is destroyed");
  Check(caughtHere == 0, "thread-local counts stay with their threads");

  // The runtime reads thread-local storage between a failed call and the
  // caller's GetLastError; that must not change it.
  SetLastError(ERROR_SHARING_VIOLATION);
  pthread_getspecific(key);
  pthread_setspecific(key, nullptr);
  pthread_mutex_lock(&counterMutex);
  pthread_mutex_unlock(&counterMutex);
  Check(GetLastError() == ERROR_SHARING_VIOLATION, "the last error survives the calls");
  SetLastError(ERROR_SHARING_VIOLATION);
  try {
    throw std::logic_error("once more");
  } catch (const std::exception&) {
  }
  Check(GetLastError() == ERROR_SHARING_VIOLATION, "the last error survives a caught exception");

  std::printf(failures == 0 ? "all passed\n" : "%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
