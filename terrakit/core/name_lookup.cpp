/*
 * Resolves host names so that the caller can stop waiting on a time limit or a stop signal.
 * getaddrinfo offers no way to interrupt it, so lookUpName runs it on a detached thread, and
 * awaitLookup polls an eventfd which that thread signals once the answer is stored. The two share
 * a Lookup through shared_ptr: a caller that gives up just leaves, and a late answer is freed with
 * the last reference. Numeric addresses need no name server and are resolved on the calling
 * thread.
 */
#include "terrakit/core/name_lookup.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace terrakit {
namespace {

// Lookup threads that still hold their answer's descriptor.
std::atomic<int> lookupThreadsUnderWay{0};

// One lookup, shared by its thread and its caller; the last of the two to let go frees it.
struct Lookup {
    Lookup() : doneHandle(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) { }
    ~Lookup()
    {
        if (doneHandle >= 0)
            ::close(doneHandle);
    }
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;

    std::mutex mutex; // guards code and addresses
    int doneHandle;
    int code = EAI_SYSTEM;
    AddressList addresses;
};

NameLookupAnswer resolverAnswer(int code, addrinfo* found)
{
    NameLookupAnswer answer;
    answer.addresses.reset(found);
    answer.code = code;
    answer.outcome = code == 0 && found ? NameLookupAnswer::Outcome::Found : NameLookupAnswer::Outcome::Failed;
    return answer;
}

NameLookupAnswer lookUpInPlace(const std::string& host, const std::string& service)
{
    addrinfo hints{};
    // Fixing the socket type avoids a separate entry per type for each address; the family stays
    // unspecified, so IPv4 and IPv6 addresses may both come back.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    return resolverAnswer(code, found);
}

void runLookup(const std::shared_ptr<Lookup>& lookup, const std::string& host, const std::string& service)
{
    pthread_setname_np(pthread_self(), kNameLookupThreadName);
    NameLookupAnswer answer = lookUpInPlace(host, service);
    std::lock_guard<std::mutex> lock(lookup->mutex);
    lookup->code = answer.code;
    lookup->addresses = std::move(answer.addresses);
    // Signalled after the answer is stored: the write makes doneHandle readable, and a caller
    // woken by it waits in takeAnswer until this lock is released.
    const uint64_t one = 1;
    while (::write(lookup->doneHandle, &one, sizeof one) < 0 && errno == EINTR) { }
}

NameLookupAnswer takeAnswer(Lookup& lookup)
{
    std::lock_guard<std::mutex> lock(lookup.mutex);
    return resolverAnswer(lookup.code, lookup.addresses.release());
}

// The lookup's answer once it came; otherwise what ended the wait.
NameLookupAnswer awaitLookup(Lookup& lookup, int stopHandle, int timeoutMs)
{
    pollfd waits[2] = {{lookup.doneHandle, POLLIN, 0}, {stopHandle, POLLIN, 0}};
    const nfds_t count = stopHandle >= 0 ? 2 : 1;
    NameLookupAnswer left;
    for (;;) {
        const int ready = poll(waits, count, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        // Tested before the stop handle, so an answer that is ready together with a stop request
        // is still delivered.
        if (ready > 0 && waits[0].revents)
            return takeAnswer(lookup);
        left.outcome = ready < 0 ? NameLookupAnswer::Outcome::Failed
            : ready == 0         ? NameLookupAnswer::Outcome::TimedOut
                                 : NameLookupAnswer::Outcome::Stopped;
        left.code = ready < 0 ? EAI_SYSTEM : 0;
        return left;
    }
}

} // namespace

bool isNumericAddress(const std::string& host)
{
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

NameLookupAnswer lookUpName(const std::string& host, uint16_t port, int stopHandle, int timeoutMs)
{
    const std::string service = std::to_string(port);
    if (isNumericAddress(host))
        return lookUpInPlace(host, service);
    auto lookup = std::make_shared<Lookup>();
    // Without an eventfd there is nothing to poll, so the lookup runs here and returns when
    // getaddrinfo does.
    if (lookup->doneHandle < 0)
        return lookUpInPlace(host, service);
    // Counted before the thread starts, so its decrement cannot come first; the catch takes the
    // count back when no thread could be created.
    ++lookupThreadsUnderWay;
    try {
        std::thread([lookup, host, service]() mutable {
            runLookup(lookup, host, service);
            // The reference goes before the count drops, so a count of 0 means no lookup thread
            // still holds a descriptor.
            lookup.reset();
            --lookupThreadsUnderWay;
        }).detach();
    } catch (const std::system_error&) {
        --lookupThreadsUnderWay;
        return lookUpInPlace(host, service);
    }
    return awaitLookup(*lookup, stopHandle, timeoutMs);
}

int nameLookupThreadsUnderWay() { return lookupThreadsUnderWay.load(); }

} // namespace terrakit
