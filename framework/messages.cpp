/*
 * Looks up operator texts by key, shows them through the current dialog service and fills words
 * into patterns.
 */
#include "framework/messages.hpp"

namespace framework {

std::string TMessages::Msg(std::string_view key) const {
  auto it = table_.find(key);
  return it != table_.end() ? it->second : std::string(key);
}

int TMessages::ShowMsg(std::string_view key, MsgDlgType type, unsigned, int) const {
  std::string text = Msg(key);
  auto& service = dialogs::current();
  switch (type) {
    case MsgDlgType::Confirmation:
      return service.askYesNo(text) ? dialogs::mrYes : dialogs::mrNo;
    case MsgDlgType::Error:
      service.showError(text);
      break;
    case MsgDlgType::Warning:
      service.showWarning(text);
      break;
    case MsgDlgType::Information:
      service.showInfo(text);
      break;
  }
  return dialogs::mrOk;
}

// Scans the pattern once, so a "%s" inside an inserted word is not filled again. For example,
// "100%% %s %s" with {"x"} gives "100% x %s". A "%" at the end, or before any other character, is
// copied as it is, and surplus words are ignored.
std::string FormatMsg(std::string_view pattern, std::initializer_list<std::string_view> words) {
  std::string out;
  auto next = words.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (pattern[i + 1] == 's' && next != words.end()) {
        out += *next++;
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

}  // namespace framework
