// Every member of the map control the program calls is named in one source file: the typed
// function there is what the windows call, so a member's argument types, codes and padding are
// written once and two windows never send the same member two ways.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/room_includes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::joinedLines;
using testing_support::writeTreeFile;

// The members called by name (CallControl, CallControlText, the host's Invoke) in the sources
// under app/, each with the files that name it, paths relative to `root`.
std::map<std::string, std::set<std::string>> calledMembers(const fs::path& root)
{
    static const std::regex call(R"((?:CallControl(?:Text)?|\bInvoke)\(\s*"([A-Za-z0-9_]+)\")");
    std::map<std::string, std::set<std::string>> members;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / "app")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        const std::string file = entry.path().lexically_relative(root).generic_string();
        for (auto it = std::sregex_iterator(source.begin(), source.end(), call); it != std::sregex_iterator(); ++it)
            members[(*it)[1].str()].insert(file);
    }
    return members;
}

// One line per member named in more than one file: "<member>: <file>, <file>".
std::vector<std::string> membersNamedInSeveralFiles(const fs::path& root)
{
    std::vector<std::string> faults;
    for (const auto& [member, files] : calledMembers(root)) {
        if (files.size() < 2)
            continue;
        std::string line = member + ":";
        for (const std::string& file : files)
            line += (line.back() == ':' ? " " : ", ") + file;
        faults.push_back(line);
    }
    return faults;
}

TEST(ProgramEngineMembers, EachMemberIsNamedInOneFile)
{
    EXPECT_TRUE(membersNamedInSeveralFiles(MW_SOURCE_DIR).empty())
        << joinedLines(membersNamedInSeveralFiles(MW_SOURCE_DIR));
    const auto members = calledMembers(MW_SOURCE_DIR);
    EXPECT_GT(members.size(), 100u) << "the program's calls were read";
    EXPECT_TRUE(members.count("cmdDebug") && members.count("getVersion"));
}

TEST(ProgramEngineMembers, ACheckedTreeNamesAMemberCalledFromTwoFiles)
{
    testing_support::TempDir tree;
    const fs::path root = tree.path();
    writeTreeFile(root / "app/gps/live.cpp", "CallControl(\"gpsComm\", {I2Arg(4)});\nCallControl(\"gpsComm\");\n");
    writeTreeFile(root / "app/gps/transfer.cpp", "void f() {\n    CallControl(\n        \"gpsComm\", {});\n}\n");
    writeTreeFile(root / "app/main/start.cpp", "GPS.Invoke(\"getVersion\", {}, &result);\n");
    writeTreeFile(root / "app/shell/calls.cpp",
        "std::string t = CallControlText(\"getCustomMapsDir\");\nSendKey(\"gpsComm\");\n");
    writeTreeFile(root / "app/shell/calls.h", "// calls the control's addTrack\n");

    EXPECT_EQ(joinedLines(membersNamedInSeveralFiles(root)), "gpsComm: app/gps/live.cpp, app/gps/transfer.cpp\n");
    EXPECT_EQ(calledMembers(root).size(), 3u);
}

} // namespace
