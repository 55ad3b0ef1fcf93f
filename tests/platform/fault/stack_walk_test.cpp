/*
 * Checks the text that describes a stack: demangled names, the list of loaded modules and the
 * formatted frame block. The walk test calls walkHere, which captures its own stack and passes the
 * frames to formatStackWalk; the test then searches the returned text for the frame, declaration,
 * line and module entries. walkHere also stores the line of its walk in walkLine, so it has to run
 * before that variable is read. The remaining tests format hand-made frames, whose addresses
 * belong to no module, and so get predictable text.
 */
#include "platform/fault/stack_walk.h"

#include <gtest/gtest.h>
#include <string>

#include "platform/fault/module_list.h"
#include "platform/fault/symbols.h"

namespace fault {
namespace {

TEST(Symbols, BareNameDropsParametersAndQualifiers)
{
    // The last two rows carry no _Z prefix, so they are not mangled C++ names and must come back
    // unchanged.
    const std::pair<const char*, const char*> rows[] = {
        {"_ZN8terrakit10test_hooks20causeAccessViolationEv", "terrakit::test_hooks::causeAccessViolation"},
        {"_ZNK5fault11ModuleEntry4sizeEv", "fault::ModuleEntry::size"},
        {"_ZN12_GLOBAL__N_14walkEPiS0_", "(anonymous namespace)::walk"},
        {"_ZZ4mainENKUlvE_clEv", "main::{lambda()#1}::operator()"},
        {"main", "main"},
        {"__libc_start_main", "__libc_start_main"},
    };
    for (const auto& [decorated, bare] : rows)
        EXPECT_EQ(bareName(decorated), bare) << decorated;
    // Unlike bareName, demangled keeps the parameter list.
    EXPECT_EQ(demangled("_ZN5fault13exceptionNameEj"), "fault::exceptionName(unsigned int)");
}

// Its address serves as a sample that lies inside the test executable.
__attribute__((noinline)) void inTheExecutable() { }

TEST(ModuleList, HoldsTheExecutableTheLayerAndTheCLibrary)
{
    std::vector<ModuleEntry> modules = listModules();
    const ModuleEntry* self = moduleContaining(modules, reinterpret_cast<uintptr_t>(&inTheExecutable));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->moduleName, "platform_fault_tests");
    EXPECT_GT(self->size, 0u);
    // The layer is a library of its own, so that every module of a process shares one translator.
    const ModuleEntry* layer = moduleContaining(modules, reinterpret_cast<uintptr_t>(&listModules));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->moduleName, "libmw_fault.so");
    bool libc = false;
    for (const ModuleEntry& module : modules)
        libc = libc || module.moduleName == "libc.so.6";
    EXPECT_TRUE(libc);
    // Address 0 lies in no module, and the lookup answers null instead of the nearest entry.
    EXPECT_EQ(moduleContaining(modules, 0), nullptr);
}

// The line of walkHere that walks.
int walkLine = 0;

// A static function: only the file's full symbol table names it.
__attribute__((noinline)) std::string walkHere()
{
    StackFrame frames[kMaxStackFrames];
    // The + 1 names the next line, so the walk must stay directly below; a line put between them
    // breaks the check of the Line entry.
    walkLine = __LINE__ + 1;
    int count = walkCurrentStack(frames, kMaxStackFrames, 0);
    return formatStackWalk(frames, count, false);
}

TEST(StackWalk, NamesFramesWithModuleSymbolAndOffset)
{
    std::string block = walkHere();
    EXPECT_NE(block.find("platform_fault_tests"), std::string::npos);
    EXPECT_NE(block.find("\n--# FV RIP------------- RetAddr--------- FramePtr-------- StackPtr-------- Symbol\n"),
        std::string::npos);
    // Frame numbers are padded to three columns. Later searches start from this position, so the
    // text above frame 0 cannot satisfy them.
    size_t frame0 = block.find("\n  0    ");
    ASSERT_NE(frame0, std::string::npos);
    EXPECT_NE(block.find("(anonymous namespace)::walkHere +", frame0), std::string::npos) << block;
    EXPECT_NE(block.find("    Decl: fault::(anonymous namespace)::walkHere()"), std::string::npos) << block;
    // The line of the call inside walkHere, from the test's own line table.
    const size_t line = block.find("    Line: ", frame0);
    ASSERT_NE(line, std::string::npos) << block;
    EXPECT_LT(line, block.find("\n  1    ", frame0)) << "the line belongs to frame 0";
    EXPECT_NE(block.find("stack_walk_test.cpp(" + std::to_string(walkLine) + ") ", line), std::string::npos) << block;
    EXPECT_NE(block.find("    Mod:  platform_fault_tests["), std::string::npos);
    EXPECT_NE(block.find("    Sym:  type: SYM, file: "), std::string::npos);
    EXPECT_NE(block.find("    Sym:  type: -exported-, file: "), std::string::npos); // libc's exports
    // Compares the last 51 characters, both newlines included, so nothing may follow the closing
    // rule.
    EXPECT_EQ(block.substr(block.size() - 51), "\n-------------------------------------------------\n");
}

TEST(StackWalk, ZeroInstructionAndUnknownAddressesAreMarked)
{
    // The fields are instruction, stack pointer and frame pointer, while the text prints the frame
    // pointer first. RetAddr is the instruction of the next frame: frame 0 shows 0x10 from frame
    // 1, and frame 1, the last, shows zero.
    StackFrame frames[] = {{0, 0x1000, 0x2000}, {0x10, 0x1010, 0x2010}};
    std::string block = formatStackWalk(frames, 2, true);
    EXPECT_NE(block.find("\n  0    0000000000000000 0000000000000010 0000000000002000 0000000000001000 "
                         "(-nosymbols- PC == 0)\n"),
        std::string::npos)
        << block;
    EXPECT_NE(block.find("\n  1    0000000000000010 0000000000000000 0000000000002010 0000000000001010 "
                         "(-nosymbols-)\n"),
        std::string::npos)
        << block;
}

TEST(StackWalk, NeverShowsMoreThan29Frames)
{
    // Forty frames exceed the limit of 29, so row 28 is the last one printed and row 29 must be
    // missing.
    StackFrame frames[40] = {};
    for (int i = 0; i < 40; ++i)
        frames[i].instruction = 0x100 + static_cast<uintptr_t>(i);
    std::string block = formatStackWalk(frames, 40, true);
    EXPECT_NE(block.find("\n 28    "), std::string::npos);
    EXPECT_EQ(block.find("\n 29    "), std::string::npos);
}

} // namespace
} // namespace fault
