#pragma once
// An operator's password as the administration program takes it: never from its arguments or
// its environment (other processes of the machine can read both), but typed at the terminal
// without echo, or read as the first line of standard input when that is not a terminal (a
// script piping it in).

#include <string>
#include <string_view>

namespace server::admin {

// Reads the password: at a terminal it asks twice (prompts on standard error) and refuses two
// different answers; otherwise it reads one line of standard input. Throws Error.
std::string readPassword(std::string_view operatorCode);

// Empty when the password may be used, else why not: at least kMinPasswordLength characters,
// and not the operator's code (in any case).
inline constexpr std::size_t kMinPasswordLength = 8;
std::string passwordProblem(std::string_view operatorCode, std::string_view password);

// Overwrites the text before it goes.
void wipe(std::string& secret);

}  // namespace server::admin
