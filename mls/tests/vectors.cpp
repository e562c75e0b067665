#include "mls/tests/vectors.h"

namespace mls::testing {

// The folder's path is compiled into this file alone, so that the tests' other files do not differ from
// one checkout to the next and a compiler cache serves them to every checkout.
nlohmann::json load_vectors(const std::string& file) {
  std::ifstream in(std::string(VELNOR_MLS_VECTORS_DIR) + "/" + file, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot open vector file " << file;
    return nlohmann::json::array();
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return nlohmann::json::parse(ss.str());
}

}  // namespace mls::testing
