/*
 * Keeps one process-wide pointer to the installed dialog service and answers through a quiet
 * fallback while that pointer is null. Screens reach it through current(), so a change of service
 * takes effect at their next call. The installed service is borrowed, not owned, and must outlive
 * its installation.
 */
#include "framework/dialogs/dialogs.hpp"

#include <iostream>

#include "toolkit/ui/form.hpp"

namespace framework::dialogs {

// An unknown field gives nothing, and a row too short to have that column is passed over instead
// of being read out of range.
std::optional<std::size_t> Table::find(std::string_view field, std::string_view text) const {
  int c = columnIndex(field);
  if (c < 0) return std::nullopt;
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (static_cast<std::size_t>(c) < rows[r].size() && rows[r][c] == text) return r;
  return std::nullopt;
}

int Table::columnIndex(std::string_view field) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].field == field) return static_cast<int>(i);
  return -1;
}

namespace {

class FallbackService final : public DialogService {
 public:
  void showError(std::string_view text) override { std::cerr << "erro: " << text << '\n'; }
  void showInfo(std::string_view text) override { std::cerr << text << '\n'; }
  bool askYesNo(std::string_view text) override {
    std::cerr << text << " (Não)\n";
    return false;
  }
  std::optional<std::size_t> pickOne(const Table&) override { return std::nullopt; }
  std::optional<std::vector<std::string>> pickMany(const MultiPick&) override {
    return std::nullopt;
  }
  std::optional<std::size_t> searchRecord(const Table&) override { return std::nullopt; }
  std::optional<std::size_t> popupMenu(const std::vector<MenuItem>&) override {
    return std::nullopt;
  }
  std::optional<std::string> askText(std::string_view, std::string_view) override {
    return std::nullopt;
  }
  int runModal(toolkit::Form&) override { return mrCancel; }
  void busyOn() override {}
  void busyOff() override {}
};

FallbackService fallback;
DialogService* installed = nullptr;

}  // namespace

DialogService& current() {
  return installed ? *installed : fallback;
}

void install(DialogService* service) {
  installed = service;
}

// Remembers the service it replaces, null included, so nested scopes must end in the reverse order
// of their creation to restore the right one.
ServiceScope::ServiceScope(DialogService& service) : previous_(installed) {
  installed = &service;
}
ServiceScope::~ServiceScope() {
  installed = previous_;
}

}  // namespace framework::dialogs
