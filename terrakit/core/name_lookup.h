#pragma once
// A host name's lookup that its caller can leave. The system's resolver cannot be interrupted and
// may take many seconds to give up (an offline machine's often does), so a name is looked up on a
// thread of its own while the caller waits for the answer, for a stop or for its deadline. A
// lookup the caller left goes on by itself and frees its own answer when it comes.
#include <cstdint>
#include <memory>
#include <netdb.h>
#include <string>

namespace terrakit {

// The name a lookup's own thread goes by (the system's thread name, at most 15 characters).
inline constexpr const char* kNameLookupThreadName = "name lookup";

struct AddressListDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

struct NameLookupAnswer {
    enum class Outcome { Found, Failed, Stopped, TimedOut };
    Outcome outcome = Outcome::Failed;
    // The resolver's code (getaddrinfo's) when it failed.
    int code = 0;
    AddressList addresses;
};

// Whether host is an IPv4 or IPv6 address written out rather than a name.
bool isNumericAddress(const std::string& host);

// The stream-socket addresses of host (a name or a numeric address) and port. Waits until the
// answer comes, until stopHandle (a descriptor; -1 for none) becomes readable, or until timeoutMs
// passes (negative: no bound). A numeric address is answered in place.
NameLookupAnswer lookUpName(const std::string& host, uint16_t port, int stopHandle, int timeoutMs);

// Lookup threads that have not yet let go of their answer (those a caller left among them).
int nameLookupThreadsUnderWay();

} // namespace terrakit
