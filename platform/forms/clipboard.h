#pragma once
// The Clipboard object: text and a picture. The engine has no toolkit and cannot read the
// clipboard; the program hands it the picture as pixels (EnginePicture) when it asks.
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

namespace forms {

enum ClipboardConstants : int { vbCFText = 1, vbCFBitmap = 2, vbCFDIB = 8 };

// 0xAARRGGBB rows with alpha 0xFF, as the engine's surfaces take them.
struct PicturePixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

class ClipboardObject {
public:
    void Clear();
    std::string GetText() const;
    void SetText(const std::string& text);
    // A null image when the clipboard holds no picture.
    QImage GetData() const;
    void SetData(const QImage& picture);
    // Whether the clipboard holds data of the format (vbCFText, vbCFBitmap or vbCFDIB).
    bool GetFormat(int format) const;
    // The picture on the clipboard for the engine; empty (0 x 0) when there is none.
    PicturePixels EnginePicture() const;
};

extern ClipboardObject Clipboard;

} // namespace forms
