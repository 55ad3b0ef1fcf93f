/*
 * Keeps pictures in the order added, so an index is a position plus one and 0 is free to mean
 * "none".
 */
#include "platform/forms/image_list.h"

#include "platform/forms/errors.h"

namespace forms {

int ImageList::Add(const QPixmap& picture, const std::string& key)
{
    // Only non-empty keys must be unique; many pictures may go without one.
    if (!key.empty() && IndexOf(key) != 0)
        Raise(vbErrKeyNotUnique, "ImageList");
    images_.push_back({picture, key});
    return Count();
}

const QPixmap& ImageList::Picture(int index) const
{
    if (index < 1 || index > Count())
        Raise(vbErrIndexOutOfBounds, "ImageList");
    // The reference points into the vector: a later Add or Clear can invalidate it.
    return images_[static_cast<size_t>(index - 1)].picture;
}

int ImageList::IndexOf(const std::string& key) const
{
    for (size_t i = 0; i < images_.size(); ++i)
        if (images_[i].key == key)
            return static_cast<int>(i) + 1;
    return 0;
}

QIcon ImageList::icon(int index) const
{
    if (index < 1 || index > Count())
        return {};
    return QIcon(images_[static_cast<size_t>(index - 1)].picture);
}

} // namespace forms
