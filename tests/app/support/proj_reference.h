#pragma once
// Reference positions from PROJ's cs2cs, the outside tool the tests hold the engine's geodesy to.
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <utility>

namespace apptest {

// Longitude and latitude of a UTM position on WGS-84 (a negative northing lies south of the
// equator, as the engine keeps it); {0, 0} when cs2cs gives no answer.
inline std::pair<double, double> projLongitudeLatitude(double easting, double northing, int zone)
{
    QProcess cs2cs;
    cs2cs.start("cs2cs",
        {"-f", "%.9f", "+proj=utm", "+zone=" + QString::number(zone), "+datum=WGS84", "+to", "+proj=longlat",
            "+datum=WGS84"});
    cs2cs.waitForStarted();
    cs2cs.write(QString("%1 %2\n").arg(easting, 0, 'f', 3).arg(northing, 0, 'f', 3).toUtf8());
    cs2cs.closeWriteChannel();
    cs2cs.waitForFinished(60000);
    const QStringList parts =
        QString::fromUtf8(cs2cs.readAllStandardOutput()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return {0, 0};
    return {parts[0].toDouble(), parts[1].toDouble()};
}

} // namespace apptest
