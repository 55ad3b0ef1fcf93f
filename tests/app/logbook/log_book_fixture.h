#pragma once
// The log book's table and file in a folder of the test's own: the default tracks folder points
// there, the table starts empty and is left empty, message boxes are scripted.
#include <fstream>
#include <sstream>
#include <string>

#include "tests/platform/forms/forms_fixture.h"
#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"

#include "app/logbook/log_entries.h"
#include "app/logbook/log_file.h"
#include "app/shell/app_records.h"
#include "app/shell/settings_vars.h"

namespace logbooktest {

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string fixture(const std::string& name)
{
    return readFile(testing_support::sourcePath("tests/app/logbook/fixtures/" + name));
}

inline void clearLogBook()
{
    mapwright::LogBook.assign(4001, {});
    mapwright::LogCount = 0;
    mapwright::CurrentLogEntry = -1;
    mapwright::LogChanged = false;
    mapwright::ForgetLogFileState();
}

class LogBookTest : public forms_test::FormsTest {
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        savedFolder_ = mapwright::DefaultTrackDirectory;
        mapwright::DefaultTrackDirectory = dir.path();
        clearLogBook();
    }
    void TearDown() override
    {
        FormsTest::TearDown();
        clearLogBook();
        mapwright::DefaultTrackDirectory = savedFolder_;
    }

    std::string logPath() const { return dir.file("MWLog.csv"); }

    testing_support::TempDir dir;

private:
    std::string savedFolder_;
};

} // namespace logbooktest
