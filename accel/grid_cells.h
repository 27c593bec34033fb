#pragma once
// Which cell of a grid of directions a direction falls in: a grid's own plane (the camera's), or
// the face of a cube of six that looks along the direction's largest component.

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "accel/acceleration.h"
#include "base/vector.h"

// The cell of the grid the direction falls in; false outside the grid or in a crowded cell.
inline bool Cell_Of(const Direction_Grid& grid, const Vector& d, size_t& cell) {
    const double a = grid.Basis[0][0] * d.x + grid.Basis[0][1] * d.y + grid.Basis[0][2] * d.z;
    const double b = grid.Basis[1][0] * d.x + grid.Basis[1][1] * d.y + grid.Basis[1][2] * d.z;
    const double c = grid.Basis[2][0] * d.x + grid.Basis[2][1] * d.y + grid.Basis[2][2] * d.z;
    if (!(c > 0)) return false;
    const double u = (a / c - grid.U0) * grid.U_Scale;
    const double v = (b / c - grid.V0) * grid.V_Scale;
    if (!(u >= 0 && u < grid.Columns && v >= 0 && v < grid.Rows)) return false;
    cell = static_cast<size_t>(static_cast<int32_t>(v)) * static_cast<size_t>(grid.Columns) +
           static_cast<size_t>(static_cast<int32_t>(u));
    return grid.Crowded[cell] == 0;
}

// The cell of a cube of six grids (a light's, a sphere's) that the vector seen from its centre
// falls in: the face looking along its largest component, on its side. False for a crowded cell
// or a vector that is not finite.
inline bool Cube_Cell(const Direction_Grid (&faces)[6], const Vector& seen,
                      const Direction_Grid*& face, size_t& cell) {
    const double x = std::fabs(seen.x), y = std::fabs(seen.y), z = std::fabs(seen.z);
    // The face's basis only picks and signs components: (a, b, c) are the next two components
    // and |along|, as its products with ones and zeros give them.
    double a, b, c;
    int face_number;
    if (x >= y && x >= z) {
        face_number = seen.x < 0 ? 1 : 0;
        a = seen.y, b = seen.z, c = x;
    } else if (y >= z) {
        face_number = seen.y < 0 ? 3 : 2;
        a = seen.z, b = seen.x, c = y;
    } else {
        face_number = seen.z < 0 ? 5 : 4;
        a = seen.x, b = seen.y, c = z;
    }
    face = &faces[face_number];
    // No cell test is needed once c is a positive finite number: c, the largest magnitude, is
    // finite only when all three components are (callers never pass a component that is not a
    // number). Then |a| and |b| are at most c, so a / c and b / c (rounded, and rounding
    // keeps order) lie in [-1, 1]; with U0 = V0 = -1.01 and U_Scale = V_Scale = cells / 2.02,
    // u and v lie within [0.0099 cells / 2.02, 2.0101 cells / 2.02], well inside [0, cells)
    // whatever the rounding of the subtraction and the product.
    if (!(c > 0 && c <= DBL_MAX)) return false;
    const double u = (a / c - face->U0) * face->U_Scale;
    const double v = (b / c - face->V0) * face->V_Scale;
    cell = static_cast<size_t>(static_cast<int32_t>(v)) * static_cast<size_t>(face->Columns) +
           static_cast<size_t>(static_cast<int32_t>(u));
    return face->Crowded[cell] == 0;
}
