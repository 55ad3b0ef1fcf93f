#pragma once
// Typing as a user does: a text box emptied with Ctrl+A and Delete, then every key of the text
// through the box's own widget.
#include <QTest>
#include <string>

#include "platform/forms/forms.h"

namespace apptest {

inline void typeInto(forms::TextBox& box, const std::string& text)
{
    box.SetFocus();
    QTest::keyClick(box.widget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box.widget(), Qt::Key_Delete);
    QTest::keyClicks(box.widget(), QString::fromStdString(text));
}

} // namespace apptest
