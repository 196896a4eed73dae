#pragma once
// The busy animation shown over the main window during a long server call. Prefer the guard:
// the animation must go away again on every path, errors and aborts included.

namespace framework {

namespace Showavi {

// `window` and `kind` are the host's arguments (main window, animation 1); the service decides
// where and what to show, so both are accepted and otherwise unused.
void ActiveShowAvi(const void* window = nullptr, int kind = 1);
void DeactiveShowAvi();

class Guard {
 public:
  explicit Guard(const void* window = nullptr, int kind = 1) { ActiveShowAvi(window, kind); }
  ~Guard() { DeactiveShowAvi(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

}  // namespace Showavi

}  // namespace framework
