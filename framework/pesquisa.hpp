#pragma once
// Pick lists and record search over record sets, shown through the dialog service.

#include <string>
#include <string_view>
#include <vector>

#include "framework/dialogs/dialogs.hpp"
#include "toolkit/data/data_source.hpp"

namespace framework {

// The columns of a list: field, caption, width in characters. Without columns a list shows
// every visible field under its display label, as wide as its size (12 for other types).
using Colunas = std::vector<dialogs::Column>;

// The table a list shows for the set's visible records, texts as the fields display them.
dialogs::Table MontaTabela(toolkit::RecordSet& set, std::string_view title, const Colunas& colunas);

namespace Pesquisa {

// Single pick over the data source's rows. True when the operator chose a row, which is then
// the current record; false (the cursor where it was) when cancelled or when there is nothing
// to show. The two flags are the host's and have no effect here.
bool Pesquisar(toolkit::DataSource& source, std::string_view title, bool = false, bool = true,
               const Colunas& colunas = {});

}  // namespace Pesquisa

namespace Pesqlista {

// Multi-selection pick of keys of `keyField`. `lista` holds the keys chosen so far (ticked when
// the list opens) and, once the operator confirms, the keys chosen: in the order of the rows,
// separated by commas, without blanks or quotes ("0001,0003"). Cancelling leaves it as it was.
// True when confirmed.
bool PesquisaLista(toolkit::DataSource& source, std::string_view keyField, std::string_view title,
                   bool, std::string& lista, const Colunas& colunas = {});

// The keys of a list text, and the list text of keys.
std::vector<std::string> Chaves(std::string_view lista);
std::string Lista(const std::vector<std::string>& chaves);

}  // namespace Pesqlista

namespace Procurar {

// Record search over the set's visible records; the record found becomes current. True when
// the operator accepted one.
bool Procura(toolkit::RecordSet& set, const Colunas& colunas = {});

}  // namespace Procurar

}  // namespace framework
