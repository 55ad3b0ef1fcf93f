#include "terrakit/core/host_services.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "terrakit/core/engine_locks.h"
#include "terrakit/core/log.h"

namespace terrakit {
namespace {

std::atomic<HostServices*> theHost{nullptr};
// One mutex for all ScriptedHost objects, so boxCount can be called while another thread is inside
// messageBox.
std::mutex scriptedHostMutex;

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

constexpr const char* kFileScheme = "file://";

bool isExistingImageFile(const std::string& path)
{
    static constexpr const char* kImageExtensions[] = {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".tif", ".tiff"};
    const std::filesystem::path file(path);
    std::error_code error;
    // The error_code overload answers false for a missing path instead of throwing. Relative paths
    // are refused, as their meaning would depend on the working directory.
    if (!file.is_absolute() || !std::filesystem::is_regular_file(file, error))
        return false;
    const std::string extension = file.extension().string();
    for (const char* known : kImageExtensions)
        if (strcasecmp(extension.c_str(), known) == 0)
            return true;
    return false;
}

// Everything but unreserved characters and "/" is percent-encoded, so the address is one token
// whatever the path holds.
std::string fileAddressOf(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string address = kFileScheme;
    // unsigned char keeps bytes above 0x7F valid for isalnum and as kHex indexes: a space (0x20)
    // becomes %20 and the byte 0xC3 becomes %C3.
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("-._~/", c)) {
            address += static_cast<char>(c);
        } else {
            address += '%';
            address += kHex[c >> 4];
            address += kHex[c & 0xF];
        }
    }
    return address;
}

// The path of a file:// address; empty when an escape is malformed.
std::string pathOfFileAddress(const std::string& url)
{
    std::string path;
    for (size_t i = std::strlen(kFileScheme); i < url.size(); ++i) {
        if (url[i] != '%') {
            path += url[i];
            continue;
        }
        if (i + 2 >= url.size() || !std::isxdigit(static_cast<unsigned char>(url[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(url[i + 2])))
            return {};
        path += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return path;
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
        // The low four bits select the buttons and the icon lies above them: MB_YESNO |
        // MB_ICONQUESTION is 0x24, which leaves 4 and answers IDCANCEL; MB_OK | MB_ICONERROR
        // leaves 0 and answers IDOK.
        unsigned buttons = style & 0xF;
        return buttons == MB_OK ? IDOK : IDCANCEL;
    }
    return host->messageBox(text, kMessageBoxTitle, style);
}

bool isWebAddress(const std::string& url)
{
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

bool isOpenableAddress(const std::string& url)
{
    if (isWebAddress(url))
        return true;
    if (!startsWithNoCase(url, kFileScheme))
        return false;
    const std::string path = pathOfFileAddress(url);
    // An escape of %00 decodes to a NUL, where system calls would end the path although the
    // extension is taken from the whole string, so such a path is refused before the file test.
    return path.find('\0') == std::string::npos && isExistingImageFile(path);
}

std::string linkAddress(const std::string& link)
{
    if (isWebAddress(link))
        return link;
    return isExistingImageFile(link) ? fileAddressOf(link) : std::string();
}

bool hostOpenUrl(const std::string& url)
{
    if (!isOpenableAddress(url)) {
        logPrintf("OpenURL: refused an address that is neither http, https nor an image file\n");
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
