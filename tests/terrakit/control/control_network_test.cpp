// The control's network methods called through the dispatch interface as the host calls them,
// against a download host on 127.0.0.1.
#include <filesystem>
#include <gtest/gtest.h>

#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/network_settings.h"

#include "tests/support/control_host.h"
#include "tests/support/http_test_server.h"

using namespace terrakit;
using com::Variant;
using shelltest::Bstr;

namespace {

// Numbers from the control's dispatch table: two methods, then the event that carries the
// download's percentage.
constexpr com::DISPID kSetInternetSettings = 62;
constexpr com::DISPID kDownloadFromMW = 88;
constexpr com::DISPID kGISDownloadProgress = 33;

class ControlNetwork : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The network settings are shared by the whole process. They are kept here and put back in
        // TearDown, after the network has been shut down.
        saved_ = networkSettings();
        ASSERT_TRUE(initNetwork());
    }
    void TearDown() override
    {
        shutdownNetwork();
        setNetworkSettings(saved_);
    }

    int16_t setInternetSettings(bool useProxy, const std::string& proxy, int32_t port, const std::string& user,
        const std::string& password, int32_t threads, int32_t timeout, bool persistent)
    {
        // Named variables keep the three strings alive until the call has returned.
        Bstr proxyText(proxy), userText(user), passwordText(password);
        com::ScopedVariant result;
        EXPECT_EQ(host.call(kSetInternetSettings,
                      {Variant::fromBool(useProxy), proxyText.arg(), Variant::fromI4(port), userText.arg(),
                          passwordText.arg(), Variant::fromI4(threads), Variant::fromI4(timeout),
                          Variant::fromBool(persistent)},
                      result.get()),
            com::S_OK);
        return result->i2;
    }

    shelltest::ControlHost host;
    shelltest::ScratchDir dir;
    NetworkSettings saved_;
};

TEST_F(ControlNetwork, InternetSettingsReachTheClient)
{
    // The timeout is given in seconds and kept in milliseconds, so 45 becomes 45000. User and
    // password end up in a single encoded value.
    EXPECT_EQ(setInternetSettings(true, "proxy.example", 8080, "user", "pass", 2, 45, true), 0);
    NetworkSettings settings = networkSettings();
    EXPECT_TRUE(settings.proxyOn);
    EXPECT_EQ(settings.proxyHost, "proxy.example");
    EXPECT_EQ(settings.proxyPort, 8080);
    EXPECT_EQ(settings.proxyAuth, "dXNlcjpwYXNz");
    EXPECT_EQ(settings.httpTimeoutMs, 45000);
    EXPECT_TRUE(settings.keepAliveRequests);

    // A host name that is too long is cut, not refused: of 2000 characters 1023 remain, and the
    // call still answers 0. With no user and password the encoded value is empty again.
    EXPECT_EQ(setInternetSettings(false, std::string(2000, 'p'), 0, "", "", 2, 20, false), 0);
    settings = networkSettings();
    EXPECT_FALSE(settings.proxyOn);
    EXPECT_EQ(settings.proxyHost.size(), 1023u);
    EXPECT_TRUE(settings.proxyAuth.empty());
}

TEST_F(ControlNetwork, DownloadFromTheMakersSiteReportsProgressToTheHost)
{
    const std::string certificates = dir.file("certificates");
    std::filesystem::create_directories(certificates);
    terrakit::testing::TestCertificates loopback;
    ASSERT_TRUE(terrakit::testing::makeTestCa(certificates) &&
        terrakit::testing::makeServerCertificate(certificates, "loopback", "IP:127.0.0.1", loopback))
        << "the openssl program could not make the test certificates";
    terrakit::testing::HttpTestServer site(
        [](const terrakit::testing::Request& request) {
            if (request.target != "/exiftool.zip")
                return terrakit::testing::Reply::status(404, "Not Found");
            // The body comes in two pieces, 3 and 5 bytes, which together make the announced
            // length of 8.
            return terrakit::testing::Reply::raw({"HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n", "zip", "-data"});
        },
        &loopback);
    NetworkSettings settings = networkSettings();
    // Makes the client accept certificates issued by the test's own authority; the next line sends
    // its downloads to the local server.
    settings.caFile = loopback.caFile;
    settings.downloadHost = {true, "127.0.0.1", uint16_t(site.port())};
    setNetworkSettings(settings);
    // The trust store is read when the network starts.
    shutdownNetwork();
    // This second start is ended by the shutdown in TearDown.
    ASSERT_TRUE(initNetwork());

    Bstr name("exiftool.zip"), target(dir.file("exiftool.zip"));
    com::ScopedVariant result;
    ASSERT_EQ(host.call(kDownloadFromMW, {name.arg(), target.arg()}, result.get()), com::S_OK);
    EXPECT_EQ(result->i4, 0);
    // The file is read right after the call, so the method must not return before the download is
    // complete.
    EXPECT_EQ(shelltest::readFile(dir.file("exiftool.zip")), "zip-data");
    std::vector<int16_t> percents;
    for (const auto& fired : host.sink.take())
        if (fired.id == kGISDownloadProgress)
            percents.push_back(std::get<int16_t>(fired.args.at(0)));
    ASSERT_FALSE(percents.empty());
    // How many steps are reported is left open; only the last one must be 100.
    EXPECT_EQ(percents.back(), 100);

    Bstr missing("missing.zip"), missingTarget(dir.file("missing.zip"));
    ASSERT_EQ(host.call(kDownloadFromMW, {missing.arg(), missingTarget.arg()}, result.get()), com::S_OK);
    // The server answers 404 for this name. The dispatch call itself still succeeds, the failure
    // is in its result, and nothing may be left at the target path.
    EXPECT_EQ(result->i4, -1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.zip")));
}

} // namespace
