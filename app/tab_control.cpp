// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/tab_control.h"

#include <QPainter>
#include <QStyleOptionTabWidgetFrame>

namespace korvane {

TabControl::TabControl(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)) {
  bar_->setObjectName("Tabs");
  bar_->setExpanding(false);
  bar_->setDrawBase(false);
  bar_->setUsesScrollButtons(false);
  bar_->move(0, 0);
  // The frame's gap follows the selected tab even when the signal below is
  // blocked.
  connect(bar_, &QTabBar::currentChanged, this, [this] { update(); });
  connect(bar_, &QTabBar::currentChanged, this, &TabControl::currentChanged);
}

QStringList TabControl::TabTexts() const {
  QStringList texts;
  for (int i = 0; i < bar_->count(); ++i) texts << bar_->tabText(i);
  return texts;
}

void TabControl::SetTabTexts(const QStringList& texts) {
  // The resource sets the texts once at start-up and again on a language
  // change; keeping existing tabs keeps the selection.
  const QSignalBlocker quiet(bar_);
  while (bar_->count() > texts.size()) bar_->removeTab(bar_->count() - 1);
  for (int i = 0; i < texts.size(); ++i) {
    if (i < bar_->count()) {
      bar_->setTabText(i, texts[i]);
    } else {
      bar_->addTab(texts[i]);
    }
  }
  bar_->resize(width(), bar_->sizeHint().height());
}

void TabControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  bar_->resize(width(), bar_->sizeHint().height());
}

void TabControl::paintEvent(QPaintEvent*) {
  // The frame the pages stand in, joined to the selected tab like a tab
  // widget's.
  QPainter painter(this);
  QStyleOptionTabWidgetFrame frame;
  frame.initFrom(this);
  const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
  const int top = bar_->height() - overlap;
  frame.rect = QRect(0, top, width(), height() - top);
  frame.shape = bar_->shape();
  frame.tabBarSize = bar_->sizeHint();
  frame.tabBarRect = QRect(QPoint(0, 0), frame.tabBarSize);
  frame.selectedTabRect = bar_->tabRect(bar_->currentIndex());
  frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

}  // namespace korvane
