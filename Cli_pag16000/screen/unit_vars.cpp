/*
 * Gives the shared flags their storage and start values: false, and 0 for the rate.
 */
#include "Cli_pag16000/screen/unit_vars.hpp"

namespace pag16000 {

bool boInsert = false;
bool boIncEmprestimo = false;
bool boAltDescCred = false;
bool boAltDescDeb = false;
double vrJurosAux = 0;

}  // namespace pag16000
