#include "platform/imaging/image.h"

namespace imaging {

FileFormat detectFormat(const uint8_t*, size_t) { return FileFormat::Unknown; }
FileFormat formatFromFileName(std::string_view) { return FileFormat::Unknown; }
std::optional<Image> decodeImage(const uint8_t*, size_t, std::string* error)
{
    if (error) *error = "not implemented yet";
    return std::nullopt;
}
std::optional<Image> decodeJpegScaled(const uint8_t*, size_t, int, std::string* error)
{
    if (error) *error = "not implemented yet";
    return std::nullopt;
}
bool encodeImage(const Image&, FileFormat, std::vector<uint8_t>&, int) { return false; }
bool saveImageFile(const Image&, const std::string&, std::string* error)
{
    if (error) *error = "not implemented yet";
    return false;
}
std::optional<Image> loadImageFile(const std::string&, std::string* error)
{
    if (error) *error = "not implemented yet";
    return std::nullopt;
}

} // namespace imaging
