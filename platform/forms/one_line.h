#pragma once
// A single-line box holds one line, as the classic runtime's single-line edit does: text the user
// pastes or drops into it is cut at its first line break, and the text after the caret stays. So
// no line break reaches what the windows keep one value to a line (the settings file). Text code
// sets is kept as it comes.
#include <functional>

class QLineEdit;

namespace forms::detail {

// From now on the user's input into the editor is kept to one line.
void KeepToOneLine(QLineEdit* editor);
// Runs `set`, which gives the editor its text from code, with nothing cut.
void SetByCode(QLineEdit* editor, const std::function<void()>& set);

} // namespace forms::detail
