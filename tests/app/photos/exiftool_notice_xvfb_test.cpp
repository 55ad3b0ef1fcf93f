// The real program with the real engine in an X session with a window manager, on a machine as a
// user without ExifTool has it (the program's fixed path hidden in a mount namespace of the
// session's own): beginning geotagging with Exif writing brings the notice naming the package,
// drawn whole on the screen with every caption whole, closed by OK, and no photo is touched.
#include <QImage>
#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/app/support/xvfb_run.h"
#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A namespace of the session's own needs root, or a user namespace where this user is root.
QStringList unshareArguments()
{
    QStringList arguments{"--mount", "--propagation", "private"};
    if (geteuid() != 0)
        arguments << "--map-root-user";
    return arguments;
}

// Why a mount namespace cannot be made here, or empty when it can.
std::string unshareRefused()
{
    QProcess probe;
    probe.start("unshare", unshareArguments() << "true");
    if (!probe.waitForFinished(xvfb_run::kSessionMs))
        return "unshare did not answer";
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return "unshare --mount is not permitted here (" + probe.readAllStandardError().trimmed().toStdString() +
            "), so ExifTool cannot be hidden from the program";
    return {};
}

xvfb_run::Finished runHidden(const QProcessEnvironment& environment, const QStringList& session)
{
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start("unshare", unshareArguments() << "xvfb-run" << session);
    xvfb_run::Finished result;
    result.finished = run.waitForFinished(xvfb_run::kSessionMs);
    result.exitCode = run.exitCode();
    result.output = run.readAllStandardOutput().toStdString();
    result.errors = run.readAllStandardError().toStdString();
    return result;
}

TEST(ExifToolNoticeUnderXvfb, BeginningExifWritingWithoutExifToolShowsTheNoticeWhole)
{
    forms_test::application();
    if (const std::string missing =
            xvfb_run::missingFor(MW_XVFB_PHOTOS_SESSION, {"xvfb-run", "xwd", "xdotool", "openbox", "unshare"});
        !missing.empty())
        GTEST_SKIP() << missing;
    if (const std::string refused = unshareRefused(); !refused.empty())
        GTEST_SKIP() << refused;
    testing_support::TempDir dir;
    const std::string data = dir.file("data"), runtime = dir.file("runtime"), framebuffer = dir.file("fb");
    const std::string photos = dir.file("photos");
    for (const std::string& folder : {data + "/Mapwright", runtime, framebuffer, dir.file("tracks"), photos})
        std::filesystem::create_directories(folder);
    chmod(runtime.c_str(), 0700);
    // A user who picked the photo folder before: the folder chooser opens on it.
    testing_support::writeFile(data + "/Mapwright/Mapwright.ini",
        std::string(xvfb_run::kOfflineIni) + "[Settings]\r\nLast Pic Directory=" + photos + "\r\n");
    const std::string gpx = dir.file("tracks") + "/boulder-loop.gpx";
    std::filesystem::copy_file(std::string(MW_SOURCE_DIR) + "/tests/app/files/fixtures/boulder-loop.gpx", gpx);
    // A camera's picture, by Qt's JPEG writer.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const std::string photo = photos + "/IMG_0001.jpg";
    ASSERT_TRUE(picture.save(QString::fromStdString(photo), "JPEG"));
    const std::string photoBefore = testing_support::readFile(photo);
    const QProcessEnvironment environment = xvfb_run::programEnvironment(data, dir.file("docs"), runtime, framebuffer);
    const char* keep = std::getenv("MW_SCREENSHOT_DIR");
    const std::string shots = (keep ? std::string(keep) : dir.path()) + "/exiftool_notice_under_xvfb";
    std::filesystem::create_directories(shots);

    const xvfb_run::Finished session = runHidden(environment,
        {"-a", "-s", xvfb_run::serverLine(framebuffer), MW_XVFB_PHOTOS_SESSION, MW_PROGRAM,
            QString::fromStdString(shots), QString::fromStdString(gpx)});
    ASSERT_TRUE(session.finished);
    const std::string& output = session.output;
    ASSERT_EQ(session.exitCode, 0) << output << session.errors;
    EXPECT_NE(xvfb_run::lineAfter(output, "exiftool: "), "<missing>") << output;
    EXPECT_NE(xvfb_run::lineAfter(output, "step notice: ").find(" drawn on-screen"), std::string::npos) << output;
    for (const char* caption : {"heading", "program", "package", "ok"})
        EXPECT_EQ(xvfb_run::lineAfter(output, std::string("caption ") + caption + ": "), "whole") << caption << "\n"
                                                                                                  << output;
    EXPECT_NE(output.find("notice closed by OK\n"), std::string::npos) << output;
    EXPECT_EQ(xvfb_run::lineAfter(output, "exit: "), "0") << output;
    EXPECT_TRUE(std::filesystem::exists(shots + "/exiftool-notice.png"));
    // Nothing ran over the photos: the picture is as it was, with no original kept beside it.
    EXPECT_EQ(testing_support::readFile(photo), photoBefore);
    EXPECT_FALSE(std::filesystem::exists(photo + "_original"));
}

} // namespace
