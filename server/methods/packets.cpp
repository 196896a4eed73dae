/*
 * Builds record-set packets from a layout's field list, marking each column as money or plain
 * before storage::toPacket converts the rows.
 */
#include "server/methods/packets.hpp"

#include <algorithm>

namespace server::methods {

std::vector<storage::Column> columnsOf(const layout::Fields& fields,
                                       std::initializer_list<std::string_view> plain) {
  std::vector<storage::Column> cols;
  cols.reserve(fields.size());
  for (const auto& f : fields) {
    // Only Number fields can be money, and a name in `plain` must match exactly: a misspelt one
    // leaves its field marked as money.
    bool money = f.type == wire::Type::Number &&
                 std::find(plain.begin(), plain.end(), f.name) == plain.end();
    cols.push_back({f.name, f.type, f.size, money});
  }
  return cols;
}

wire::Packet packetOf(const storage::Result& r, const layout::Fields& fields,
                      std::initializer_list<std::string_view> plain) {
  return storage::toPacket(r, columnsOf(fields, plain));
}

wire::Packet emptyPacket(const layout::Fields& fields) {
  wire::Packet p;
  p.fields = fields;
  return p;
}

}  // namespace server::methods
