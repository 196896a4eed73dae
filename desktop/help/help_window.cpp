#include "desktop/help/help_window.hpp"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "desktop/host/icon.hpp"

// The resources of a static library are registered by hand, once.
static void registerHelpResources() {
  Q_INIT_RESOURCE(help);
}

namespace desktop {

namespace {

QString resourceText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// The README's "## Keyboard" section, to its end or the next section.
QString keyboardSection(const QString& readme) {
  const qsizetype from = readme.indexOf(QStringLiteral("\n## Keyboard"));
  if (from < 0) return {};
  const qsizetype to = readme.indexOf(QStringLiteral("\n## "), from + 1);
  return readme.mid(from + 1, to < 0 ? -1 : to - from - 1);
}

QPointer<HelpWindow> openHelp;

}  // namespace

QString HelpWindow::text() {
  registerHelpResources();
  return resourceText(QStringLiteral(":/help/operator.md")) + QStringLiteral("\n\n") +
         keyboardSection(resourceText(QStringLiteral(":/help/README.md")));
}

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("frmAjuda");
  setWindowTitle(QStringLiteral("Ajuda - Empréstimos/Leasing"));
  setWindowIcon(programIcon());
  browser_ = new QTextBrowser(this);
  browser_->setObjectName("aux_texto");
  browser_->setOpenExternalLinks(false);
  browser_->setMarkdown(text());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(browser_);
  resize(760, 620);
}

void HelpWindow::showSection(const QString& section) {
  QTextDocument* doc = browser_->document();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    if (b.blockFormat().headingLevel() == 0 || !b.text().startsWith(section)) continue;
    QTextCursor at(b);
    browser_->setTextCursor(at);
    // The heading at the top of the window, not merely somewhere in view.
    browser_->verticalScrollBar()->setValue(browser_->verticalScrollBar()->maximum());
    browser_->ensureCursorVisible();
    return;
  }
  browser_->verticalScrollBar()->setValue(0);
}

QString helpSectionFor(const std::string& formName) {
  if (formName == "frmFiltroLancContPagar") return QStringLiteral("The filter dialog");
  if (formName == "frmEmprestimo") return QStringLiteral("The contract window");
  return QStringLiteral("Keyboard");
}

HelpWindow* showHelp(const std::string& formName, QWidget* parent) {
  // A modal dialog in front blocks every window but its own: the help is then its child.
  if (QWidget* modal = QApplication::activeModalWidget()) parent = modal;
  if (openHelp && openHelp->parentWidget() != parent) delete openHelp;
  if (!openHelp) {
    openHelp = new HelpWindow(parent);
    openHelp->setAttribute(Qt::WA_DeleteOnClose);
  }
  openHelp->show();
  openHelp->raise();
  openHelp->activateWindow();
  openHelp->showSection(helpSectionFor(formName));
  return openHelp;
}

}  // namespace desktop
