// The real program with the real engine in an X session of its own: a TCX file that GPSBabel
// wrote is opened, added to the log book and shown on its month with the picture of its activity;
// the screenshots are kept as PNG (MW_SCREENSHOT_DIR keeps them after the test).
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/app/logbook/log_book_fixture.h"
#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace logbook_xvfb {

// A fresh user, whose tracks folder is the program's own data folder in the documents folder; no
// request leaves the machine.
QProcessEnvironment logBookUser(const testing_support::TempDir& dir)
{
    const std::string data = dir.file("data"), runtime = dir.file("runtime"), framebuffer = dir.file("framebuffer");
    std::filesystem::create_directories(data + "/Mapwright");
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(framebuffer);
    chmod(runtime.c_str(), 0700);
    logbooktest::writeFile(data + "/Mapwright/Mapwright.ini", xvfb_run::kOfflineIni);
    QProcessEnvironment environment = xvfb_run::programEnvironment(data, dir.file("docs"), runtime, framebuffer);
    environment.insert("TZ", "UTC");
    return environment;
}

TEST(LogBookUnderXvfb, ARealTcxIsAddedAndItsMonthShowsItWithItsPicture)
{
    forms_test::application();
    const std::string driver = MW_XVFB_LOGBOOK_SESSION;
    if (const std::string missing = xvfb_run::missingFor(driver, {"xvfb-run", "xdotool"}); !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const std::string tracks = dir.file("docs") + "/My Mapwright Files";
    std::filesystem::create_directories(tracks);
    // gpsbabel -i gpx -f ride-with-sensors.gpx -o gtrnctr,course=0 -F ride-with-sensors-activity.tcx
    const std::string tcx = tracks + "/ride-with-sensors-activity.tcx";
    std::filesystem::copy_file(
        testing_support::sourcePath("tests/terrakit/formats/data/outside/ride-with-sensors-activity.tcx"), tcx);
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    const std::string shots = (keep ? std::string(keep) : dir.path()) + "/logbook_under_xvfb";
    std::filesystem::create_directories(shots);

    const QProcessEnvironment environment = logBookUser(dir);
    const xvfb_run::Finished session =
        xvfb_run::runSession(environment, xvfb_run::serverLine(environment.value("MW_XVFB_FBDIR").toStdString()),
            {QString::fromStdString(driver), MW_PROGRAM, QString::fromStdString(shots), QString::fromStdString(tcx),
                "2020", "5", "1"});
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    ASSERT_EQ(session.exitCode, 0) << output << session.errors;
    EXPECT_EQ(xvfb_run::lineAfter(output, "exit: "), "0") << output;
    EXPECT_GT(std::stoi(xvfb_run::lineAfter(output, "step 5-ride-with-picture: ")), 20)
        << "the bicycle shows: " << output;

    const std::string log = logbooktest::readFile(tracks + "/MWLog.csv");
    EXPECT_NE(log.find("\"ride-with-sensors-activity\","), std::string::npos) << log;
    EXPECT_NE(log.find(",\"05-01-2020\","), std::string::npos) << log;
    EXPECT_NE(log.find("\"" + tcx + "\""), std::string::npos) << log;
    EXPECT_NE(log.find(",\"Cycling\","), std::string::npos) << log;
}

} // namespace logbook_xvfb
