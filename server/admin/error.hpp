#pragma once
// A refusal of the administration program: its text is for the person at the terminal, in
// Portuguese, and says what to mend.

#include <stdexcept>
#include <string>

namespace server::admin {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace server::admin
