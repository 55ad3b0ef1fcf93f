// Every test program is a machine without a network: a name other than the loopback's is not
// looked up but answered as an offline resolver answers it, at once. Settings that name real
// servers (the engine's defaults among them) then fail the same way on every machine, however
// slowly or quickly its own resolver gives up, and nothing a test does leaves the machine. A name
// under the slow resolver's domain is answered as a slow offline resolver does (slow_resolver.h).
#include <arpa/inet.h>
#include <condition_variable>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <netdb.h>
#include <set>
#include <string>
#include <string_view>

#include "tests/support/slow_resolver.h"

namespace {

// Only a broken run waits this long: a test lets its held lookups go.
constexpr auto kHoldBound = std::chrono::seconds(30);

// Never destroyed: a lookup thread the engine left may still wait on it as the program ends.
struct HeldLookups {
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
    int ended = 0;
    unsigned letGo = 0; // how many times the held lookups were let go
};

HeldLookups& heldState()
{
    static auto* state = new HeldLookups;
    return *state;
}

bool isSlowlyResolved(std::string_view name)
{
    const std::string_view domain(testing_support::kSlowlyResolvedDomain);
    return name.size() > domain.size() && name.substr(name.size() - domain.size()) == domain;
}

int holdThenFail()
{
    HeldLookups& state = heldState();
    std::unique_lock<std::mutex> lock(state.mutex);
    const unsigned letGo = state.letGo;
    ++state.held;
    state.changed.notify_all();
    state.changed.wait_for(lock, kHoldBound, [&] { return state.letGo != letGo; });
    --state.held;
    ++state.ended;
    state.changed.notify_all();
    return EAI_NONAME;
}

using LookUp = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

bool isLoopbackName(const char* node)
{
    if (!node)
        return true; // only a service: the wildcard or loopback address the caller binds to
    const std::string_view name(node);
    if (name == "localhost")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, node, &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, node, &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Each refused name is told once, so that a test reaching outside is easy to find. The record is
// never destroyed: a lookup the program left to end on its own may still come here while the
// process exits.
void tellRefused(const char* node)
{
    static std::mutex& mutex = *new std::mutex;
    static std::set<std::string>& told = *new std::set<std::string>;
    std::lock_guard<std::mutex> lock(mutex);
    if (told.insert(node).second)
        fprintf(stderr, "[offline] no name lookup for \"%s\": tests talk to 127.0.0.1 only\n", node);
}

} // namespace

namespace testing_support {

int endedHeldLookups()
{
    std::lock_guard<std::mutex> lock(heldState().mutex);
    return heldState().ended;
}

int heldLookups()
{
    std::lock_guard<std::mutex> lock(heldState().mutex);
    return heldState().held;
}

bool awaitHeldLookups(int count)
{
    HeldLookups& state = heldState();
    std::unique_lock<std::mutex> lock(state.mutex);
    return state.changed.wait_for(lock, kHoldBound, [&] { return state.held >= count; });
}

void letHeldLookupsGo()
{
    HeldLookups& state = heldState();
    std::unique_lock<std::mutex> lock(state.mutex);
    const int allEnded = state.ended + state.held;
    ++state.letGo;
    state.changed.notify_all();
    state.changed.wait_for(lock, kHoldBound, [&] { return state.ended >= allEnded; });
}

} // namespace testing_support

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (node && isSlowlyResolved(node))
        return holdThenFail();
    if (!isLoopbackName(node)) {
        tellRefused(node);
        return EAI_NONAME;
    }
    static const auto resolve = reinterpret_cast<LookUp>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return resolve ? resolve(node, service, hints, result) : EAI_SYSTEM;
}
