#pragma once
// The named read-only reference queries (registered into server::app::queries() when this
// library is linked). The contract screen's queries go by their component names
// ("qryEmpresa", "qryFornecedor", ...); the filter dialog's, whose supplier list differs from
// the screen's, by the dialog's code and the component name.

#include <string>
#include <string_view>
#include <vector>

namespace server::queries {

inline constexpr std::string_view kFiltroFornecedor = "PAG16010.qryFornecedor";
inline constexpr std::string_view kFiltroFilial = "PAG16010.qryFilial";
inline constexpr std::string_view kFiltroTipoCtPagar = "PAG16010.qryTipoCtPagar";

// Names of every reference query, in registration order. Referencing this also keeps the
// registering object file in a static link.
const std::vector<std::string>& referenceQueryNames();

}  // namespace server::queries
