// The real program in an X session of its own: a loaded file's own window opened from the file
// list's row menu, each of its tab pages clicked and kept as PNG, and the window closed.
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

std::string lineStartingWith(const std::string& output, const std::string& prefix)
{
    size_t at = output.find(prefix);
    if (at == std::string::npos)
        return "<missing>";
    at += prefix.size();
    return output.substr(at, output.find('\n', at) - at);
}

std::string sessionMissing(const std::string& driver)
{
    forms_test::application();
    if (driver.empty())
        return "the session drivers need libxcb";
    for (const char* tool : {"xvfb-run", "xwd", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return std::string(tool) + " is not installed (Debian packages xvfb, x11-apps and xdotool)";
    return {};
}

// A fresh user whose tiles come from nowhere but the disk cache.
QProcessEnvironment freshUser(const testing_support::TempDir& dir)
{
    const std::string data = dir.file("data"), runtime = dir.file("runtime");
    std::filesystem::create_directories(data + "/Mapwright");
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    testing_support::writeFile(data + "/Mapwright/Mapwright.ini",
        "[Map State]\r\nDownloading=0\r\n[Network]\r\nUseProxy=1\r\nProxy=127.0.0.1\r\nProxy Port=9\r\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", QString::fromStdString(data));
    environment.insert("XDG_DOCUMENTS_DIR", QString::fromStdString(dir.file("docs")));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("MAPWRIGHT_CONTROL_PROGID");
    // The X keyboard library's fixed-length atom names trip the strict string check.
    if (environment.contains("ASAN_OPTIONS"))
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":strict_string_checks=0");
    return environment;
}

TEST(PerFileWindowUnderXvfb, OpensFromTheRowMenuAndShowsEachTab)
{
    if (const std::string missing = sessionMissing(MW_XVFB_TRACKWIN_SESSION); !missing.empty())
        GTEST_SKIP() << missing;
    testing_support::TempDir dir;
    const std::string opened = dir.file("loop-and-huts.gpx");
    std::filesystem::copy_file(
        std::string(MW_SOURCE_DIR) + "/tests/app/trackwin/fixtures/loop-and-huts.gpx", opened);
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    const std::string shots = (keep ? std::string(keep) : dir.path()) + "/trackwin_under_xvfb";
    std::filesystem::create_directories(shots);

    QProcessEnvironment environment = freshUser(dir);
    const std::string framebuffer = dir.file("framebuffer");
    std::filesystem::create_directories(framebuffer);
    environment.insert("MW_XVFB_FBDIR", QString::fromStdString(framebuffer));
    QProcess session;
    session.setProcessEnvironment(environment);
    session.start("xvfb-run",
        {"-a", "-s", QString::fromStdString("-screen 0 1024x768x24 -nolisten tcp -fbdir " + framebuffer),
            MW_XVFB_TRACKWIN_SESSION, MW_PROGRAM, QString::fromStdString(shots), QString::fromStdString(opened)});
    ASSERT_TRUE(session.waitForFinished(600000));
    const std::string output = session.readAllStandardOutput().toStdString();
    const std::string errors = session.readAllStandardError().toStdString();
    ASSERT_EQ(session.exitCode(), 0) << output << errors;
    EXPECT_EQ(lineStartingWith(output, "exit: "), "0") << output;
    EXPECT_EQ(lineStartingWith(output, "step closed: "), "done") << output;
    // Each page is a drawn window of its own look.
    std::vector<QImage> pages;
    for (const char* page : {"1-properties", "2-track-points", "3-waypoints", "4-file-information"}) {
        QImage image(QString::fromStdString(shots + "/" + page + ".png"));
        ASSERT_FALSE(image.isNull()) << page;
        EXPECT_GE(image.width(), 600) << page;
        for (const QImage& earlier : pages)
            EXPECT_NE(image, earlier) << page;
        pages.push_back(image);
    }
}

} // namespace
