#pragma once
// Constructive solid geometry: unions and intersections of member shapes. A difference is an
// intersection whose members after the first were inverted when the scene was read. CSG records
// have no surface of their own; every hit names one of their primitive members.

#include "trace/scene_model.h"

extern const struct Methods CSG_Union_Methods;
extern const struct Methods CSG_Intersection_Methods;

CSG_Shape* New_CSG_Union();
CSG_Shape* New_CSG_Intersection();
