// The coroutine support library under one name, `eng::coro`: the standard `<coroutine>` where
// the standard library has it, else the `<experimental/coroutine>` of older libc++ releases (as
// the WebAssembly toolchain ships), whose types behave the same.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
namespace eng::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace eng::coro
#else
#include <experimental/coroutine>
namespace eng::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace eng::coro
#endif
