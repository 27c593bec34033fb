// Builds the acceleration: sorts the frame's entries into flat copies, boxed entries and the
// rest, builds the hierarchy and the grids, and hands the frame the search through them.

#include "accel/acceleration_build.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "accel/acceleration.h"
#include "accel/box_maker.h"
#include "accel/grid_build.h"
#include "accel/hierarchy_build.h"
#include "accel/parallel_tasks.h"
#include "trace/scene_model.h"
#include "trace/shading.h"

namespace {

// The cubes of the rays leaving flat spheres, for every flat sphere some ray may leave. A cube
// lists, for each cell, the items whose boxes less the source box (widened by tolerance for the
// rounding of the subtractions, a few units in the last place of numbers within the safe
// extent) can be seen from the point 0 through the cell: the sphere itself and any box
// overlapping the source's are seen through every cell. Filling a cube's faces for one item
// costs about what a few reflected rays save, so the cubes are made only while their number
// times the items' stays within a share of the picture's pixels (and a small scene's cubes
// always).
constexpr size_t PIXELS_PER_SPHERE_CUBE_PAIR = 64;
constexpr size_t LEAST_SPHERE_CUBE_PAIRS = 1024;
constexpr int SPHERE_CUBE_CELLS = 8;

// The items' boxes are taken Widened by tolerance, as the camera grid takes them.
void Make_Sphere_Cubes(Acceleration& acceleration, const std::vector<Grid_Item>& items,
                       double tolerance, size_t pixels) {
    auto box_of = [&](size_t i) { return Widened(items[i].Box, tolerance); };
    const size_t most_pairs =
        std::max(LEAST_SPHERE_CUBE_PAIRS, pixels / PIXELS_PER_SPHERE_CUBE_PAIR);
    // One source alone would make more pairs than that: no cube is made, and a large scene's
    // spheres need not be looked at.
    if (items.size() > most_pairs) return;
    const double safe = acceleration.Safe_Extent;
    auto within_safe = [safe](const Bounding_Box& box) {
        return box.Lower.x >= -safe && box.Lower.y >= -safe && box.Lower.z >= -safe &&
               box.Upper.x <= safe && box.Upper.y <= safe && box.Upper.z <= safe;
    };
    std::vector<size_t> sources;
    for (size_t i = 0; i < items.size(); ++i) {
        const int32_t code = items[i].Code;
        if (code < 0) continue;
        const Flat_Sphere& sphere = acceleration.Spheres[static_cast<size_t>(code)];
        if (Describe_Surface(sphere.Shape, sphere.Owner).May_Leave_Rays &&
            within_safe(Widened(box_of(i), 2 * REFLECTION_OFFSET)))
            sources.push_back(i);
    }
    // (A hit names its cube in 16 bits.)
    if (sources.empty() || sources.size() >= INT16_MAX ||
        sources.size() * items.size() > most_pairs)
        return;
    acceleration.Sphere_Cubes.resize(sources.size());
    std::vector<Grid_Item> seen(items);
    for (size_t k = 0; k < sources.size(); ++k) {
        Sphere_Cube& cube = acceleration.Sphere_Cubes[k];
        const Grid_Item& source = items[sources[k]];
        // The ray leaves a point of the sphere's box, a mirror ray REFLECTION_OFFSET further out.
        cube.Source = Widened(box_of(sources[k]), 2 * REFLECTION_OFFSET);
        for (size_t i = 0; i < items.size(); ++i) {
            const Bounding_Box box = box_of(i);
            seen[i].Box.Lower = Vector_Sub(box.Lower, cube.Source.Upper);
            seen[i].Box.Upper = Vector_Sub(box.Upper, cube.Source.Lower);
            seen[i].Box = Widened(seen[i].Box, tolerance);
        }
        Make_Cube_Faces(cube.Faces, SPHERE_CUBE_CELLS, acceleration.Scale);
        for (int face = 0; face < 6; ++face)
            Fill_Grid(cube.Faces[face], Vector{0, 0, 0}, seen, nullptr, face / 2,
                      face % 2 == 0 ? 1 : -1);
        acceleration.Spheres[static_cast<size_t>(source.Code)].Leaving_Cube =
            static_cast<int16_t>(k + 1);
    }
}

// Moves every record to its place (a permutation: place[i] is where record i goes), in place, so
// that no second copy of a large scene's records is ever held.
template <typename Record>
void Move_To_Places(std::vector<Record>& records, std::vector<int32_t> place) {
    for (size_t i = 0; i < records.size(); ++i) {
        while (place[i] != static_cast<int32_t>(i)) {
            const size_t target = static_cast<size_t>(place[i]);
            std::swap(records[i], records[target]);
            std::swap(place[i], place[target]);
        }
    }
}

// Puts the items back in the order they were made in, their list indices rising, wherever the
// hierarchy's build left them, moving each once into its place.
void Put_In_List_Order(std::vector<Build_Item>& items) {
    int32_t most = -1;
    for (const Build_Item& item : items) most = std::max(most, item.Index);
    std::vector<int32_t> rank(static_cast<size_t>(most) + 1, -1);
    for (const Build_Item& item : items) rank[static_cast<size_t>(item.Index)] = 0;
    int32_t next = 0;
    for (int32_t& place : rank)
        if (place == 0) place = next++;
    std::vector<int32_t> place(items.size());
    for (size_t i = 0; i < items.size(); ++i) place[i] = rank[static_cast<size_t>(items[i].Index)];
    std::vector<int32_t>().swap(rank);
    Move_To_Places(items, std::move(place));
}

// Stores the flat spheres and the boxed entries in the order the leaves list them, and renumbers
// the leaves' and the grids' items to match: neighbouring leaves then hold neighbouring records,
// so a ray through a large scene meets fewer cache lines. Every sphere and every boxed entry is
// in exactly one leaf; the order of the list, which decides ties, is their Index and stays.
void Store_In_Leaf_Order(Acceleration& acceleration, std::vector<Grid_Item>& grid_items) {
    std::vector<int32_t> sphere_place(acceleration.Spheres.size(), -1);
    std::vector<int32_t> boxed_place(acceleration.Boxed.size(), -1);
    size_t spheres = 0, boxed = 0;
    for (const int32_t code : acceleration.Items) {
        if (code >= 0)
            sphere_place[static_cast<size_t>(code)] = static_cast<int32_t>(spheres++);
        else
            boxed_place[static_cast<size_t>(-1 - code)] = static_cast<int32_t>(boxed++);
    }
    if (spheres != acceleration.Spheres.size() || boxed != acceleration.Boxed.size())
        return;  // (never: then the records keep the list's order)
    auto renumber = [&](int32_t code) {
        return code >= 0 ? sphere_place[static_cast<size_t>(code)]
                         : -1 - boxed_place[static_cast<size_t>(-1 - code)];
    };
    for (int32_t& code : acceleration.Items) code = renumber(code);
    for (Grid_Item& item : grid_items) item.Code = renumber(item.Code);
    Move_To_Places(acceleration.Spheres, std::move(sphere_place));
    Move_To_Places(acceleration.Boxed, std::move(boxed_place));
}

// How many records of each list Sort_Entries makes.
struct Entry_Counts {
    size_t Spheres = 0, Planes = 0, Boxed = 0;
};

// Sorts every entry into its list, with the boxes the maker gives. Without Store it only asks the
// maker for the very boxes, in the very order (so the maker learns the same scale), and counts
// what would be stored, so that the lists can be made at their full size at once.
template <bool Store>
void Sort_Entries(const Frame& frame, Box_Maker& maker, Acceleration& acceleration,
                  std::vector<Hierarchy_Item>& items, Entry_Counts& counts) {
    const Vector origin = frame.View_Point.Location;
    int32_t index = 0;
    for (const Frame_Entry* entry = frame.Objects; entry != nullptr; entry = entry->Next, ++index) {
        Flat_Numbers numbers;
        // A flat sphere's owner stands for its entry too (which light's shadow rays skip it).
        if (Flat_Form(entry, numbers) &&
            (numbers.Form != Flat_Numbers::SPHERE || numbers.Shape->Parent == entry)) {
            const Shape* shape = numbers.Shape;
            if constexpr (!Store) {
                if (numbers.Form == Flat_Numbers::SPHERE) {
                    Bounds(shape, maker);
                    ++counts.Spheres;
                } else {
                    ++counts.Planes;
                }
                continue;
            }
            const Surface_Facts facts = Describe_Surface(shape, shape->Parent);
            if (numbers.Form == Flat_Numbers::SPHERE) {
                Flat_Sphere flat;
                flat.Center = numbers.Centre;
                flat.Radius_Squared = numbers.Radius_Squared;
                flat.Index = index;
                flat.Shape = shape;
                flat.Owner = shape->Parent;
                flat.Plain_Layer = facts.Plain_Layer;
                flat.Stops_Light = facts.Stops_Light;
                const Bounding_Box box = Bounds(shape, maker);
                items.push_back({box, static_cast<int32_t>(acceleration.Spheres.size()), index,
                                 entry, numbers.Centre});
                acceleration.Spheres.push_back(flat);
            } else {
                Flat_Plane flat;
                flat.Normal = numbers.Normal;
                flat.Distance = numbers.Distance;
                flat.Primary_Numerator = -(Dot(numbers.Normal, origin) + numbers.Distance);
                flat.Index = index;
                flat.Shape = shape;
                flat.Owner = shape->Parent;
                flat.Entry = entry;
                flat.Plain_Layer = facts.Plain_Layer;
                flat.Stops_Light = facts.Stops_Light;
                acceleration.Planes.push_back(flat);
            }
            continue;
        }
        Bounded_Entry boxed;
        boxed.Entry = entry;
        boxed.Index = index;
        boxed.Box = Bounds(entry, maker);
        if (Is_Finite(boxed.Box) && !Is_Empty(boxed.Box)) {
            ++counts.Boxed;
            if constexpr (!Store) continue;
            const Vector centre = Vector_Scale(Vector_Add(boxed.Box.Lower, boxed.Box.Upper), 0.5);
            items.push_back({boxed.Box, -1 - static_cast<int32_t>(acceleration.Boxed.size()), index,
                             entry, centre});
            acceleration.Boxed.push_back(Boxed_Entry{entry, index});
            continue;
        }
        boxed.Box = maker.Reach(entry);
        if constexpr (!Store) continue;
        if (Is_Finite(boxed.Box) && !Is_Empty(boxed.Box))
            acceleration.Bounded.push_back(boxed);
        else
            acceleration.Always.push_back(Boxed_Entry{entry, index});
    }
}

}  // namespace

