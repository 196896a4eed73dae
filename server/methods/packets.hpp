#pragma once
// Turning query results into the packets of the client's record sets.

#include <initializer_list>
#include <string_view>
#include <vector>

#include "server/methods/layouts.hpp"
#include "server/storage/db.hpp"

namespace server::methods {

// The columns of a layout for storage::toPacket: every number is money (cents / NUMERIC)
// except the fields named in `plain` (rates, counts).
std::vector<storage::Column> columnsOf(const layout::Fields& fields,
                                       std::initializer_list<std::string_view> plain = {});

// A packet of the layout from a result whose columns follow the layout's order.
wire::Packet packetOf(const storage::Result& r, const layout::Fields& fields,
                      std::initializer_list<std::string_view> plain = {});

wire::Packet emptyPacket(const layout::Fields& fields);

}  // namespace server::methods
