// The maintenance panel's "Subtract 7 hours" on the real engine: the chosen file's first track is
// saved with every point's time seven hours earlier, as its caption says, read back as another
// program reads the file.
#include <QDateTime>
#include <QXmlStreamReader>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/app/support/engine_control.h"
#include "tests/app/support/main_window_fixture.h"
#include "tests/support/temp_dir.h"

#include "app/shell/app_records.h"
#include "app/shell/control_call.h"
#include "app/shell/status_line.h"
#include "app/windows/frmDebug.h"

namespace maintenance_engine_test {

using mapwright::frmDebug;

constexpr int64_t kSevenHours = 7 * 3600;

// The time of every track point of a GPX file, in seconds since 1970, in file order.
std::vector<int64_t> pointTimes(const std::string& path)
{
    std::vector<int64_t> times;
    QXmlStreamReader xml(QByteArray::fromStdString(testing_support::readFile(path)));
    bool inPoint = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == u"trkpt")
            inPoint = false;
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"trkpt")
            inPoint = true;
        else if (inPoint && xml.name() == u"time")
            times.push_back(QDateTime::fromString(xml.readElementText(), Qt::ISODateWithMs).toSecsSinceEpoch());
    }
    EXPECT_FALSE(xml.hasError()) << path << ": " << xml.errorString().toStdString();
    return times;
}

class MaintenancePanelOnTheEngine : public apptest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(apptest::registerEngineControl(iniPath));
    }
    void TearDown() override
    {
        if (forms::IsFormLoaded(frmDebug))
            forms::Unload(*frmDebug);
        MainWindowTest::TearDown();
        apptest::unregisterEngineControl();
    }
};

TEST_F(MaintenancePanelOnTheEngine, SubtractSevenHoursMovesTheFirstTrackSevenHoursEarlier)
{
    const std::string loop = dir.file("loop.gpx");
    std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", loop);
    const std::vector<int64_t> before = pointTimes(loop);
    ASSERT_FALSE(before.empty());

    mapwright::frmMainForm* form = start();
    ASSERT_TRUE(form->IsLoaded());
    form->Show();
    ASSERT_EQ(mapwright::LoadFileSaying(loop, {}), mapwright::kAddTrackLoaded);
    mapwright::ShowDebugDialog();
    ASSERT_EQ(frmDebug->pathlabel.Caption(), "Path: " + loop);
    ASSERT_EQ(frmDebug->Command(4).Caption(), "Subtract 7 hours");
    frmDebug->Command(4).Click();

    const std::string saved = dir.file("loop-moved.gpx");
    ASSERT_EQ(mapwright::SaveFileSaying(loop, saved), 0);
    const std::vector<int64_t> after = pointTimes(saved);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i] - kSevenHours) << "point " << i;
}

} // namespace maintenance_engine_test
