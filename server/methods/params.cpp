// Parameters, branches, guarantee types and the operator, period and document checks that the
// screen asks before it lets an operator work.

#include <cctype>

#include "server/auth/auth.hpp"
#include "server/methods/common.hpp"
#include "server/methods/packets.hpp"

namespace server::methods {
namespace {

using app::Access;
using app::RegisterMethod;

// Works on its own copy, so the caller's string stays as it was. The cast to unsigned char is
// needed because toupper is undefined for negative values, which a plain char above 127 can have.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Questions about an operator are answered for the operator of the call only: a client may not
// learn another operator's rights by naming it.
void requireSelf(const std::string& named, const Operator& op) {
  // Both sides are upper-cased and the named code is trimmed, so " ana " passes for operator
  // "ANA". An empty name passes too, which is why the callers go on with op.code and not with the
  // argument.
  std::string n = upper(trim(named));
  if (!n.empty() && n != upper(op.code))
    throw Fault("Operador informado difere do operador conectado.");
}

const RegisterMethod getParamGeral(method(
    "GetParamGeral", Access::Read,
    [](const Args& args, const Operator&, Transaction& tx) {
      // The reply is an array of two packets in a fixed order: the general row first, then the
      // branch parameters. Each SELECT lists its columns in the order of its layout, because
      // packetOf pairs them by position; a column added to one must be added to the other at the
      // same place.
      std::string branch = trim(argText(args, 0));
      auto geral = tx.query(
          "SELECT CDGERALPAG, IDUTIAUTDESP, QTDIAANTLANP, QTDIAAPOLANP, NRTAMNUMNFUTDFE "
          "FROM GERAL_PAG ORDER BY CDGERALPAG");
      // The branch's own parameters when it has them, else the row without a branch.
      auto param = tx.query(
          "SELECT CDPICTPROD, CDPICTPRAT, CDPICTREFE, CDPICTCCTB, CDPICTCFIN, CDFILIAL, "
          "CDPARGERAL, IDUTILDTPROC, IDUTCTRLACES, CDINDICEMF, CDIDIOMA, SGINDICE, NMINDICE, "
          "DSPROVNAME, IDUTLPROCPAG, IDUTLPROCREC, IDUTLPROCBCO, CDFILIPADRAO FROM PARAMGERAL "
          "WHERE CDFILIAL = ? OR CDFILIAL IS NULL "
          "ORDER BY CASE WHEN CDFILIAL IS NULL THEN 1 ELSE 0 END, CDPARGERAL",
          {Param(branch)});
      // These three are counts; left out of the list they would be marked as money. The second
      // packet names no exceptions, so all its Number fields are money.
      auto g =
          packetOf(geral, layout::geralPag(), {"QTDIAANTLANP", "QTDIAAPOLANP", "NRTAMNUMNFUTDFE"});
      auto p = packetOf(param, layout::paramGeral());
      // Only the first row is kept, so the ORDER BY above decides which one: the lowest CDGERALPAG
      // here, and below the branch's row (sort key 0) ahead of the one without a branch (sort key
      // 1). An empty result stays empty, as resize(1) would otherwise add a blank row.
      if (g.rows.size() > 1) g.rows.resize(1);
      if (p.rows.size() > 1) p.rows.resize(1);
      return answer(wire::arrayOf(std::move(g), std::move(p)));
    },
    {branchArg(0, {}, true)}));

// Branches in the layout of layout::branches(), of the rows that `where` selects.
wire::Reply branchesWhere(Transaction& tx, const std::string& where, const Params& params) {
  // `where` is joined to the SQL text as it stands, so callers pass constant text with a ? for
  // each value and give the values in `params` in the same order. It may also carry an ORDER BY.
  auto r = tx.query(
      "SELECT CDFILIAL, NMFILIAL, CDEMPRESA, CDINSCESTA, NRTAMNUMNFUTDFE, CDINSCMUNI FROM FILIAL " +
          where,
      params);
  return answer(packetOf(r, layout::branches(), {"NRTAMNUMNFUTDFE"}));
}

const RegisterMethod getFilial(method("GetFilial", Access::Read,
                                      [](const Args& args, const Operator&, Transaction& tx) {
                                        return branchesWhere(tx,
                                                             "WHERE CDEMPRESA = ? AND CDFILIAL = ?",
                                                             {Param(trim(argText(args, 0))),
                                                              Param(trim(argText(args, 1)))});
                                      },
                                      {companyArg(0)}));

const RegisterMethod getRateioFilial(method("GetRateioFilial", Access::Read,
                                            [](const Args& args, const Operator&, Transaction& tx) {
                                              return branchesWhere(
                                                  tx, "WHERE CDEMPRESA = ? ORDER BY CDFILIAL",
                                                  {Param(trim(argText(args, 0)))});
                                            },
                                            {companyArg(0)}));

const RegisterMethod getTipoGarantia(
    method("GetTipoGarantia", Access::Read, [](const Args& args, const Operator&, Transaction& tx) {
      // A second argument of exactly "T" lists every type; anything else, a lower-case "t"
      // included, looks up the single code in the first argument.
      bool all = trim(argText(args, 1)) == "T";
      auto r = all ? tx.query(
                         "SELECT CDTPGARANTIAEMP, DSTPGARANTIAEMP FROM TIPOGARANTIAEMP "
                         "ORDER BY CDTPGARANTIAEMP")
                   : tx.query(
                         "SELECT CDTPGARANTIAEMP, DSTPGARANTIAEMP FROM TIPOGARANTIAEMP "
                         "WHERE CDTPGARANTIAEMP = ?",
                         {Param(trim(argText(args, 0)))});
      return answer(packetOf(r, layout::guarantees()));
    }));

// The proposal takes a number from a counter, so two operators asking at once get different
// numbers; a number proposed and not used is simply skipped.
const RegisterMethod getPrxNFPag(method("GetPrxNFPag", Access::Write,
                                        [](const Args&, const Operator&, Transaction& tx) {
                                          return answer(zeroFill(nextNumber(tx, "NFPAG", "*"), 10));
                                        }));

const RegisterMethod getVdPeriodoContabil(
    method("GetVdPeriodoContabil", Access::Read,
           [](const Args& args, const Operator&, Transaction& tx) {
             std::string company = trim(argText(args, 0));
             std::string entry = trim(argText(args, 1));
             // This date is only the fallback: an entry found below replaces it with its own
             // earliest booking date.
             wire::Date date = argDate(args, 2);
             // Nothing booked, nothing to undo.
             if (entry.empty()) return answer(true);
             // MIN without GROUP BY gives one row even when no entry matches, with NULL in it,
             // hence the isNull test besides empty(). With lines booked on 3 and 10 May, the
             // period of 3 May is the one tested, whatever date the client sent.
             auto r = tx.query(
                 "SELECT MIN(DTLANCTB) FROM LANCCONTABIL WHERE NRLANCTB = ? AND CDEMPRESA = ?",
                 {Param(entry), Param(company)});
             if (!r.empty() && !r[0].isNull(0)) date = r[0].date(0);
             return answer(periodOpen(tx, company, date));
           },
           {companyArg(0)}));

const RegisterMethod getBloqIncluir(method(
    "GetBloq_Incluir", Access::Read, [](const Args& args, const Operator& op, Transaction& tx) {
      requireSelf(argText(args, 0), op);
      // A row's existence is the whole answer: true means an entry for this operator and module is
      // in BLOQOPERMOD. The module is upper-cased before the comparison, so the table has to hold
      // it in capitals.
      auto r = tx.query("SELECT 1 FROM BLOQOPERMOD WHERE CDOPERADOR = ? AND CDMODULO = ?",
                        {Param(op.code), Param(upper(trim(argText(args, 1))))});
      return answer(!r.empty());
    }));

// Dbgeral::AcessoOperEmpresa: answered, not refused, so no central company check here.
const RegisterMethod getAcessoOperEmpresa(method(
    "AcessoOperEmpresa", Access::Read, [](const Args& args, const Operator& op, Transaction& tx) {
      requireSelf(argText(args, 0), op);
      return answer(auth::reachesCompany(tx, op.code, trim(argText(args, 1))));
    }));

// Dbgeral::DtProcBloq: module prefix ("Pag_"), operator, date, the host's parameters.
const RegisterMethod getDtProcBloq(
    method("DtProcBloq", Access::Read, [](const Args& args, const Operator& op, Transaction& tx) {
      // "Pag_" becomes "PAG_" and then "PAG", the form compared with CDMODULO. The loop drops
      // every trailing underscore and tests for empty first, since back() on an empty string is
      // undefined.
      std::string module = upper(trim(argText(args, 0)));
      while (!module.empty() && module.back() == '_') module.pop_back();
      requireSelf(argText(args, 1), op);
      wire::Date date = argDate(args, 2);
      // Without a date no range can apply, so the answer is false with no query. The operator
      // check has already run by then, so a wrong name still faults.
      if (date.empty()) return answer(false);
      // Both ends of the range count: a row from the 1st to the 5th matches on the 1st and on the
      // 5th. A row with operator '*' applies to everybody. The date is bound twice because each ?
      // takes its own value.
      auto r = tx.query(
          "SELECT 1 FROM BLOQDTPROC WHERE CDMODULO = ? AND (CDOPERADOR = ? OR CDOPERADOR = '*') "
          "AND DTINIBLOQ <= ? AND DTFINBLOQ >= ?",
          {Param(module), Param(op.code), Param(date), Param(date)});
      return answer(!r.empty());
    }));

const RegisterMethod getVerifNotaCad(
    method("GetVerifNotaCad", Access::Read, [](const Args& args, const Operator&, Transaction& tx) {
      // Supplier and series are only trimmed, while the number goes through ajusta with 10, so a
      // stored NRDOCUMENTO is found only if it has the form that ajusta gives.
      auto r = tx.query(
          "SELECT 1 FROM DOCUMENTOPAG WHERE CDFORNECED = ? AND CDSERIEENTR = ? AND NRDOCUMENTO = ?",
          {Param(trim(argText(args, 0))), Param(trim(argText(args, 1))),
           Param(ajusta(argText(args, 2), 10))});
      // The sense is the reverse of the block checks above: true means that no such document
      // exists yet.
      return answer(r.empty());
    }));

}  // namespace
}  // namespace server::methods
