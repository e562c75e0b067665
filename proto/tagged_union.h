#pragma once
// A tagged union over a fixed list of message types, for the oneofs of the protocol's frames.
//
// std::variant over more than a hundred alternatives costs far too much to compile, so the union keeps its
// alternatives in raw storage with a one-byte index and dispatches through one table of functions per visitor.
// A oneof is declared as a class deriving from TaggedUnion<Traits>, where Traits names the alternatives
// (`using Types = TypeList<...>`, each type at most once) and their field numbers (`kTags`, in the same order).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace velnor::proto {

template <class... Ts>
struct TypeList {};

namespace detail {

template <std::size_t I, class T>
struct Indexed {
  using type = T;
};
template <class Seq, class... Ts>
struct IndexedTypes;
template <std::size_t... I, class... Ts>
struct IndexedTypes<std::index_sequence<I...>, Ts...> : Indexed<I, Ts>... {};

// Overload resolution against the bases of IndexedTypes finds a type by its index, or an index by its type,
// without recursion over the list.
template <std::size_t I, class T>
Indexed<I, T> at_index(const Indexed<I, T>&);
template <class T, std::size_t I>
std::integral_constant<std::size_t, I> index_of_type(const Indexed<I, T>&);

template <class List>
struct UnionLayout;
template <class... Ts>
struct UnionLayout<TypeList<Ts...>> {
  static constexpr std::size_t kCount = sizeof...(Ts);
  static constexpr std::size_t kSize = std::max({sizeof(Ts)...});
  static constexpr std::size_t kAlign = std::max({alignof(Ts)...});
  using Index = IndexedTypes<std::index_sequence_for<Ts...>, Ts...>;
};

template <class Layout, class T>
concept ListedIn = requires(const typename Layout::Index& index) { index_of_type<T>(index); };

}  // namespace detail

/// Holds exactly one alternative; a new value holds the first. Compare with holds<T>(), read with get_if<T>()
/// or visit().
template <class Traits>
class TaggedUnion {
  using Layout = detail::UnionLayout<typename Traits::Types>;

 public:
  static constexpr std::size_t kAlternatives = Layout::kCount;
  static_assert(kAlternatives > 0 && kAlternatives <= 256, "the index is one byte");
  static_assert(std::size(Traits::kTags) == kAlternatives, "one field number per alternative");

  /// The message type of alternative I.
  template <std::size_t I>
  using Alternative = typename decltype(detail::at_index<I>(std::declval<const typename Layout::Index&>()))::type;
  /// Whether T is one of the alternatives.
  template <class T>
  static constexpr bool kHolds = detail::ListedIn<Layout, T>;
  /// The index of alternative T.
  template <class T>
    requires kHolds<T>
  static constexpr std::size_t kIndexOf =
      decltype(detail::index_of_type<T>(std::declval<const typename Layout::Index&>()))::value;

