#include "terrakit/formats/garmin_device_xml.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "platform/port/paths.h"

#include "terrakit/formats/read_failure.h"
#include "terrakit/formats/xml_scanner.h"

namespace terrakit {
namespace {

constexpr const char* kDeviceReaderName = "readGarminDeviceXML";

bool deviceTextIs(std::string_view text, const char* name)
{
    return text.size() == std::strlen(name) && ::strncasecmp(text.data(), name, text.size()) == 0;
}

class DeviceDescriptionReader {
public:
    DeviceDescriptionReader(XmlScanner& scanner, DeviceFolders& folders) : x_(scanner), out_(folders) { }

    int run()
    {
        while (x_.nextTag())
            if (x_.is("DataType"))
                readDataType();
        return kOk;
    }

private:
    std::string text() { return x_.isSelfClosing() ? std::string() : std::string(x_.readElementText()); }

    void readDataType()
    {
        courses_ = history_ = fit_ = false;
        if (x_.isSelfClosing())
            return;
        while (x_.nextTag() && !x_.is("/DataType")) {
            if (x_.is("Name")) {
                const std::string name = text();
                courses_ = courses_ || deviceTextIs(name, "FitnessCourses");
                history_ = history_ || deviceTextIs(name, "FitnessHistory");
                fit_ = fit_ || deviceTextIs(name, "FIT_TYPE_4");
            } else if (x_.is("File")) {
                readFile();
            }
        }
    }

    void readFile()
    {
        int kind = kDeviceFileUnknown;
        std::string folder;
        if (!x_.isSelfClosing()) {
            while (x_.nextTag() && !x_.is("/File")) {
                if (x_.is("TransferDirection")) {
                    const std::string direction = text();
                    toUnit_ = deviceTextIs(direction, "InputToUnit");
                    fromUnit_ = deviceTextIs(direction, "OutputFromUnit");
                    both_ = both_ || deviceTextIs(direction, "InputOutput");
                } else if (x_.is("FileExtension")) {
                    const std::string extension = text();
                    if (deviceTextIs(extension, "GPX"))
                        kind = kDeviceFileGpx;
                    else if (deviceTextIs(extension, "TCX"))
                        kind = kDeviceFileTcx;
                    else if (deviceTextIs(extension, "FIT") && fit_)
                        kind = kDeviceFileFit;
                } else if (x_.is("Path")) {
                    // A folder that would leave the volume is as good as none.
                    folder = relativeDeviceFolder(text()).value_or(std::string());
                }
            }
        }
        if (kind == kDeviceFileUnknown)
            return;
        if (toUnit_ && (out_.toDevice.empty() || courses_))
            out_.toDevice = folder;
        if (fromUnit_ && (out_.fromDevice.empty() || history_))
            out_.fromDevice = folder;
        if (both_ && (out_.both.empty() || history_))
            out_.both = folder;
        out_.kind = kind;
    }

    XmlScanner& x_;
    DeviceFolders& out_;
    bool courses_ = false, history_ = false, fit_ = false;
    bool toUnit_ = false, fromUnit_ = false, both_ = false;
};

// The longest existing prefix of path with its links resolved, and the rest as written; empty
// when no prefix resolves.
std::string resolveExistingPart(const std::string& path)
{
    std::string head = path, tail;
    while (!head.empty()) {
        char resolved[PATH_MAX];
        if (::realpath(head.c_str(), resolved))
            return tail.empty() ? std::string(resolved) : port::joinPath(resolved, tail);
        // Something is there but does not resolve: a dangling link could point anywhere.
        struct stat info { };
        if (::lstat(head.c_str(), &info) == 0)
            return {};
        const size_t slash = head.find_last_of('/');
        if (slash == std::string::npos)
            break;
        const std::string part = head.substr(slash + 1);
        tail = tail.empty() ? part : port::joinPath(part, tail);
        head.resize(slash);
    }
    return {};
}

bool deviceFolderIsUnder(const std::string& path, const std::string& root)
{
    if (path == root)
        return true;
    const std::string prefix = root.back() == '/' ? root : root + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

std::optional<std::string> relativeDeviceFolder(std::string_view folder)
{
    std::string out(folder);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    if (!out.empty() && out.front() == '/')
        return std::nullopt;
    if (out.size() >= 2 && out[1] == ':')
        return std::nullopt;
    size_t start = 0;
    while (start <= out.size()) {
        size_t end = out.find('/', start);
        if (end == std::string::npos)
            end = out.size();
        if (out.compare(start, end - start, "..") == 0)
            return std::nullopt;
        start = end + 1;
    }
    return out;
}

std::optional<std::string> deviceFolderUnder(const std::string& root, std::string_view folder)
{
    const std::optional<std::string> relative = relativeDeviceFolder(folder);
    char resolvedRoot[PATH_MAX];
    if (!relative || !::realpath(root.c_str(), resolvedRoot))
        return std::nullopt;
    const std::string joined = relative->empty() ? std::string(resolvedRoot) : port::joinPath(resolvedRoot, *relative);
    const std::string resolved = resolveExistingPart(joined);
    if (resolved.empty() || !deviceFolderIsUnder(resolved, resolvedRoot))
        return std::nullopt;
    return resolved;
}

int readGarminDeviceXML(const std::string& path, DeviceFolders& folders)
{
    return readXmlFile(
        kDeviceReaderName, path, [&](XmlScanner& x) { return DeviceDescriptionReader(x, folders).run(); });
}

int readGarminDeviceText(std::string_view text, const std::string& path, DeviceFolders& folders)
{
    return readXmlText(
        kDeviceReaderName, text, path, [&](XmlScanner& x) { return DeviceDescriptionReader(x, folders).run(); });
}

} // namespace terrakit
