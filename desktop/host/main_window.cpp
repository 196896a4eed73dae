#include "desktop/host/main_window.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/dialogs/qt_dialogs.hpp"
#include "desktop/forms/contract_summary.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/help/help_window.hpp"
#include "desktop/host/elided_label.hpp"
#include "desktop/host/icon.hpp"
#include "desktop/host/layout.hpp"
#include "desktop/host/waiting_transport.hpp"
#include "framework/remote/frame_stream.hpp"
#include "toolkit/core/abort.hpp"
#ifdef PAG_HAVE_FILTRO
#include "Cli_pag16010/filtro_lanc_cont_pagar.hpp"
#endif
#ifdef PAG_HAVE_PKG
#include "Pkg_pag16000/pkg_pag16000.hpp"
#endif

namespace desktop {

namespace {

#ifndef PAG_HAVE_PKG
// Without the module frame in this build the screen is created here, once.
std::unique_ptr<pag16000::TfrmEmprestimo> ownScreen;
#endif

// The MDI child asks the headless screen before it closes.
class ChildCloser : public QObject {
 public:
  ChildCloser(toolkit::Form& form, QMdiSubWindow& sub) : QObject(&sub), form_(form) {
    sub.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Close && !closing_) {
      closing_ = true;
      form_.close();
      closing_ = false;
      if (form_.visible()) {
        e->ignore();
        return true;
      }
    }
    return QObject::eventFilter(o, e);
  }

 private:
  toolkit::Form& form_;
  bool closing_ = false;
};

}  // namespace

MainWindow::MainWindow(QtDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs) {
  setObjectName("frmPrincipal");
  setWindowTitle(QStringLiteral("Contas a Pagar"));
  mdi_ = new QMdiArea(this);
  mdi_->setObjectName("mdiPrincipal");
  setCentralWidget(mdi_);

  QMenu* modulos = menuBar()->addMenu(QStringLiteral("&Módulos"));
  modulos->setObjectName("mnuModulos");
  actEmprestimo_ = modulos->addAction(QStringLiteral("&Empréstimos/Leasing"));
  actEmprestimo_->setObjectName("actPAG16000");
  actEmprestimo_->setToolTip(QStringLiteral("PAG16000 - Empréstimos/Leasing"));
  connect(actEmprestimo_, &QAction::triggered, this, [this] { openEmprestimo(); });
  modulos->addSeparator();
  QAction* sair = modulos->addAction(QStringLiteral("&Sair"));
  sair->setObjectName("actSair");
  connect(sair, &QAction::triggered, this, &QWidget::close);

  setWindowIcon(programIcon());
  // F1 where no screen has the focus (an empty main window): the help from its keyboard table.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { showHelp("frmPrincipal", this); });

  // The status bar's texts never widen the window: shortened with "…", whole in their tips.
  lista_ = new ElidedLabel(this);
  lista_->setObjectName("lblStatusLista");
  operador_ = new ElidedLabel(this);
  filial_ = new QLabel(this);
  data_ = new QLabel(this);
  operador_->setObjectName("lblStatusOperador");
  filial_->setObjectName("lblStatusFilial");
  data_->setObjectName("lblStatusData");
  // The list's part is a normal widget: a passing message (a file exported) shows in its place
  // for a while.
  statusBar()->addWidget(lista_, 1);
  statusBar()->addPermanentWidget(operador_);
  statusBar()->addPermanentWidget(filial_);
  statusBar()->addPermanentWidget(data_);
  dialogs_.setParentWindow(this);
  resize(1000, 720);
  // The list's part of the status bar also follows what changes it outside an operator's
  // action (a silent re-read, a scripted step).
  auto* listTimer = new QTimer(this);
  connect(listTimer, &QTimer::timeout, this, [this] {
    // Not while a server call is waited for: the screen is in the middle of an action.
    if (callWaiting()) return;
    // A list's rest held back while a set was edited lands once the edit is over.
    if (view_)
      if (auto rest = view_->form().ListaCarregando()) rest->pump();
    showListStatus();
  });
  listTimer->start(500);

#ifdef PAG_HAVE_PKG
  pag16000::CarregaModulo();
  pag16000::HostJanela host;
  host.AlturaTela = [this] { return screenHeight(); };
  host.Maximiza = [this](toolkit::Form&) {
    if (sub_) sub_->showMaximized();
  };
  host.Ampulheta = [](bool on) {
    if (on)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  };
  pag16000::SetHostJanela(host);
#endif
}

MainWindow::~MainWindow() {
  // The views go before the screens they are bound to.
  if (view_) view_->form().OnStatus = nullptr;
  delete sub_;
#ifdef PAG_HAVE_PKG
  pag16000::DescarregaModulo();
#else
  ownScreen.reset();
#endif
}

