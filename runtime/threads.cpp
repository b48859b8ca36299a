// The POSIX thread calls that the C++ runtime makes, answered by the Windows
// calls themselves: libstdc++'s exception allocator and its guard of function
// statics, and libgcc's unwinder and thread-local storage. The toolchain's POSIX
// thread library, which answers them otherwise, is some 30 KB of each program;
// these are all of its functions the runtime calls. Should a newer runtime call
// one more, the linker takes that library again, and its definitions of these
// stop the link with "multiple definition": add the call here, or drop this file.
//
// Mutexes and condition variables start as the values the headers' static
// initializers give them (or pthread_mutex_init's) and are made on first use;
// every mutex is recursive, as a critical section is. Thread-specific values
// are thread-local slots whose destructors run when a thread ends, from the
// module's TLS callback. None of these touch the caller's last error.
#include <pthread.h>
#include <windows.h>

#include <cerrno>

namespace {

// A value no made object has: what the static initializers and
// pthread_mutex_init leave, and what zeroed memory holds.
bool Unmade(intptr_t value) {
  return value == 0 || value == GENERIC_INITIALIZER || value == GENERIC_ERRORCHECK_INITIALIZER ||
         value == GENERIC_RECURSIVE_INITIALIZER;
}

// The object a slot names, made on first use; two threads that both make one
// keep the first and drop the other. Null only when there is no memory.
template <typename T, void (*Make)(T*), void (*Drop)(T*)>
T* Made(intptr_t* slot) {
  auto* shared = reinterpret_cast<void* volatile*>(slot);
  void* seen = InterlockedCompareExchangePointer(shared, nullptr, nullptr);
  if (!Unmade(reinterpret_cast<intptr_t>(seen))) return static_cast<T*>(seen);
  const DWORD error = GetLastError();
  auto* made = static_cast<T*>(HeapAlloc(GetProcessHeap(), 0, sizeof(T)));
  SetLastError(error);
  if (!made) return nullptr;
  Make(made);
  void* before = InterlockedCompareExchangePointer(shared, made, seen);
  if (before == seen) return made;
  Drop(made);
  HeapFree(GetProcessHeap(), 0, made);
  return static_cast<T*>(before);
}

void MakeSection(CRITICAL_SECTION* s) { InitializeCriticalSection(s); }
void DropSection(CRITICAL_SECTION* s) { DeleteCriticalSection(s); }
void MakeCondition(CONDITION_VARIABLE* c) { InitializeConditionVariable(c); }
void DropCondition(CONDITION_VARIABLE*) {}

CRITICAL_SECTION* SectionOf(pthread_mutex_t* m) {
  return Made<CRITICAL_SECTION, MakeSection, DropSection>(m);
}
CONDITION_VARIABLE* ConditionOf(pthread_cond_t* c) {
  return Made<CONDITION_VARIABLE, MakeCondition, DropCondition>(c);
}

// The runtime makes one key (thread-local storage's); a few more are room.
constexpr unsigned kKeys = 8;
struct TKey {
  DWORD Slot;
  void (*Destructor)(void*);
  volatile LONG Ready;
};
TKey keys[kKeys];
volatile LONG keysTaken = 0;

// POSIX's bound on the rounds of destructors for values they set again.
constexpr int kDestructorRounds = 4;

void NTAPI ThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason != DLL_THREAD_DETACH) return;
  for (int round = 0; round < kDestructorRounds; ++round) {
    bool called = false;
    for (unsigned k = 0; k < kKeys; ++k) {
      if (!InterlockedCompareExchange(&keys[k].Ready, 1, 1) || !keys[k].Destructor) continue;
      void* value = TlsGetValue(keys[k].Slot);
      if (!value) continue;
      TlsSetValue(keys[k].Slot, nullptr);
      keys[k].Destructor(value);
      called = true;
    }
    if (!called) return;
  }
}

}  // namespace

// Called by the loader for each thread that ends while the module is loaded.
extern "C" const PIMAGE_TLS_CALLBACK quorvelThreadEvent
    __attribute__((section(".CRT$XLF"), used)) = ThreadEvent;

int pthread_once(pthread_once_t* once, void (*function)(void)) {
  // 0: not run; 1: running; 2: run.
  volatile LONG* state = once;
  if (InterlockedCompareExchange(state, 2, 2) == 2) return 0;
  if (InterlockedCompareExchange(state, 1, 0) == 0) {
    function();
    InterlockedExchange(state, 2);
    return 0;
  }
  while (InterlockedCompareExchange(state, 2, 2) != 2) SwitchToThread();
  return 0;
}

int pthread_mutex_init(pthread_mutex_t* m, const pthread_mutexattr_t*) {
  *m = PTHREAD_MUTEX_INITIALIZER;
  return 0;
}

int pthread_mutex_destroy(pthread_mutex_t* m) {
  if (!Unmade(*m)) {
    auto* section = reinterpret_cast<CRITICAL_SECTION*>(*m);
    DeleteCriticalSection(section);
    HeapFree(GetProcessHeap(), 0, section);
  }
  *m = PTHREAD_MUTEX_INITIALIZER;
  return 0;
}

int pthread_mutex_lock(pthread_mutex_t* m) {
  CRITICAL_SECTION* section = SectionOf(m);
  if (!section) return ENOMEM;
  EnterCriticalSection(section);
  return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* m) {
  if (Unmade(*m)) return EPERM;
  LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(*m));
  return 0;
}

int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  CONDITION_VARIABLE* condition = ConditionOf(c);
  if (!condition) return ENOMEM;
  if (Unmade(*m)) return EPERM;
  const DWORD error = GetLastError();
  const BOOL woken =
      SleepConditionVariableCS(condition, reinterpret_cast<CRITICAL_SECTION*>(*m), INFINITE);
  SetLastError(error);
  return woken ? 0 : EINVAL;
}

int pthread_cond_broadcast(pthread_cond_t* c) {
  CONDITION_VARIABLE* condition = ConditionOf(c);
  if (!condition) return ENOMEM;
  WakeAllConditionVariable(condition);
  return 0;
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  const DWORD error = GetLastError();
  const DWORD slot = TlsAlloc();
  SetLastError(error);
  if (slot == TLS_OUT_OF_INDEXES) return EAGAIN;
  const LONG taken = InterlockedIncrement(&keysTaken) - 1;
  if (taken >= static_cast<LONG>(kKeys)) {
    TlsFree(slot);
    SetLastError(error);
    return EAGAIN;
  }
  keys[taken].Slot = slot;
  keys[taken].Destructor = destructor;
  InterlockedExchange(&keys[taken].Ready, 1);
  *key = static_cast<pthread_key_t>(taken);
  return 0;
}

void* pthread_getspecific(pthread_key_t key) {
  if (key >= kKeys) return nullptr;
  const DWORD error = GetLastError();
  void* value = TlsGetValue(keys[key].Slot);
  SetLastError(error);
  return value;
}

int pthread_setspecific(pthread_key_t key, const void* value) {
  if (key >= kKeys) return EINVAL;
  const DWORD error = GetLastError();
  const BOOL set = TlsSetValue(keys[key].Slot, const_cast<void*>(value));
  SetLastError(error);
  return set ? 0 : ENOMEM;
}
