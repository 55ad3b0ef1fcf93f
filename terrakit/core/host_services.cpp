#include "terrakit/core/host_services.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/log.h"

namespace terrakit {
namespace {

std::atomic<HostServices*> theHost{nullptr};
std::mutex scriptedHostMutex;

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

} // namespace

void setHostServices(HostServices* host) { theHost.store(host); }
HostServices* hostServices() { return theHost.load(); }

int hostMessageBox(const std::string& text, unsigned style)
{
    if (engineLocksHeldByThisThread() > 0)
        logPrintf("MessageBox: asked while an engine lock is held: %s\n", text.c_str());
    HostServices* host = hostServices();
    if (!host) {
        unsigned buttons = style & 0xF;
        return buttons == MB_OK ? IDOK : IDCANCEL;
    }
    return host->messageBox(text, kMessageBoxTitle, style);
}

bool isWebAddress(const std::string& url)
{
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

bool hostOpenUrl(const std::string& url)
{
    if (!isWebAddress(url)) {
        logPrintf("OpenURL: refused an address that is not http or https\n");
        return false;
    }
    HostServices* host = hostServices();
    return host && host->openUrl(url);
}

int ScriptedHost::messageBox(const std::string& text, const std::string& title, unsigned style)
{
    std::lock_guard<std::mutex> lock(scriptedHostMutex);
    boxes.push_back(Box{text, title, style});
    if (answers.empty())
        return defaultAnswer;
    int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

size_t ScriptedHost::boxCount() const
{
    std::lock_guard<std::mutex> lock(scriptedHostMutex);
    return boxes.size();
}

bool ScriptedHost::openUrl(const std::string& url)
{
    std::lock_guard<std::mutex> lock(scriptedHostMutex);
    openedUrls.push_back(url);
    return true;
}

} // namespace terrakit
