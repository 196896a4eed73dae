#pragma once
// Data-aware edits: an edit bound to a field of the record set behind a data source.
// - The edit shows the field's display text, and its edit text while it has the focus.
// - Typing puts the set into edit (when the source allows it); what is typed stays in the
//   edit until the focus leaves it or the set posts, and is then stored with Field::setText.
//   A value the field refuses keeps the focus in the edit and is reported.
// - Setting the text from the program while the set is being edited stores it at once; while
//   the set is not being edited it only changes what is shown.
// - A change of the field or of the record shows the field again (and runs OnChange when the
//   text changed, as the host's edits do).
// - The field's edit mask applies unless the edit has a mask of its own; the field's size
//   limits the length when the edit sets none.
// - When the source loses its set (the set is destroyed, as a screen's sets are before the
//   form's controls), the edit empties without running its handlers.

#include <string>

#include "toolkit/data/data_source.hpp"
#include "toolkit/ui/edits.hpp"

namespace toolkit {

class DBEdit : public CustomEdit {
 public:
  explicit DBEdit(std::string name);
  ~DBEdit() override;
  std::string_view className() const override { return "DBEdit"; }

  DataSource* dataSource() const { return link_.dataSource(); }
  void setDataSource(DataSource* source);
  void setDataSource(DataSource& source) { setDataSource(&source); }
  const std::string& dataField() const { return dataField_; }
  void setDataField(std::string name);
  // The bound field; nullptr while the set is closed or the name is unknown.
  Field* field() const;

  void setText(std::string_view s) override;
  // Stores the pending typed text into the field (nothing when nothing was typed).
  void updateRecord();
  // Shows the field again, dropping what was typed.
  void reset();

 protected:
  bool canModify() const override;
  bool beginModify() override;
  int effectiveMaxLength() const override;
  void textChanged(bool byOperator) override;
  void enterDefault() override;
  void exitDefault() override;
  void keyPressDefault(KeyChar c) override;

 private:
  class Link : public DataLink {
   public:
    explicit Link(DBEdit& owner) : owner_(owner) {}
    using DataLink::edit;

   protected:
    void activeChanged() override;
    void editingChanged() override;
    void recordChanged(Field* field) override;
    void layoutChanged() override { owner_.refresh(); }
    void updateData() override { owner_.updateRecord(); }

   private:
    DBEdit& owner_;
  };
  // Shows the field: its edit text while focused, else its display text.
  void refresh() { refreshText(!focused()); }
  void refreshText(bool asDisplay);

  Link link_;
  std::string dataField_;
  bool pending_ = false;  // the operator typed since the field was last shown or stored
  bool refreshing_ = false;
};

class DBMaskEdit : public DBEdit {
 public:
  explicit DBMaskEdit(std::string name) : DBEdit(std::move(name)) {}
  std::string_view className() const override { return "DBMaskEdit"; }
};

class DBMemo : public DBEdit {
 public:
  explicit DBMemo(std::string name) : DBEdit(std::move(name)) {}
  std::string_view className() const override { return "DBMemo"; }

 protected:
  bool multiLine() const override { return true; }
};

}  // namespace toolkit