int MainWindow::screenHeight() const {
  if (screenHeight_) return screenHeight_();
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 0;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (view_ && view_->form().visible()) {
    view_->form().close();
    if (view_->form().visible()) {
      event->ignore();
      return;
    }
  }
  if (auto s = layout::settings()) s->setValue("janela/geometria", saveGeometry());
  QMainWindow::closeEvent(event);
}

void MainWindow::showAsLeft() {
  auto s = layout::settings();
  if (!s) {
    show();
    return;
  }
  const QByteArray geometry = s->value("janela/geometria").toByteArray();
  if (geometry.isEmpty() || !restoreGeometry(geometry)) {
    showMaximized();
    return;
  }
  show();
}

void MainWindow::showLogin(const framework::LoginContext& login) {
  operador_->setText(
      QStringLiteral("Operador: %1 - %2")
          .arg(QString::fromStdString(login.operador), QString::fromStdString(login.nomeOperador)));
  filial_->setText(QStringLiteral("Filial: %1").arg(QString::fromStdString(login.filiProc)));
  auto it = login.datasProc.find(login.filiProc);
  QString date = it == login.datasProc.end() ? QString() : QString::fromStdString(it->second.br());
  data_->setText(QStringLiteral("Data de processamento: %1").arg(date));
}

QString MainWindow::statusText() const {
  return lista_->text() + " | " + operador_->text() + " | " + filial_->text() + " | " +
         data_->text();
}

namespace {

QString caption(const toolkit::MenuItem& item) {
  return QString::fromStdString(item.caption()).remove('&');
}

#ifdef PAG_HAVE_FILTRO
// A short text of the criteria the list was read with: the contract dates, and whatever else
// narrows it.
QString filterText(const pag16000::TFILTRO& f) {
  auto br = [](wire::Date d) { return QString::fromStdString(d.br()); };
  QStringList parts;
  if (!f.dtContratoIni.empty() || !f.dtContratoFin.empty()) {
    if (f.dtContratoIni.dayNumber() == f.dtContratoFin.dayNumber())
      parts << QStringLiteral("de %1").arg(br(f.dtContratoIni));
    else
      parts << QStringLiteral("de %1 a %2").arg(br(f.dtContratoIni), br(f.dtContratoFin));
  }
  if (!f.dtVencIni.empty() || !f.dtVencFin.empty())
    parts << QStringLiteral("vencimento de %1 a %2").arg(br(f.dtVencIni), br(f.dtVencFin));
  static const char* const status[] = {"baixadas", "em aberto", "planejadas"};
  if (f.inStatus >= 0 && f.inStatus < 3) parts << QString::fromUtf8(status[f.inStatus]);
  if (f.inTipo == 1) parts << QStringLiteral("previstas");
  if (f.inTipo == 2) parts << QStringLiteral("reais e previstas");
  if (!f.Fornecedor.boTodos) parts << QStringLiteral("fornecedores escolhidos");
  if (!f.FiliOrig.boTodas || !f.FiliLanc.boTodas) parts << QStringLiteral("filiais escolhidas");
  if (!f.TipoConta.boTodos) parts << QStringLiteral("tipos de conta escolhidos");
  if (!f.Documento.stNrDocuIni.empty() || !f.Documento.stNrDocuFin.empty())
    parts << QStringLiteral("documentos escolhidos");
  if (f.vrDocuIni != 0 || f.vrDocuFin != 0 || f.vrLiquidoIni != 0 || f.vrLiquidoFin != 0 ||
      f.vrEmprIni != 0 || f.vrEmprFin != 0 || f.vrOriginalIni != 0 || f.vrOriginalFin != 0)
    parts << QStringLiteral("valores escolhidos");
  return parts.join(", ");
}
#endif

}  // namespace

