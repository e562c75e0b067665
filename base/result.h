/*
 * Holds either a value or an error and checks which one is there before handing it out. The
 * general template keeps both in a std::variant and tells them apart by index, so T and E may be
 * the same type; the void specialization keeps a flag beside an error. Failures arrive wrapped in
 * Unexpected, whose distinct type selects the error constructors. The chaining methods work on an
 * rvalue Result and move its content onward.
 */
#pragma once
// Result<T, E>: the value of an operation that can fail, with the interface of std::expected so that it can
// be replaced by the standard type once every supported compiler offers it. Nothing here throws: reading
// the wrong alternative is a programming error and ends the process with one line on standard error.

#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <variant>

namespace velnor {

// Marks a value as an error, so that a Result<int, int> can tell unexpected(3) from a success of
// 3.
template <class E>
class Unexpected {
 public:
  constexpr explicit Unexpected(const E& e) : error_(e) {}
  constexpr explicit Unexpected(E&& e) : error_(std::move(e)) {}
  constexpr const E& error() const& noexcept { return error_; }
  constexpr E& error() & noexcept { return error_; }
  constexpr E&& error() && noexcept { return std::move(error_); }

 private:
  E error_;
};

template <class E>
Unexpected(E) -> Unexpected<E>;

/// Shorthand for `return unexpected(err);` in functions returning Result.
template <class E>
constexpr Unexpected<std::decay_t<E>> unexpected(E&& e) {
  return Unexpected<std::decay_t<E>>(std::forward<E>(e));
}

namespace detail {
// Not constexpr, so reading the wrong alternative during constant evaluation fails to compile.
[[noreturn]] inline void bad_result_access(const char* what) noexcept {
  std::fprintf(stderr, "fatal: Result accessed as %s but holds the other alternative\n", what);
  std::abort();
}
}  // namespace detail

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  // A default Result is a success holding a value-initialized T, and exists only where T has a
  // default constructor.
  constexpr Result()
    requires std::is_default_constructible_v<T>
      : v_(std::in_place_index<0>) {}
  // The two exclusions keep this greedy template from swallowing a Result or an Unexpected<E> as a
  // value when T, like std::any, can be built from nearly anything.
  template <class U = T>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, Result> &&
             !std::is_same_v<std::decay_t<U>, Unexpected<E>>)
  constexpr Result(U&& v) : v_(std::in_place_index<0>, std::forward<U>(v)) {}
  // The error type may change on the way in: unexpected("x") carries a const char*, and a Result
  // whose E is std::string accepts it.
  template <class G>
    requires std::is_constructible_v<E, const G&>
  constexpr Result(const Unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}
  template <class G>
    requires std::is_constructible_v<E, G &&>
  constexpr Result(Unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u).error()) {}

  constexpr bool has_value() const noexcept { return v_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }

  // The comma runs the check before std::get, so a wrong access ends in the fatal message and not
  // in std::bad_variant_access.
  constexpr T& value() & { return check_value(), std::get<0>(v_); }
  constexpr const T& value() const& { return check_value(), std::get<0>(v_); }
  // Returns a reference into the expiring Result, not a new T, so it must be used or moved from
  // before that Result is destroyed.
  constexpr T&& value() && { return check_value(), std::get<0>(std::move(v_)); }
  constexpr T& operator*() & { return value(); }
  constexpr const T& operator*() const& { return value(); }
  constexpr T&& operator*() && { return std::move(*this).value(); }
  constexpr T* operator->() { return &value(); }
  constexpr const T* operator->() const { return &value(); }

  constexpr E& error() & { return check_error(), std::get<1>(v_); }
  constexpr const E& error() const& { return check_error(), std::get<1>(v_); }
  constexpr E&& error() && { return check_error(), std::get<1>(std::move(v_)); }

  template <class U>
  constexpr T value_or(U&& fallback) const& {
    // The caller's fallback expression is evaluated even on success; only its conversion to T is
    // skipped.
    return has_value() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  constexpr T value_or(U&& fallback) && {
    return has_value() ? std::get<0>(std::move(v_)) : static_cast<T>(std::forward<U>(fallback));
  }

  /// f(T) -> Result<U, E>
  template <class F>
  constexpr auto and_then(F&& f) && {
    using R = std::invoke_result_t<F, T&&>;
    // f must itself return a Result whose error can be built from E, because the failure branch
    // builds that same type R from the error held here.
    if (has_value()) return std::forward<F>(f)(std::get<0>(std::move(v_)));
    return R(Unexpected<E>(std::get<1>(std::move(v_))));
  }
  /// f(T) -> U, giving Result<U, E>
  template <class F>
  constexpr auto transform(F&& f) && {
    using U = std::invoke_result_t<F, T&&>;
    // What f returns is wrapped once more, so an f that returns a Result gives a nested one. U
    // cannot be void, as there would be no value to wrap.
    if (has_value()) return Result<U, E>(std::forward<F>(f)(std::get<0>(std::move(v_))));
    return Result<U, E>(Unexpected<E>(std::get<1>(std::move(v_))));
  }
  /// f(E) -> G, giving Result<T, G>
  template <class F>
  constexpr auto transform_error(F&& f) && {
    using G = std::invoke_result_t<F, E&&>;
    // A value moves across without f being called; T stays the same and only the error type
    // changes.
    if (has_value()) return Result<T, G>(std::get<0>(std::move(v_)));
    return Result<T, G>(Unexpected<G>(std::forward<F>(f)(std::get<1>(std::move(v_)))));
  }

  // std::variant compares the index first, so a value never equals an error, even when T and E are
  // one type.
  friend constexpr bool operator==(const Result& a, const Result& b) { return a.v_ == b.v_; }

 private:
  constexpr void check_value() const {
    if (!has_value()) detail::bad_result_access("value");
  }
  constexpr void check_error() const {
    if (has_value()) detail::bad_result_access("error");
  }
  std::variant<T, E> v_;
};

