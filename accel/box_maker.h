#pragma once
// The rules the acceleration's boxes are made by (Box_Rules, trace/shape_facts.h), and why they
// hold every hit.
//
// Why no hit is ever pruned. A box here must hold every point, along a ray starting within
// Safe_Extent, at the depth an entry reports a hit (and, for the Bounded list, every point of
// its bounds a ray can meet or start in). Each primitive's box is worked out from its records and
// widened by a margin of 2e-6 s, s being the largest coordinate of any primitive box, the camera
// and 1, which serves rays starting within 4 s on every axis; a ray starting farther out widens
// every box it tests by a further 2e-7 (its reach + s), for the same argument with its reach.
// - A sphere's test fails when its half chord squared is below 0.001. Its rounding error is a few
//   units in the last place of the squared distance oc^2 between the origin and the centre, at
//   most about 1.4e-13 s^2 for |oc| <= sqrt(3) x 5 s. So a reported hit means the line passes
//   the centre closer than sqrt(r^2 + 1.4e-13 s^2), and the point at the reported depth lies
//   within r + 4e-7 s of it: inside the margin, with room for the box tests' own rounding (a few
//   units in the last place of coordinates below 5 s).
// - A plane's crossing at depth t is off the plane by a few units in the last place of the
//   origin's distance from it; an axis-aligned plane's box is a slab around it.
// - Inside tests have a slack of 0.001: a sphere's inside reaches sqrt(r^2 + 0.001) from its
//   centre, an axis-aligned plane's (0.001 - d) / n along its axis.
// - Kinds whose tests are approximate give their box as such (Box_Rules::Approximate): it is
//   widened by a hundredth of its size and 0.002 besides the margin, for the tolerances of their
//   own tests. Their insides are not bounded.
// Combining, as the kinds' own Bounds and Inside_Bounds do it: a union's hits and inside are the
// union of its members'; an intersection's hits are each member's hits inside all the others, its
// inside the meet of theirs; an object's hits are its shape's inside every clip, a composite's its
// children's inside every clip. Bounds never cut hits, so an entry whose hits have no finite box
// but whose every bound has one is only tested when the ray meets the meet of its bounds' boxes
// (at any depth, or starting inside).

#include <algorithm>
#include <cmath>

#include "base/bounding_box.h"
#include "trace/scene_model.h"

constexpr double RELATIVE_MARGIN = 2e-6;     // times the scale: every primitive box's margin
constexpr double SAFE_FACTOR = 4;            // times the scale: the extent rays may start in for it
constexpr double OTHER_KIND_SHARE = 0.01;    // of its size, for an approximate kind's box
constexpr double OTHER_KIND_MARGIN = 0.002;  // besides, for its tests' own tolerances

// The rules the structure's boxes are made by: every primitive's box widened by the margin, and
// the box of a kind whose tests are approximate by a hundredth of its size and 0.002 besides. The
// first pass (margin 0) only learns the scale, the largest finite coordinate of any primitive's
// own box.
class Box_Maker : public Box_Rules {
  public:
    explicit Box_Maker(double margin) : margin_(margin) {}
    double Scale() const { return scale_; }

    Bounding_Box Exact(const Bounding_Box& box) override {
        Note(box);
        return Widened(box, margin_);
    }
    Bounding_Box Approximate(const Bounding_Box& box) override {
        if (!Is_Finite(box)) return Everything_Box();
        Note(box);
        const double size = std::max(
            {box.Upper.x - box.Lower.x, box.Upper.y - box.Lower.y, box.Upper.z - box.Lower.z});
        return Widened(box, OTHER_KIND_SHARE * size + OTHER_KIND_MARGIN + margin_);
    }

    // What a ray must meet, or start in, to pass every bound of the entry.
    Bounding_Box Reach(const Frame_Entry* entry) {
        Bounding_Box box = Everything_Box();
        for (const Shape* bound = entry->Bounds; bound != nullptr; bound = bound->Next)
            box =
                Box_Intersection(box, Box_Union(Bounds(bound, *this), Inside_Bounds(bound, *this)));
        return box;
    }

  private:
    void Noted(double coordinate) {
        if (std::isfinite(coordinate)) scale_ = std::max(scale_, std::fabs(coordinate));
    }
    void Note(const Bounding_Box& box) {
        Noted(box.Lower.x), Noted(box.Lower.y), Noted(box.Lower.z);
        Noted(box.Upper.x), Noted(box.Upper.y), Noted(box.Upper.z);
    }
    const double margin_;
    double scale_ = 0;
};
