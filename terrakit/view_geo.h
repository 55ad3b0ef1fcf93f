#pragma once
// The few geodesy conversions the view needs, all on WGS-84.
namespace terrakit {

void wgs84ToUtm(double lat, double lon, double& northing, double& easting, int& zone);
void utmToWgs84(double northing, double easting, int zone, double& lat, double& lon);
// The easting of a position expressed in a neighbouring zone (zones across the 180th meridian
// stay neighbours).
double eastingInZone(double lat, double lon, int originZone, int targetZone);

} // namespace terrakit
