#pragma once

// A callable handed down a call and called there, without being owned: where a std::function
// takes a lambda with more than two captures onto the heap, this only points at it, so a
// frame's passes allocate nothing to set their uniforms. The callable must outlive the call,
// as a lambda written in the call's arguments does.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

template <typename Signature> class FunctionRef;

template <typename Result, typename... Args> class FunctionRef<Result(Args...)> {
  public:
    // Nothing to call.
    FunctionRef(std::nullptr_t) {}

    template <typename Callable,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<Callable>, FunctionRef>>>
    FunctionRef(Callable&& callable)
        : object(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          call([](void* target, Args... args) -> Result {
              return (*static_cast<std::remove_reference_t<Callable>*>(target))(
                  std::forward<Args>(args)...);
          }) {}

    explicit operator bool() const { return call != nullptr; }
    Result operator()(Args... args) const { return call(object, std::forward<Args>(args)...); }

  private:
    void* object = nullptr;
    Result (*call)(void*, Args...) = nullptr;
};
