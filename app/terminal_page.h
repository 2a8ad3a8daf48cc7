// SPDX-License-Identifier: GPL-3.0-or-later
// The Terminal page's views: keeps a multi-line text control equal to one
// of the terminal model's views, redrawing only the lines that changed, and
// tells of receive errors in a label of its own.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>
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

// Puts the receive-error label on the Terminal page `page`, under "Baud";
// hidden, so that the page looks as laid out until there is an error to tell.
void AddReceiveErrorLabel(QWidget* page);
// Brings that label up to `terminal`'s count: shown with its text while
// there are errors since the entry or Clear, hidden while there are none.
void ShowReceiveErrors(QWidget* page, const Terminal& terminal);

}  // namespace korvane
