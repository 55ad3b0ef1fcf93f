// Walks an arbitrary document with every scanner operation at every tag.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terrakit/formats/xml_scanner.h"

namespace xml_scanner_fuzz {

int oneInput(const uint8_t* data, size_t size)
{
    terrakit::XmlScanner x;
    x.setDocument(std::string_view(reinterpret_cast<const char*>(data), size));
    size_t guard = 0;
    // The counter stops the walk at the 100000th tag, so a huge document can't hold up the run;
    // shorter ones end when nextTag finds no more.
    while (x.nextTag() && ++guard < 100000) {
        if (x.parseAttributes() == 0) {
            x.getAttribute("lat");
            x.getAttributeNumber("lon");
            x.getAttributeHref();
        }
        double d = 0;
        long long i = 0;
        float fraction = 0;
        x.readDouble(d);
        x.readInt(i);
        x.readHex(i);
        x.readTimeAt();
        x.readIsoTime(fraction);
        // Text is read only after names of even length, so the walk goes on both from tags whose
        // text was read and from tags whose text was left alone.
        if (x.elementName().size() % 2 == 0)
            x.readElementText();
    }
    return 0;
}

} // namespace xml_scanner_fuzz
