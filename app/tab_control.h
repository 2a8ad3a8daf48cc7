// SPDX-License-Identifier: GPL-3.0-or-later
// The tab control the four pages lie on: a row of tabs over a framed area.
// It holds no pages of its own; the window's panels are its children and the
// window decides which one shows when the selection changes.
#pragma once

#include <QStringList>
#include <QTabBar>
#include <QWidget>

namespace korvane {

class TabControl : public QWidget {
  Q_OBJECT
  // Set from the window's layout resource.
  Q_PROPERTY(QStringList tabTexts READ TabTexts WRITE SetTabTexts)

 public:
  explicit TabControl(QWidget* parent = nullptr);

  QStringList TabTexts() const;
  void SetTabTexts(const QStringList& texts);

  int currentIndex() const { return bar_->currentIndex(); }
  // Emits currentChanged when the index changes, as a click does.
  void setCurrentIndex(int index) { bar_->setCurrentIndex(index); }
  int count() const { return bar_->count(); }
  QString tabText(int index) const { return bar_->tabText(index); }
  QTabBar* Bar() const { return bar_; }

 signals:
  void currentChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTabBar* bar_;
};

}  // namespace korvane
