#pragma once
// A file as GPSBabel reads it, in its universal CSV: the rows, and how many of them fill a column.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace apptest {

// The rows GPSBabel's universal CSV gives of the file (header first): waypoints, or track points
// with `tracks`.
inline std::vector<std::string> gpsbabelRows(const char* format, const std::string& path, bool tracks)
{
    QProcess babel;
    QStringList arguments;
    if (tracks)
        arguments << "-t";
    arguments << "-i" << format << "-f" << QString::fromStdString(path) << "-o"
              << "unicsv"
              << "-F"
              << "-";
    babel.start("gpsbabel", arguments);
    EXPECT_TRUE(babel.waitForFinished(60000));
    EXPECT_EQ(babel.exitCode(), 0) << babel.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(babel.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    std::vector<std::string> rows;
    // Its lines end in CR LF.
    for (const QString& line : lines)
        rows.push_back((line.endsWith('\r') ? line.chopped(1) : line).toStdString());
    return rows;
}

// How many data rows fill the named column.
inline int filledColumn(const std::vector<std::string>& rows, const std::string& column)
{
    if (rows.empty())
        return 0;
    const QStringList header = QString::fromStdString(rows[0]).split(',');
    const int at = static_cast<int>(header.indexOf(QString::fromStdString(column)));
    if (at < 0)
        return 0;
    int filled = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        const QStringList cells = QString::fromStdString(rows[i]).split(',');
        filled += at < cells.size() && !cells[at].isEmpty() ? 1 : 0;
    }
    return filled;
}

inline int dataRows(const std::vector<std::string>& rows)
{
    return rows.empty() ? 0 : static_cast<int>(rows.size()) - 1;
}

} // namespace apptest
