#pragma once
// The contract screen's message table: every operator text it shows, under its key.

#include "framework/messages.hpp"

namespace pag16000 {

const framework::TMessages& EmprestimoMessages();

}  // namespace pag16000
