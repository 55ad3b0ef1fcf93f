#pragma once
// Typing into a window's real controls as a user does: what the box holds selected with Ctrl+A,
// then the new text key by key, each key a real key event to the box's editor.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <string>

#include "platform/forms/forms.h"

namespace apptest {

inline void typeOver(QWidget* editor, const std::string& text)
{
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    if (text.empty())
        QTest::keyClick(editor, Qt::Key_Delete);
    else
        QTest::keyClicks(editor, QString::fromStdString(text));
}

inline void typeOver(forms::TextBox& box, const std::string& text) { typeOver(box.widget(), text); }

// Into an editable list's own text: the list's selection stays where it was, as it does for a user.
inline void typeOver(forms::ComboBox& box, const std::string& text)
{
    typeOver(static_cast<QComboBox*>(box.widget())->lineEdit(), text);
}

} // namespace apptest
