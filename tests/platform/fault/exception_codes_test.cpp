/*
 * Checks the two steps from a fault to its report: codeForSignal turns a POSIX signal into a
 * Windows exception code, and exceptionName turns a code into words. Each step is tested by a
 * table of its own, so a code given by the first need not have a name in the second.
 */
#include "platform/fault/exception_codes.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>

namespace fault {
namespace {

TEST(ExceptionCodes, NamesFollowTheReportTable)
{
    // A code without a name of its own, zero included, reads EXCEPTION_UNKNOWN, so a caller still
    // gets text to print.
    const std::pair<uint32_t, const char*> table[] = {
        {0xC0000005, "Access Violation"},
        {0x80000002, "Datatype Misalignment"},
        {0x80000003, "Breakpoint"},
        {0x80000004, "Single Step"},
        {0xC0000025, "Noncontinuable Exception"},
        {0xC000008C, "Array Bounds Exceeded"},
        {0xC000008D, "Denormal Operand"},
        {0xC000008E, "Float Divide by Zero"},
        {0xC000008F, "Float Inexact Result"},
        {0xC0000090, "Float Invalid Operation"},
        {0xC0000091, "Float Overflow"},
        {0xC0000092, "Float Stack Check"},
        {0xC0000093, "Float Underflow"},
        {0xC0000094, "Integer Divide by Zero"},
        {0xC0000095, "Integer Overflow"},
        {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
        {0xC00000FD, "EXCEPTION_UNKNOWN"},
        {0xE06D7363, "EXCEPTION_UNKNOWN"},
        {0, "EXCEPTION_UNKNOWN"},
    };
    // STREQ compares the characters; comparing the pointers would depend on where each literal is
    // stored.
    for (const auto& [code, name] : table)
        EXPECT_STREQ(exceptionName(code), name) << std::hex << code;
}

TEST(ExceptionCodes, SignalsMapToTheCodesOfTheSameFaults)
{
    struct Row {
        int signal;
        int signalCode;
        // Tells a stack overflow from other bad accesses: SIGSEGV with SEGV_MAPERR appears below
        // with both values and gives a different code for each.
        bool overflow;
        uint32_t code;
    };
    // The signal alone isn't enough: SIGBUS means a misaligned address with BUS_ADRALN but a
    // failed page with BUS_ADRERR, and SIGFPE covers integer faults as well as floating-point
    // ones.
    const Row rows[] = {
        {SIGSEGV, SEGV_MAPERR, false, EXCEPTION_ACCESS_VIOLATION},
        {SIGSEGV, SEGV_ACCERR, false, EXCEPTION_ACCESS_VIOLATION},
        {SIGSEGV, SEGV_MAPERR, true, EXCEPTION_STACK_OVERFLOW},
        {SIGBUS, BUS_ADRALN, false, EXCEPTION_DATATYPE_MISALIGNMENT},
        {SIGBUS, BUS_ADRERR, false, EXCEPTION_IN_PAGE_ERROR},
        {SIGFPE, FPE_INTDIV, false, EXCEPTION_INT_DIVIDE_BY_ZERO},
        {SIGFPE, FPE_INTOVF, false, EXCEPTION_INT_OVERFLOW},
        {SIGFPE, FPE_FLTDIV, false, EXCEPTION_FLT_DIVIDE_BY_ZERO},
        {SIGFPE, FPE_FLTOVF, false, EXCEPTION_FLT_OVERFLOW},
        {SIGFPE, FPE_FLTUND, false, EXCEPTION_FLT_UNDERFLOW},
        {SIGFPE, FPE_FLTRES, false, EXCEPTION_FLT_INEXACT_RESULT},
        {SIGFPE, FPE_FLTINV, false, EXCEPTION_FLT_INVALID_OPERATION},
        {SIGFPE, FPE_FLTSUB, false, EXCEPTION_ARRAY_BOUNDS_EXCEEDED},
        {SIGILL, ILL_PRVOPC, false, EXCEPTION_PRIV_INSTRUCTION},
        {SIGILL, ILL_ILLOPN, false, EXCEPTION_ILLEGAL_INSTRUCTION},
    };
    for (const Row& row : rows)
        EXPECT_EQ(codeForSignal(row.signal, row.signalCode, row.overflow), row.code)
            << "signal " << row.signal << " code " << row.signalCode;
}

} // namespace
} // namespace fault
