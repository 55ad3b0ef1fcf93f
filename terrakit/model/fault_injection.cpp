/*
 * Raises real processor faults on demand, through a null read, a division by zero or recursion
 * that uses up the stack, with volatile operands so that the compiler cannot settle the outcome
 * beforehand.
 */
#include "terrakit/model/fault_injection.h"

#ifdef MW_TEST_HOOKS

#include <cstdint>

#include "platform/fault/translator.h"

namespace terrakit::test_hooks {
namespace {

// The sanitizers would report these faults themselves and end the process; the point is the
// processor's own fault.
#define MW_REAL_FAULT __attribute__((noinline, no_sanitize("undefined")))

int* volatile nullTarget = nullptr;
volatile int zero = 0;

MW_REAL_FAULT int descend(uintptr_t stopAbove, unsigned depth)
{
    volatile char frame[512];
    frame[depth % sizeof frame] = static_cast<char>(depth);
    if (stopAbove != 0 && reinterpret_cast<uintptr_t>(&frame[0]) < stopAbove)
        return *nullTarget;
    // The addition after the call rules out a tail call, so each level keeps its own frame.
    return descend(stopAbove, depth + 1) + frame[(depth * 7) % sizeof frame];
}

} // namespace

MW_REAL_FAULT int causeAccessViolation() { return *nullTarget; }

MW_REAL_FAULT int causeIntegerDivideByZero(int numerator) { return numerator / zero; }

int causeFaultNearStackEnd(int reserveBytes)
{
    uintptr_t low = fault::lowEndOfThisStack();
    // No frame lies below address 1, so a low end of 0 lets the descent run on until the stack
    // overflows.
    return descend(low == 0 ? 1 : low + static_cast<uintptr_t>(reserveBytes), 0);
}

int causeStackOverflow() { return descend(0, 0); }

} // namespace terrakit::test_hooks

#endif
