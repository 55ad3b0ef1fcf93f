// The real program with the real engine in an X session of its own: a TCX file that GPSBabel
// wrote is opened, added to the log book and shown on its month with the picture of its activity;
// the screenshots are kept as PNG (MW_SCREENSHOT_DIR keeps them after the test).
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/app/logbook/log_book_fixture.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace logbook_xvfb {

std::string outputLine(const std::string& output, const std::string& prefix)
{
    size_t at = output.find(prefix);
    if (at == std::string::npos)
        return "<missing>";
    at += prefix.size();
    return output.substr(at, output.find('\n', at) - at);
}

// A fresh user, whose tracks folder is the program's own data folder in the documents folder; no
// request leaves the machine.
QProcessEnvironment logBookUser(const testing_support::TempDir& dir)
{
    const std::string data = dir.file("data"), runtime = dir.file("runtime"), framebuffer = dir.file("framebuffer");
    std::filesystem::create_directories(data + "/Mapwright");
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(framebuffer);
    chmod(runtime.c_str(), 0700);
    logbooktest::writeFile(data + "/Mapwright/Mapwright.ini",
        "[Map State]\r\nDownloading=0\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", QString::fromStdString(data));
    environment.insert("XDG_DOCUMENTS_DIR", QString::fromStdString(dir.file("docs")));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    environment.insert("MW_XVFB_FBDIR", QString::fromStdString(framebuffer));
    environment.insert("TZ", "UTC");
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("MAPWRIGHT_CONTROL_PROGID");
    if (environment.contains("ASAN_OPTIONS"))
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":strict_string_checks=0");
    return environment;
}

TEST(LogBookUnderXvfb, ARealTcxIsAddedAndItsMonthShowsItWithItsPicture)
{
    forms_test::application();
    const std::string driver = MW_XVFB_LOGBOOK_SESSION;
    if (driver.empty())
        GTEST_SKIP() << "the session drivers need libxcb";
    for (const char* tool : {"xvfb-run", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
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

    QProcessEnvironment environment = logBookUser(dir);
    const QString server = QString::fromStdString(
        "-screen 0 1024x768x24 -nolisten tcp -fbdir " + environment.value("MW_XVFB_FBDIR").toStdString());
    QProcess session;
    session.setProcessEnvironment(environment);
    session.start("xvfb-run",
        {"-a", "-s", server, QString::fromStdString(driver), MW_PROGRAM, QString::fromStdString(shots),
            QString::fromStdString(tcx), "2020", "5", "1"});
    ASSERT_TRUE(session.waitForFinished(600000));
    const std::string output = session.readAllStandardOutput().toStdString();
    const std::string errors = session.readAllStandardError().toStdString();
    ASSERT_EQ(session.exitCode(), 0) << output << errors;
    EXPECT_EQ(outputLine(output, "exit: "), "0") << output;
    EXPECT_GT(std::stoi(outputLine(output, "step 5-ride-with-picture: ")), 20) << "the bicycle shows: " << output;

    const std::string log = logbooktest::readFile(tracks + "/MWLog.csv");
    EXPECT_NE(log.find("\"ride-with-sensors-activity\","), std::string::npos) << log;
    EXPECT_NE(log.find(",\"05-01-2020\","), std::string::npos) << log;
    EXPECT_NE(log.find("\"" + tcx + "\""), std::string::npos) << log;
    EXPECT_NE(log.find(",\"Cycling\","), std::string::npos) << log;
}

} // namespace logbook_xvfb
