#pragma once
// The pictures of the calendar's day buttons: one per activity, one for a day with several
// entries, and an empty one of the same size.
#include <QPixmap>
#include <string>

namespace mapwright {

// The activity's picture; the empty picture for a type without one ("Driving", typed text).
QPixmap ActivityPicture(const std::string& activityType);
QPixmap SeveralEntriesPicture();
QPixmap BlankActivityPicture();

} // namespace mapwright
