#include "app/logbook/activity_pictures.h"

#include <QColor>

namespace mapwright {
namespace {

constexpr int kPictureSide = 20;

QPixmap drawnPicture(const char* key)
{
    QPixmap picture(QStringLiteral(":/toolbar/%1.png").arg(QLatin1String(key)));
    return picture.isNull() ? BlankActivityPicture() : picture;
}

} // namespace

QPixmap ActivityPicture(const std::string& activityType)
{
    if (activityType == "Cycling")
        return drawnPicture("LogBike");
    if (activityType == "Hiking")
        return drawnPicture("LogHike");
    if (activityType == "Running")
        return drawnPicture("LogRun");
    if (activityType == "Horse Riding")
        return drawnPicture("LogHorse");
    if (activityType == "Boating")
        return drawnPicture("LogBoat");
    return BlankActivityPicture();
}

QPixmap SeveralEntriesPicture() { return drawnPicture("LogMore"); }

QPixmap BlankActivityPicture()
{
    QPixmap blank(kPictureSide, kPictureSide);
    blank.fill(Qt::transparent);
    return blank;
}

} // namespace mapwright
