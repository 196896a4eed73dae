#pragma once
// Today's date on the operator's machine (local time), as the host's date type.

#include "wire/date.hpp"

namespace pag16000 {

wire::Date Hoje();

}  // namespace pag16000
