// Parts of a file worked on side by side: every part once, a part that fails on its thread only
// reported, and the zero byte that ends a text found in whichever part holds it.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fault/translator.h"

#include "terrakit/formats/read_failure.h"
#include "terrakit/formats/xml_scanner.h"

#include "tests/support/temp_dir.h"

using namespace terrakit;

namespace {

TEST(ReadParts, EveryPartRunsOnceAndAFailingPartIsOnlyReported)
{
    for (size_t threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        std::vector<std::atomic<int>> runs(50);
        const std::vector<char> done = runReadParts(runs.size(), threads, [&](size_t i) {
            ++runs[i];
            if (i % 7 == 3)
                throw std::runtime_error("part");
        });
        ASSERT_EQ(done.size(), runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].load(), 1) << i;
            EXPECT_EQ(done[i] != 0, i % 7 != 3) << i;
        }
    }
    EXPECT_TRUE(runReadParts(0, 4, [](size_t) { FAIL() << "no part to run"; }).empty());
    EXPECT_GE(readerThreads(), 1u);
    EXPECT_LE(readerThreads(), 8u);
    EXPECT_EQ(readerThreads(3), 3u);
}

// A text longer than one part of the zero search (8 MiB), with a zero byte at each of the places.
TEST(ReadParts, TheZeroThatEndsATextIsFoundInAnyPart)
{
    const size_t length = (8u << 20) * 2 + 12345;
    const std::string text(length, 'a');
    testing_support::TempDir dir;
    const std::string path = dir.file("long.xml");
    // Runners that take the parts in reverse order, or leave one for the scanner to do itself.
    const std::vector<std::pair<const char*, XmlPartRunner>> runners = {
        {"side by side",
            [](size_t parts, const std::function<void(size_t)>& part) { return runReadParts(parts, 3, part); }},
        {"backwards",
            [](size_t parts, const std::function<void(size_t)>& part) {
                for (size_t i = parts; i-- > 0;)
                    part(i);
                return std::vector<char>(parts, 1);
            }},
        {"the middle left out",
            [](size_t parts, const std::function<void(size_t)>& part) {
                std::vector<char> done(parts, 1);
                for (size_t i = 0; i < parts; ++i)
                    if (i == 1)
                        done[i] = 0;
                    else
                        part(i);
                return done;
            }},
    };
    const size_t part = 8u << 20;
    for (size_t zero : std::vector<size_t>{0, 100, part - 1, part, part + 1, length - 1, length}) {
        std::string withZero = text;
        if (zero < length)
            withZero[zero] = '\0';
        {
            std::ofstream out(path, std::ios::binary);
            out << withZero;
        }
        for (const auto& [name, runner] : runners) {
            SCOPED_TRACE(std::string(name) + " zero at " + std::to_string(zero));
            for (XmlLoadMode mode : {XmlLoadMode::Read, XmlLoadMode::MapLarge}) {
                XmlScanner x;
                ASSERT_EQ(x.loadFile(path, mode, runner), XmlLoadResult::Loaded);
                EXPECT_EQ(x.document().size(), zero);
                XmlScanner alone;
                ASSERT_EQ(alone.loadFile(path, mode), XmlLoadResult::Loaded);
                EXPECT_EQ(alone.document().size(), zero);
            }
        }
    }
}

#ifndef __SANITIZE_THREAD__
// A mapped file cut short under parts read on helper threads: the parts past the end fail, the
// process goes on, and the part before the cut reads.
TEST(ReadParts, APartMeetingAMappedFileCutShortOnlyFails)
{
    fault::installThreadTranslator();
    testing_support::TempDir dir;
    const std::string path = dir.file("long.gpx");
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 60000; ++i)
            out << "<trkpt lat=\"1\" lon=\"2\"></trkpt>\n";
    }
    XmlScanner x;
    ASSERT_EQ(x.loadFile(path, XmlLoadMode::MapLarge), XmlLoadResult::Loaded);
    ASSERT_TRUE(x.isMapped());
    std::filesystem::resize_file(path, 8192);
    const size_t part = x.document().size() / 4;
    std::vector<size_t> counts(4, 0);
    const std::vector<char> done = runReadParts(4, 4, [&](size_t i) {
        std::vector<XmlScanner::TagMark> marks;
        bool closed = false;
        const size_t from = i == 0 ? 0 : i * part;
        const size_t to = i == 0 ? 4096 : (i + 1) * part;
        counts[i] = x.countTagsBetween(from, to, "trkpt", "/trk", "/trkseg", 1024, marks, closed);
    });
    EXPECT_EQ(done, (std::vector<char>{1, 0, 0, 0}));
    EXPECT_GT(counts[0], 100u);
}
#endif

} // namespace
