// The entries window and GetLancCont.

#include "lib00101/lanc_cont.hpp"

#include "framework/consiste.hpp"
#include "framework/dialogs/dialogs.hpp"
#include "framework/forms/form_setup.hpp"
#include "framework/remote/connection.hpp"
#include "framework/showavi.hpp"
#include "lib00101/lancamentos.hpp"
#include "lib00101/lib00101.hpp"

namespace Lib00101 {

TfrmLancCont::TfrmLancCont()
    : toolkit::Form("frmLancCont"),
      lblLancamento(add<toolkit::Label>("lblLancamento")),
      dbgLancamentos(add<toolkit::DBGrid>("dbgLancamentos")),
      lblTotal(add<toolkit::Label>("lblTotal")),
      edtTotal(add<toolkit::Edit>("edtTotal")),
      btnFechar(add<toolkit::Button>("btnFechar")) {
  setCaption(msgLib00101().Msg("Tit_LancCont"));
  framework::forms::useDialogService(*this);
  // DefineLancamentos needs an inactive set, so the fields are laid out here, before Carrega puts
  // the first rows in.
  DefineLancamentos(cdsLancCont);
  dtsLancCont.setDataSet(&cdsLancCont);

  dbgLancamentos.setDataSource(dtsLancCont);
  // The set holds more than the grid shows: NRLANCTB, CDEMPRESA, DTLANCTB and IDORIGEM get no
  // column.
  dbgLancamentos.addColumn("NRSEQITEM", "Item", 40);
  dbgLancamentos.addColumn("CDCONTADEB", "Conta Débito", 120);
  dbgLancamentos.addColumn("CDCONTACRED", "Conta Crédito", 120);
  dbgLancamentos.addColumn("VRLANCTB", "Valor", 100).setAlignment(toolkit::Alignment::Right);
  dbgLancamentos.addColumn("DSHISTORICO", "Histórico", 300);
  dbgLancamentos.setReadOnly(true);
  dbgLancamentos.setTabStop(true);
  dbgLancamentos.setTabOrder(0);

  lblTotal.setCaption("Total");
  edtTotal.setReadOnly(true);
  edtTotal.setTabStop(false);
  edtTotal.setColor(toolkit::Color::ButtonFace);
  btnFechar.setCaption("&Fechar");
  btnFechar.setTabStop(true);
  btnFechar.setTabOrder(1);
  btnFechar.setModalResult(framework::dialogs::mrOk);
  btnFechar.OnClick = [this](toolkit::Control&) { close(); };
}

TfrmLancCont::~TfrmLancCont() {
  // The members of this class are destroyed before the Form base, through whose add() the grid was
  // made. Without this line the grid would still point at a data source that is already gone.
  dbgLancamentos.setDataSource(nullptr);
}

void TfrmLancCont::Carrega(const wire::Packet& linhas, const std::string& lancamento) {
  cdsLancCont.setData(linhas);
  cdsLancCont.first();
  lblLancamento.setCaption(framework::FormatMsg(msgLib00101().Msg("Lancamento"), {lancamento}));
  // The sum is read back from the set, so this must follow setData: on a set still inactive
  // SomaLancamentos gives 0.
  edtTotal.setText(Valor(SomaLancamentos(cdsLancCont)));
}

void GetLancCont(framework::remote::Connection& net, const std::string& empresa,
                 const std::string& lancamento) {
  wire::Reply reply;
  {
    // The guard lives for this block alone, so it is released as soon as the reply is in or the
    // call throws, before a message or the window comes up.
    framework::Showavi::Guard busy;
    reply = net.call("GetLancCont", {empresa, lancamento});
  }
  wire::Node linhas = framework::Consiste::CheckResultServ(std::move(reply));
  // A null result and a packet without rows are treated alike. The null test stands first so that
  // packet() is asked of a non-null node.
  if (linhas.isNull() || linhas.packet().rows.empty()) {
    framework::dialogs::current().showInfo(msgLib00101().Msg("Sem_Lancamento"));
    return;
  }
  TfrmLancCont form;
  form.Carrega(linhas.packet(), lancamento);
  form.setModalResult(framework::dialogs::mrNone);
  framework::dialogs::current().runModal(form);
}

}  // namespace Lib00101
