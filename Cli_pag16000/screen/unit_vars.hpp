#pragma once
// The unit-level flags of the contract screen's unit that the screen itself reads and writes.
// They are defined in the screen's library so that the module frame and the screen share one
// copy: the frame resets boAltDescCred and boAltDescDeb when the module is loaded; the screen
// sets the rest. frmEmprestimo, boIdCriado and FILTRO_CNT, which only the frame touches, belong
// to the frame (Pkg_pag16000).

namespace pag16000 {

// The pending save is the inclusion of a new contract.
extern bool boInsert;
// An inclusion was started since the module was loaded; never reset.
extern bool boIncEmprestimo;
// The operator typed the credit (debit) description since its type last changed, so checking
// the type must not overwrite it.
extern bool boAltDescCred;
extern bool boAltDescDeb;
// The unrounded monthly rate in percent derived from a typed total interest ("Outros").
extern double vrJurosAux;

}  // namespace pag16000
