// The 3-D model thread's job: a build that ends shows the 3-D view, one that faults goes back to
// the 2-D map with nothing published.
#include "terrakit/control/worker_jobs.h"
#include "terrakit/model/fault_injection.h"
#include "terrakit/terrain/dem_index.h"
#include "terrakit/terrain/model_grid.h"
#include "terrakit/terrain/settings3d.h"
#include "terrakit/view/view3d.h"
#include "terrakit/view/view_state.h"

#include "tests/support/crash_fixture.h"

#ifdef MW_TEST_HOOKS

namespace terrakit {
namespace {

// Each test puts its own elevation query in through the model source hook, calls run3dModelJob
// with the view in Building3d, then checks the view mode, the published grid and the delivered
// crashes. The hook, grid, view and 3-D settings are global, so they are put back after each test.
class Model3dJob : public testing::CrashFixture {
protected:
    void SetUp() override
    {
        CrashFixture::SetUp();
        resetViewState();
        settings3d = Settings3d{};
        settings3d.interpolation = 3; // the query source, whatever the corner answers
        view.viewMode = ViewMode::Building3d;
    }
    void TearDown() override
    {
        // The hook stays set after the test body returns, so without this a later build would
        // still query this test's lambda.
        setModelSourceHook(nullptr);
        discard3dGrid();
        resetViewState();
        settings3d = Settings3d{};
        CrashFixture::TearDown();
    }
    static bool gridPublished()
    {
        // The result is worked out before the lock is released, so the grid cannot be swapped
        // during the check.
        std::lock_guard<std::recursive_mutex> lock(modelGridLock());
        return !publishedModelGrid().empty();
    }
};

TEST_F(Model3dJob, AFinishedBuildShowsThe3dView)
{
    setModelSourceHook([](ModelSources& s) { s.query = [](double, double, int, int) { return 250.0f; }; });
    run3dModelJob();
    EXPECT_EQ(view.viewMode, ViewMode::View3d);
    EXPECT_TRUE(gridPublished());
    EXPECT_TRUE(deliveredCrashes().empty());
}

TEST_F(Model3dJob, AFaultInsideTheBuildEndsItAsFailed)
{
    // The fault is raised from within the query, so it strikes while the build is sampling
    // elevations.
    setModelSourceHook([](ModelSources& s) {
        s.query = [](double, double, int, int) { return static_cast<float>(test_hooks::causeAccessViolation()); };
    });
    run3dModelJob();
    EXPECT_EQ(view.viewMode, ViewMode::Build3dFailed);
    EXPECT_FALSE(gridPublished()) << "a grid cut short is never shown";
    EXPECT_FALSE(use3dGridForElevation());
    const std::vector<testing::ReportedCrash>& crashes = deliveredCrashes();
    // An assertion that stops the test, because crashes[0] must not be read from an empty list.
    ASSERT_EQ(crashes.size(), 1u);
    EXPECT_STREQ(crashes[0].function, "generate3dModel");
}

} // namespace
} // namespace terrakit

#endif
