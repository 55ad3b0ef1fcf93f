/*
 * Holds the constant ellipsoid and datum tables that the conversions look up by row number. A
 * datum names its ellipsoid by row, and the header fixes rows 5 and 23 here and rows 1 and 3 of
 * the datums as constants, so inserting or reordering rows would silently change what those
 * numbers select. Including the header also gives both const arrays external linkage.
 */
#include "terrakit/model/geodesy.h"

namespace terrakit {

// Names are kept exactly as the tables have always shown them, trailing blanks included.
const std::array<Ellipsoid, 24> ellipsoids = {{
    {"Placeholder", 0, 0, 0},
    {"Airy", 6377563.0, 0.00667054, 299.3249646},
    {"Australian National", 6378160.0, 0.006694542, 298.25},
    {"Bessel 1841", 6377397.0, 0.006674372, 299.1528128},
    {"Bessel 1841 (Nambia) ", 6377484.0, 0.006674372, 299.152812},
    {"Clarke 1866", 6378206.4, 0.006768658, 294.9786982},
    {"Clarke 1880", 6378249.145, 0.006803511, 293.465},
    {"Everest", 6377276.0, 0.006637847, 300.8017},
    {"Fischer 1960 (Mercury) ", 6378166.0, 0.006693422, 298.3},
    {"Fischer 1968", 6378150.0, 0.006693422, 298.3},
    {"GRS 1967", 6378160.0, 0.006694605, 298.257222101},
    {"GRS 1980", 6378137.0, 0.00669438, 298.257222101},
    {"Helmert 1906", 6378200.0, 0.006693422, 298.3},
    {"Hough", 6378270.0, 0.00672267, 297.0},
    {"International", 6378388.0, 0.00672267, 297.0},
    {"Krassovsky", 6378245.0, 0.006693422, 298.3},
    {"Modified Airy", 6377340.0, 0.00667054, 299.3249646},
    {"Modified Everest", 6377304.0, 0.006637847, 300.8017},
    {"Modified Fischer 1960", 6378155.0, 0.006693422, 298.3},
    {"South American 1969", 6378160.0, 0.006694542, 298.25},
    {"WGS 60", 6378165.0, 0.006693422, 0},
    {"WGS 66", 6378145.0, 0.006694542, 0},
    {"WGS-72", 6378135.0, 0.006694318, 298.26},
    {"WGS-84", 6378137.0, 0.00669438, 298.257223563},
}};

// Row 13, Tokyo, points to ellipsoid row 3, Bessel 1841, and its shift to WGS-84 is -148, 507 and
// 685 metres. Zero shifts do not make a datum equal to WGS-84: WGS-72 still has its own ellipsoid,
// row 22.
const std::array<Datum, 15> datums = {{
    {"PlaceHolder", 0, 0, 0, 0},
    {"WGS-84", 23, 0, 0, 0},
    {"WGS-72", 22, 0, 0, 0},
    {"NAD-27 United States", 5, -8, 160, 176},
    {"NAD-27 Mexico", 5, -12, 130, 190},
    {"NAD-27 Canada", 5, -10, 158, 187},
    {"Ordnance Survey 1936", 1, 371, -112, 434},
    {"Australian Geodetic 1966", 2, -133, -48, 148},
    {"Australian Geodetic 1984", 2, -134, -48, 149},
    {"Old Hawaiian", 5, 61, -285, -181},
    {"NAD 1983", 11, 0, 0, 0},
    {"European 1950", 14, -87, -98, -121},
    {"European 1979", 14, -86, -98, -119},
    {"Tokyo", 3, -148, 507, 685},
    {"Indian", 7, 282, 726, 254},
}};

} // namespace terrakit
