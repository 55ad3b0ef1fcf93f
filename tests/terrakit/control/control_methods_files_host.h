#pragma once
// What the file and profile method tests share: a host with a scratch folder, real fixture files
// opened as the host opens them, local time pinned to UTC so time texts are the same everywhere,
// and the events the host received written one per line for comparing with a golden stream.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/port/numbers.h"

#include "terrakit/control/event_table.h"
#include "terrakit/model/layer_store.h"
#include "terrakit/model/selection.h"
#include "terrakit/view/view_state.h"

#include "tests/support/control_host.h"
#include "tests/support/source_tree.h"

namespace filetest {

// One line per event: its name and arguments, texts quoted, reals to seven significant digits;
// the scratch folder reads "<dir>".
inline std::string eventStreamOf(const std::vector<shelltest::RecordingSink::Fired>& fired, const std::string& dir)
{
    std::string out;
    for (const auto& f : fired) {
        out += terrakit::eventTable()[static_cast<size_t>(f.id - 1)].name + "(";
        for (size_t i = 0; i < f.args.size(); ++i) {
            const shelltest::Value& v = f.args[i];
            out += i ? ", " : "";
            if (auto* t = std::get_if<std::string>(&v)) {
                std::string text = *t;
                for (size_t at = text.find(dir); !dir.empty() && at != std::string::npos; at = text.find(dir))
                    text.replace(at, dir.size(), "<dir>");
                out += '"' + text + '"';
            } else if (auto* i2 = std::get_if<int16_t>(&v)) {
                out += std::to_string(*i2);
            } else if (auto* i4 = std::get_if<int32_t>(&v)) {
                out += std::to_string(*i4);
            } else if (auto* r4 = std::get_if<float>(&v)) {
                out += port::cformat("%.7g", static_cast<double>(*r4));
            } else if (auto* r8 = std::get_if<double>(&v)) {
                out += port::cformat("%.7g", *r8);
            } else if (auto* b = std::get_if<bool>(&v)) {
                out += *b ? "true" : "false";
            }
        }
        out += ")\n";
    }
    return out;
}

class FileMethodsHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ"))
            previousZone_ = tz;
        setenv("TZ", "UTC0", 1);
        tzset();
        // This host shows no map: a file opened is fitted into no window from the view a fresh
        // engine has, whatever view the suites before drew.
        terrakit::resetViewState();
    }
    void TearDown() override
    {
        terrakit::resetViewState();
        terrakit::freeAllLayers();
        terrakit::selection.pendingWaypointTime = -1;
        if (previousZone_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", previousZone_.c_str(), 1);
        tzset();
    }

    // Copies a fixture into the scratch folder and returns its path there.
    std::string fixture(const std::string& name)
    {
        const std::string target = dir_.file(name);
        std::filesystem::copy_file(testing_support::sourcePath("tests/terrakit/control/data/" + name), target);
        return target;
    }
    // Opens a fixture as the host does; the events of the opening are dropped.
    std::string opened(const std::string& name)
    {
        const std::string path = fixture(name);
        shelltest::Bstr file(path);
        com::ScopedVariant result;
        EXPECT_EQ(
            host.call(87, {file.arg(), com::Variant::fromI2(0), com::Variant::fromI2(0)}, result.get()), com::S_OK);
        EXPECT_EQ(result->i2, 0) << name;
        host.sink.take();
        return path;
    }
    std::string stream() { return eventStreamOf(host.sink.take(), dir_.path()); }

    shelltest::ScratchDir dir_;
    shelltest::ControlHost host;

private:
    std::string previousZone_;
};

} // namespace filetest
