// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/terminal_page.h"

#include <QFont>
#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace korvane {
namespace {

constexpr const char* kReceiveErrorLabel = "LabelReceiveErrors";
// The free space below the "Baud" label and above Clear, to the page's edge.
constexpr int kReceiveErrorLeft = 392;
constexpr int kReceiveErrorTop = 90;
constexpr int kReceiveErrorWidth = 81;
constexpr int kReceiveErrorHeight = 140;

QString Shown(const std::string& line) {
  QString text = QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
  text.remove(QChar('\r'));
  return text;
}

QString Joined(const std::deque<std::string>& lines, size_t from) {
  QString text;
  for (size_t i = from; i < lines.size(); ++i) {
    if (i > from) text += QChar('\n');
    text += Shown(lines[i]);
  }
  return text;
}

}  // namespace

void MirrorTerminalView(QPlainTextEdit* memo, const std::deque<std::string>& lines,
                        const TerminalViewChange& change) {
  if (!change.any) return;
  QTextDocument* document = memo->document();
  if (change.emptied || static_cast<size_t>(document->blockCount()) < change.droppedFront) {
    memo->setPlainText(Joined(lines, 0));
    return;
  }
  QTextCursor cursor(document);
  cursor.beginEditBlock();
  if (change.droppedFront > 0) {
    // The oldest lines went out of the model: take them off the top.
    cursor.movePosition(QTextCursor::Start);
    const QTextBlock keep = document->findBlockByNumber(static_cast<int>(change.droppedFront));
    if (keep.isValid()) {
      cursor.setPosition(keep.position(), QTextCursor::KeepAnchor);
    } else {
      cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
  }
  // Everything from the first changed line on is written anew.
  const size_t first = std::min(change.firstChanged, lines.size());
  const QTextBlock from = document->findBlockByNumber(static_cast<int>(first));
  if (from.isValid()) {
    cursor.setPosition(first > 0 ? from.position() - 1 : from.position());
  } else {
    cursor.movePosition(QTextCursor::End);
  }
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  const QString tail = Joined(lines, first);
  cursor.insertText(first > 0 ? QChar('\n') + tail : tail);
  cursor.endEditBlock();
}

void AddReceiveErrorLabel(QWidget* page) {
  auto* label = new QLabel(page);
  label->setObjectName(kReceiveErrorLabel);
  label->setGeometry(kReceiveErrorLeft, kReceiveErrorTop, kReceiveErrorWidth, kReceiveErrorHeight);
  label->setFont(QFont("MS Sans Serif", 8));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  label->hide();
}

void ShowReceiveErrors(QWidget* page, const Terminal& terminal) {
  auto* label = page->findChild<QLabel*>(kReceiveErrorLabel, Qt::FindDirectChildrenOnly);
  if (label == nullptr) return;
  QString text = QString::fromStdString(terminal.ReceiveErrorText());
  // Wider than the column in some fonts (DejaVu Sans standing in for MS Sans
  // Serif): a soft hyphen lets the word break there and stays unseen where
  // it fits. English words are short enough.
  const QString word = "Empfangsfehler";  // untranslated: the core's German word
  text.replace(word, word.left(8) + QChar(QChar::SoftHyphen) + word.mid(8));
  if (text != label->text()) label->setText(text);
  label->setVisible(!text.isEmpty());
}

int TerminalKeyByte(const QString& keyText) {
  if (keyText.isEmpty()) return -1;
  const QChar c = keyText.front();
  // Beyond Latin-1 there is no byte for it; the port's code page is 8 bits.
  return c.unicode() <= 0xFF ? static_cast<int>(c.unicode()) : '?';
}

}  // namespace korvane
