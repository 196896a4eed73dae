#pragma once
// A label of the status bar that never widens the window: a text longer than the room it has
// ends in "…", and the whole text is its tooltip.

#include <QLabel>

namespace desktop {

class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  // The whole text (QLabel::text() is the whole text too; only the painting shortens it).
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;
  // Whether the text shows shortened now.
  bool elided() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* e) override;

 private:
  int least_;  // the narrowest it goes, in pixels
};

}  // namespace desktop
