// Every packet layout of the screen through the binary reply form and the frames, beside the JSON
// one: the same values, the same types, on made-up rows and on the demo contracts' own answers.

#include <thread>

#include "methods_fixture.hpp"
#include "server/demo/contracts.hpp"
#include "server/demo/demo.hpp"
#include "server/methods/common.hpp"
#include "server/methods/layouts.hpp"
#include "tests/support/edge_values.hpp"
#include "tests/support/open_criteria.hpp"
#include "wire/binary.hpp"
#include "wire/codec.hpp"
#include "wire/frame.hpp"

namespace mtest {
namespace {

namespace layout = server::methods::layout;

METHODS_SUITE(BinaryLayoutsTest);

// Rows of every field's type: values, nulls, a row repeated (the columns' runs), long texts.
wire::Packet sample(const layout::Fields& fields, bool delta) {
  wire::Packet p;
  p.fields = fields;
  wire::Row full, nulls(fields.size());
  for (const auto& f : fields) {
    switch (f.type) {
      case wire::Type::Text:
        full.emplace_back(f.name + " — um texto mais longo que os curtos");
        break;
      case wire::Type::Number:
        full.emplace_back(1234.56);
        break;
      case wire::Type::Integer:
        full.emplace_back(std::int64_t(7));
        break;
      case wire::Type::Boolean:
        full.emplace_back(true);
        break;
      default:
        full.emplace_back(date(2026, 12, 14));
    }
  }
  p.rows = {full, nulls, full};
  if (delta) {
    p.states = {wire::RowState::Modified, wire::RowState::Inserted, wire::RowState::Deleted};
    p.originals = {nulls, {}, full};
  }
  return p;
}

TEST_P(BinaryLayoutsTest, EveryLayoutComesBackAsFromJson) {
  const layout::Fields* all[] = {
      &layout::contracts(),  &layout::credits(),      &layout::debits(),
      &layout::accounts(),   &layout::installments(), &layout::adjustments(),
      &layout::branches(),   &layout::guarantees(),   &layout::geralPag(),
      &layout::paramGeral(), &layout::receivables(),  &layout::entries(),
      &layout::saveHeader(), &layout::saveAccounts(), &layout::saveCredit(),
      &layout::saveDebit()};
  for (const auto* fields : all)
    for (bool delta : {false, true}) {
      const wire::Packet p = sample(*fields, delta);
      const wire::Packet viaJson = wire::decodePacket(wire::encodePacket(p));
      EXPECT_EQ(wire::decodePacketBinary(wire::encodePacketBinary(p)), viaJson)
          << fields->front().name << (delta ? " (delta)" : "");
      if (!delta) {
        wire::Reply r;
        r.result = wire::Node(wire::Node::Array{wire::Node(p)});
        EXPECT_EQ(wire::decodeReplyFrames(*wire::encodeReplyFrames(r, 2)).result.array().at(0),
                  wire::Node(viaJson))
            << fields->front().name << " (frames)";
      }
    }
}

// The same call answered in every form: JSON, binary, and frames for a list of packets.
wire::Reply both(Env& e, const std::string& method, const std::vector<wire::Node>& args) {
  server::app::Request r;
  r.method = "POST";
  r.path = "/rpc";
  r.headers["Authorization"] = "Bearer " + e.token("DEMO");
  r.body = wire::encodeCall(wire::Call{testsupport::kModule, method, args});
  auto json = e.app().handle(r);
  r.headers["Accept"] = std::string(wire::kBinaryContentType);
  auto binary = e.app().handle(r);
  EXPECT_EQ(binary.headers["Content-Type"], wire::kBinaryContentType) << method;
  EXPECT_LT(binary.body.size(), json.body.size()) << method;
  wire::Reply fromJson = wire::decodeReply(json.body);
  EXPECT_EQ(wire::decodeReplyBinary(binary.body), fromJson) << method;
  r.headers["Accept"] =
      std::string(wire::kFramesContentType) + ", " + std::string(wire::kBinaryContentType);
  auto framed = e.app().handle(r);
  const bool list = fromJson.result.isArray();
  EXPECT_EQ(framed.headers["Content-Type"],
            list ? wire::kFramesContentType : wire::kBinaryContentType)
      << method;
  const wire::Reply viaFrames =
      list ? wire::decodeReplyFrames(framed.body) : wire::decodeReplyBinary(framed.body);
  EXPECT_EQ(viaFrames, fromJson) << method;
  return fromJson;
}

TEST_P(BinaryLayoutsTest, TheDemoContractsReadTheSameInEveryForm) {
  auto& e = env();
  e.exec("DELETE FROM CTBLEMPRESTIMO");  // the loader sets it up again with its contracts
  server::demo::loadContracts(e.db(), {});
  for (const char* company : {"01", "02", "03"}) {
    auto list = both(e, "GetFiltroEmprestimo", testsupport::openCriteria(company));
    const auto& accounts = list.result.array().at(3).packet();
    ASSERT_FALSE(accounts.rows.empty()) << company;
    both(e, "GetParcelas",
         {cell(accounts, 0, "CDFILIAL"), cell(accounts, 0, "NRLANCTONF"),
          cell(accounts, 0, "NRSEQVENPAG")});
    both(e, "GetAjustes", {cell(accounts, 0, "CDFILIBPAG"), cell(accounts, 0, "NRLANBOLPAG")});
  }
}

// A list longer than its first page, streamed: the first page (its contracts with their credits,
// debits and accounts) marked before the rest, and the whole landing what the packets hold in
// either form (JSON, binary), the accounts of the first page's documents first; nulls, texts as
// long as their columns and amounts of 14 digits among them.
TEST_P(BinaryLayoutsTest, AListLongerThanItsFirstPageStreamsWhatThePacketsHold) {
  auto& e = env();
  e.exec("DELETE FROM CTBLEMPRESTIMO");
  server::app::DemoOptions options;
  options.scaleContracts = 260;
  server::demo::loadContracts(e.db(), options);
  testsupport::giveEdgeValues(e.db(), "01");
  server::app::Request r;
  r.method = "POST";
  r.path = "/rpc";
  r.headers["Authorization"] = "Bearer " + e.token("DEMO");
  r.body = wire::encodeCall(
      wire::Call{testsupport::kModule, "GetFiltroEmprestimo", testsupport::openCriteria("01")});
  const wire::Reply json = wire::decodeReply(e.app().handle(r).body);
  r.headers["Accept"] = std::string(wire::kBinaryContentType);
  EXPECT_EQ(wire::decodeReplyBinary(e.app().handle(r).body), json);
  r.headers["Accept"] = std::string(wire::kFramesContentType);
  const auto framed = e.app().handle(r);
  ASSERT_EQ(framed.headers.at("Content-Type"), wire::kFramesContentType);

  std::size_t rows[4] = {}, beforePage[4] = {};
  bool paged = false;
  wire::FrameReader::Handler h;
  h.rows = [&](const wire::Frame& f) { rows[f.packet()] += f.rows(); };
  h.page = [&] {
    paged = true;
    std::copy(std::begin(rows), std::end(rows), std::begin(beforePage));
  };
  wire::FrameReader reader(h);
  reader.feed(framed.body);
  reader.finish();
  ASSERT_TRUE(paged);
  EXPECT_EQ(beforePage[0], 200U);
  EXPECT_GT(beforePage[3], 200U);
  EXPECT_GT(rows[0], 260U);

  wire::Reply streamed = wire::decodeReplyFrames(framed.body);
  auto& got = streamed.result.array();
  const auto& want = json.result.array();
  const wire::Packet& list = want.at(0).packet();
  const int total = list.fieldIndex("VRTOTALEMP"), ajuste = list.fieldIndex("DSAJUSTEEMP");
  EXPECT_TRUE(std::any_of(list.rows.begin(), list.rows.end(), [&](const wire::Row& row) {
    return row[total] == wire::Value(9999999999999.99) && !row[ajuste].isNull() &&
           row[ajuste].text().size() > 250;
  })) << "the edge values are in the list";
  ASSERT_EQ(got.size(), 4U);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(got[i], want[i]) << i;
  // The accounts by their keys: the first page's come first, each document's in its order.
  auto byKey = [](wire::Packet p) {
    const int f[] = {p.fieldIndex("CDFILIAL"), p.fieldIndex("NRLANCTONF"),
                     p.fieldIndex("NRSEQVENPAG"), p.fieldIndex("NRPARCELAPAG")};
    std::stable_sort(p.rows.begin(), p.rows.end(), [&](const wire::Row& a, const wire::Row& b) {
      for (int k : f)
        if (a[k].text() != b[k].text()) return a[k].text() < b[k].text();
      return false;
    });
    return p;
  };
  EXPECT_EQ(byKey(got[3].packet()), want[3].packet());
}

// The buffers a list is written through are shared by the workers and bounded: lists sent at
// once by many workers leave at most two writers' buffers behind, and after a run of small lists
// what a large one needed is given back.
TEST_P(BinaryLayoutsTest, TheListsBuffersAreSharedByTheWorkersAndGivenBackAfterSmallLists) {
  auto& e = env();
  e.exec("DELETE FROM CTBLEMPRESTIMO");
  server::app::DemoOptions options;
  options.scaleContracts = 1100;
  server::demo::loadContracts(e.db(), options);
  const std::string token = e.token("DEMO");
  auto list = [&](const std::vector<wire::Node>& args) {
    server::app::Request r;
    r.method = "POST";
    r.path = "/rpc";
    r.headers["Authorization"] = "Bearer " + token;
    r.headers["Accept"] = std::string(wire::kFramesContentType);
    r.body = wire::encodeCall(wire::Call{testsupport::kModule, "GetFiltroEmprestimo", args});
    auto out = e.app().handle(r);
    EXPECT_EQ(out.status, 200);
    return wire::decodeReplyFrames(out.body).result.array().at(0).packet().rows.size();
  };
  const auto whole = testsupport::openCriteria("01");
  ASSERT_GT(list(whole), 1100U);
  const std::size_t one = server::methods::keptListBuffers();
  ASSERT_GT(one, 0U);

  std::vector<std::thread> workers;
  for (int i = 0; i < 8; ++i) workers.emplace_back([&] { list(whole); });
  for (auto& t : workers) t.join();
  EXPECT_LE(server::methods::keptListBuffers(), 2 * one);

  // One day's contracts: a few rows.
  auto small = whole;
  small[testsupport::kCriterionContractFrom] = wire::Node(date(2026, 11, 5));
  small[testsupport::kCriterionContractTo] = wire::Node(date(2026, 11, 5));
  for (int i = 0; i < 8; ++i) ASSERT_LT(list(small), 200U);
  EXPECT_LT(server::methods::keptListBuffers(), one / 4);
}

}  // namespace
}  // namespace mtest
