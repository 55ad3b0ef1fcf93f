#pragma once
// The test machine's resolver as an offline machine's slow one answers: a name under
// kSlowlyResolvedDomain is not answered at once but held, until the test lets it go or a bound
// only a broken run reaches, and then fails as a name that cannot be found. A test reads how many
// lookups are held and how many have ended, and so sees whether something waited for one
// (tests/support/loopback_only_names.cpp).

namespace testing_support {

inline constexpr const char* kSlowlyResolvedDomain = ".slow-resolver.invalid";

// Lookups of such names that have ended since the program started.
int endedHeldLookups();
// True once at least `count` lookups are held; false when none came within the bound.
bool awaitHeldLookups(int count);
// Lookups held now.
int heldLookups();
// Every lookup held now fails at once; returns once they have ended. Later ones are held again.
void letHeldLookupsGo();

} // namespace testing_support
