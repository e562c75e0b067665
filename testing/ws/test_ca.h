#pragma once
// A certificate authority made at test time, and server certificates it signs, all as PEM text. For tests
// that speak TLS to a local server; nothing here is ever trusted by the product.

#include <string>
#include <vector>

namespace velnor::testing {

struct TestCertificate {
  std::string cert_pem;
  std::string key_pem;
};

class TestCa {
 public:
  /// A fresh self-signed CA (P-256, valid for a day).
  TestCa();
  const std::string& cert_pem() const { return ca_.cert_pem; }
  /// A server certificate for the given DNS names and IP addresses, signed by this CA; its key is P-256,
  /// or RSA-2048 when `rsa_key`.
  TestCertificate issue(const std::vector<std::string>& dns_names, const std::vector<std::string>& ips,
                        bool rsa_key = false) const;

 private:
  TestCertificate ca_;
};

}  // namespace velnor::testing
