#pragma once
// A screen's keyed message table: every operator text lives here under a key.

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "framework/dialogs/dialogs.hpp"

namespace framework {

enum class MsgDlgType { Warning, Error, Information, Confirmation };

// Button sets of a question; only Yes/No questions are asked by the screens.
enum MsgDlgButtons : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };

class TMessages {
 public:
  TMessages() = default;
  TMessages(std::initializer_list<std::pair<const std::string, std::string>> entries)
      : table_(entries) {}

  void Add(std::string key, std::string text) { table_[std::move(key)] = std::move(text); }
  bool Has(std::string_view key) const { return table_.find(key) != table_.end(); }

  // The text under the key; a key the table does not hold comes back as itself, so a word
  // such as an action name can be passed through the same lookup.
  std::string Msg(std::string_view key) const;

  // Shows the keyed text. A confirmation asks Yes/No and answers mrYes or mrNo; the other
  // kinds show the text and answer mrOk. `helpContext` is the host's and unused.
  int ShowMsg(std::string_view key, MsgDlgType type = MsgDlgType::Information,
              unsigned buttons = mbOK, int helpContext = 0) const;

 private:
  std::map<std::string, std::string, std::less<>> table_;
};

// Fills "%s" places in order with the given words: ("a %s b %s", {"x", "y"}) -> "a x b y".
// Places beyond the words given stay "%s"; "%%" stands for a single "%".
std::string FormatMsg(std::string_view pattern, std::initializer_list<std::string_view> words);

}  // namespace framework
