/*
 * Turns a CoreError into its display text; core_error_text is fmt_core_error run on an empty
 * string. The kind alone decides which of text, version and ids is used, and the others are
 * ignored.
 */
#include "core/core_error.h"

namespace velnor {

void fmt_core_error(const CoreError& err, std::string& sink) {
  switch (err.kind) {
    case CoreError::Kind::Transport:
      sink += "transport error: ";
      sink += err.text;
      return;
    case CoreError::Kind::Storage:
      sink += "storage error: ";
      sink += err.text;
      return;
    case CoreError::Kind::Crypto:
      sink += "crypto error: ";
      sink += err.text;
      return;
    case CoreError::Kind::ProtocolVersion:
      sink += "protocol version not supported: ";
      sink += std::to_string(err.version);
      return;
    case CoreError::Kind::Unauthorized:
      sink += "unauthorized";
      return;
    case CoreError::Kind::NotFound:
      sink += "not found";
      return;
    case CoreError::Kind::Other:
      sink += err.text;
      return;
    case CoreError::Kind::CannotDecrypt:
      sink += "message cannot be decrypted on this device";
      return;
    case CoreError::Kind::TrustGate:
      sink += "trust_gate:";
      // The comma goes before each id but the first, so ids a and b give "trust_gate:a,b" and an
      // empty list gives just "trust_gate:".
      for (std::size_t i = 0; i < err.ids.size(); ++i) {
        if (i) sink += ',';
        sink += err.ids[i];
      }
      return;
  }
}

std::string core_error_text(CoreError err) {
  std::string out;
  fmt_core_error(err, out);
  return out;
}

}  // namespace velnor
