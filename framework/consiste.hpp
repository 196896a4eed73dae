#pragma once
// Consiste: the small checks and conversions every screen of the host uses.

#include <string>
#include <string_view>

#include "toolkit/ui/types.hpp"
#include "wire/call.hpp"

namespace toolkit {
class Control;
class DBGrid;
class Field;
}  // namespace toolkit

namespace framework {

namespace Consiste {

// Shows the error through the dialog service. With `abort` the event in progress then ends at
// once (toolkit::Abort): nothing after the call runs and no second message is shown.
void MensErro(std::string_view text, bool abort = false);

// The payload of a server reply. A reply that carries a fault is shown once as an error and
// ends the event (as MensErro with abort). `abort` and `helpContext` are the host's arguments;
// a fault always ends the event, since every caller relies on the payload being there.
wire::Node CheckResultServ(wire::Reply reply, bool abort = true, int helpContext = 0);

// True for an empty text or one made only of blanks.
bool EmptyString(std::string_view text);

// The stored form of a code: the text without surrounding blanks, right-aligned in `width`
// and filled with zeros on the left. An empty or blank text stays empty (a zero code would
// be a different, real value); a text longer than the width is returned as it is.
std::string Ajusta(std::string_view text, int width);

// Brazilian registration numbers. Person kinds: "F" natural person (CPF, 11 digits),
// "J" legal entity (CNPJ, 14 digits).
inline constexpr std::string_view kPessoaFisica = "F";
inline constexpr std::string_view kPessoaJuridica = "J";

// Normalises `numero` in place to its digits, zero-filled to 11 (up to 11 digits) or 14 (12 to
// 14 digits), and answers the person kind. An empty number, or one with more than 14 digits,
// is left as its digits with kind "".
std::string Ajusta_Inscricao(std::string& numero);

// Edit mask for a person kind's number; "" (no mask) for any other kind.
std::string PictPess(std::string_view tipoPessoa);

// True when a normalised CPF (11 digits) or CNPJ (14 digits) has valid check digits. Numbers of
// one repeated digit are refused, as the registries never issue them.
bool InscricaoValida(std::string_view numero);

// The last n characters (UTF-8 aware); the whole text when it is shorter.
std::string Right(std::string_view text, int n);

// Rounds to `decimals` places, half away from zero, on the decimal number the double stands for
// (its shortest round-trip form), so 2.675 gives 2.68 although the double is 2.67499999...
// Non-finite values come back unchanged; a result of zero is always +0.
double RoundDec(double value, int decimals);

// Key filter of a number edit in the Brazilian format (',' decimals, '.' grouping). Sets `key`
// to '\0' when typing it over the selection [selStart, selStart + selLength) of `text` would
// give more than `intDigits` integer digits or `decimals` decimals, a second ',' , or any other
// character a number cannot hold. Control keys (backspace, etc.) always pass.
void MaxNumber(std::string_view text, int intDigits, int decimals, char& key, int selStart,
               int selLength);
// The same for a key as OnKeyPress handlers receive it.
void MaxNumber(std::string_view text, int intDigits, int decimals, toolkit::KeyChar& key,
               int selStart, int selLength);

// The host's date edit mask: day, month and four-digit year, literals stored.
std::string DateMask();

// Enables or disables every control inside the container, at any depth; the container itself
// keeps its state.
void SetChildEnabled(toolkit::Control& container, bool enabled);

// Stores a typed date ("dd/mm/yyyy", blanks of the mask allowed around it) in a date field. A
// text with nothing typed clears the field; a text that is not a date is shown as
// "Data inválida: <text>." and ends the event, leaving the field as it was.
void DateSetText(toolkit::Field& field, std::string_view text);

// The text the operator typed into the grid's cell editor for the field: what a set-text
// handler of a grid column reads. Without a cell editor on that field, the field's text.
std::string GridText(toolkit::DBGrid& grid, toolkit::Field& field);

}  // namespace Consiste

}  // namespace framework
