#pragma once
// ImageList: pictures kept by 1-based index and by key, which list views and toolbars show.
#include <QIcon>
#include <QPixmap>
#include <string>
#include <vector>

namespace forms {

class ImageList {
public:
    // Adds a picture at the end; answers its 1-based index.
    int Add(const QPixmap& picture, const std::string& key = {});
    void Clear() { images_.clear(); }
    int Count() const { return static_cast<int>(images_.size()); }
    // The picture of a 1-based index; error 35600 ("Index out of bounds") outside 1 to Count.
    const QPixmap& Picture(int index) const;
    // The 1-based index of a key, or 0 when no picture has it.
    int IndexOf(const std::string& key) const;
    // The icon of a 1-based index; a null icon for 0 or an index out of range (nothing shown).
    QIcon icon(int index) const;

private:
    struct Entry {
        QPixmap picture;
        std::string key;
    };
    std::vector<Entry> images_;
};

} // namespace forms
