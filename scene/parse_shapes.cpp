// The shape statements: a head that names a declared shape of the same kind or gives the shape's
// own data, then transformations and the shape's own texture and colour up to its END keyword;
// and the constructive statements UNION, INTERSECTION and DIFFERENCE.

#include "base/fatal_error.h"
#include "scene/parser_internal.h"
#include "scene/shape_kinds.h"
#include "shapes/csg.h"
#include "shapes/plane.h"
#include "shapes/sphere.h"
#include "textures/texture.h"

void Parser::Parse_Shape_Items(Shape* shape, int end_kind) {
    for (;;) {
        Get_Token();
        if (Parse_Transformation(shape) || Parse_Shape_Surface(shape)) continue;
        if (Token_Id() == end_kind) return;
        Source.Expected_Error(end_kind);
    }
}

Shape* Parser::Parse_Shape(Object* owner) {
    Get_Token();
    const Shape_Kind_Row* row = Shape_Row_For_Keyword(Token_Id());
    if (row == nullptr) Source.Expected_Error(QUADRIC_TOKEN);
    Nesting_Level level(*this);
    Shape* shape = row->Parse(*this, owner);
    shape->Parent = owner;
    return shape;
}

bool Parser::Parse_Shape_Surface(Shape* shape) {
    switch (Token_Id()) {
        case TEXTURE_TOKEN: {
            // Layers of a later TEXTURE lie in front of those of earlier ones.
            Texture* layers = Private_Textures(Parse_Texture());
            Last_Layer(layers)->Next = shape->Texture;
            shape->Texture = layers;
            return true;
        }
        case COLOUR_TOKEN:
            shape->Colour = New_Colour();
            Parse_Colour(*shape->Colour);
            return true;
        default:
            return false;
    }
}

// SPHERE < centre > radius: SPHERE < 0 0 0 > 2 has Radius 2, Radius_Squared 4, Inverse_Radius 0.5.
Sphere* Parser::Parse_Sphere() {
    Sphere* sphere = nullptr;
    Get_Token();
    switch (Token_Id()) {
        case IDENTIFIER_TOKEN:
            sphere = Copy(static_cast<Sphere*>(Declared_Value(SPHERE_CONSTANT)));
            break;
        case LEFT_ANGLE_TOKEN:
            Unget_Token();
            sphere = New_Sphere();
            Parse_Vector(sphere->Center);
            Set_Sphere_Radius(*sphere, Parse_Float());
            break;
        default:
            Source.Expected_Error(LEFT_ANGLE_TOKEN);
    }
    Parse_Shape_Items(sphere, END_SPHERE_TOKEN);
    return sphere;
}

// PLANE < normal > d: the points P with Dot(normal, P) = d. The normal is kept as written
// (PLANE < 0 2 0 > 3 keeps (0, 2, 0) and stores Distance -3).
Plane* Parser::Parse_Plane() {
    Plane* plane = nullptr;
    Get_Token();
    switch (Token_Id()) {
        case IDENTIFIER_TOKEN:
            plane = Copy(static_cast<Plane*>(Declared_Value(PLANE_CONSTANT)));
            break;
        case LEFT_ANGLE_TOKEN:
            Unget_Token();
            plane = New_Plane();
            Parse_Vector(plane->Normal);
            plane->Distance = Parse_Float() * -1.0;
            break;
        default:
            Source.Expected_Error(LEFT_ANGLE_TOKEN);
    }
    Parse_Shape_Items(plane, END_PLANE_TOKEN);
    return plane;
}

// Members, then transformations of the whole record. A difference is an intersection whose
// members after the first are inverted as they are read; the members are held in the reverse of
// the file's order, so the one left as it is comes last. Any of the three END keywords closes
// any of the three statements.
CSG_Shape* Parser::Parse_Csg(Constant_Kind kind, Object* owner) {
    CSG_Shape* csg = kind == UNION_CONSTANT ? New_CSG_Union() : New_CSG_Intersection();
    csg->Parent = owner;

    for (bool members = true; members;) {
        Get_Token();
        if (Is_Shape_Keyword(Token_Id())) {
            Unget_Token();
            Shape* member = Parse_Shape(owner);
            if (kind == DIFFERENCE_CONSTANT && csg->Children != nullptr) Invert(member);
            Add_To_List(member, member->Next, csg->Children);
        } else if (Token_Id() == IDENTIFIER_TOKEN) {
            // A declared CSG shape of any of the three kinds replaces what was read before it.
            csg = Copy(static_cast<CSG_Shape*>(Declared_Value(kind, true)));
            csg->Parent = owner;
            Set_Parent(csg, owner);
        } else {
            Unget_Token();
            members = false;
        }
    }

    int end_kind = kind == UNION_CONSTANT          ? END_UNION_TOKEN
                   : kind == INTERSECTION_CONSTANT ? END_INTERSECTION_TOKEN
                                                   : END_DIFFERENCE_TOKEN;
    for (;;) {
        Get_Token();
        if (Parse_Transformation(csg)) continue;
        switch (Token_Id()) {
            case END_UNION_TOKEN:
            case END_INTERSECTION_TOKEN:
            case END_DIFFERENCE_TOKEN:
                return csg;
            default:
                Source.Expected_Error(end_kind);
        }
    }
}
