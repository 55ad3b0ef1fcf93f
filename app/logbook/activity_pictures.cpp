/*
 * Turns an activity's name into the small picture for a calendar day, read from the program's Qt
 * resources, with a transparent square wherever no picture is found.
 */
#include "app/logbook/activity_pictures.h"

#include <QColor>

namespace mapwright {
namespace {

constexpr int kActivityPictureSide = 20;

QPixmap drawnActivityPicture(const char* key)
{
    // A missing resource gives a null pixmap, which is replaced here so that callers get a picture
    // with a size.
    QPixmap picture(QStringLiteral(":/toolbar/%1.png").arg(QLatin1String(key)));
    return picture.isNull() ? BlankActivityPicture() : picture;
}

} // namespace

// Names must match exactly, capitals included.
QPixmap ActivityPicture(const std::string& activityType)
{
    if (activityType == "Cycling")
        return drawnActivityPicture("LogBike");
    if (activityType == "Hiking")
        return drawnActivityPicture("LogHike");
    if (activityType == "Running")
        return drawnActivityPicture("LogRun");
    if (activityType == "Horse Riding")
        return drawnActivityPicture("LogHorse");
    if (activityType == "Boating")
        return drawnActivityPicture("LogBoat");
    return BlankActivityPicture();
}

QPixmap SeveralEntriesPicture() { return drawnActivityPicture("LogMore"); }

QPixmap BlankActivityPicture()
{
    QPixmap blank(kActivityPictureSide, kActivityPictureSide);
    // A new QPixmap holds undefined pixels until it is filled.
    blank.fill(Qt::transparent);
    return blank;
}

} // namespace mapwright
