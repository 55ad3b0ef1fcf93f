#pragma once
// Vectors and 4x4 matrices in Direct3D's convention: row vectors multiplied on the left
// (v' = v * M), translation in the fourth row, right-handed helpers as the engine names them.
#include <cmath>
#include <utility>

namespace gfx {

struct Vec2 {
    float x = 0, y = 0;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
};

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
// A zero vector stays zero.
inline Vec3 normalize(Vec3 a)
{
    float len = length(a);
    return len > 0 ? a * (1.0f / len) : a;
}

struct Matrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Matrix identity() { return {}; }
    static Matrix scaling(float sx, float sy, float sz);
    static Matrix translation(float x, float y, float z);
    static Matrix rotationZ(float radians);
    // Right-handed look-at: the camera looks down -z of its own space.
    static Matrix lookAtRH(Vec3 eye, Vec3 at, Vec3 up);
    // Right-handed off-centre perspective: the view volume's near face spans l..r, b..t at zn.
    static Matrix perspectiveOffCenterRH(float l, float r, float b, float t, float zn, float zf);
    static Matrix orthoOffCenterRH(float l, float r, float b, float t, float zn, float zf);
    // The 2-D affine transform of sprites: scale about scalingCentre, turn by rotation radians
    // about rotationCentre, then translate (any of the three may be left out with null).
    static Matrix transformation2D(const Vec2* scalingCentre, const Vec2* scaling, const Vec2* rotationCentre,
        float rotation, const Vec2* translation);

    bool isIdentity() const;
    friend bool operator==(const Matrix&, const Matrix&) = default;
};

Matrix operator*(const Matrix& a, const Matrix& b);
// The general inverse; false (and *out untouched) when the matrix is singular.
bool inverse(const Matrix& m, Matrix* out);
Matrix transpose(const Matrix& m);

// (x, y, z, 1) * m, all four components.
Vec4 transform(Vec3 v, const Matrix& m);
// (x, y, z, 1) * m divided by w.
Vec3 transformCoord(Vec3 v, const Matrix& m);
// (x, y, z, 0) * m: directions and normals.
Vec3 transformNormal(Vec3 v, const Matrix& m);

} // namespace gfx
