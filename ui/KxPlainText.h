// Text from outside (a server's reply, a page, an address, a file name, a log line, a
// masters list) shown as it is written. Qt draws text that looks like HTML as rich text in
// a label, a tool tip or a dialog's prompt, and loads the files its tags name (a named pipe
// there holds the loop), so the windows' labels show plain text, and a widget that has no
// text format gets its text escaped.
#pragma once

#include <QString>

class QLabel;
class QWidget;

// A label that shows its text as plain text.
QLabel* NewPlainLabel(QWidget* parent, const QString& text = QString());

// The text as rich text that shows it as written, for a tool tip or a prompt; empty stays
// empty (no tool tip).
QString PlainAsRichText(const QString& text);
