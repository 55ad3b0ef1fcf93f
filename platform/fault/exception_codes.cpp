/*
 * Translates a signal and its si_code into a Win32 exception code, and an exception code into its
 * name for reports. The result of codeForSignal can be passed straight to exceptionName. Both only
 * choose among constants, with no allocation or shared state.
 */
#include "platform/fault/exception_codes.h"

#include <csignal>

namespace fault {

const char* exceptionName(uint32_t code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "Access Violation";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "Datatype Misalignment";
    case EXCEPTION_BREAKPOINT: return "Breakpoint";
    case EXCEPTION_SINGLE_STEP: return "Single Step";
    case EXCEPTION_NONCONTINUABLE_EXCEPTION: return "Noncontinuable Exception";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "Array Bounds Exceeded";
    case EXCEPTION_FLT_DENORMAL_OPERAND: return "Denormal Operand";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "Float Divide by Zero";
    case EXCEPTION_FLT_INEXACT_RESULT: return "Float Inexact Result";
    case EXCEPTION_FLT_INVALID_OPERATION: return "Float Invalid Operation";
    case EXCEPTION_FLT_OVERFLOW: return "Float Overflow";
    case EXCEPTION_FLT_STACK_CHECK: return "Float Stack Check";
    case EXCEPTION_FLT_UNDERFLOW: return "Float Underflow";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "Integer Divide by Zero";
    case EXCEPTION_INT_OVERFLOW: return "Integer Overflow";
    case EXCEPTION_PRIV_INSTRUCTION: return "EXCEPTION_PRIV_INSTRUCTION";
    default: return "EXCEPTION_UNKNOWN";
    }
}

namespace {

// SIGFPE also reports integer faults, so an integer division by zero arrives here and gets an
// integer code. An si_code not listed counts as an invalid operation.
uint32_t codeForFloatingPoint(int signalCode)
{
    switch (signalCode) {
    case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
    case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
    case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
    case FPE_FLTOVF: return EXCEPTION_FLT_OVERFLOW;
    case FPE_FLTUND: return EXCEPTION_FLT_UNDERFLOW;
    case FPE_FLTRES: return EXCEPTION_FLT_INEXACT_RESULT;
    case FPE_FLTINV: return EXCEPTION_FLT_INVALID_OPERATION;
    // This si_code stands for a subscript out of range, hence the array bounds code.
    case FPE_FLTSUB: return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
    default: return EXCEPTION_FLT_INVALID_OPERATION;
    }
}

} // namespace

// The si_code has to be read together with its signal, because the same numbers are reused with
// other meanings from one signal to the next. The stackOverflow flag counts for SIGSEGV alone.
uint32_t codeForSignal(int signal, int signalCode, bool stackOverflow)
{
    switch (signal) {
    case SIGSEGV: return stackOverflow ? EXCEPTION_STACK_OVERFLOW : EXCEPTION_ACCESS_VIOLATION;
    // Bus errors other than misalignment, such as touching a mapped page beyond the end of its
    // file, become in-page errors.
    case SIGBUS: return signalCode == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
    case SIGFPE: return codeForFloatingPoint(signalCode);
    case SIGILL:
        return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? EXCEPTION_PRIV_INSTRUCTION
                                                                    : EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGTRAP: return signalCode == TRAP_TRACE ? EXCEPTION_SINGLE_STEP : EXCEPTION_BREAKPOINT;
    // Zero means that the signal has no matching code, as with SIGABRT.
    default: return 0;
    }
}

} // namespace fault
