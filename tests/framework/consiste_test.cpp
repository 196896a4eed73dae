/*
 * Pins down the rules of the Consiste helpers for rounding, padding, registration numbers, key
 * filtering and error messages, and of the message table beside them. The pure functions run
 * through tables that pair an input with its exact result. Those that talk to the operator run
 * against a ScriptedDialogs object, which a ServiceScope makes the dialog service for the length
 * of a test. Answers are queued on it before the call, and what was shown is read from it
 * afterwards. Errors that end an action surface as AbortException, so the tests check both the
 * text shown and the throw.
 */
#include "framework/consiste.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/dialogs/scripted.hpp"
#include "framework/messages.hpp"
#include "toolkit/core/abort.hpp"

namespace {

using namespace framework;
using dialogs::ScriptedDialogs;

// The expected value is compared exactly, without a tolerance, so the rounded result must be the
// very double that the literal gives.
struct RoundCase {
  double value;
  int decimals;
  double expected;
};

// Rounding must follow the decimal as written, not its binary form. 2.675 is stored slightly below
// 2.675, so rounding the stored value strictly would give 2.67, while 2.68 is required. Negative
// places round left of the comma: 155 to -1 places is 160. The 1e20 case must come back unchanged
// although it does not fit a 64-bit integer.
TEST(ConsisteRoundDec, RoundsTheIntendedDecimalHalfAwayFromZero) {
  const RoundCase cases[] = {
      {2.675, 2, 2.68},       {1.005, 2, 1.01},         {-2.675, 2, -2.68},
      {-1.005, 2, -1.01},     {0.125, 2, 0.13},         {0.124999, 2, 0.12},
      {2.5, 0, 3.0},          {-2.5, 0, -3.0},          {0.5, 0, 1.0},
      {9.995, 2, 10.0},       {99999.995, 2, 100000.0}, {1234567.895, 2, 1234567.9},
      {0.1 + 0.2, 2, 0.3},    {1.15 * 3, 2, 3.45},      {0.00001, 5, 0.00001},
      {1.123455, 5, 1.12346}, {0.004, 2, 0.0},          {0.005, 2, 0.01},
      {-0.004, 2, 0.0},       {12.3, 2, 12.3},          {1e-20, 2, 0.0},
      {1e20, 2, 1e20},        {123.456, -1, 120.0},     {155.0, -1, 160.0},
      {5.0, -1, 10.0},        {4.0, -1, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Consiste::RoundDec(c.value, c.decimals), c.expected)
        << c.value << " to " << c.decimals << " places";
  }
}

// A separate test because equality cannot see these cases: -0.0 compares equal to 0.0, and NaN
// compares unequal even to itself.
TEST(ConsisteRoundDec, ZeroIsNeverNegativeAndNonFiniteStays) {
  EXPECT_FALSE(std::signbit(Consiste::RoundDec(-0.001, 2)));
  EXPECT_FALSE(std::signbit(Consiste::RoundDec(-0.0, 2)));
  EXPECT_TRUE(std::isnan(Consiste::RoundDec(std::numeric_limits<double>::quiet_NaN(), 2)));
  EXPECT_EQ(Consiste::RoundDec(std::numeric_limits<double>::infinity(), 2),
            std::numeric_limits<double>::infinity());
}

// Ajusta trims the text and fills it with zeros on the left up to the width, so " 12 " at width 4
// gives "0012". A blank text stays empty instead of turning into zeros, and one longer than the
// width is not cut.
TEST(ConsisteTexts, AjustaEmptyStringRight) {
  struct {
    const char* text;
    int width;
    const char* expected;
  } ajusta[] = {{"1", 2, "01"},        {"2", 3, "002"},       {"002", 3, "002"},
                {" 12 ", 4, "0012"},   {"", 3, ""},           {"   ", 3, ""},
                {"12345", 3, "12345"}, {"123", 7, "0000123"}, {"AB", 4, "00AB"}};
  for (const auto& c : ajusta) EXPECT_EQ(Consiste::Ajusta(c.text, c.width), c.expected) << c.text;

  EXPECT_TRUE(Consiste::EmptyString(""));
  EXPECT_TRUE(Consiste::EmptyString(" \t "));
  EXPECT_FALSE(Consiste::EmptyString(" x "));

  EXPECT_EQ(Consiste::Right("0000123", 3), "123");
  // Asking for more characters than there are returns the whole text, without padding.
  EXPECT_EQ(Consiste::Right("ab", 5), "ab");
  EXPECT_EQ(Consiste::Right("abc", 0), "");
  EXPECT_EQ(Consiste::Right("Crédito", 5), "édito");  // a character, not a byte
}

// The digit count decides the kind. Up to 11 digits are padded to 11 and give F, 12 to 14 are
// padded to 14 and give J, and an empty or longer number has no kind. So 1234567 becomes
// 00001234567, kind F.
TEST(ConsisteInscricao, NormalisesAndGivesPersonKindAndMask) {
  struct {
    const char* in;
    const char* normalised;
    const char* kind;
  } cases[] = {
      {"529.982.247-25", "52998224725", "F"},
      {"52998224725", "52998224725", "F"},
      {"1234567", "00001234567", "F"},
      {"11.222.333/0001-81", "11222333000181", "J"},
      {"222333000181", "00222333000181", "J"},
      {"", "", ""},
      {"123456789012345", "123456789012345", ""},
  };
  for (const auto& c : cases) {
    // A copy, because the function rewrites its argument in place and returns only the kind.
    std::string nr = c.in;
    EXPECT_EQ(Consiste::Ajusta_Inscricao(nr), c.kind) << c.in;
    EXPECT_EQ(nr, c.normalised) << c.in;
  }
  EXPECT_EQ(Consiste::PictPess("F"), "999.999.999-99;0; ");
  EXPECT_EQ(Consiste::PictPess("J"), "99.999.999/9999-99;0; ");
  EXPECT_EQ(Consiste::PictPess("X"), "");
}

// Both check digits are recomputed. For 529982247 the weights 10 down to 2 give 295, which leaves
// 9 modulo 11, so the first digit is 11 - 9 = 2. With that digit added and weights 11 down to 2
// the sum is 347, remainder 6, so the second is 5.
TEST(ConsisteInscricao, CheckDigits) {
  EXPECT_TRUE(Consiste::InscricaoValida("52998224725"));
  EXPECT_TRUE(Consiste::InscricaoValida("11222333000181"));
  EXPECT_FALSE(Consiste::InscricaoValida("52998224724"));  // last digit off
  EXPECT_FALSE(Consiste::InscricaoValida("52998224735"));  // first check digit off
  EXPECT_FALSE(Consiste::InscricaoValida("11222333000182"));
  // This number satisfies the check-digit sums (54 and 65 both leave 10, giving 1), so it has to
  // be refused by a rule of its own.
  EXPECT_FALSE(Consiste::InscricaoValida("11111111111"));     // repeated digit
  EXPECT_FALSE(Consiste::InscricaoValida("529.982.247-25"));  // not normalised
  EXPECT_FALSE(Consiste::InscricaoValida("5299822472"));
}

// The key is judged by the text it would produce, with the selection replaced. Typing 5 over one
// digit of 123456789,12 leaves nine integer digits and passes, while 1 in front of 12345,12345
// would make six where five are allowed.
TEST(ConsisteMaxNumber, DropsKeysThatExceedTheFormat) {
  struct {
    const char* text;
    int ints, decs;
    char key;
    int selStart, selLength;
    bool passes;
  } cases[] = {
      {"123456789", 9, 2, '1', 9, 0, false},  // tenth integer digit
      {"123456789", 9, 2, ',', 9, 0, true},
      {"123456789,1", 9, 2, '2', 11, 0, true},
      {"123456789,12", 9, 2, '3', 12, 0, false},  // third decimal
      {"123456789,12", 9, 2, '3', 0, 12, true},   // typed over the whole selection
      {"123456789,12", 9, 2, '5', 3, 1, true},    // replaces one digit
      {"12,5", 9, 2, ',', 4, 0, false},           // second comma
      {"12", 9, 0, ',', 2, 0, false},             // no decimals allowed
      {"123.456", 6, 2, '7', 7, 0, false},        // grouping dots do not count as digits
      {"123.456", 6, 2, ',', 7, 0, true},
      {"12", 9, 2, 'a', 2, 0, false},
      {"12", 9, 2, '\b', 2, 0, true},           // backspace always passes
      {"12345,12345", 5, 5, '1', 0, 0, false},  // interest rate: 5 integer digits
      {"1234,12345", 5, 5, '1', 0, 0, true},
      {"", 9, 2, '-', 0, 0, true},
      {"1", 9, 2, '-', 1, 0, false},    // minus only in front
      {"12", 9, 2, '3', 99, -4, true},  // out-of-range caret clamps to the end
  };
  for (const auto& c : cases) {
    // MaxNumber drops a key by setting it to zero, so it works on a copy and the case keeps the
    // original for the failure text.
    char key = c.key;
    Consiste::MaxNumber(c.text, c.ints, c.decs, key, c.selStart, c.selLength);
    EXPECT_EQ(key != '\0', c.passes) << c.text << " + '" << c.key << "' at " << c.selStart;
    if (c.passes) {
      EXPECT_EQ(key, c.key);
    }
  }
}

TEST(ConsisteMensErro, WithAbortShowsOnceAndRunsNothingAfter) {
  ScriptedDialogs ui;
  // Declared after the dialogs object, so it is destroyed first and the service does not outlast
  // what it points to.
  dialogs::ServiceScope scope(ui);
  bool ranAfter = false;
  auto handler = [&] {
    Consiste::MensErro("Empresa não cadastrada.", true);
    ranAfter = true;
  };
  EXPECT_THROW(handler(), toolkit::AbortException);
  EXPECT_FALSE(ranAfter);
  EXPECT_EQ(ui.errors(), std::vector<std::string>{"Empresa não cadastrada."});

  Consiste::MensErro("Aviso.", false);  // returns
  EXPECT_EQ(ui.count(ScriptedDialogs::Kind::Error, "Aviso."), 1);
}

// A good reply hands back its payload and shows nothing. A fault is shown as an error and then
// aborts, so a caller that gets a value can use it without testing for a fault.
TEST(ConsisteCheckResultServ, PayloadOrFaultShownOnceAndAborts) {
  ScriptedDialogs ui;
  dialogs::ServiceScope scope(ui);
  wire::Reply ok;
  ok.result = wire::Node(wire::Value(true));
  EXPECT_TRUE(Consiste::CheckResultServ(ok, true, 0).value().boolean());
  EXPECT_TRUE(ui.log().empty());

  wire::Reply bad;
  bad.fault = "Filial não cadastrada.";
  EXPECT_THROW(Consiste::CheckResultServ(bad, true, 0), toolkit::AbortException);
  EXPECT_EQ(ui.errors(), std::vector<std::string>{"Filial não cadastrada."});
}

TEST(Messages, MsgFallsBackToKeyAndShowMsgAsksThroughTheService) {
  TMessages msgs{
      {"Canc", "Deseja cancelar as alterações?"},
      {"Oper_Bloq", "Operação bloqueada! Operador não possui permissão para %s conta do tipo %s."},
      {"V", "Previsto"}};
  EXPECT_EQ(msgs.Msg("Excluir"), "Excluir");
  EXPECT_EQ(
      FormatMsg(msgs.Msg("Oper_Bloq"), {msgs.Msg("Excluir"), msgs.Msg("V")}),
      "Operação bloqueada! Operador não possui permissão para Excluir conta do tipo Previsto.");
  // A doubled percent sign becomes a single one, and a placeholder without an argument stays as it
  // is.
  EXPECT_EQ(FormatMsg("100%% de %s e %s", {"x"}), "100% de x e %s");

  ScriptedDialogs ui;
  dialogs::ServiceScope scope(ui);
  // Answers are used up in the order queued: No for the first question, Yes for the second, and
  // nothing is left for the third.
  ui.answerNo().answerYes();
  EXPECT_EQ(msgs.ShowMsg("Canc", MsgDlgType::Confirmation, mbYes | mbNo, 0), dialogs::mrNo);
  EXPECT_EQ(msgs.ShowMsg("Canc", MsgDlgType::Confirmation, mbYes | mbNo, 0), dialogs::mrYes);
  EXPECT_EQ(ui.count(ScriptedDialogs::Kind::Question, "Deseja cancelar as alterações?"), 2);
  // A question nobody scripted is a failure of the test, not a silent answer.
  EXPECT_THROW(msgs.ShowMsg("Canc", MsgDlgType::Confirmation, mbYes | mbNo, 0), std::logic_error);
  EXPECT_EQ(ui.unanswered().size(), 1u);
}

TEST(Consiste, DateMaskIsDayMonthYearWithLiteralsStored) {
  // The middle part is 1 here and 0 in the PictPess masks: a date keeps its slashes in the text, a
  // registration number does not.
  EXPECT_EQ(Consiste::DateMask(), "99/99/9999;1; ");
}

}  // namespace
