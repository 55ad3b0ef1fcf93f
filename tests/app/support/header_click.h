#pragma once
// A list's column header clicked with the mouse, as a user sorts by it: the list scrolled until the
// header shows, then a press and release in its middle.
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

#include "platform/forms/list_view.h"

namespace apptest {

inline void clickColumnHeader(forms::ListView& list, const std::string& caption)
{
    auto* table = qobject_cast<QTableView*>(list.widget());
    ASSERT_NE(table, nullptr);
    QHeaderView* header = table->horizontalHeader();
    QAbstractItemModel* model = table->model();
    int section = -1;
    for (int column = 0; column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal).toString().toStdString() == caption)
            section = column;
    ASSERT_GE(section, 0) << "no column " << caption;
    if (model->rowCount() > 0)
        table->scrollTo(model->index(0, section));
    const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
    ASSERT_GE(x, 0) << caption << " scrolled into sight";
    ASSERT_LT(x, header->viewport()->width()) << caption << " scrolled into sight";
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
}

} // namespace apptest
