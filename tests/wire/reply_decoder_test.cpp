// The kept decoder of a client session gives what the free decoders give, reply after reply.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "wire/binary.hpp"
#include "wire/codec.hpp"
#include "wire/reply_decoder.hpp"

namespace wire {
namespace {

Packet installments(std::size_t rows) {
  Packet p;
  p.fields = {{"CDFILIAL", Type::Text, 4},
              {"DSHISTORICO", Type::Text, 60},
              {"VRATUAPAG", Type::Number, 0},
              {"DTATUAVENPAG", Type::Date, 0}};
  for (std::size_t i = 0; i < rows; ++i)
    p.rows.push_back(
        {Value("000" + std::to_string(i % 3)),
         i % 7 ? Value("parcela " + std::to_string(i) + " do contrato de leasing") : Value(),
         Value(static_cast<double>(i) / 4), Value(Date::fromCivil(2024, 1, 31))});
  return p;
}

Reply resultOf(Node n) {
  Reply r;
  r.result = std::move(n);
  return r;
}

enum class Kind { Json, Binary, PacketJson };

// What a decode gives: the value's JSON text, or the error's message.
struct Outcome {
  std::optional<std::string> value;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

template <class F>
Outcome outcomeOf(F&& decode) {
  try {
    return {decode(), {}};
  } catch (const DecodeError& e) {
    return {std::nullopt, e.what()};
  }
}

TEST(ReplyDecoder, GivesWhatTheFreeDecodersGiveReplyAfterReplyFailedOnesAmong) {
  Reply withByref = resultOf(Node(installments(40)));
  withByref.byref = {{1, Node("0001")}, {3, Node(Node::Array{Node(2.5), Node()})}};
  Reply fault;
  fault.fault = "Empresa não relacionada ao operador.";
  const Reply large = resultOf(Node(Node::Array{Node(installments(20000)), Node(installments(3))}));
  const std::string largeJson = encodeReply(large), largeBinary = encodeReplyBinary(large);
  ASSERT_GT(largeJson.size(), std::size_t(1) << 20);  // past the free decoders' kept parser

  struct Step {
    const char* what;
    Kind kind;
    std::string body;
    bool padded;  // spare capacity after the text, as the connection receives it
    bool decodes;
  };
  const Step steps[] = {
      {"small", Kind::Json, encodeReply(resultOf(Node("S"))), true, true},
      {"large", Kind::Json, largeJson, true, true},
      {"cut in half", Kind::Json, largeJson.substr(0, largeJson.size() / 2), true, false},
      {"large again, copied in", Kind::Json, largeJson, false, true},
      {"unknown key", Kind::Json, R"({"result":1,"extra":2})", false, false},
      {"data after the document", Kind::Json, encodeReply(fault) + " {}", true, false},
      {"with byref", Kind::Json, encodeReply(withByref), false, true},
      {"fault", Kind::Json, encodeReply(fault), true, true},
      {"query rows", Kind::PacketJson, encodePacket(installments(500)), true, true},
      {"query rows of the wrong width", Kind::PacketJson,
       R"({"fields":[{"name":"A","type":"text"}],"rows":[["x","y"]]})", true, false},
      {"fault, before the large one", Kind::Binary, encodeReplyBinary(fault), false, true},
      {"large", Kind::Binary, largeBinary, false, true},
      {"cut in half", Kind::Binary, largeBinary.substr(0, largeBinary.size() / 2), false, false},
      {"small", Kind::Binary, encodeReplyBinary(withByref), false, true},
      {"large again", Kind::Binary, largeBinary, false, true},
      {"large after the binary ones", Kind::Json, largeJson, true, true},
  };
  ReplyDecoder kept;
  for (const Step& s : steps) {
    std::string body = s.body;
    if (s.padded)
      body.reserve(body.size() + 64);
    else
      body.shrink_to_fit();
    const Outcome expected = outcomeOf([&] {
      return s.kind == Kind::Json     ? encodeReply(decodeReply(body))
             : s.kind == Kind::Binary ? encodeReply(decodeReplyBinary(body))
                                      : encodePacket(decodePacket(body));
    });
    const Outcome got = outcomeOf([&] {
      return s.kind == Kind::Json     ? encodeReply(kept.decodeJson(body))
             : s.kind == Kind::Binary ? encodeReply(kept.decodeBinary(body))
                                      : encodePacket(kept.decodePacketJson(body));
    });
    EXPECT_EQ(got, expected) << s.what;
    EXPECT_EQ(got.value.has_value(), s.decodes) << s.what << ": " << got.error;
  }
  // Sized by the largest reply of each form, and still so after the smaller ones.
  EXPECT_GE(kept.jsonCapacity(), largeJson.size());
  EXPECT_GE(kept.binaryBlock(), largeBinary.size());
}

// A reply whose objects take more than the first guess of the block (an empty array is one byte
// and one 24-byte object): the block grows until the reply fits, and then stays.
TEST(ReplyDecoder, TheBinaryBlockGrowsToWhatARepliesObjectsNeedAndStays) {
  Node::Array empties(20000, Node(Node::Array{}));
  const std::string dense = encodeReplyBinary(resultOf(Node(std::move(empties))));
  const Reply expected = decodeReplyBinary(dense);
  ReplyDecoder kept;
  std::vector<std::size_t> blocks;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(kept.decodeBinary(dense), expected);
    blocks.push_back(kept.binaryBlock());
  }
  EXPECT_LT(blocks.front(), blocks.back());
  EXPECT_GE(blocks.back(), 24 * dense.size());
  EXPECT_EQ(blocks[3], blocks[4]);
}

}  // namespace
}  // namespace wire
