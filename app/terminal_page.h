// The Terminal page's views: keeps a multi-line text control equal to one
// of the terminal model's views, redrawing only the lines that changed.
#pragma once

#include <QPlainTextEdit>
#include <deque>
#include <string>

#include "terminal/terminal.h"

namespace korvane {

// Brings `memo` up to `lines` after `change`. Lines are shown as Latin-1;
// a CR kept in a text line is not drawn (the next line shows it).
void MirrorTerminalView(QPlainTextEdit* memo, const std::deque<std::string>& lines,
                        const TerminalViewChange& change);

// The character a key press sends, as the byte the terminal takes; -1 when
// the key carries no character (arrows, modifiers).
int TerminalKeyByte(const QString& keyText);

}  // namespace korvane