void Prepare_Acceleration(Frame& frame, int threads) {
    frame.Query = nullptr;
    if (frame.Objects == nullptr) return;

    // The first pass learns the scale every margin is taken from.
    Box_Maker scout(0);
    Entry_Counts counts;
    try {
        Acceleration unused;
        std::vector<Hierarchy_Item> none;
        Sort_Entries<false>(frame, scout, unused, none, counts);
    } catch (const std::bad_alloc&) {
        return;
    }
    const Vector& camera = frame.View_Point.Location;
    const double scale = std::max(
        {1.0, scout.Scale(), std::fabs(camera.x), std::fabs(camera.y), std::fabs(camera.z)});

    // Without the memory for it the render tests every object, as it would with the option off.
    try {
        auto query = std::make_unique<Accelerated_Query>();
        Acceleration* const acceleration = &query->Structure;
        acceleration->Safe_Extent = SAFE_FACTOR * scale;
        acceleration->Scale = scale;
        Box_Maker maker(RELATIVE_MARGIN * scale);
        std::vector<Hierarchy_Item> items;
        acceleration->Primary_Origin = frame.View_Point.Location;
        acceleration->Spheres.reserve(counts.Spheres);
        acceleration->Planes.reserve(counts.Planes);
        acceleration->Boxed.reserve(counts.Boxed);
        items.reserve(counts.Spheres + counts.Boxed);
        Entry_Counts stored;
        Sort_Entries<true>(frame, maker, *acceleration, items, stored);
        const double tolerance = GRID_TOLERANCE * scale;
        acceleration->Cube_Extent = CUBE_EXTENT * scale;
        const double cube_tolerance =
            tolerance + FAR_WIDENING * (acceleration->Cube_Extent + scale);
        Build_Hierarchy(items, *acceleration, threads);
        Pair_Children(*acceleration);
        // The items, back in list order, are the grids' (each grid widens their boxes by its
        // own tolerance).
        Put_In_List_Order(items);
        std::vector<Grid_Item>& grid_items = items;
        Store_In_Leaf_Order(*acceleration, grid_items);
        Opacity& opaque = acceleration->Opaque_Hierarchy;
        opaque.Flat = opaque.Textured = acceleration->Boxed.empty();
        for (const Flat_Sphere& sphere : acceleration->Spheres) {
            opaque.Flat = opaque.Flat && sphere.Stops_Light.Flat;
            opaque.Textured = opaque.Textured && sphere.Stops_Light.Textured;
        }
        acceleration->Grid_Tolerance = tolerance;
        acceleration->Grid_Reach = GRID_REACH * scale;
        // The stretch of a direction whose widening (as the tracer works it out, for the
        // distances from an origin within reach) stays within the tolerance, with room for the
        // rounding of the division.
        auto stretch_for = [&](double reach) {
            const double distances = 1.75 * (reach + scale);
            return 0.99 * tolerance / (4 * distances + 40 * distances * distances);
        };
        const Vector& camera = frame.View_Point.Location;
        acceleration->Camera_Stretch =
            stretch_for(std::max({std::fabs(camera.x), std::fabs(camera.y), std::fabs(camera.z)}));
        acceleration->Shadow_Stretch = stretch_for(acceleration->Safe_Extent);
        acceleration->Far_Shadow_Stretch = stretch_for(acceleration->Cube_Extent);
        if (!grid_items.empty()) {
            acceleration->Camera = frame.View_Point.Location;
            // Smaller cells list fewer items each, so that fewer camera rays walk the hierarchy;
            // a grid of a size already filled is kept when a smaller one cannot be made. Cells a
            // quarter as wide are tried next when many are crowded, half as wide otherwise.
            for (int pixels = CAMERA_CELL_PIXELS; pixels >= SMALLEST_CAMERA_CELL;) {
                Direction_Grid grid;
                if (!Make_Camera_Grid(frame, scale, pixels, grid)) break;
                acceleration->Camera_Grid = Direction_Grid{};  // not held twice while filling
                Fill_Grid(grid, acceleration->Camera, grid_items, nullptr, -1, 1, tolerance);
                const size_t crowded = Crowded_Cells(grid), cells = grid.Crowded.size();
                acceleration->Camera_Grid = std::move(grid);
                acceleration->Has_Camera_Grid = true;
                if (crowded * CROWDED_SHARE <= cells || pixels == SMALLEST_CAMERA_CELL) break;
                pixels =
                    std::max(crowded * 8 > cells ? pixels / 4 : pixels / 2, SMALLEST_CAMERA_CELL);
            }
            const int cells = static_cast<int>(std::min(
                256.0, std::max(16.0, 4 * std::sqrt(static_cast<double>(grid_items.size())))));
            for (const Object* light = frame.Light_Sources;
                 light != nullptr && acceleration->Lights.size() < MOST_LIGHT_GRIDS;
                 light = light->Next_Light) {
                // The cube's cell lookup counts on a finite position (see Light_Cell).
                const Vector& position = light->Light_Position;
                if (!std::isfinite(position.x) || !std::isfinite(position.y) ||
                    !std::isfinite(position.z))
                    continue;
                acceleration->Lights.emplace_back();
                Light_Grid& grid = acceleration->Lights.back();
                grid.Light = light;
                grid.Position = light->Light_Position;
                Make_Cube_Faces(grid.Faces, cells, scale);
            }
            // Each face is filled on its own, whichever thread fills it.
            Run_Tasks(acceleration->Lights.size() * 6, threads, [&](size_t task) {
                Light_Grid& grid = acceleration->Lights[task / 6];
                const int face = static_cast<int>(task % 6);
                Fill_Grid(grid.Faces[face], grid.Position, grid_items, grid.Light, face / 2,
                          face % 2 == 0 ? 1 : -1, cube_tolerance);
            });
        }
        Make_Sphere_Cubes(*acceleration, grid_items, tolerance,
                          static_cast<size_t>(std::max<int>(frame.Screen_Width, 0)) *
                              static_cast<size_t>(std::max<int>(frame.Screen_Height, 0)));
        if (!frame.Records->Adopt(query.get())) return;
        frame.Query = query.release();
    } catch (const std::bad_alloc&) {
    }
}
