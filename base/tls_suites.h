#pragma once
// The TLS 1.2 cipher suites every link of the program offers (the server's WebSocket link and the HTTP
// client): ECDHE key exchange with AES-GCM or ChaCha20-Poly1305, nothing else, so that no static-RSA
// key exchange or CBC suite is ever agreed. TLS 1.3 keeps OpenSSL's suites, all of which are of that kind.

namespace velnor {

/// OpenSSL's cipher-list form.
inline constexpr const char* kTls12CipherSuites =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

}  // namespace velnor
