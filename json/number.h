#pragma once
// json::Number: a JSON number classified by its token. A token without fraction or exponent is an integer
// and keeps the full range of u64 (non-negative) or i64 (negative); a fraction or an exponent makes a float,
// and so does an integer token beyond both ranges. Floats are always finite.

#include <cstdint>
#include <optional>

namespace velnor::json {

class Number {
 public:
  enum class Kind : std::uint8_t { Unsigned, Signed, Float };

  constexpr Number() noexcept = default;
  static constexpr Number from_u64(std::uint64_t v) noexcept { return Number(Kind::Unsigned, v, 0, 0); }
  /// Non-negative values are stored as Unsigned, so one integer has one representation.
  static constexpr Number from_i64(std::int64_t v) noexcept {
    return v >= 0 ? from_u64(static_cast<std::uint64_t>(v)) : Number(Kind::Signed, 0, v, 0);
  }
  static constexpr Number from_f64(double v) noexcept { return Number(Kind::Float, 0, 0, v); }

  constexpr Kind kind() const noexcept { return kind_; }
  constexpr bool is_integer() const noexcept { return kind_ != Kind::Float; }
  constexpr bool is_float() const noexcept { return kind_ == Kind::Float; }

  /// The integer when it is one and fits the type; nullopt for floats and out-of-range integers.
  constexpr std::optional<std::int64_t> to_i64() const noexcept {
    if (kind_ == Kind::Signed) return i_;
    if (kind_ == Kind::Unsigned && u_ <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u_);
    return std::nullopt;
  }
  constexpr std::optional<std::uint64_t> to_u64() const noexcept {
    if (kind_ == Kind::Unsigned) return u_;
    return std::nullopt;
  }
  /// Any number as a 64-bit float (integers are converted, large ones rounded).
  constexpr double to_f64() const noexcept {
    switch (kind_) {
      case Kind::Unsigned: return static_cast<double>(u_);
      case Kind::Signed: return static_cast<double>(i_);
      case Kind::Float: return f_;
    }
    return f_;
  }
  constexpr std::uint64_t raw_u64() const noexcept { return u_; }
  constexpr std::int64_t raw_i64() const noexcept { return i_; }
  constexpr double raw_f64() const noexcept { return f_; }

  friend constexpr bool operator==(const Number& a, const Number& b) noexcept {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
      case Kind::Unsigned: return a.u_ == b.u_;
      case Kind::Signed: return a.i_ == b.i_;
      case Kind::Float: return a.f_ == b.f_;
    }
    return false;
  }

 private:
  constexpr Number(Kind k, std::uint64_t u, std::int64_t i, double f) noexcept : kind_(k), u_(u), i_(i), f_(f) {}
  Kind kind_ = Kind::Unsigned;
  std::uint64_t u_ = 0;
  std::int64_t i_ = 0;
  double f_ = 0;
};

}  // namespace velnor::json
