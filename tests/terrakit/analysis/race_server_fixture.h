#pragma once
// The race-tracking service for the replay tests: the data tree of data/race served over HTTPS
// from 127.0.0.1 as a static file server does (targets percent-decoded, 404 for anything
// missing), with the download host and the trust store pointed at it, and a control window to
// take the texts the replay posts.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "terrakit/analysis/race_replay.h"
#include "terrakit/core/events.h"
#include "terrakit/core/log.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/tiles/http_client.h"
#include "terrakit/tiles/network_settings.h"

#include "tests/support/control_host.h"
#include "tests/support/http_test_server.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"

namespace racetest {

inline std::string decodeTarget(const std::string& target)
{
    std::string out;
    for (size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size()) {
            out += static_cast<char>(std::strtol(target.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += target[i];
        }
    }
    return out;
}

class RaceServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/mw-race-ca-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        caFolder_ = pattern;
        certificatesMade_ = terrakit::testing::makeTestCa(caFolder_) &&
            terrakit::testing::makeServerCertificate(caFolder_, "loopback", "IP:127.0.0.1", loopback_);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(caFolder_); }

    void SetUp() override
    {
        ASSERT_TRUE(certificatesMade_);
        server_ = std::make_unique<terrakit::testing::HttpTestServer>(
            [this](const terrakit::testing::Request& request) { return serve(request); }, &loopback_);
        ASSERT_TRUE(terrakit::initLogFile(dir_.file("Mapwright.log")));
        savedNetwork_ = terrakit::networkSettings();
        terrakit::NetworkSettings settings;
        settings.caFile = loopback_.caFile;
        settings.httpTimeoutMs = 30000;
        settings.downloadHost = {false, "127.0.0.1", uint16_t(server_->port())};
        terrakit::setNetworkSettings(settings);
        ASSERT_TRUE(terrakit::initNetwork());
        terrakit::raceService = {};
    }
    void TearDown() override
    {
        terrakit::clearSpotLayers();
        terrakit::freeAllLayers();
        terrakit::layers.clear();
        terrakit::gisLayers.clear();
        terrakit::spotLayers.clear();
        terrakit::shutdownNetwork();
        terrakit::setNetworkSettings(savedNetwork_);
        terrakit::closeLogFile();
        server_.reset();
        host.close();
    }

    terrakit::testing::Reply serve(const terrakit::testing::Request& request)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            targets_.push_back(request.target);
        }
        Generator generator;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            generator = generated_;
        }
        if (generator) {
            if (auto reply = generator(request))
                return *reply;
        }
        std::string path = decodeTarget(request.target);
        if (path.find("..") != std::string::npos)
            return terrakit::testing::Reply::status(404, "Not Found");
        std::string file = testing_support::sourcePath("tests/terrakit/analysis/data/race") + path;
        if (!std::filesystem::is_regular_file(file))
            return terrakit::testing::Reply::status(404, "Not Found");
        return terrakit::testing::Reply::ok(testing_support::readFile(file));
    }
    std::vector<std::string> targets()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return targets_;
    }

    // The texts of one event that the posted messages fired at the host, in order.
    std::vector<std::string> postedTexts(terrakit::EventId id)
    {
        win::PumpMessages();
        for (const auto& fired : host.sink.take())
            if (fired.id == static_cast<com::DISPID>(id))
                texts_[id].push_back(std::get<std::string>(fired.args.at(0)));
        return texts_[id];
    }
    // Pumps until the racer rows end with "done", for at most a minute.
    std::vector<std::string> racerRowsUntilDone()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        std::vector<std::string> rows;
        while (std::chrono::steady_clock::now() < deadline) {
            win::PumpMessagesFor(100);
            rows = postedTexts(terrakit::EventId::returnSPOTRacerString);
            if (!rows.empty() && rows.back() == "done")
                break;
        }
        return rows;
    }

    static inline std::string caFolder_;
    static inline bool certificatesMade_ = false;
    static inline terrakit::testing::TestCertificates loopback_;

    shelltest::ControlHost host;
    testing_support::TempDir dir_;
    std::unique_ptr<terrakit::testing::HttpTestServer> server_;
    terrakit::NetworkSettings savedNetwork_;
    // Answers made by the test ahead of the tree.
    using Generator = std::function<std::optional<terrakit::testing::Reply>(const terrakit::testing::Request&)>;
    void generate(Generator generator)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        generated_ = std::move(generator);
    }
    Generator generated_;
    std::mutex mutex_;
    std::vector<std::string> targets_;
    std::map<terrakit::EventId, std::vector<std::string>> texts_;
};

// Runs the test with the process's current folder in a folder of its own (the user's tracks
// folder, where the replay must leave nothing).
class InFolder {
public:
    explicit InFolder(const std::string& folder) : saved_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(saved_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path saved_;
};

} // namespace racetest
