#pragma once
// Filling grids of directions: the camera's, and the faces of the cubes of lights and of flat
// spheres rays leave. A cell lists, in list order, every item whose box can be seen through it.
//
// A hit at depth t along a ray from the grid's point q0 lies in its entry's box; seen
// from q0 it lies in the direction of the ray, up to the rounding of q0 + t d, which turns it by
// at most 1.1e-13 |q| / |q - q0| (|q - q0| is at least 0.001, the least depth). A shadow ray
// starts at the lit point and runs to the light, so its hits seen from the light lie along the
// direction of the point up to 4.4e-13 times the ray's length more. A box's footprint on the
// camera grid's plane is the hull of its corners' (all in front, or it covers every cell), on a
// cube's face the span of its points' directions (Face_Footprint); either is widened by Margin,
// which holds these turns (scaled by the most a direction's turn can move its point on the plane)
// for boxes and rays within the reach the tracer checks.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "accel/acceleration.h"
#include "accel/build_item.h"
#include "base/bounding_box.h"
#include "base/vector.h"

struct Frame;
struct Frame_Entry;

// The camera grid's cells are this many pixels wide and high, or a half or a quarter of it down
// to SMALLEST_CAMERA_CELL when more than one cell in CROWDED_SHARE is crowded (cells of a pixel
// would list a large scene's items over again for little more speed).
constexpr int CAMERA_CELL_PIXELS = 8;
constexpr int SMALLEST_CAMERA_CELL = 2;
constexpr size_t CROWDED_SHARE = 64;
constexpr int32_t CROWDED_CELL = 48;
constexpr size_t MOST_LIGHT_GRIDS = 32;
constexpr double GRID_TOLERANCE = 1e-6;  // times the scale: the widening a grid's boxes allow
constexpr double GRID_REACH = 1000;      // times the scale: the longest shadow ray a cube serves
// Times the scale: how far out on every axis a shadow ray may start to use its light's cube.
// Beyond the safe extent a ray's hits need the far widening FAR_WIDENING (reach + scale) besides
// the boxes' margins, as the hierarchy's boxes are widened for it: the cubes' boxes hold that
// widening at this reach on top of the grids' tolerance, of which a stretched direction takes no
// more than within the safe extent (Far_Shadow_Stretch is worked out at this reach). Which cell
// the hits are seen in from the light depends on the ray's length, which Grid_Reach bounds as
// before, and on the rounding of origin - light, which adds at most 1.1e-16 (|origin| + |light|)
// / 0.002 to the turn (no hit counts on a ray shorter than 0.002): at this reach a few hundredths
// of what Margin holds.
constexpr double CUBE_EXTENT = 64;

// The grids read an item's box, code and entry.
using Grid_Item = Build_Item;

// How much of a grid a box's footprint covers: none of it, all of it, or the cells given.
enum class Footprint { None, Whole, Part };

// The cells [column0, column1] x [row0, row1] holding the span [u_low, u_high] x [v_low, v_high]
// of a grid's plane, widened by Margin; None when no cell does.
Footprint Cells_Of_Span(const Direction_Grid& grid, double u_low, double u_high, double v_low,
                        double v_high, int32_t& column0, int32_t& column1, int32_t& row0,
                        int32_t& row1);
// The cells the box can be seen through from origin on a grid's own plane: the hull of its
// corners' points, or the whole grid when a corner lies behind.
Footprint Box_Footprint(const Direction_Grid& grid, const Vector& origin, const Bounding_Box& box,
                        int32_t& column0, int32_t& column1, int32_t& row0, int32_t& row1);
// The cells of a cube's face (along axis, on the side of sign) through which points of the box
// can be seen from origin.
Footprint Face_Footprint(const Direction_Grid& grid, int axis, double sign, const Bounding_Box& box,
                         const Vector& origin, int32_t& column0, int32_t& column1, int32_t& row0,
                         int32_t& row1);
// Fills the grid's cells with the items (in their order) seen from origin, leaving out skip; a
// cell seen through by more than CROWDED_CELL items is crowded and lists none. A face of a cube
// (cube_axis 0 to 2, cube_sign +1 or -1) takes Face_Footprint, any other grid Box_Footprint.
// Each box is taken Widened by widen when that is not 0 (one list of boxes then serves grids of
// different tolerances).
void Fill_Grid(Direction_Grid& grid, const Vector& origin, const std::vector<Grid_Item>& items,
               const Frame_Entry* skip, int cube_axis = -1, double cube_sign = 1, double widen = 0);
// The camera's grid for the frame's picture, with cells of cell_pixels x cell_pixels; false when
// the camera's vectors are too near one plane, or the grid would need too many cells.
bool Make_Camera_Grid(const Frame& frame, double scale, int cell_pixels, Direction_Grid& grid);
// How many of the grid's cells are crowded.
size_t Crowded_Cells(const Direction_Grid& grid);
// The six faces of a cube of cells x cells each: face 2k looks along +axis k, face 2k + 1 along
// -axis k.
void Make_Cube_Faces(Direction_Grid (&faces)[6], int cells, double scale);
