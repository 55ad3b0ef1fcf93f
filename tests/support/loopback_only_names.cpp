// Every test program is a machine without a network: a name other than the loopback's is not
// looked up but answered as an offline resolver answers it, at once. Settings that name real
// servers (the engine's defaults among them) then fail the same way on every machine, however
// slowly or quickly its own resolver gives up, and nothing a test does leaves the machine.
#include <arpa/inet.h>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <netdb.h>
#include <set>
#include <string>
#include <string_view>

namespace {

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

// Each refused name is told once, so that a test reaching outside is easy to find.
void tellRefused(const char* node)
{
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> lock(mutex);
    if (told.insert(node).second)
        fprintf(stderr, "[offline] no name lookup for \"%s\": tests talk to 127.0.0.1 only\n", node);
}

} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (!isLoopbackName(node)) {
        tellRefused(node);
        return EAI_NONAME;
    }
    static const auto resolve = reinterpret_cast<LookUp>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return resolve ? resolve(node, service, hints, result) : EAI_SYSTEM;
}
