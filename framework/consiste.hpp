#pragma once
// Consiste: the small checks and conversions every screen of the host uses.

namespace framework {

namespace Consiste {

// Rounds to `decimals` places, half away from zero, on the decimal number the double stands for
// (its shortest round-trip form), so 2.675 gives 2.68 although the double is 2.67499999...
// Non-finite values come back unchanged; a result of zero is always +0.
double RoundDec(double value, int decimals);

}  // namespace Consiste

}  // namespace framework