void MainWindow::showListStatus() {
  if (!view_) {
    lista_->clear();
    return;
  }
  const pag16000::TfrmEmprestimo& f = view_->form();
  // What the operator's last command did, before the list's own part.
  const QString done = QString::fromStdString(f.TextoStatus());
  const QString code = QString::fromStdString(f.medCdEmpresa.text()).trimmed();
  const QString name = QString::fromStdString(f.edtNmempresa.text()).trimmed();
  if (name.isEmpty()) {
    lista_->setText(QStringLiteral("Informe a empresa"));
    return;
  }
  QStringList parts;
  parts << QStringLiteral("Empresa %1 - %2").arg(code, name);
  const int n = f.cdsEmpLeasing.active() ? f.cdsEmpLeasing.recordCount() : 0;
  if (f.ListaCarregando()) {
    parts << QStringLiteral("Carregando contratos… (%1)").arg(n);
    if (!done.isEmpty()) parts.prepend(done);
    lista_->setText(parts.join(" | "));
    lista_->setToolTip(lista_->text());
    return;
  }
  // "30 contratos de 01/01/2020 a 31/12/2030, em aberto": the count with the filter's criteria.
  QString filter;
#ifdef PAG_HAVE_FILTRO
  if (pag16000::frmFiltroLancContPagar)
    filter = filterText(pag16000::frmFiltroLancContPagar->Filtro());
#endif
  if (n == 0) {
    QString how = caption(f.mnuFiltrar);
    if (!f.mnuFiltrar.shortcut().empty())
      how += QStringLiteral(" (%1)").arg(QString::fromStdString(f.mnuFiltrar.shortcut()));
    QString none = QStringLiteral("Nenhum contrato");
    if (!filter.isEmpty()) none += " " + filter;
    parts << QStringLiteral("%1: use %2 para escolher outros").arg(none, how);
  } else {
    QString count = n == 1 ? QStringLiteral("1 contrato") : QStringLiteral("%1 contratos").arg(n);
    if (!filter.isEmpty()) count += " " + filter;
    parts << count;
  }
  if (!done.isEmpty()) parts.prepend(done);
  lista_->setText(parts.join(" | "));
  lista_->setToolTip(lista_->text());
}

EmprestimoView* MainWindow::openEmprestimo() {
  pag16000::TfrmEmprestimo* form = nullptr;
  try {
#ifdef PAG_HAVE_PKG
    // A screen the frame let go when it closed is destroyed by the next entry: its view goes
    // first, while the screen it is bound to still exists.
    if (view_ && &view_->form() != pag16000::frmEmprestimo.get() && sub_) {
      delete sub_;
      view_ = nullptr;
    }
    // The frame shows the screen; the view follows its window state.
    pag16000::IniProc();
    form = pag16000::frmEmprestimo.get();
#else
    if (!ownScreen) {
      auto screen = std::make_unique<pag16000::TfrmEmprestimo>();
      screen->FormCreate();
      ownScreen = std::move(screen);
    }
    ownScreen->show();
    ownScreen->activate();
    form = ownScreen.get();
#endif
  } catch (const toolkit::AbortException&) {
    // The reason was shown already.
  } catch (const std::exception& e) {
    dialogs_.showError(e.what());
  }
  dialogs_.busy().settle();
  if (!form) return nullptr;
  if (!view_ || &view_->form() != form) attachView(*form);
  if (form->visible()) {
    // Closing the window closed the view inside it too; shown again, it is the whole screen.
    view_->show();
    // The contract window fills the main window's working area the first time it shows; after
    // that it stays as the operator leaves it.
    if (firstShow_) {
      firstShow_ = false;
      sub_->showMaximized();
    }
    sub_->show();
    mdi_->setActiveSubWindow(sub_);
#ifdef PAG_HAVE_PKG
    // The frame asks for it while the screen is shown, which on the first entry is before
    // its window exists.
    if (screenHeight() == pag16000::kAlturaTelaMaximiza) sub_->showMaximized();
#endif
    view_->binder().refreshAll();
  }
  showListStatus();
  return view_;
}

void MainWindow::attachView(pag16000::TfrmEmprestimo& form) {
  delete sub_;
  auto* view = new EmprestimoView(form);
  sub_ = mdi_->addSubWindow(view);
  sub_->setObjectName("subEmprestimo");
  sub_->setAttribute(Qt::WA_DeleteOnClose, false);
  sub_->resize(836 + 2 * sub_->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth),
               611 + sub_->style()->pixelMetric(QStyle::PM_TitleBarHeight));
  sub_->setWindowTitle(QString::fromStdString(form.caption()));
  sub_->setWindowIcon(programIcon());
  firstShow_ = true;
  new ChildCloser(form, *sub_);
  view_ = view;
#ifdef PAG_HAVE_FILTRO
  // The printed list names its criteria as the status bar does.
  view->summary().setCriteria([] {
    return pag16000::frmFiltroLancContPagar ? filterText(pag16000::frmFiltroLancContPagar->Filtro())
                                            : QString();
  });
#endif
  QPointer<QMdiSubWindow> sub = sub_;
  view->binder().formVisibility = [sub](bool visible) {
    if (!sub) return;
    if (visible)
      sub->show();
    else
      sub->hide();
  };
  form.OnStatus = [this](const std::string&) { showListStatus(); };
  view->binder().afterAction = [this](toolkit::Outcome) {
    dialogs_.busy().settle();
    showListStatus();
  };
  connect(sub_, &QMdiSubWindow::aboutToActivate, this, [this] {
    if (view_ && !callWaiting()) view_->form().activate();
  });
}

}  // namespace desktop
