/*
 * Checks sendReport against a ReportServer on the loopback address, over plain HTTP and over TLS
 * with certificates made for the run. The tests point the crash-report settings at a server, call
 * sendReport and then compare its return value, the request that arrived or the log. The test CA
 * is made once and shared through static members, while the settings are put back after each test.
 * The expected request is built from the current log, so it has to be taken before the report is
 * sent.
 */
#include "terrakit/model/crash_report.h"

#include <fstream>

#include "tests/support/crash_fixture.h"
#include "tests/support/report_server.h"

namespace terrakit {
namespace {

using testing::ReportServer;
using testing::TestCertificates;

constexpr const char* kSender = "rider@example.org";
constexpr const char* kComments = "It stopped while zooming";

class SendReportTest : public testing::CrashFixture {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/mw-ca-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        certificateFolder_ = pattern;
        // The CA comes first because the server certificates are issued from it, and the chain
        // stops at the first step that fails. The flag then stays false, and the tests that need
        // TLS stop on it with a clear cause.
        certificatesMade_ = testing::makeTestCa(certificateFolder_) &&
            testing::makeServerCertificate(certificateFolder_, "loopback", "IP:127.0.0.1", certificates_) &&
            testing::makeServerCertificate(certificateFolder_, "elsewhere", "DNS:elsewhere.example", otherHost_);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(certificateFolder_); }

    void TearDown() override
    {
        // The settings outlast the test object, so without this reset the next test would start
        // with this one's host and port.
        setCrashReportSettings({});
        CrashFixture::TearDown();
    }

    void useServer(const char* scheme, int port, std::string caFile = {})
    {
        setCrashReportSettings({scheme, "127.0.0.1", port, std::move(caFile)});
    }

    // The request the service must receive for the log as it is now.
    std::string expectedRequest() const
    {
        std::string body = std::string("Reply-To: ") + kSender + "\n\nFrom: " + kSender + "\nComments: " + kComments +
            "\n\n" + logContents() + "End of Report\n\n";
        // Content-Length counts the body alone; the three line feeds after it are outside that
        // count.
        return "POST /cgi-bin/crashreport.pl HTTP/1.1\r\nHost: 127.0.0.1\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body + "\n\n\n";
    }

    static inline std::string certificateFolder_;
    static inline TestCertificates certificates_;
    static inline TestCertificates otherHost_; // trusted CA, but issued for another name
    static inline bool certificatesMade_ = false;
};

TEST_F(SendReportTest, HttpSendsTheExactRequestAndSucceedsOn200)
{
    logPrintf("AddLayer: Unable to open\n");
    ReportServer server(200);
    useServer("http", server.port());
    std::string expected = expectedRequest();

    EXPECT_EQ(sendReport(kSender, kComments), 0);
    EXPECT_EQ(server.request(), expected);
}

TEST_F(SendReportTest, HttpsWithTheTrustedCaSendsTheExactRequest)
{
    ASSERT_TRUE(certificatesMade_) << "the openssl program could not make the test CA";
    ReportServer server(200, &certificates_);
    useServer("https", server.port(), certificates_.caFile);
    std::string expected = expectedRequest();

    EXPECT_EQ(sendReport(kSender, kComments), 0);
    EXPECT_EQ(server.request(), expected);
}

TEST_F(SendReportTest, FailuresAnswerMinusOneAndAreLogged)
{
    ASSERT_TRUE(certificatesMade_);
    struct Case {
        const char* label;
        int status;
        const TestCertificates* tls;
        const char* scheme;
        bool trustCa;
        const char* logLine;
    };
    // The rows that must fail in the TLS connection use a server set to answer 200, so the status
    // cannot be what makes sendReport return -1.
    const Case cases[] = {
        {"server error over http", 500, nullptr, "http", false, "sendReport: The crash-report service answered 500\n"},
        {"server error over https", 500, &certificates_, "https", true,
            "sendReport: The crash-report service answered 500\n"},
        {"redirect is no success", 302, nullptr, "http", false, "sendReport: The crash-report service answered 302\n"},
        {"untrusted certificate", 200, &certificates_, "https", false,
            "sendReport: Error in the secure connection: unable to get local issuer certificate"},
        {"certificate for another host", 200, &otherHost_, "https", true,
            "sendReport: Error in the secure connection: "},
        {"plain server behind https", 200, nullptr, "https", true, "sendReport: Error in the secure connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ReportServer server(c.status, c.tls);
        useServer(c.scheme, server.port(), c.trustCa ? certificates_.caFile : std::string());
        EXPECT_EQ(sendReport(kSender, kComments), -1);
        EXPECT_NE(logContents().find(c.logLine), std::string::npos) << logContents();
    }
}

TEST_F(SendReportTest, RefusedConnectionFails)
{
    int port = 0;
    {
        // Opening and closing a real server yields a port number that was free a moment ago.
        ReportServer closed(200);
        port = closed.port();
    } // nothing listens there now
    useServer("http", port);
    EXPECT_EQ(sendReport(kSender, kComments), -1);
    // 111 is ECONNREFUSED on Linux.
    EXPECT_NE(logContents().find("sendReport: Error in connect(), error=111\n"), std::string::npos);
}

TEST_F(SendReportTest, ServiceThatHangsUpMidReportIsAFailureNotACrash)
{
    ASSERT_TRUE(certificatesMade_);
    std::string line(1000, 'x');
    // 4000 lines of 1001 bytes make about 4 MB, so the send is still under way when the peer hangs
    // up. Writing to a closed socket raises SIGPIPE, which by default would end the process.
    for (int i = 0; i < 4000; ++i) // a log far larger than the socket buffers
        logPrintf("%s\n", line.c_str());
    const TestCertificates* schemes[] = {nullptr, &certificates_};
    for (const TestCertificates* tls : schemes) {
        SCOPED_TRACE(tls ? "https" : "http");
        ReportServer server(0, tls);
        useServer(tls ? "https" : "http", server.port(), certificates_.caFile);
        EXPECT_EQ(sendReport(kSender, kComments), -1);
    }
    logPrintf("still logging\n");
    EXPECT_NE(logContents().find("still logging\n"), std::string::npos);
}

TEST_F(SendReportTest, NothingIsSentWithoutALogOrWithoutAHost)
{
    ReportServer server(200);
    setCrashReportSettings({}); // the defaults name no host
    EXPECT_EQ(sendReport(kSender, kComments), -1);
    EXPECT_NE(logContents().find("sendReport: No crash-report host is set\n"), std::string::npos);

    useServer("http", server.port());
    // The host is set by now, so the closed log is what has to stop this second report.
    closeLogFile();
    EXPECT_EQ(sendReport(kSender, kComments), -1);
    EXPECT_FALSE(server.contacted());
}

TEST_F(SendReportTest, LogGoesOnAfterTheReportWithoutTheSendersAddress)
{
    logPrintf("before the report\n");
    ReportServer server(200);
    useServer("http", server.port());
    ASSERT_EQ(sendReport(kSender, kComments), 0);
    logPrintf("after the report\n");

    std::string log = logContents();
    EXPECT_EQ(log.rfind("Mapwright 5.800 Log Begin\n", 0), 0u);
    size_t before = log.find("before the report\n");
    ASSERT_NE(before, std::string::npos);
    // Searching on from the earlier line proves the order too, and that sending did not empty the
    // log.
    EXPECT_NE(log.find("after the report\n", before), std::string::npos);
    EXPECT_EQ(log.find(kSender), std::string::npos);
    EXPECT_EQ(log.find(kComments), std::string::npos);
}

} // namespace
} // namespace terrakit