  TaggedUnion() { ::new (static_cast<void*>(storage_)) Alternative<0>(); }
  template <class T>
    requires kHolds<std::remove_cvref_t<T>>
  TaggedUnion(T&& value) : index_(static_cast<std::uint8_t>(kIndexOf<std::remove_cvref_t<T>>)) {
    ::new (static_cast<void*>(storage_)) std::remove_cvref_t<T>(std::forward<T>(value));
  }
  TaggedUnion(const TaggedUnion& other) : index_(other.index_) {
    other.visit([this](const auto& v) { ::new (static_cast<void*>(storage_)) std::remove_cvref_t<decltype(v)>(v); });
  }
  TaggedUnion(TaggedUnion&& other) noexcept : index_(other.index_) {
    other.visit([this](auto& v) {
      ::new (static_cast<void*>(storage_)) std::remove_cvref_t<decltype(v)>(std::move(v));
    });
  }
  TaggedUnion& operator=(const TaggedUnion& other) {
    if (this != &other) {
      TaggedUnion copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  TaggedUnion& operator=(TaggedUnion&& other) noexcept {
    if (this != &other) {
      destroy();
      index_ = other.index_;
      other.visit([this](auto& v) {
        ::new (static_cast<void*>(storage_)) std::remove_cvref_t<decltype(v)>(std::move(v));
      });
    }
    return *this;
  }
  ~TaggedUnion() { destroy(); }

  /// The ordinal of the held alternative.
  std::size_t index() const noexcept { return index_; }
  /// The field number the held alternative travels on.
  std::uint32_t tag() const noexcept { return Traits::kTags[index_]; }

  template <class T>
    requires kHolds<T>
  bool holds() const noexcept {
    return index_ == kIndexOf<T>;
  }
  template <class T>
    requires kHolds<T>
  T* get_if() noexcept {
    return holds<T>() ? std::launder(reinterpret_cast<T*>(storage_)) : nullptr;
  }
  template <class T>
    requires kHolds<T>
  const T* get_if() const noexcept {
    return holds<T>() ? std::launder(reinterpret_cast<const T*>(storage_)) : nullptr;
  }
  /// The held alternative I; the caller has checked index() == I.
  template <std::size_t I>
  Alternative<I>& unchecked_get() noexcept {
    return *std::launder(reinterpret_cast<Alternative<I>*>(storage_));
  }
  template <std::size_t I>
  const Alternative<I>& unchecked_get() const noexcept {
    return *std::launder(reinterpret_cast<const Alternative<I>*>(storage_));
  }

  /// Replaces the held alternative with a T built from `args`.
  template <class T, class... A>
    requires kHolds<T>
  T& emplace(A&&... args) {
    destroy();
    T* p = ::new (static_cast<void*>(storage_)) T(std::forward<A>(args)...);
    index_ = static_cast<std::uint8_t>(kIndexOf<T>);
    return *p;
  }

  /// Calls f with the held alternative; f returns the same type for every alternative.
  template <class F>
  decltype(auto) visit(F&& f) {
    return dispatch<false>(storage_, index_, std::forward<F>(f));
  }
  template <class F>
  decltype(auto) visit(F&& f) const {
    return dispatch<true>(storage_, index_, std::forward<F>(f));
  }

  friend bool operator==(const TaggedUnion& a, const TaggedUnion& b) {
    if (a.index_ != b.index_) return false;
    return a.visit([&b](const auto& x) { return x == *b.template get_if<std::remove_cvref_t<decltype(x)>>(); });
  }

 private:
  template <bool Const, class T>
  using Qualified = std::conditional_t<Const, const T, T>;

  void destroy() noexcept {
    visit([](auto& v) {
      using T = std::remove_cvref_t<decltype(v)>;
      v.~T();
    });
  }

  template <bool Const, class F, class R, std::size_t I>
  static R call(Qualified<Const, unsigned char>* storage, F&& f) {
    return std::forward<F>(f)(*std::launder(reinterpret_cast<Qualified<Const, Alternative<I>>*>(storage)));
  }
  template <bool Const, class F, class R, std::size_t... I>
  static constexpr auto make_table(std::index_sequence<I...>) {
    return std::array<R (*)(Qualified<Const, unsigned char>*, F&&), sizeof...(I)>{&call<Const, F, R, I>...};
  }
  template <bool Const, class F>
  static decltype(auto) dispatch(Qualified<Const, unsigned char>* storage, std::size_t index, F&& f) {
    using R = decltype(std::forward<F>(f)(std::declval<Qualified<Const, Alternative<0>>&>()));
    static constexpr auto table = make_table<Const, F, R>(std::make_index_sequence<kAlternatives>{});
    return table[index](storage, std::forward<F>(f));
  }

  std::uint8_t index_ = 0;
  alignas(Layout::kAlign) unsigned char storage_[Layout::kSize];
};

}  // namespace velnor::proto
