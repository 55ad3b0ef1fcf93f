/*
 * Builds, multiplies, inverts and applies 4x4 float matrices for row vectors, so in a * b the
 * effect of a comes first. The factories start from a default Matrix, the identity, so an entry
 * they leave alone is 0 or, on the diagonal, 1. A view matrix times a projection takes a world
 * point to clip space, and transformCoord then divides by w. No state is kept between calls.
 */
#include "platform/gfx/math.h"

namespace gfx {

Matrix Matrix::scaling(float sx, float sy, float sz)
{
    Matrix r;
    r.m[0][0] = sx;
    r.m[1][1] = sy;
    r.m[2][2] = sz;
    return r;
}

Matrix Matrix::translation(float x, float y, float z)
{
    Matrix r;
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

Matrix Matrix::rotationZ(float radians)
{
    Matrix r;
    float c = std::cos(radians), s = std::sin(radians);
    // Row 0 is where the x axis lands: (1, 0, 0) becomes (c, s, 0), so a positive angle turns x
    // towards y.
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

Matrix Matrix::lookAtRH(Vec3 eye, Vec3 at, Vec3 up)
{
    // If eye equals at, or up is parallel to the view line, normalize leaves a zero axis and the
    // matrix is singular.
    Vec3 z = normalize(eye - at);
    Vec3 x = normalize(cross(up, z));
    Vec3 y = cross(z, x);
    Matrix r;
    r.m[0][0] = x.x;
    r.m[0][1] = y.x;
    r.m[0][2] = z.x;
    r.m[0][3] = 0;
    r.m[1][0] = x.y;
    r.m[1][1] = y.y;
    r.m[1][2] = z.y;
    r.m[1][3] = 0;
    r.m[2][0] = x.z;
    r.m[2][1] = y.z;
    r.m[2][2] = z.z;
    r.m[2][3] = 0;
    r.m[3][0] = -dot(x, eye);
    r.m[3][1] = -dot(y, eye);
    r.m[3][2] = -dot(z, eye);
    r.m[3][3] = 1;
    return r;
}

Matrix Matrix::perspectiveOffCenterRH(float l, float r, float b, float t, float zn, float zf)
{
    Matrix p;
    p.m[0][0] = 2 * zn / (r - l);
    p.m[1][1] = 2 * zn / (t - b);
    p.m[2][0] = (l + r) / (r - l);
    p.m[2][1] = (t + b) / (t - b);
    // Depth runs from 0 at z = -zn to 1 at z = -zf. With zn = 1 and zf = 3 both terms are -1.5: z
    // = -3 gives 4.5 - 1.5 = 3, divided by w = 3.
    p.m[2][2] = zf / (zn - zf);
    p.m[2][3] = -1;
    p.m[3][2] = zn * zf / (zn - zf);
    // Clears the identity's 1, so that w is exactly -z.
    p.m[3][3] = 0;
    return p;
}

Matrix Matrix::orthoOffCenterRH(float l, float r, float b, float t, float zn, float zf)
{
    Matrix p;
    p.m[0][0] = 2 / (r - l);
    p.m[1][1] = 2 / (t - b);
    p.m[2][2] = 1 / (zn - zf);
    p.m[3][0] = (l + r) / (l - r);
    p.m[3][1] = (t + b) / (b - t);
    p.m[3][2] = zn / (zn - zf);
    return p;
}

Matrix Matrix::transformation2D(
    const Vec2* scalingCentre, const Vec2* scaling, const Vec2* rotationCentre, float rotation, const Vec2* translation)
{
    Matrix r;
    if (scaling) {
        Vec2 c = scalingCentre ? *scalingCentre : Vec2{};
        // Moves the centre to the origin, scales and moves back: with centre 10 and factor 2, x =
        // 12 goes to 2, 4, then 14.
        r = Matrix::translation(-c.x, -c.y, 0) * Matrix::scaling(scaling->x, scaling->y, 1) *
            Matrix::translation(c.x, c.y, 0);
    }
    if (rotation != 0) {
        Vec2 c = rotationCentre ? *rotationCentre : Vec2{};
        // This follows the scale, so rotationCentre is in already scaled coordinates.
        r = r * Matrix::translation(-c.x, -c.y, 0) * Matrix::rotationZ(rotation) * Matrix::translation(c.x, c.y, 0);
    }
    if (translation)
        r = r * Matrix::translation(translation->x, translation->y, 0);
    return r;
}

// The comparison is exact: a matrix off by one rounding step is not the identity.
bool Matrix::isIdentity() const { return *this == Matrix{}; }

Matrix operator*(const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

Matrix transpose(const Matrix& m)
{
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m.m[j][i];
    return r;
}

bool inverse(const Matrix& m, Matrix* out)
{
    // Gauss-Jordan with partial pivoting, in double so that look-at matrices at UTM
    // coordinates (translations of millions of metres) keep their precision.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // The left half starts as m and the right half as the identity; the row steps that
            // reduce the left to the identity turn the right into the inverse.
            a[i][j] = m.m[i][j];
            a[i][j + 4] = i == j ? 1 : 0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col]))
                pivot = row;
        if (std::fabs(a[pivot][col]) < 1e-30)
            return false;
        if (pivot != col)
            for (int j = 0; j < 8; ++j)
                std::swap(a[pivot][j], a[col][j]);
        double inv = 1.0 / a[col][col];
        for (int j = 0; j < 8; ++j)
            a[col][j] *= inv;
        for (int row = 0; row < 4; ++row) {
            if (row == col || a[row][col] == 0)
                continue;
            // Kept in a local because the loop zeroes a[row][col] when j reaches col, while later
            // columns still need the factor.
            double f = a[row][col];
            for (int j = 0; j < 8; ++j)
                a[row][j] -= f * a[col][j];
        }
    }
    // Written only after every pivot has passed, and m was copied at the start, so out may point
    // to m itself.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out->m[i][j] = static_cast<float>(a[i][j + 4]);
    return true;
}

Vec4 transform(Vec3 v, const Matrix& m)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
        v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
        v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2],
        v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3]};
}

Vec3 transformCoord(Vec3 v, const Matrix& m)
{
    Vec4 r = transform(v, m);
    // A point with w = 0 has no finite image and comes back as (0, 0, 0).
    float inv = r.w != 0 ? 1.0f / r.w : 0.0f;
    return {r.x * inv, r.y * inv, r.z * inv};
}

Vec3 transformNormal(Vec3 v, const Matrix& m)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
        v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

} // namespace gfx
