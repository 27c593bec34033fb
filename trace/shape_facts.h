#pragma once
// What a kind tells of its records besides tracing them, for whoever wants to skip them or to test
// them faster: the boxes they fit in, and the flat form of a hit test that is a sphere's or a
// plane's. The Methods slots Bounds, Inside_Bounds and Flat_Form (trace/scene_model.h) answer.

#include "base/bounding_box.h"
#include "base/vector.h"

struct Shape;

// How the one who asks records for boxes wants them made. A kind knows its own box; how far to
// widen it, for the rounding of the kind's tests and for what the asker does with it, is the
// asker's rule: every primitive hands its box to Exact or Approximate and returns what they give,
// and the records made of others (CSG records, objects, composites) combine what their parts
// give, through the wrappers, which count the levels of the walk in Depth.
class Box_Rules {
  public:
    // The box of a kind whose hit and inside tests are exact but for their rounding; sides may be
    // infinite (the slab a plane lies in).
    virtual Bounding_Box Exact(const Bounding_Box& box) = 0;
    // The box of a kind whose tests (root finding, subdivision, steps through cells) may report
    // points a little outside it, by a small share of its size; one that is not finite holds
    // nothing the asker can rely on.
    virtual Bounding_Box Approximate(const Bounding_Box& box) = 0;

    int Depth = 0;  // records being walked, for the wrappers' limit

  protected:
    ~Box_Rules() = default;
};

// Records nested deeper than this give no box (everywhere): a walk of boxes keeps to a small part
// of the stack, however deep the scene goes.
constexpr int DEEPEST_BOX_LEVEL = 64;

// The numbers a sphere's or a plane's hit test runs on (shapes/hit_tests.h), so that a search can
// run the very same test on a copy of them.
struct Flat_Numbers {
    enum Form_Kind { SPHERE, PLANE };
    Form_Kind Form = SPHERE;
    const struct Shape* Shape = nullptr;  // the primitive: its hits report its Parent
    Vector Centre;                        // a sphere's, with the square and inverse of its radius
    double Radius_Squared = 0, Inverse_Radius = 0;
    Vector Normal;  // a plane's Dot(Normal, P) + Distance = 0
    double Distance = 0;
};
