// The part of std::expected the launcher uses, for standard libraries that leave it out for
// the compiler at hand (libstdc++ 12 hides it from clang 14, whose concepts level is older;
// the fuzzing build needs clang). Never used where <expected> provides the real one. It lives
// in our namespace: adding declarations to namespace std is undefined behaviour.
#pragma once

#include <cstdlib>
#include <type_traits>
#include <utility>
#include <variant>

namespace ostrel {

// Carries an error into an expected, whose constructors take it by const or rvalue reference and
// pull out error().
template <class E>
class unexpected {
 public:
  // The constraint stops this template from taking over copying and moving of unexpected itself.
  template <class G = E>
  requires(!std::is_same_v<std::remove_cvref_t<G>, unexpected> &&
           std::is_constructible_v<E, G>) constexpr explicit unexpected(G&& e)
      : e_(std::forward<G>(e)) {}
  constexpr const E& error() const& noexcept { return e_; }
  constexpr E& error() & noexcept { return e_; }
  constexpr E&& error() && noexcept { return std::move(e_); }

 private:
  E e_;
};
// Lets unexpected(Error(...)) deduce unexpected<Error>, the form the fail() helpers use.
template <class E>
unexpected(E) -> unexpected<E>;

// Holds a T or an E in a variant: index 0 is the value, index 1 the error, and has_value tests
// that index.
template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;

  // Value-initializes T, so a default Result<int> holds 0 rather than an error.
  constexpr expected() : v_(std::in_place_index<0>) {}
  // The constraints keep copies of expected, in_place_t and unexpected<E> away from this
  // converting constructor, so they reach their own.
  template <class U = T>
  requires(!std::is_same_v<std::remove_cvref_t<U>, expected> &&
           !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t> &&
           !std::is_same_v<std::remove_cvref_t<U>, unexpected<E>> &&
           std::is_constructible_v<T, U>) constexpr expected(U&& v)
      : v_(std::in_place_index<0>, std::forward<U>(v)) {}
  template <class G>
  constexpr expected(const unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u).error()) {}

  constexpr bool has_value() const noexcept { return v_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }

  // With an error held, get_if yields null; check has_value first or use value(), which aborts.
  constexpr T& operator*() & { return *std::get_if<0>(&v_); }
  constexpr const T& operator*() const& { return *std::get_if<0>(&v_); }
  constexpr T&& operator*() && { return std::move(*std::get_if<0>(&v_)); }
  constexpr T* operator->() { return std::get_if<0>(&v_); }
  constexpr const T* operator->() const { return std::get_if<0>(&v_); }
  // Without exceptions in our APIs a wrong access is a programming error: stop at once.
  constexpr T& value() & { return has_value() ? **this : (std::abort(), **this); }
  constexpr const T& value() const& { return has_value() ? **this : (std::abort(), **this); }
  constexpr T&& value() && { return has_value() ? std::move(**this) : (std::abort(), std::move(**this)); }

  // Only meaningful after has_value() is false; with a value held, get_if yields null.
  constexpr E& error() & { return *std::get_if<1>(&v_); }
  constexpr const E& error() const& { return *std::get_if<1>(&v_); }
  constexpr E&& error() && { return std::move(*std::get_if<1>(&v_)); }

  // Copies the value, or converts the fallback to T; the && overload moves the value out instead.
  template <class U>
  constexpr T value_or(U&& other) const& {
    return has_value() ? **this : static_cast<T>(std::forward<U>(other));
  }
  template <class U>
  constexpr T value_or(U&& other) && {
    return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(other));
  }

  // False whenever an error is held; the constraint leaves comparison between two expecteds out.
  template <class U>
  requires(!std::is_same_v<std::remove_cvref_t<U>, expected>) friend constexpr bool operator==(
      const expected& x, const U& v) {
    return x.has_value() && *x == v;
  }
  template <class G>
  friend constexpr bool operator==(const expected& x, const unexpected<G>& u) {
    return !x.has_value() && x.error() == u.error();
  }

 private:
  std::variant<T, E> v_;
};

// Keeps a flag and an always-built E instead of a variant, so E must be default-constructible, as
// Error is.
template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  // Default means success: has_ is true and e_ is default-built; ok() returns exactly this.
  constexpr expected() = default;
  template <class G>
  constexpr expected(const unexpected<G>& u) : has_(false), e_(u.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& u) : has_(false), e_(std::move(u).error()) {}

  constexpr bool has_value() const noexcept { return has_; }
  constexpr explicit operator bool() const noexcept { return has_; }
  constexpr void operator*() const noexcept {}
  // Aborts on an error, like value() in the primary template.
  constexpr void value() const {
    if (!has_) std::abort();
  }
  constexpr E& error() & { return e_; }
  constexpr const E& error() const& { return e_; }
  constexpr E&& error() && { return std::move(e_); }

 private:
  bool has_ = true;
  E e_{};
};

}  // namespace ostrel
