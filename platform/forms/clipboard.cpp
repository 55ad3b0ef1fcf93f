/*
 * Every call goes straight to the application's QClipboard and nothing is kept here, so the
 * application object must exist before the first use. EnginePicture builds on GetData and repacks
 * the image as plain pixels.
 */
#include "platform/forms/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstring>

namespace forms {

ClipboardObject Clipboard;

void ClipboardObject::Clear() { QGuiApplication::clipboard()->clear(); }

std::string ClipboardObject::GetText() const { return QGuiApplication::clipboard()->text().toStdString(); }

void ClipboardObject::SetText(const std::string& text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

QImage ClipboardObject::GetData() const { return QGuiApplication::clipboard()->image(); }

void ClipboardObject::SetData(const QImage& picture) { QGuiApplication::clipboard()->setImage(picture); }

bool ClipboardObject::GetFormat(int format) const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    switch (format) {
    case vbCFText: return data->hasText();
    // Both picture formats get the same answer, as Qt only tells whether there is an image.
    case vbCFBitmap:
    case vbCFDIB: return data->hasImage();
    default: return false;
    }
}

PicturePixels ClipboardObject::EnginePicture() const
{
    PicturePixels out;
    QImage picture = GetData();
    if (picture.isNull())
        return out;
    // After this each pixel takes 32 bits whatever the source format was, so the rows can be read
    // as uint32_t.
    QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    out.width = rgb.width();
    out.height = rgb.height();
    out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(rgb.constScanLine(y));
        // Rows are packed without padding: pixel (x, y) lies at y * width + x.
        uint32_t* target = out.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(out.width);
        for (int x = 0; x < out.width; ++x)
            target[x] = row[x] | 0xFF000000u;
    }
    return out;
}

} // namespace forms
