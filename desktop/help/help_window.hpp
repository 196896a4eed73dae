#pragma once
// The operator's help: the guide (docs/operator.md) and the keyboard table of the README, both
// built into the program, in a window of its own that opens at the section of the screen or
// dialog the operator was in (F1 anywhere, "Ajuda" in the filter dialog).

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace desktop {

class HelpWindow : public QDialog {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  // Shows the section whose title starts with `section` (the whole help from its top when
  // there is none).
  void showSection(const QString& section);
  QTextBrowser* browser() const { return browser_; }
  // The help's text (markdown): the guide, then the keyboard table.
  static QString text();

 private:
  QTextBrowser* browser_;
};

// The section of the help that tells of the form `formName` (the screen or a dialog).
QString helpSectionFor(const std::string& formName);

// Opens (or raises) the program's help window at the section of `formName`; the window stays
// open beside the screen.
HelpWindow* showHelp(const std::string& formName, QWidget* parent = nullptr);

}  // namespace desktop
