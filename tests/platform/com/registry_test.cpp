/*
 * Checks the text form of class ids and the registry kept in a file, from single keys up to whole
 * class and type library registrations. The fixture points XDG_DATA_HOME at a temporary folder, so
 * the default path lies there and the user's own registrations stay untouched.
 */
#include "platform/com/registry.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

using namespace com;

namespace {

class Registry : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_DATA_HOME", dir.path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }
    std::string contents() const { return testing_support::readFile(RegistryFile::defaultPath()); }
    testing_support::TempDir dir;
};

const GUID kClass = *parseGuid("{8A51B180-B4AE-4B25-A267-B7E7093D2C5D}");

TEST(Guid, ParsesAndFormatsTheRegistrySpelling)
{
    // Lower case without braces is accepted, while formatting gives upper case with braces.
    auto g = parseGuid("8a51b180-b4ae-4b25-a267-b7e7093d2c5d");
    ASSERT_TRUE(g);
    EXPECT_EQ(*g, kClass);
    EXPECT_EQ(formatGuid(*g), "{8A51B180-B4AE-4B25-A267-B7E7093D2C5D}");
    // Besides the empty forms, these are one digit short, have a plus for a hyphen, and end in a
    // letter that is no hex digit.
    for (const char* bad : {"", "{}", "{8A51B180-B4AE-4B25-A267-B7E7093D2C5}", "{8A51B180-B4AE-4B25-A267+B7E7093D2C5D}",
             "{8A51B180-B4AE-4B25-A267-B7E7093D2C5Z}"})
        EXPECT_FALSE(parseGuid(bad)) << bad;
}

TEST_F(Registry, KeysCompareIgnoringCaseAndTreesGoWhole)
{
    RegistryFile file;
    ASSERT_TRUE(file.load());
    file.set("CLSID\\{A}", "one");
    file.set("CLSID\\{A}\\InprocServer32", "/lib.so");
    file.set("CLSID\\{AB}", "other");
    // Differs from the first key only in case, so it replaces that value and adds no entry.
    file.set("clsid\\{a}", "changed");
    EXPECT_EQ(file.get("CLSID\\{A}"), "changed");
    file.set("bad\nkey", "x");
    file.set("key", "bad\rvalue");
    // Five new keys were tried at most, but the ones with a line break in key or value are
    // dropped, which leaves {A}, its subkey and {AB}.
    EXPECT_EQ(file.entries().size(), 3u);
    // The key and its InprocServer32 subkey go; {AB} is a sibling that merely begins alike and
    // must stay.
    EXPECT_EQ(file.removeTree("CLSID\\{A}"), 2);
    EXPECT_EQ(file.get("CLSID\\{AB}"), "other");
}

TEST_F(Registry, ClassesResolveFromProgIdToLibrary)
{
    ClassRegistration entry{kClass, "Test.Control.1", "Test Control", "/opt/lib/libtest.so", "Apartment"};
    ASSERT_EQ(registerClass(entry), S_OK);
    EXPECT_EQ(classIdFromProgId("test.control.1"), kClass);
    EXPECT_EQ(inprocServerOf(kClass), "/opt/lib/libtest.so");
    ASSERT_EQ(unregisterClass(kClass, "Test.Control.1"), S_OK);
    EXPECT_FALSE(classIdFromProgId("Test.Control.1"));
    // Once the last entry is gone, the file is removed too.
    EXPECT_FALSE(std::filesystem::exists(RegistryFile::defaultPath()));
}

TEST_F(Registry, RegisteringTwiceThenUnregisteringKeepsOtherEntriesByteForByte)
{
    ClassRegistration other{*parseGuid("{00000000-0000-0000-0000-000000000001}"), "Other.1", "Other", "/o.so", "Both"};
    ASSERT_EQ(registerClass(other), S_OK);
    // Uses the same id as the class registered below but another version, so removing version 1.0
    // and the class must leave this library alone.
    ASSERT_EQ(registerTypeLib(kClass, "2.0", "Other library", "/o.so"), S_OK);
    std::string before = contents();
    ClassRegistration entry{kClass, "Test.Control.1", "Test Control", "/t.so", "Apartment"};
    entry.control = true;
    entry.miscStatus = 0x20191;
    ASSERT_EQ(registerClass(entry), S_OK);
    // The second registration must add nothing that a single unregistration would leave behind.
    ASSERT_EQ(registerClass(entry), S_OK);
    ASSERT_EQ(registerTypeLib(kClass, "1.0", "Test library", "/t.so"), S_OK);
    EXPECT_NE(contents(), before);
    ASSERT_EQ(unregisterTypeLib(kClass, "1.0"), S_OK);
    ASSERT_EQ(unregisterClass(kClass, "Test.Control.1"), S_OK);
    EXPECT_EQ(contents(), before);
}

} // namespace
