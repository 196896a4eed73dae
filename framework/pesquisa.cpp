/*
 * Turns record sets into plain text tables, hands them to the dialog service and applies the
 * operator's choice. MontaTabela() builds the table for all three dialogs. Single pick and search
 * get back a row index, which moveTo() turns into the current record; the multiple pick gets back
 * keys, which become a comma-separated text and leave the cursor alone.
 */
#include "framework/pesquisa.hpp"

#include <algorithm>

namespace framework {

namespace {

Colunas defaultColumns(toolkit::RecordSet& set) {
  Colunas out;
  for (int i = 0; i < set.fieldCount(); ++i) {
    toolkit::Field& f = set.field(i);
    if (!f.visible()) continue;
    // A text field of size 40 gets width 40; a text field with size 0, like any other type, gets
    // 12.
    int width = f.type() == wire::Type::Text && f.size() > 0 ? f.size() : 12;
    out.push_back({f.name(), f.displayLabel(), width});
  }
  return out;
}

// The search offers the fields the operator knows by a label; a set with none offers them all.
Colunas labelledColumns(toolkit::RecordSet& set) {
  // A label equal to the field name counts as no label, so such a column is dropped unless that
  // would leave none.
  Colunas all = defaultColumns(set);
  Colunas out;
  for (const auto& c : all)
    if (c.label != c.field) out.push_back(c);
  return out.empty() ? all : out;
}

// Table rows count from 0 and record numbers from 1, so row 0 becomes record 1. An index past the
// last record is refused without moving the cursor.
bool moveTo(toolkit::RecordSet& set, std::size_t row) {
  if (row >= static_cast<std::size_t>(set.recordCount())) return false;
  set.setRecNo(static_cast<int>(row) + 1);
  return true;
}

}  // namespace

dialogs::Table MontaTabela(toolkit::RecordSet& set, std::string_view title,
                           const Colunas& colunas) {
  dialogs::Table t;
  t.title = std::string(title);
  t.columns = colunas.empty() ? defaultColumns(set) : colunas;
  // An inactive set still yields the title and columns, just without rows.
  if (!set.active()) return t;
  std::vector<int> index;
  // Resolves each field name once, rather than again for every row.
  for (const auto& c : t.columns) index.push_back(set.fieldByName(c.field).index());
  int n = set.recordCount();
  t.rows.reserve(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) {
    std::vector<std::string> cells;
    cells.reserve(index.size());
    for (int fi : index) cells.push_back(set.displayText(r, fi));
    t.rows.push_back(std::move(cells));
  }
  // Record 3 is row 2; a record number of 0 falls back to the first row.
  t.current = set.recNo() > 0 ? static_cast<std::size_t>(set.recNo() - 1) : 0;
  return t;
}

bool Pesquisa::Pesquisar(toolkit::DataSource& source, std::string_view title, bool, bool,
                         const Colunas& colunas) {
  toolkit::RecordSet* set = source.dataSet();
  if (!set || !set->active() || set->isEmpty()) return false;
  auto table = MontaTabela(*set, title, colunas);
  auto row = dialogs::current().pickOne(table);
  return row && moveTo(*set, *row);
}

std::vector<std::string> Pesqlista::Chaves(std::string_view lista) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // "0001, ,0003," gives "0001" and "0003": blank pieces are skipped, and the empty piece after a
  // trailing comma ends the loop.
  while (start <= lista.size()) {
    std::size_t comma = lista.find(',', start);
    std::string_view key = lista.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    if (!key.empty()) out.emplace_back(key);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string Pesqlista::Lista(const std::vector<std::string>& chaves) {
  std::string out;
  for (const auto& k : chaves) {
    if (k.empty()) continue;
    if (!out.empty()) out += ',';
    out += k;
  }
  return out;
}

bool Pesqlista::PesquisaLista(toolkit::DataSource& source, std::string_view keyField,
                              std::string_view title, bool, std::string& lista,
                              const Colunas& colunas) {
  toolkit::RecordSet* set = source.dataSet();
  if (!set || !set->active()) return false;
  dialogs::MultiPick pick;
  pick.table = MontaTabela(*set, title, colunas);
  pick.keyField = std::string(keyField);
  // The keys come from the field itself, shown or not, so that a list text never depends on
  // how a column displays.
  int keyIndex = set->fieldByName(keyField).index();
  // One key per row, in table order; a null key becomes an empty string to keep the positions
  // aligned and is filtered out below.
  std::vector<std::string>& keys = pick.keys;
  for (int r = 0; r < set->recordCount(); ++r)
    keys.push_back(set->displayValue(r, keyIndex).isNull()
                       ? std::string()
                       : wire::debugString(set->displayValue(r, keyIndex)));
  pick.selected = Chaves(lista);
  auto chosen = dialogs::current().pickMany(pick);
  if (!chosen) return false;
  // Keep the order of the rows and drop anything that is not a key of the list.
  std::vector<std::string> ordered;
  // With rows 0001, 0002, 0003 and the choice {0003, 0001}, the text becomes "0001,0003". A key
  // found on several rows is kept once.
  for (const auto& k : keys)
    if (!k.empty() && std::find(chosen->begin(), chosen->end(), k) != chosen->end() &&
        std::find(ordered.begin(), ordered.end(), k) == ordered.end())
      ordered.push_back(k);
  lista = Lista(ordered);
  return true;
}

bool Procurar::Procura(toolkit::RecordSet& set, const Colunas& colunas) {
  if (!set.active() || set.isEmpty()) return false;
  auto table = MontaTabela(set, "Procurar", colunas.empty() ? labelledColumns(set) : colunas);
  auto row = dialogs::current().searchRecord(table);
  return row && moveTo(set, *row);
}

}  // namespace framework
