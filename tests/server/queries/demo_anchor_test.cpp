// A demo made on another day than the one its dates are written for: the processing date is
// that day, the other dates move by whole months, today's contracts are that day's, and every
// number, supplier, amount and state stays; a credit and a debit of one contract share their
// bank account.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "server/app/embedded.hpp"
#include "server/demo/demo.hpp"

namespace server::demo {
namespace {

// A demo database in a file of its own, anchored to `anchor` (empty: as written).
struct AnchoredDemo {
  explicit AnchoredDemo(wire::Date anchor) {
    ::setenv("PAG16000_DEMO_PASSWORD", "senha-dos-testes-demo", 1);
    std::random_device rd;
    file = std::filesystem::temp_directory_path() /
           ("pag16000-anchor-" + std::to_string(rd()) + std::to_string(rd()) + ".db");
    app::DemoOptions options;
    options.anchor = anchor;
    embedded = app::openEmbedded("sqlite:" + file.string(), true, {}, options);
  }
  ~AnchoredDemo() {
    embedded = {};
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }
  // Each row as one text: the query gives one text column.
  std::vector<std::string> rows(const std::string& sql) {
    auto tx = embedded.db->begin(storage::Mode::Read);
    auto r = tx.query(sql);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < r.size(); ++i) out.push_back(r.at(i).text(0));
    return out;
  }
  wire::Date date(const std::string& sql) {
    auto tx = embedded.db->begin(storage::Mode::Read);
    return tx.query(sql).at(0).date(0);
  }
  std::filesystem::path file;
  app::Embedded embedded;
};

// Each contract's numbers, supplier, amount, installments and the states and amounts of its
// accounts.
const char* kContracts =
    "SELECT E.CDFILIPROC || '|' || E.NRSEQUENCIALEMP || '|' || E.NRDOCUMENTOEMP || '|' || "
    "E.CDFORNECED || '|' || E.VRTOTALEMP || '|' || E.QTPARCELAEMP || '|' || "
    "(SELECT GROUP_CONCAT(S, ',') FROM (SELECT C.IDSTATPAG || C.VRATUAPAG AS S FROM CONTAPAGAR C "
    "WHERE C.CDFILIAL = E.CDFILIPROC AND C.NRLANCTONF = E.NRLANCTONF ORDER BY C.NRSEQVENPAG, "
    "C.NRPARCELAPAG)) FROM EMPRESTIMO E ORDER BY E.CDFILIPROC, E.NRDOCUMENTOEMP";

TEST(DemoAnchor, OnlyTheDatesMove) {
  AnchoredDemo written{wire::Date()};
  const auto base = written.rows(kContracts);
  ASSERT_GT(base.size(), 40u);
  EXPECT_EQ(written.date("SELECT DTPROCESSA FROM DTPROCFILIAL WHERE CDFILIAL = '0001'"),
            codes::processingDate());
  // Days at the start, the middle and the end of months, a leap day and another year.
  for (wire::Date anchor : {wire::Date::fromCivil(2026, 12, 18), wire::Date::fromCivil(2027, 3, 1),
                            wire::Date::fromCivil(2027, 1, 31), wire::Date::fromCivil(2028, 2, 29),
                            wire::Date::fromCivil(2031, 7, 15)}) {
    SCOPED_TRACE(anchor.br());
    AnchoredDemo moved{anchor};
    EXPECT_EQ(moved.rows(kContracts), base);
    EXPECT_EQ(moved.date("SELECT DTPROCESSA FROM DTPROCFILIAL WHERE CDFILIAL = '0001'"), anchor);
    EXPECT_EQ(moved.date("SELECT DTPROCESSA FROM DTPROCFILIAL WHERE CDFILIAL = '0003'"),
              anchor.addDays(-3));
    // The contracts of the written processing date are the anchor's.
    const std::string today =
        "SELECT CDFILIPROC || NRDOCUMENTOEMP FROM EMPRESTIMO WHERE DTCONTRATOEMP = ";
    const auto todays = moved.rows(today + "'" + anchor.iso() + "' ORDER BY 1");
    // (a contract written for another day of the processing month may land on it too)
    const auto writtenToday =
        written.rows(today + "'" + codes::processingDate().iso() + "' ORDER BY 1");
    ASSERT_FALSE(writtenToday.empty());
    EXPECT_TRUE(
        std::includes(todays.begin(), todays.end(), writtenToday.begin(), writtenToday.end()));
    // The processing month and the one before are open for company 01, and the one before
    // that is closed; the processing date itself is not blocked.
    auto month = [&](int back) {
      auto c = anchor.addMonths(-back).civil();
      return moved.rows(
          "SELECT IDSITUPERIODO FROM PERIODOCONTABIL WHERE CDEMPRESA = '01' AND "
          "NRANO = " +
          std::to_string(c.year) + " AND NRMES = " + std::to_string(c.month));
    };
    EXPECT_EQ(month(0), std::vector<std::string>{"A"});
    EXPECT_EQ(month(1), std::vector<std::string>{"A"});
    EXPECT_EQ(month(2), std::vector<std::string>{"F"});
    EXPECT_TRUE(moved
                    .rows("SELECT 'x' FROM BLOQDTPROC WHERE DTINIBLOQ <= '" + anchor.iso() +
                          "' AND DTFINBLOQ >= '" + anchor.iso() + "'")
                    .empty());
  }
}

TEST(DemoAnchor, ACreditAndADebitOfOneContractShareTheirBankAccount) {
  AnchoredDemo demo{wire::Date::fromCivil(2026, 12, 18)};
  const auto differing = demo.rows(
      "SELECT C.CDFILIPROC || C.NRSEQUENCIALEMP FROM CREDITOEMP C JOIN DEBITOEMP D ON "
      "D.CDFILIPROC = C.CDFILIPROC AND D.NRSEQUENCIALEMP = C.NRSEQUENCIALEMP "
      "WHERE D.CDREDUCONT <> C.CDREDUCONT");
  EXPECT_TRUE(differing.empty()) << differing.front();
  EXPECT_FALSE(demo.rows("SELECT 'x' FROM CREDITOEMP C JOIN DEBITOEMP D ON D.CDFILIPROC = "
                         "C.CDFILIPROC AND D.NRSEQUENCIALEMP = C.NRSEQUENCIALEMP")
                   .empty());
}

}  // namespace
}  // namespace server::demo
