/*
 * Builds small record sets for the tests, reads a column back from them and notes their events in
 * firing order. Fields are defined first, then rows are filled in; a Recorder takes over the set's
 * event slots and can turn one named event into an abort.
 */
#include "fixtures.hpp"

#include "toolkit/core/abort.hpp"

namespace fixtures {

void defineInstallments(toolkit::RecordSet& set) {
  set.addField("CDFILIAL", wire::Type::Text, 4);
  set.addField("NRPARCELAPAG", wire::Type::Text, 3);
  set.addField("VRATUAPAG", wire::Type::Number);
  set.addField("DTATUAVENPAG", wire::Type::Date);
}

void fill(toolkit::RecordSet& set,
          const std::vector<std::tuple<std::string, std::string, double>>& rows) {
  // An already active set keeps its records and gets the new ones after them.
  if (!set.active()) set.createDataSet();
  for (const auto& [branch, parc, amount] : rows) set.appendRecord({branch, parc, amount});
  // Leaves changeCount() at zero, so a test counts only its own changes.
  set.mergeChangeLog();
  set.first();
}

std::vector<std::string> column(toolkit::RecordSet& set, const std::string& field) {
  std::vector<std::string> out;
  set.first();
  while (!set.eof()) {
    out.push_back(set.fieldByName(field).asString());
    set.next();
  }
  return out;
}

Recorder::Recorder(toolkit::RecordSet& s) {
  hook(s.BeforeOpen, "BeforeOpen");
  hook(s.AfterOpen, "AfterOpen");
  hook(s.BeforeClose, "BeforeClose");
  hook(s.AfterClose, "AfterClose");
  hook(s.BeforeInsert, "BeforeInsert");
  hook(s.AfterInsert, "AfterInsert");
  hook(s.BeforeEdit, "BeforeEdit");
  hook(s.AfterEdit, "AfterEdit");
  hook(s.BeforePost, "BeforePost");
  hook(s.AfterPost, "AfterPost");
  hook(s.BeforeCancel, "BeforeCancel");
  hook(s.AfterCancel, "AfterCancel");
  hook(s.BeforeDelete, "BeforeDelete");
  hook(s.AfterDelete, "AfterDelete");
  hook(s.BeforeScroll, "BeforeScroll");
  hook(s.AfterScroll, "AfterScroll");
  hook(s.OnNewRecord, "OnNewRecord");
}

void Recorder::hook(toolkit::Event<toolkit::RecordSet&>& e, const char* name) {
  // Holds `this`, so the recorder must keep its address while the set can raise events.
  e = [this, name](toolkit::RecordSet&) {
    // Noted before the abort check, so an aborted event still appears in the trace.
    trace.emplace_back(name);
    if (abortOn == name) toolkit::Abort();
  };
}

}  // namespace fixtures
