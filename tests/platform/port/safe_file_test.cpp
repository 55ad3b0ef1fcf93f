/*
 * Checks that saving through a temporary file either replaces the target whole or leaves it
 * untouched. Each test works in its own TempDir and looks at the target's contents, the number of
 * entries left in the folder, or both. Failures come from an injected write limit, a read-only
 * target and a missing folder.
 */
#include "platform/port/safe_file.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/without_permission_override.h"

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// The limit is set on the class rather than on one writer, so it would carry over into later
// tests. The destructor resets it even when an assertion leaves the test early.
struct InjectionOff {
    ~InjectionOff() { port::SafeFileWriter::injectFailureAfterBytes(-1); }
};

// Counts hidden entries too, so a leftover temporary shows up whatever its name.
size_t filesIn(const std::string& folder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

TEST(SafeFileWriter, CommitReplacesTheTargetWhole)
{
    TempDir dir;
    std::string target = dir.file("track.gpx");
    writeFile(target, "old contents");
    port::SafeFileWriter out(target);
    ASSERT_TRUE(out.ok());
    out.write("new ");
    out.printf("%.1f", 2.5);
    EXPECT_EQ(readFile(target), "old contents") << "nothing replaces the target before commit";
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(readFile(target), "new 2.5");
    EXPECT_EQ(filesIn(dir.path()), 1u) << "no temporary file is left behind";
}

TEST(SafeFileWriter, FailedWriteLeavesTheOldFileAndNoTemporary)
{
    TempDir dir;
    // Declared before the writer, so it is destroyed after it and the limit still holds while the
    // writer cleans up.
    InjectionOff restore;
    std::string target = dir.file("track.gpx");
    writeFile(target, "precious");
    port::SafeFileWriter::injectFailureAfterBytes(100);
    port::SafeFileWriter out(target);
    std::string big(200000, 'x'); // larger than the writer's buffer, so it reaches the disk
    out.write(big);
    EXPECT_FALSE(out.commit());
    EXPECT_FALSE(out.error().empty());
    EXPECT_EQ(readFile(target), "precious");
    // The writer is still alive here, so the failed commit itself must have removed the temporary.
    EXPECT_EQ(filesIn(dir.path()), 1u);
}

TEST(SafeFileWriter, AbandonedWriterRemovesItsTemporary)
{
    TempDir dir;
    {
        // The inner scope destroys the writer without a commit before the folder is counted;
        // neither a temporary nor a.txt may remain.
        port::SafeFileWriter out(dir.file("a.txt"));
        out.write("partial");
    }
    EXPECT_EQ(filesIn(dir.path()), 0u);
}

// A file the user may not write is refused with that reason and stays as it was, mode and
// contents, though its folder would let the rename replace it (as root, this thread gives up its
// override of the permissions); made writable again, it is saved.
TEST(SafeFileWriter, AReadOnlyFileIsRefusedNotReplaced)
{
    TempDir dir;
    const std::string target = dir.file("rofile.gpx");
    writeFile(target, "kept");
    std::filesystem::permissions(target,
        std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    std::string error;
    // Starts as true so that only the call's own result can satisfy the check below.
    bool saved = true;
    {
        // Kept to this block so that the thread has its usual rights back for the checks and the
        // permission change that follow.
        testing_support::WithoutPermissionOverride unprivileged;
        saved = port::saveFileSafely(target, "new", &error);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, "the file is read-only: Permission denied");
    EXPECT_EQ(readFile(target), "kept");
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    EXPECT_EQ(filesIn(dir.path()), 1u) << "no copy is left";
    std::filesystem::permissions(target, std::filesystem::perms::owner_all);
    EXPECT_TRUE(port::saveFileSafely(target, "new"));
    EXPECT_EQ(readFile(target), "new");
}

TEST(SafeFileWriter, MissingFolderFailsCleanly)
{
    TempDir dir;
    std::string error;
    // The folders are not created on the way: the save fails and gives a reason.
    EXPECT_FALSE(port::saveFileSafely(dir.file("no/such/folder/x.txt"), "data", &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