// Success without a value. The error member exists on success too, so a successful Result<void, E>
// needs an E that can be default constructed, which the general template does not ask for.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  constexpr Result() noexcept = default;
  template <class G>
    requires std::is_constructible_v<E, const G&>
  constexpr Result(const Unexpected<G>& u) : has_(false), err_(u.error()) {}
  template <class G>
    requires std::is_constructible_v<E, G &&>
  constexpr Result(Unexpected<G>&& u) : has_(false), err_(std::move(u).error()) {}

  constexpr bool has_value() const noexcept { return has_; }
  constexpr explicit operator bool() const noexcept { return has_; }
  constexpr void value() const {
    if (!has_) detail::bad_result_access("value");
  }
  constexpr void operator*() const { value(); }

  constexpr E& error() & { return check_error(), err_; }
  constexpr const E& error() const& { return check_error(), err_; }
  constexpr E&& error() && { return check_error(), std::move(err_); }

  template <class F>
  constexpr auto and_then(F&& f) && {
    using R = std::invoke_result_t<F>;
    // f takes no argument here, as a success has nothing to pass on.
    if (has_) return std::forward<F>(f)();
    return R(Unexpected<E>(std::move(err_)));
  }
  template <class F>
  constexpr auto transform_error(F&& f) && {
    using G = std::invoke_result_t<F, E&&>;
    if (has_) return Result<void, G>();
    return Result<void, G>(Unexpected<G>(std::forward<F>(f)(std::move(err_))));
  }

  friend constexpr bool operator==(const Result& a, const Result& b) {
    // Two successes are equal whatever err_ holds; the errors are compared only when both sides
    // failed.
    return a.has_ == b.has_ && (a.has_ || a.err_ == b.err_);
  }

 private:
  constexpr void check_error() const {
    if (has_) detail::bad_result_access("error");
  }
  bool has_ = true;
  E err_{};
};

}  // namespace velnor
