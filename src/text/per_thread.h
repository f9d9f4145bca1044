// PerThread<T>(): the calling thread's own T, made on first use and
// destroyed when the thread ends; each thread sees only its own.
//
// On Linux it is a plain thread_local. On Windows, mingw-w64's GCC frees a
// thread_local object's storage before its destructor runs at thread exit,
// so there the thread keeps only a pointer (which needs no destructor) and
// the object is destroyed by a fiber-local slot's callback, which Windows
// runs as the thread ends (per_thread_windows.cc).
#pragma once

#ifdef _WIN32
#include <memory>
#endif

namespace zv::text {

#ifdef _WIN32
namespace detail {
// Has `destroy`(object) run when the calling thread ends.
void DestroyAtThreadExit(void* object, void (*destroy)(void*));
}  // namespace detail

template <typename T>
T& PerThread() {
  thread_local T* object = nullptr;
  if (!object) {
    auto made = std::make_unique<T>();
    detail::DestroyAtThreadExit(made.get(), [](void* p) { delete static_cast<T*>(p); });
    object = made.release();
  }
  return *object;
}
#else
template <typename T>
T& PerThread() {
  thread_local T object;
  return object;
}
#endif

}  // namespace zv::text
