// The ExifTool notice's wrapped text as its label lays it out: every line shown, and the package
// name never broken at one of its hyphens, alone or in the command a user types.
#include <QLabel>
#include <QTextLayout>
#include <gtest/gtest.h>

#include "tests/app/support/caption_fit.h"
#include "tests/app/support/main_window_fixture.h"

#include "app/photos/frmExifTool.h"

namespace exiftool_notice_test {

struct Line {
    QString paragraph;
    int start = 0, length = 0;
};
struct LaidOut {
    std::vector<Line> lines;
    double height = 0;
};

// The label's text broken into lines the way a word-wrapping label breaks it at its own width.
LaidOut layOut(const QLabel& label)
{
    LaidOut result;
    double top = 0;
    for (const QString& paragraph : label.text().split('\n')) {
        QTextLayout layout(paragraph, label.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(label.contentsRect().width());
            line.setPosition(QPointF(0, top));
            top += line.height();
            result.lines.push_back({paragraph, line.textStart(), line.textLength()});
        }
        layout.endLayout();
    }
    result.height = top;
    return result;
}

class ExifToolNotice : public apptest::MainWindowTest { };

TEST_F(ExifToolNotice, ThePackageNameStandsWholeOnEveryLineAndEveryLineShows)
{
    mapwright::frmMainForm* main = start();
    ASSERT_TRUE(main && main->IsLoaded());
    mapwright::frmExifTool->Show();
    forms_test::pumpFor(50);
    QLabel* text = qobject_cast<QLabel*>(mapwright::frmExifTool->Label2.widget());
    ASSERT_NE(text, nullptr);
    const QString package = mapwright::kExifToolPackage;
    EXPECT_EQ(text->text().count(package), 2) << text->text().toStdString();

    const LaidOut laidOut = layOut(*text);
    EXPECT_LE(laidOut.height, text->contentsRect().height()) << "lines: " << laidOut.lines.size();
    int packagesWhole = 0;
    for (const Line& line : laidOut.lines)
        for (qsizetype at = line.paragraph.indexOf(package); at >= 0; at = line.paragraph.indexOf(package, at + 1))
            if (line.start <= at && at < line.start + line.length) {
                EXPECT_GE(line.start + line.length, at + package.size())
                    << "broken: " << line.paragraph.mid(line.start, line.length).toStdString();
                ++packagesWhole;
            }
    EXPECT_EQ(packagesWhole, 2);
    forms::Unload(*mapwright::frmExifTool);
}

// The notice says where the program looked: Debian's path and every folder of PATH, as
// ExifToolInstalled does; the heading and that line show whole.
TEST_F(ExifToolNotice, ItNamesEveryPlaceTheProgramLooks)
{
    mapwright::frmMainForm* main = start();
    ASSERT_TRUE(main && main->IsLoaded());
    mapwright::frmExifTool->Show();
    forms_test::pumpFor(50);
    const std::string heading = mapwright::frmExifTool->Label1.Caption();
    const std::string places = mapwright::frmExifTool->Label3.Caption();
    EXPECT_NE((heading + " " + places).find("/usr/bin/exiftool"), std::string::npos) << heading << " " << places;
    EXPECT_NE((heading + " " + places).find("PATH"), std::string::npos) << heading << " " << places;
    const apptest::CaptionFaults cut = apptest::cutTexts(mapwright::frmExifTool->window());
    EXPECT_TRUE(cut.faults.empty()) << cut.listed();
    forms::Unload(*mapwright::frmExifTool);
}

} // namespace exiftool_notice_test
