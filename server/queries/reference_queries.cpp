// The read-only reference queries the contract screen and the filter dialog open by name through
// POST /query. Each keeps the conditions, columns and order its screen relies on; the texts differ
// between the dialects only where PostgreSQL needs a parameter's type spelled out or a byte-wise
// collation to order names the way SQLite does.
//
// The host's database read an empty text as NULL, so "code = NVL(:P, code)" meant "any code" when
// the screen cleared the parameter to ''. The registry binds empty texts as NULL (emptyIsNull) and
// COALESCE stands for NVL, which keeps that meaning on both databases.

#include <string>
#include <vector>

#include "server/app/registry.hpp"
#include "server/queries/reference_queries.hpp"

namespace server::queries {
namespace {

using app::NamedQuery;
using app::RegisterQuery;
using storage::Column;
using wire::Type;

Column t(const char* name, int size) {
  return {name, Type::Text, size, false};
}

std::vector<NamedQuery> build() {
  std::vector<NamedQuery> q;

  q.push_back({
      .name = "qryEmpresa",
      .sqlite = "SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA"
                " WHERE CDEMPRESA = COALESCE(:P_CDEMPRESA, CDEMPRESA) ORDER BY CDEMPRESA",
      .postgresql = "SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA"
                    " WHERE CDEMPRESA = COALESCE(CAST(:P_CDEMPRESA AS VARCHAR), CDEMPRESA)"
                    " ORDER BY CDEMPRESA",
      .columns = {t("CDEMPRESA", 2), t("NMEMPRESA", 40)},
      // Deliberately not narrowed to the operator's companies: the company check must find an
      // existing company before it can tell the operator "not related" apart from "not
      // registered". Names of companies are not protected data; what belongs to them is.
      .companies = {},
  });

  // The supplier's name as a tie-breaker keeps equal trade names in a stable order.
  q.push_back({
      .name = "qryFornecedor",
      .sqlite = "SELECT NRINSJURFORN, NMFANTFORN, NMRAZSOCFORN, IDTPIJURFORN, CDFORNECED,"
                " CDTPCTPAGAR, IDSITUCADA, IDAGRUBOLFOR, CDTPBAIXAPAG FROM FORNECEDOR"
                " WHERE (NRINSJURFORN = :P_NRINSJURFORN OR :P_TNRINSJURFORN = 'T')"
                " ORDER BY NMFANTFORN, CDFORNECED",
      .postgresql = "SELECT NRINSJURFORN, NMFANTFORN, NMRAZSOCFORN, IDTPIJURFORN, CDFORNECED,"
                    " CDTPCTPAGAR, IDSITUCADA, IDAGRUBOLFOR, CDTPBAIXAPAG FROM FORNECEDOR"
                    " WHERE (NRINSJURFORN = CAST(:P_NRINSJURFORN AS VARCHAR)"
                    " OR CAST(:P_TNRINSJURFORN AS VARCHAR) = 'T')"
                    " ORDER BY NMFANTFORN COLLATE \"C\", CDFORNECED COLLATE \"C\"",
      .columns = {t("NRINSJURFORN", 20), t("NMFANTFORN", 40), t("NMRAZSOCFORN", 40),
                  t("IDTPIJURFORN", 1), t("CDFORNECED", 21), t("CDTPCTPAGAR", 6),
                  t("IDSITUCADA", 1), t("IDAGRUBOLFOR", 1), t("CDTPBAIXAPAG", 2)},
      .companies = {},
  });

  q.push_back({
      .name = "qryNmTipoCont",
      .sqlite = "SELECT CDTPCTPAGAR, DSTPCTPAGAR, IDCTBLCTPAG, DSDEFACTPAG, CDCLASSFINA"
                " FROM TIPOCTPAGAR WHERE (CDTPCTPAGAR = COALESCE(:P_CDTPCTPAGAR, CDTPCTPAGAR))"
                " AND IDTPCTPAGAR = '3' ORDER BY CDTPCTPAGAR",
      .postgresql = "SELECT CDTPCTPAGAR, DSTPCTPAGAR, IDCTBLCTPAG, DSDEFACTPAG, CDCLASSFINA"
                    " FROM TIPOCTPAGAR"
                    " WHERE (CDTPCTPAGAR = COALESCE(CAST(:P_CDTPCTPAGAR AS VARCHAR), CDTPCTPAGAR))"
                    " AND IDTPCTPAGAR = '3' ORDER BY CDTPCTPAGAR",
      .columns = {t("CDTPCTPAGAR", 6), t("DSTPCTPAGAR", 40), t("IDCTBLCTPAG", 1),
                  t("DSDEFACTPAG", 40), t("CDCLASSFINA", 6)},
      .companies = {},
  });

  q.push_back({
      .name = "qryTipoOper",
      .sqlite = "SELECT CDTIPOOPER, NMTIPOOPER FROM TIPOOPERAC WHERE (IDENTRSAIDOP = 'E')"
                " AND (CDTIPOOPER = :P_CDTIPOOPER OR :P_TCDTIPOOPER = 'T') ORDER BY CDTIPOOPER",
      .postgresql = "SELECT CDTIPOOPER, NMTIPOOPER FROM TIPOOPERAC WHERE (IDENTRSAIDOP = 'E')"
                    " AND (CDTIPOOPER = CAST(:P_CDTIPOOPER AS VARCHAR)"
                    " OR CAST(:P_TCDTIPOOPER AS VARCHAR) = 'T') ORDER BY CDTIPOOPER",
      .columns = {t("CDTIPOOPER", 2), t("NMTIPOOPER", 30)},
      .companies = {},
  });

  q.push_back({
      .name = "qrySerie",
      .sqlite = "SELECT CDSERIEENTR, DSSERIEENTR FROM SERIEENTR"
                " WHERE (CDSERIEENTR = :CDSERIE OR :TCDSERIE = 'T') ORDER BY CDSERIEENTR",
      .postgresql = "SELECT CDSERIEENTR, DSSERIEENTR FROM SERIEENTR"
                    " WHERE (CDSERIEENTR = CAST(:CDSERIE AS VARCHAR)"
                    " OR CAST(:TCDSERIE AS VARCHAR) = 'T') ORDER BY CDSERIEENTR COLLATE \"C\"",
      .columns = {t("CDSERIEENTR", 5), t("DSSERIEENTR", 20)},
      .companies = {},
  });

  // Bank accounts belong to a company: the company is required and must be one of the
  // operator's.
  q.push_back({
      .name = "qryConta",
      .sqlite = "SELECT C.CDREDUCONT, C.CDBANCO, C.CDAGENCIA, C.CDCONTCTBL, C.CDCONTCORR,"
                " C.DSCONTCORR, C.IDTIPOCCORR, B.CDPICTCONT, C.CDEMPRESA, E.NMEMPRESA,"
                " B.CDPICTAGEN, B.CDBANCCNAB FROM EMPRESA E, BANCO B, CONTCORR C"
                " WHERE (C.CDREDUCONT = COALESCE(:P_CDREDUCONT, C.CDREDUCONT))"
                " AND (C.CDBANCO = B.CDBANCO) AND (E.CDEMPRESA = C.CDEMPRESA)"
                " AND (C.CDEMPRESA = :P_CDEMPRESA) ORDER BY C.CDREDUCONT",
      .postgresql = "SELECT C.CDREDUCONT, C.CDBANCO, C.CDAGENCIA, C.CDCONTCTBL, C.CDCONTCORR,"
                    " C.DSCONTCORR, C.IDTIPOCCORR, B.CDPICTCONT, C.CDEMPRESA, E.NMEMPRESA,"
                    " B.CDPICTAGEN, B.CDBANCCNAB FROM EMPRESA E, BANCO B, CONTCORR C"
                    " WHERE (C.CDREDUCONT = COALESCE(CAST(:P_CDREDUCONT AS VARCHAR),"
                    " C.CDREDUCONT)) AND (C.CDBANCO = B.CDBANCO) AND (E.CDEMPRESA = C.CDEMPRESA)"
                    " AND (C.CDEMPRESA = CAST(:P_CDEMPRESA AS VARCHAR))"
                    " ORDER BY C.CDREDUCONT COLLATE \"C\"",
      .columns = {t("CDREDUCONT", 3), t("CDBANCO", 3), t("CDAGENCIA", 5), t("CDCONTCTBL", 20),
                  t("CDCONTCORR", 10), t("DSCONTCORR", 30), t("IDTIPOCCORR", 1),
                  t("CDPICTCONT", 20), t("CDEMPRESA", 2), t("NMEMPRESA", 40), t("CDPICTAGEN", 10),
                  t("CDBANCCNAB", 3)},
      .companies = {{.param = "P_CDEMPRESA"}},
  });

  q.push_back({
      .name = "qryLancCred",
      .sqlite = "SELECT CDTPCREDBANC, CDCLASSFINA, CDHISTPADR, CDCONTCTBL, DSTPCREDBANC,"
                " IDCTBLCRBANC FROM TPCREDBANC"
                " WHERE (CDTPCREDBANC = COALESCE(:P_TIPO, CDTPCREDBANC)) ORDER BY CDTPCREDBANC",
      .postgresql = "SELECT CDTPCREDBANC, CDCLASSFINA, CDHISTPADR, CDCONTCTBL, DSTPCREDBANC,"
                    " IDCTBLCRBANC FROM TPCREDBANC"
                    " WHERE (CDTPCREDBANC = COALESCE(CAST(:P_TIPO AS VARCHAR), CDTPCREDBANC))"
                    " ORDER BY CDTPCREDBANC",
      .columns = {t("CDTPCREDBANC", 4), t("CDCLASSFINA", 6), t("CDHISTPADR", 4),
                  t("CDCONTCTBL", 20), t("DSTPCREDBANC", 30), t("IDCTBLCRBANC", 1)},
      .companies = {},
  });

  q.push_back({
      .name = "qryLancDeb",
      .sqlite = "SELECT CDTPDEBIBANC, CDCLASSFINA, CDHISTPADR, CDCONTCTBL, DSTPDEBIBANC,"
                " IDCTBLDBBANC FROM TPDEBIBANC"
                " WHERE (CDTPDEBIBANC = COALESCE(:P_TIPO, CDTPDEBIBANC)) ORDER BY CDTPDEBIBANC",
      .postgresql = "SELECT CDTPDEBIBANC, CDCLASSFINA, CDHISTPADR, CDCONTCTBL, DSTPDEBIBANC,"
                    " IDCTBLDBBANC FROM TPDEBIBANC"
                    " WHERE (CDTPDEBIBANC = COALESCE(CAST(:P_TIPO AS VARCHAR), CDTPDEBIBANC))"
                    " ORDER BY CDTPDEBIBANC",
      .columns = {t("CDTPDEBIBANC", 4), t("CDCLASSFINA", 6), t("CDHISTPADR", 4),
                  t("CDCONTCTBL", 20), t("DSTPDEBIBANC", 30), t("IDCTBLDBBANC", 1)},
      .companies = {},
  });

  q.push_back({
      .name = "qryTipoAjPagar",
      .sqlite = "SELECT T.CDAJUCTPAG, T.DSAJUCTPAG, T.IDAJUCTPAG FROM TIPOAJPAGAR T"
                " WHERE ((T.CDAJUCTPAG = :P_CDAJUCTPAG) OR (:P_TCDAJUCTPAG = 'T'))"
                " AND IDTPAJPAGAR = 'N' AND IDAJUCTPAG = 'A' ORDER BY T.CDAJUCTPAG",
      .postgresql = "SELECT T.CDAJUCTPAG, T.DSAJUCTPAG, T.IDAJUCTPAG FROM TIPOAJPAGAR T"
                    " WHERE ((T.CDAJUCTPAG = CAST(:P_CDAJUCTPAG AS VARCHAR))"
                    " OR (CAST(:P_TCDAJUCTPAG AS VARCHAR) = 'T'))"
                    " AND IDTPAJPAGAR = 'N' AND IDAJUCTPAG = 'A' ORDER BY T.CDAJUCTPAG",
      .columns = {t("CDAJUCTPAG", 4), t("DSAJUCTPAG", 40), t("IDAJUCTPAG", 1)},
      .companies = {},
  });

  q.push_back({
      .name = "qryPesqTbBaixa",
      .sqlite = "SELECT CDTPBAIXAPAG, NMTPBAIXAPAG, IDBAIXAUTILP FROM TIPOBAIXAPAG"
                " WHERE (CDTPBAIXAPAG = :CDTPBAIXAPAG OR 'T' = :TCDTPBAIXAPAG)"
                " ORDER BY CDTPBAIXAPAG",
      .postgresql = "SELECT CDTPBAIXAPAG, NMTPBAIXAPAG, IDBAIXAUTILP FROM TIPOBAIXAPAG"
                    " WHERE (CDTPBAIXAPAG = CAST(:CDTPBAIXAPAG AS VARCHAR)"
                    " OR 'T' = CAST(:TCDTPBAIXAPAG AS VARCHAR)) ORDER BY CDTPBAIXAPAG",
      .columns = {t("CDTPBAIXAPAG", 2), t("NMTPBAIXAPAG", 50), t("IDBAIXAUTILP", 1)},
      .companies = {},
  });

  q.push_back({
      .name = "qryMotivoParc",
      .sqlite = "SELECT CDMOTIPARC, DSMOTIPARC FROM MOTIVOPARC"
                " WHERE (CDMOTIPARC = :P_CDMOTIPARC OR :P_TCDMOTIPARC = 'T') ORDER BY CDMOTIPARC",
      .postgresql = "SELECT CDMOTIPARC, DSMOTIPARC FROM MOTIVOPARC"
                    " WHERE (CDMOTIPARC = CAST(:P_CDMOTIPARC AS VARCHAR)"
                    " OR CAST(:P_TCDMOTIPARC AS VARCHAR) = 'T') ORDER BY CDMOTIPARC",
      .columns = {t("CDMOTIPARC", 2), t("DSMOTIPARC", 40)},
      .companies = {},
  });

  // The ledger accounts a company books to, for the accounting maintenance: there is no chart
  // of accounts of its own, so they are the accounts its bank accounts and its loan transfer
  // account carry and those of the account, credit, debit and adjustment types. Company data,
  // so the company is checked as for the bank accounts.
  q.push_back({
      .name = "qryContaContabil",
      .sqlite = "SELECT CDCONTCTBL, MIN(DSCONTCTBL) AS DSCONTCTBL FROM ("
                "SELECT CDCONTCTBL, DSCONTCORR AS DSCONTCTBL FROM CONTCORR"
                " WHERE CDEMPRESA = :P_CDEMPRESA"
                " UNION SELECT CDCONTTRANS, 'Empréstimos a transferir' FROM CTBLEMPRESTIMO"
                " WHERE CDEMPRESA = :P_CDEMPRESA"
                " UNION SELECT CDCONTCTBL, DSTPCTPAGAR FROM TIPOCTPAGAR"
                " UNION SELECT CDCONTCTBL, DSTPCREDBANC FROM TPCREDBANC"
                " UNION SELECT CDCONTCTBL, DSTPDEBIBANC FROM TPDEBIBANC"
                " UNION SELECT CDCONTCTBL, DSAJUCTPAG FROM TIPOAJPAGAR) X"
                " WHERE CDCONTCTBL IS NOT NULL AND CDCONTCTBL <> ''"
                " AND CDCONTCTBL = COALESCE(:P_CDCONTCTBL, CDCONTCTBL)"
                " GROUP BY CDCONTCTBL ORDER BY CDCONTCTBL",
      .postgresql = "SELECT CDCONTCTBL, MIN(DSCONTCTBL) AS DSCONTCTBL FROM ("
                    "SELECT CDCONTCTBL, CAST(DSCONTCORR AS VARCHAR) AS DSCONTCTBL FROM CONTCORR"
                    " WHERE CDEMPRESA = CAST(:P_CDEMPRESA AS VARCHAR)"
                    " UNION SELECT CDCONTTRANS, CAST('Empréstimos a transferir' AS VARCHAR)"
                    " FROM CTBLEMPRESTIMO WHERE CDEMPRESA = CAST(:P_CDEMPRESA AS VARCHAR)"
                    " UNION SELECT CDCONTCTBL, CAST(DSTPCTPAGAR AS VARCHAR) FROM TIPOCTPAGAR"
                    " UNION SELECT CDCONTCTBL, CAST(DSTPCREDBANC AS VARCHAR) FROM TPCREDBANC"
                    " UNION SELECT CDCONTCTBL, CAST(DSTPDEBIBANC AS VARCHAR) FROM TPDEBIBANC"
                    " UNION SELECT CDCONTCTBL, CAST(DSAJUCTPAG AS VARCHAR) FROM TIPOAJPAGAR) X"
                    " WHERE CDCONTCTBL IS NOT NULL AND CDCONTCTBL <> ''"
                    " AND CDCONTCTBL = COALESCE(CAST(:P_CDCONTCTBL AS VARCHAR), CDCONTCTBL)"
                    " GROUP BY CDCONTCTBL ORDER BY CDCONTCTBL COLLATE \"C\"",
      .columns = {t("CDCONTCTBL", 20), t("DSCONTCTBL", 40)},
      .companies = {{.param = "P_CDEMPRESA"}},
  });

  // The filter dialog's own lists. Its supplier list has another layout and order than the
  // contract screen's, so it goes by a name of its own.
  q.push_back({
      .name = std::string(kFiltroFornecedor),
      .sqlite = "SELECT IDTPIJURFORN, NRINSJURFORN, NMFANTFORN, NMRAZSOCFORN, CDFORNECED"
                " FROM FORNECEDOR ORDER BY CDFORNECED",
      .postgresql = "SELECT IDTPIJURFORN, NRINSJURFORN, NMFANTFORN, NMRAZSOCFORN, CDFORNECED"
                    " FROM FORNECEDOR ORDER BY CDFORNECED COLLATE \"C\"",
      .columns = {t("IDTPIJURFORN", 1), t("NRINSJURFORN", 20), t("NMFANTFORN", 40),
                  t("NMRAZSOCFORN", 40), t("CDFORNECED", 21)},
      .companies = {},
  });

  q.push_back({
      .name = std::string(kFiltroFilial),
      .sqlite = "SELECT FI.CDFILIAL, FI.NMFILIAL, FI.CDEMPRESA, FI.CDINSCESTA, FI.CDINSCMUNI"
                " FROM FILIAL FI ORDER BY FI.CDFILIAL",
      .postgresql = "SELECT FI.CDFILIAL, FI.NMFILIAL, FI.CDEMPRESA, FI.CDINSCESTA, FI.CDINSCMUNI"
                    " FROM FILIAL FI ORDER BY FI.CDFILIAL COLLATE \"C\"",
      .columns = {t("CDFILIAL", 4), t("NMFILIAL", 30), t("CDEMPRESA", 2), t("CDINSCESTA", 16),
                  t("CDINSCMUNI", 16)},
      .companies = {},
  });

  // Ordered by code so that the pick list reads the same on every database.
  q.push_back({
      .name = std::string(kFiltroTipoCtPagar),
      .sqlite = "SELECT CDTPCTPAGAR, DSTPCTPAGAR FROM TIPOCTPAGAR WHERE IDTPCTPAGAR = '3'"
                " ORDER BY CDTPCTPAGAR",
      .postgresql = "SELECT CDTPCTPAGAR, DSTPCTPAGAR FROM TIPOCTPAGAR WHERE IDTPCTPAGAR = '3'"
                    " ORDER BY CDTPCTPAGAR COLLATE \"C\"",
      .columns = {t("CDTPCTPAGAR", 6), t("DSTPCTPAGAR", 40)},
      .companies = {},
  });

  return q;
}

struct Registrar {
  Registrar() {
    for (auto& q : build()) app::queries().add(std::move(q));
  }
};
const Registrar registrar;

}  // namespace

const std::vector<std::string>& referenceQueryNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& q : build()) out.push_back(q.name);
    return out;
  }();
  return names;
}

}  // namespace server::queries
