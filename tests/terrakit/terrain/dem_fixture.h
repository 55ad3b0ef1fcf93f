/*
 * Gives the terrain tests a private copy of the five fixtures and an empty model list for each
 * test. Set-up copies the files and notes the cache budget; a test then calls listFolder, which
 * fills the shared demState list that the lookups read. Files are copied so that tests may remove
 * or rename them. Tear-down empties the list and restores the budget, as both outlive the test.
 */
#pragma once
// The elevation model fixtures (made by data/make_dem_fixtures.py, whose geometry is repeated
// here), copied into a fresh folder and listed there as the engine start lists them.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "terrakit/terrain/dem_index.h"
#include "terrakit/terrain/dem_query.h"

#include "tests/support/source_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/terrakit/terrain/dem_files_answer.h"

namespace terrakit::testing {

struct DemFixtureGeometry {
    const char* name;
    bool geographic;
    bool feet;
    bool nad27;
    // Metres for the UTM files and arc-seconds for the geographic one, so -111.5 degrees stands as
    // -401400.
    double x0, y0, dx, dy; // the first sample of the first profile, and the spacings
    // The last column lies at x0 + (columns - 1) * dx: 405000 + 59 * 30 = 406770 for the first
    // file.
    int columns, rows;
};

inline const std::vector<DemFixtureGeometry>& demFixtures()
{
    static const std::vector<DemFixtureGeometry> rows = {
        {"utm-metres-wgs84-newlines.dem", false, false, false, 405000, 3560010, 30, 30, 60, 70},
        {"utm-feet-nad27-d-exponents-no-newlines.dem", false, true, true, 407000, 3562000, 10, 10, 50, 160},
        {"geographic-metres-nad83-d-exponents.dem", true, false, false, -111.5 * 3600, 32.25 * 3600, 3, 3, 80, 90},
        {"utm-metres-west-neighbour.dem", false, false, false, 403200, 3560010, 30, 30, 60, 70},
        {"utm-metres-void-block.dem", false, false, false, 411000, 3560010, 30, 30, 40, 40},
    };
    return rows;
}

inline std::string demFixtureSource(const std::string& name)
{
    return testing_support::sourcePath("tests/terrakit/terrain/data/" + name);
}

class DemFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearDemList();
        savedBudget_ = demCacheBytes();
        folder_ = dir_.path() + "/";
        for (const DemFixtureGeometry& f : demFixtures())
            std::filesystem::copy_file(demFixtureSource(f.name), folder_ + f.name);
    }
    void TearDown() override
    {
        clearDemList();
        setDemCacheBytes(savedBudget_);
    }
    void listFolder()
    {
        clearDemList();
        updateDemIndex(folder_);
    }
    // Points into the live list, so it must not be kept across listFolder; null when no entry has
    // the name.
    const dem* listed(const std::string& name)
    {
        for (const dem& d : demState().demList)
            if (d.name == name)
                return &d;
        return nullptr;
    }
    int loadedCount()
    {
        int n = 0;
        for (const dem& d : demState().demList)
            n += d.loaded();
        return n;
    }

    // Declared first and so destroyed last: the settings come back after tear-down and after the
    // folder is gone.
    DemFilesAnswer demFilesAnswer_;
    testing_support::TempDir dir_;
    std::string folder_;
    int64_t savedBudget_ = 0;
};

} // namespace terrakit::testing
