/*
 * Rewrites a company's two lowest-numbered contracts, and the accounts of the first, with extreme
 * amounts, long accented texts and nulls. The three updates share one write transaction, so a
 * failure before the commit leaves none of them committed.
 */
#include "tests/support/edge_values.hpp"

namespace testsupport {

namespace {

// `n` characters (not bytes) of accented text.
std::string longText(std::size_t n) {
  // Eight characters in twelve UTF-8 bytes, so 250 characters come to 375 bytes and a limit
  // counted in bytes would show.
  const std::string piece = "Ação çé ";
  std::string s;
  std::size_t chars = 0;
  while (chars < n) {
    for (std::size_t i = 0; i < piece.size() && chars < n;) {
      const auto c = static_cast<unsigned char>(piece[i]);
      // The lead byte gives the character's length: 0xC3 of "ç" gives 2, so no character is split.
      const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
      s.append(piece, i, len);
      i += len;
      ++chars;
    }
  }
  return s;
}

}  // namespace

void giveEdgeValues(server::storage::Db& db, const std::string& company) {
  using server::storage::Param;
  auto tx = db.begin(server::storage::Mode::Write);
  // Amounts are cents on SQLite, NUMERIC(15,2) on PostgreSQL: the largest both hold, a cent.
  const bool pg = tx.dialect() == server::storage::Dialect::Postgresql;
  const std::string most = pg ? "9999999999999.99" : "999999999999999";
  const std::string cent = pg ? "0.01" : "1";
  const std::string first = "(SELECT MIN(NRSEQUENCIALEMP) FROM EMPRESTIMO WHERE CDEMPRESA = ?)";
  // Nests the first lookup, hence two company parameters. With a single contract it yields NULL
  // and the update below matches no row.
  const std::string second =
      "(SELECT MIN(NRSEQUENCIALEMP) FROM EMPRESTIMO WHERE CDEMPRESA = ? AND NRSEQUENCIALEMP > " +
      first + ")";
  tx.exec(
      "UPDATE EMPRESTIMO SET DSAJUSTEEMP = ?, VRTOTALEMP = " + most +
          ", "
          "VRLIQUIDOEMP = NULL, DTEMPRESTIMO = NULL, QTDIAPRXVENCEMP = NULL, NMOPERADOR = NULL, "
          "VRTXJUROSEMP = 0.000001 WHERE CDEMPRESA = ? AND NRSEQUENCIALEMP = " +
          first,
      {Param(longText(250)), Param(company), Param(company)});
  tx.exec("UPDATE EMPRESTIMO SET DSAJUSTEEMP = NULL, VRTOTALEMP = " + cent +
              ", VRLIQUIDOEMP = 0, "
              "CDTPGARANTIAEMP = NULL, CDAJUCTPAG = NULL, VRTXJUROSEMP = 999.999999 "
              "WHERE CDEMPRESA = ? AND NRSEQUENCIALEMP = " +
              second,
          {Param(company), Param(company), Param(company)});
  // The sign is joined to the literal, so the adjustment is minus one cent in either dialect.
  tx.exec("UPDATE CONTAPAGAR SET DSCONTAPAG = ?, VRATUAPAG = " + most + ", VRAJUSTE = -" + cent +
              ", "
              "DTMOVFLUXO = NULL, CDMOTIPARC = NULL WHERE NRLANCTONF IN (SELECT NRLANCTONF FROM "
              "EMPRESTIMO WHERE CDEMPRESA = ? AND NRSEQUENCIALEMP = " +
              first + ")",
          {Param(longText(100)), Param(company), Param(company)});
  tx.commit();
}

}  // namespace testsupport
