#pragma once
// The number of a due date within its document (NRSEQVENPAG): two characters, while a contract
// may have up to 359 due dates. Up to 99 it is the number zero-filled ("01" … "99"); from 100 on
// the tens are a capital letter: 100 is "A0", 109 "A9", 110 "B0", … 359 "Z9". The schedule writes
// it, the server checks it on a save, and whatever lists, finds or orders the due dates of a
// document goes by the number this gives back, so no reader depends on a collation.

#include <optional>
#include <string>
#include <string_view>

namespace wire {

constexpr int kMaxAccountNumber = 359;

// The text of a number from 0 to kMaxAccountNumber; empty for any other number.
std::string accountNumberText(int number);
// The number of such a text (blanks around it ignored, one or two digits, or a capital letter
// and a digit); nothing for any other text, lower-case letters included, so that no two stored
// keys differ only in case.
std::optional<int> accountNumber(std::string_view text);

}  // namespace wire
