#pragma once
// CoreError: the one error value of the core. Every core, store and MLS engine operation returns its value
// or a CoreError; the error reaches the interface only as its display text, which is an external contract.

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace velnor {

struct CoreError {
  /// The tag values are part of the contract; never renumber.
  enum class Kind : std::uint8_t {
    Transport = 0,        // "transport error: " + text
    Storage = 1,          // "storage error: " + text
    Crypto = 2,           // "crypto error: " + text
    ProtocolVersion = 3,  // "protocol version not supported: " + version
    Unauthorized = 4,     // "unauthorized"
    NotFound = 5,         // "not found"
    Other = 6,            // the text itself
    CannotDecrypt = 7,    // "message cannot be decrypted on this device"
    TrustGate = 8,        // "trust_gate:" + ids joined by ","
  };

  Kind kind = Kind::Other;
  std::string text;               // Transport, Storage, Crypto, Other
  std::uint32_t version = 0;      // ProtocolVersion
  std::vector<std::string> ids;   // TrustGate

  static CoreError transport(std::string t) { return {Kind::Transport, std::move(t), 0, {}}; }
  static CoreError storage(std::string t) { return {Kind::Storage, std::move(t), 0, {}}; }
  static CoreError crypto(std::string t) { return {Kind::Crypto, std::move(t), 0, {}}; }
  static CoreError protocol_version(std::uint32_t v) { return {Kind::ProtocolVersion, {}, v, {}}; }
  static CoreError unauthorized() { return {Kind::Unauthorized, {}, 0, {}}; }
  static CoreError not_found() { return {Kind::NotFound, {}, 0, {}}; }
  static CoreError other(std::string t) { return {Kind::Other, std::move(t), 0, {}}; }
  static CoreError cannot_decrypt() { return {Kind::CannotDecrypt, {}, 0, {}}; }
  static CoreError trust_gate(std::vector<std::string> user_ids) {
    return {Kind::TrustGate, {}, 0, std::move(user_ids)};
  }

  friend bool operator==(const CoreError&, const CoreError&) = default;
};

/// Appends the display text of `err` to `sink`.
void fmt_core_error(const CoreError& err, std::string& sink);

/// The display text of `err`; the error is released.
std::string core_error_text(CoreError err);

template <class T>
using CoreResult = Result<T, CoreError>;

}  // namespace velnor
