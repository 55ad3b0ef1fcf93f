#pragma once
// A tab of a window's tab strip pressed with the mouse where the strip shows it, as a user turns
// to a page.
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/forms/forms.h"

namespace apptest {

// `index` counts the tabs from 0, from the left.
inline void clickTab(forms::TabStrip& strip, int index)
{
    auto* tabs = qobject_cast<QTabBar*>(strip.widget());
    ASSERT_NE(tabs, nullptr);
    ASSERT_LT(index, tabs->count());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}

} // namespace apptest
