#pragma once
// Test builds only: ways to cause a real processor fault inside engine code, so that tests can
// drive the guards, the translator and the crash reporter as a real fault would.
#ifdef MW_TEST_HOOKS

namespace terrakit::test_hooks {

// Reads through a null pointer (Access Violation).
int causeAccessViolation();
// Divides an integer by zero (Integer Divide by Zero).
int causeIntegerDivideByZero(int numerator);
// Recurses until less than reserveBytes of the thread's stack are left, then reads through a
// null pointer.
int causeFaultNearStackEnd(int reserveBytes);
// Recurses without end until the stack's guard page is hit.
int causeStackOverflow();

} // namespace terrakit::test_hooks

#endif
