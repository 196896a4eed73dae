// Data-aware edits and the grid, against a real record set.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/core/abort.hpp"
#include "toolkit/data/record_set.hpp"
#include "toolkit/ui/ui.hpp"

namespace toolkit {
namespace {

using wire::Type;

// Checks how edits and a grid bound to a record set through a data source trade values with it:
// when typing starts an edit, when text reaches the field, and what undoes it. Each fixture test
// starts from two posted records with the set browsing on the first one. Input goes through the
// form's entry points, whose outcome tells whether the action was done, ignored, aborted or
// failed, and the tests then compare control text, field value and set state. Order matters
// throughout, because text typed into a control stays there until the focus leaves, Return is
// pressed or the set posts.
struct DbForm : ::testing::Test {
  RecordSet cds{"cdsContas"};
  DataSource dts{"dtsContas"};
  Form form{"frmTeste"};
  DBEdit& dbeDescricao = form.add<DBEdit>("dbeDescricao");
  DBEdit& dbeCodigo = form.add<DBEdit>("dbeCodigo");
  Edit& edtOutro = form.add<Edit>("edtOutro");
  DBGrid& dbgContas = form.add<DBGrid>("dbgContas");

  DbForm() {
    cds.addField("NRPARCELAPAG", Type::Text, 3);
    cds.addField("DSCONTAPAG", Type::Text, 10);
    cds.addField("VRATUAPAG", Type::Number).setDisplayFormat("#,##0.00");
    cds.addField("DTATUAVENPAG", Type::Date);
    cds.addField("IDSTATPAG", Type::Text, 1);
    // The fields must be defined before the set is created, and records can be appended once it
    // exists.
    cds.createDataSet();
    cds.appendRecord({"001", "Parcela 1", 333.33, wire::Date::fromCivil(2024, 1, 31), "A"});
    cds.appendRecord({"002", "Parcela 2", 333.33, wire::Date::fromCivil(2024, 2, 29), "B"});
    // Merging the log makes the two records the baseline, so a later changeCount() of 1 means one
    // posted change, not three.
    cds.mergeChangeLog();
    cds.first();
    dts.setDataSet(&cds);
    dbeDescricao.setDataSource(dts);
    dbeDescricao.setDataField("DSCONTAPAG");
    dbeCodigo.setDataSource(dts);
    dbeCodigo.setDataField("NRPARCELAPAG");
    dbgContas.setDataSource(dts);
    // Grid columns follow their own order, not the fields': 0 is the parcel, 1 the date, 2 the
    // value and 3 the status. The cell coordinates in the tests use these numbers.
    dbgContas.addColumn("NRPARCELAPAG", "Parc.", 35);
    dbgContas.addColumn("DTATUAVENPAG", "Vencimento", 75);
    dbgContas.addColumn("VRATUAPAG", "Valor Conta", 104).setAlignment(Alignment::Right);
    dbgContas.addColumn("IDSTATPAG", "Status");
  }
  Field& f(const char* name) { return cds.fieldByName(name); }
};

TEST_F(DbForm, TypingEditsTheSetLeavingStoresAndARecordChangeShowsTheField) {
  EXPECT_EQ(dbeDescricao.text(), "Parcela 1");
  // The first key puts the browsing set into Edit, and the typed text replaces the old one instead
  // of being added to it.
  form.type(dbeDescricao, "Nova");
  EXPECT_EQ(cds.state(), DataSetState::Edit);
  EXPECT_EQ(f("DSCONTAPAG").asString(), "Parcela 1");  // not stored while typing
  form.focus(edtOutro);
  EXPECT_EQ(f("DSCONTAPAG").asString(), "Nova");
  cds.post();
  cds.next();
  EXPECT_EQ(dbeDescricao.text(), "Parcela 2");

  // Cancelling shows the record as it was; the field's size limits typing.
  form.type(dbeDescricao, "Um texto longo");
  // DSCONTAPAG has size 10, so the 14 characters typed stop after "Um texto l".
  EXPECT_EQ(dbeDescricao.text(), "Um texto l");
  cds.cancel();
  EXPECT_EQ(dbeDescricao.text(), "Parcela 2");
  EXPECT_EQ(cds.state(), DataSetState::Browse);
}

TEST_F(DbForm, PostWritesTheTextStillBeingTyped) {
  form.type(dbeDescricao, "Digitado");
  // The focus never left the edit, so post() itself has to fetch the pending text before it writes
  // the record.
  cds.post();  // a toolbar command posts while the focus is still in the edit
  EXPECT_EQ(f("DSCONTAPAG").asString(), "Digitado");
}

TEST_F(DbForm, ARefusedEditOrAReadOnlyFieldTakesNoKey) {
  // Typing needs the set in Edit, so an Abort() here stops the key before it changes the text.
  cds.BeforeEdit = [](RecordSet&) { Abort(); };
  EXPECT_EQ(form.type(dbeDescricao, "x"), Outcome::Aborted);
  EXPECT_EQ(dbeDescricao.text(), "Parcela 1");
  EXPECT_EQ(cds.state(), DataSetState::Browse);
  cds.BeforeEdit = nullptr;
  f("NRPARCELAPAG").setReadOnly(true);
  // A read-only field drops the key quietly: the outcome is Done, not Aborted, and no edit is
  // started.
  EXPECT_EQ(form.type(dbeCodigo, "9"), Outcome::Done);
  EXPECT_EQ(dbeCodigo.text(), "001");
  EXPECT_EQ(cds.state(), DataSetState::Browse);
}

TEST_F(DbForm, ProgramTextIsStoredAtOnceOnlyWhileTheSetIsEdited) {
  // Unlike typing, setText() does not put the set into Edit, so in Browse the field keeps its
  // value.
  dbeDescricao.setText("Só na tela");
  EXPECT_EQ(cds.state(), DataSetState::Browse);
  EXPECT_EQ(f("DSCONTAPAG").asString(), "Parcela 1");
  cds.edit();
  dbeDescricao.setText("Gravado");
  EXPECT_EQ(f("DSCONTAPAG").asString(), "Gravado");
}

TEST_F(DbForm, AFailureCancelsOnlyTheEditTheToolkitStarted) {
  dbeDescricao.OnChange = [](Control&) { throw std::runtime_error("erro inesperado"); };
  // The key starts the edit and then OnChange throws, so the toolkit cancels what it began and the
  // stored text comes back.
  EXPECT_EQ(form.type(dbeDescricao, "x"), Outcome::Failed);
  EXPECT_EQ(cds.state(), DataSetState::Browse);  // typing had started it: undone
  EXPECT_EQ(dbeDescricao.text(), "Parcela 1");
  EXPECT_EQ(form.reportedErrors(), std::vector<std::string>{"erro inesperado"});

  dbeDescricao.OnChange = nullptr;
  auto& sbt = form.add<SpeedButton>("sbtAlterar");
  sbt.OnClick = [&](Control&) {
    cds.edit();  // the screen's own edit
    f("DSCONTAPAG").setAsString("Alterado");
    throw std::runtime_error("depois");
  };
  // Here the handler called edit() itself, so the failure leaves the set in Edit with "Alterado"
  // still in the field.
  EXPECT_EQ(form.click(sbt), Outcome::Failed);
  EXPECT_EQ(cds.state(), DataSetState::Edit);
  EXPECT_EQ(f("DSCONTAPAG").asString(), "Alterado");
}

TEST_F(DbForm, GridCellEditWritesThroughTheFieldAndPostsOnRowChange) {
  // The field's set-text hook reads the cell editor, as the screens' date columns do.
  std::string editorSeen;
  f("DTATUAVENPAG").OnSetText = [&](Field& fld, const std::string&) {
    editorSeen = dbgContas.editorText();
    // The hook replaces the plain text assignment, so it must store the value itself. It uses
    // setAsDateTime(), which takes a date and not the text that led here.
    fld.setAsDateTime(*wire::Date::parseBr(editorSeen));
  };
  EXPECT_EQ(form.editCell(dbgContas, 0, 1, "15/02/2024"), Outcome::Done);
  EXPECT_EQ(editorSeen, "15/02/2024");
  EXPECT_EQ(cds.state(), DataSetState::Edit);
  EXPECT_EQ(f("DTATUAVENPAG").asDateTime(), wire::Date::fromCivil(2024, 2, 15));
  EXPECT_EQ(form.editCell(dbgContas, 1, 2, "500,00"), Outcome::Done);  // row 0 posted
  // Row 0's date is the one posted change; the 500,00 on row 1 is still pending and not counted.
  // Rows count from 0 and recNo() from 1, so row 1 is record 2.
  EXPECT_EQ(cds.changeCount(), 1);
  EXPECT_DOUBLE_EQ(f("VRATUAPAG").asFloat(), 500.0);
  EXPECT_EQ(cds.recNo(), 2);

  EXPECT_EQ(form.editCell(dbgContas, 1, 2, "abc"), Outcome::Failed);  // not a number
  EXPECT_DOUBLE_EQ(f("VRATUAPAG").asFloat(), 500.0);

  // Keys typed into the cell: stored on Return.
  cds.cancel();
  // The cancel put 333.33 back and left the grid on row 1, column 2, where these keys land. Back
  // cuts "12,55" to "12,5", which Return stores as 12.5.
  form.type(dbgContas, "12,55");
  form.pressKey(dbgContas, keys::Back);
  EXPECT_TRUE(dbgContas.editorMode());
  EXPECT_DOUBLE_EQ(f("VRATUAPAG").asFloat(), 333.33);
  form.pressKey(dbgContas, keys::Return);
  EXPECT_DOUBLE_EQ(f("VRATUAPAG").asFloat(), 12.5);
}

TEST_F(DbForm, GridEditingIsSwitchedPerColumnAndReadOnlyColumnsTakeNothing) {
  // As the accounts grid does it: editing only in the value and date columns.
  auto switchEditing = [&](Control&) {
    // There may be no selected field, hence the null test before its name is read.
    Field* fld = dbgContas.selectedField();
    dbgContas.setOption(GridOption::Editing,
                        fld && (fld->name() == "VRATUAPAG" || fld->name() == "DTATUAVENPAG"));
  };
  dbgContas.OnColEnter = switchEditing;
  // Hooked to both events, so the option is also right when the grid gains the focus without a
  // change of column.
  dbgContas.OnEnter = switchEditing;
  EXPECT_EQ(form.editCell(dbgContas, 0, 0, "999"), Outcome::Ignored);
  EXPECT_EQ(f("NRPARCELAPAG").asString(), "001");
  EXPECT_EQ(form.editCell(dbgContas, 0, 2, "1,5"), Outcome::Done);
  EXPECT_DOUBLE_EQ(f("VRATUAPAG").asFloat(), 1.5);
  // The column is found whatever the case of the name. The handler still turns Editing on for it,
  // so the refusal below comes from the column's own flag.
  dbgContas.columnByField("vratuapag")->setReadOnly(true);
  EXPECT_EQ(form.editCell(dbgContas, 0, 2, "7"), Outcome::Ignored);
  EXPECT_DOUBLE_EQ(f("VRATUAPAG").asFloat(), 1.5);
}

TEST_F(DbForm, GridKeysDeleteAfterConfirmationAndAppendBelowTheLastRow) {
  form.focus(dbgContas);
  bool answer = false;
  // The sink reads the captured variable at each call, so changing answer later changes the reply.
  form.setConfirmSink([&](std::string_view) { return answer; });
  form.pressKey(dbgContas, keys::Delete, kCtrl);
  EXPECT_EQ(cds.recordCount(), 2);  // answered No
  dbgContas.OnKeyDown = [](Control&, Key& k, ShiftState s) {
    if (k == keys::Delete && s.ctrl) k = 0;
  };
  // With the answer now Yes, a record that survives can be explained by the zeroed key alone.
  answer = true;
  form.pressKey(dbgContas, keys::Delete, kCtrl);
  EXPECT_EQ(cds.recordCount(), 2);  // swallowed by the screen
  dbgContas.OnKeyDown = nullptr;
  form.pressKey(dbgContas, keys::Delete, kCtrl);
  EXPECT_EQ(cds.recordCount(), 1);

  // Below the last row: an append, which a before-insert guard may refuse silently.
  cds.BeforeInsert = [](RecordSet&) { Abort(); };
  // One record is left, so the current row is also the last and Down tries to append.
  EXPECT_EQ(form.pressKey(dbgContas, keys::Down), Outcome::Aborted);
  EXPECT_EQ(cds.state(), DataSetState::Browse);
  cds.BeforeInsert = nullptr;
  form.pressKey(dbgContas, keys::Down);
  EXPECT_EQ(cds.state(), DataSetState::Insert);
  form.focus(edtOutro);  // left untouched: the new row goes away
  EXPECT_EQ(cds.state(), DataSetState::Browse);
  EXPECT_EQ(cds.recordCount(), 1);
}

// A screen's record sets are destroyed before the form its controls belong to: the edits must
// not run the screen's handlers then.
TEST(DbEditLifetime, DestroyingTheSetRunsNoHandlerOfTheEdit) {
  Form form{"frmTeste"};
  auto& dbe = form.add<DBEdit>("dbeDescricao");
  auto cds = std::make_unique<RecordSet>("cds");
  DataSource dts{"dts"};
  cds->addField("DSCONTAPAG", Type::Text, 10);
  cds->createDataSet();
  cds->appendRecord({"Parcela"});
  dts.setDataSet(cds.get());
  dbe.setDataSource(dts);
  dbe.setDataField("DSCONTAPAG");
  // Stops the test here if the edit never loaded the value; otherwise the empty text at the end
  // would prove nothing.
  ASSERT_EQ(dbe.text(), "Parcela");
  int changes = 0;
  dbe.OnChange = [&](Control&) { ++changes; };
  // The data source and the edit are still linked to the set as it goes, so the edit must empty
  // itself without calling OnChange.
  cds.reset();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(dbe.text(), "");
}

TEST_F(DbForm, CellAppearanceLetsTheScreenPaintFromTheRow) {
  auto& imgCinza = form.add<Image>("imgCinza");
  imgCinza.setPicture("cinza");
  dbgContas.OnCellAppearance = [&](DBGrid&, const CellInfo& cell, CellAppearance& a) {
    if (cell.col->fieldName() != "IDSTATPAG") return;
    a.showText = false;
    // The value comes from the row being painted, not from the current record, so "B" on the
    // second row gets the picture while the set stays on the first.
    if (cell.value("IDSTATPAG") == wire::Value("B")) a.picture = &imgCinza;
    a.pictureLeft = 4;
  };
  // The text follows the field's display format with a decimal comma: 333.33 gives "333,33".
  EXPECT_EQ(dbgContas.cellAppearance(0, 2).text, "333,33");
  EXPECT_EQ(dbgContas.cellAppearance(0, 2).alignment, Alignment::Right);
  // Row 0 has status "A": the handler hides its text but sets no picture.
  EXPECT_EQ(dbgContas.cellAppearance(0, 3).picture, nullptr);
  CellAppearance second = dbgContas.cellAppearance(1, 3);
  EXPECT_EQ(second.picture, &imgCinza);
  EXPECT_FALSE(second.showText);
  EXPECT_EQ(cds.recNo(), 1);  // painting does not move the set
}

}  // namespace
}  // namespace toolkit
