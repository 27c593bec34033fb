// The statements of the triangles, the quadric and the polynomial surfaces: TRIANGLE,
// SMOOTH_TRIANGLE, QUADRIC, CUBIC, QUARTIC and POLY. Each has a head that names a declared shape
// of its kind or gives the shape's own numbers, then transformations, texture and colour up to
// its END keyword.

#include <cstdio>
#include <initializer_list>
#include <utility>

#include "base/fatal_error.h"
#include "scene/parser_internal.h"
#include "shapes/poly.h"
#include "shapes/quadric.h"
#include "shapes/triangle.h"
#include "textures/texture.h"

namespace {

// The items after a shape's head, up to any of its END keywords; anything else is an error
// naming the first of them. sturm, when given, is the flag the item STURM sets.
void Parse_Items(Parser& parser, Shape* shape, std::initializer_list<int> ends,
                 int16_t* sturm = nullptr) {
    for (;;) {
        parser.Get_Token();
        if (parser.Parse_Transformation(shape) || parser.Parse_Shape_Surface(shape)) continue;
        if (sturm != nullptr && parser.Token_Id() == STURM_TOKEN) {
            *sturm = 1;
            continue;
        }
        for (int end : ends)
            if (parser.Token_Id() == end) return;
        parser.Source.Expected_Error(*ends.begin());
    }
}

// A degenerate triangle is reported at once and the reading goes on, so one run names every such
// triangle; the scene is refused when it has been read to its end.
void Check_Triangle(Parser& parser, Triangle& triangle) {
    if (Compute_Triangle(triangle)) return;
    std::fprintf(stderr, "Degenerate triangle on line %d.  Please remove.\n",
                 parser.Current().Line_Number);
    parser.Degenerate_Found = true;
}

}  // namespace

// TRIANGLE < P1 > < P2 > < P3 >.
Triangle* Parser::Parse_Triangle() {
    Triangle* triangle = nullptr;
    Get_Token();
    switch (Token_Id()) {
        case IDENTIFIER_TOKEN:
            triangle = Copy(static_cast<Triangle*>(Declared_Value(TRIANGLE_CONSTANT)));
            break;
        case LEFT_ANGLE_TOKEN:
            Unget_Token();
            triangle = New_Triangle();
            Parse_Vector(triangle->P1);
            Parse_Vector(triangle->P2);
            Parse_Vector(triangle->P3);
            Check_Triangle(*this, *triangle);
            break;
        default:
            Source.Expected_Error(LEFT_ANGLE_TOKEN);
    }
    Parse_Items(*this, triangle, {END_TRIANGLE_TOKEN});
    return triangle;
}

// SMOOTH_TRIANGLE < P1 > < N1 > < P2 > < N2 > < P3 > < N3 >: each normal is made unit length as
// it is read (< 0 0 5 > becomes (0, 0, 1)). END_TRIANGLE closes it as well.
Smooth_Triangle* Parser::Parse_Smooth_Triangle() {
    Smooth_Triangle* triangle = nullptr;
    Get_Token();
    switch (Token_Id()) {
        case IDENTIFIER_TOKEN:
            triangle =
                Copy(static_cast<Smooth_Triangle*>(Declared_Value(SMOOTH_TRIANGLE_CONSTANT)));
            break;
        case LEFT_ANGLE_TOKEN: {
            Unget_Token();
            triangle = New_Smooth_Triangle();
            for (auto corner : {std::make_pair(&triangle->P1, &triangle->N1),
                                std::make_pair(&triangle->P2, &triangle->N2),
                                std::make_pair(&triangle->P3, &triangle->N3)}) {
                Parse_Vector(*corner.first);
                Parse_Vector(*corner.second);
                *corner.second = Vector_Scale(*corner.second, 1 / Vector_Length(*corner.second));
            }
            Check_Triangle(*this, *triangle);
            break;
        }
        default:
            Source.Expected_Error(LEFT_ANGLE_TOKEN);
    }
    Parse_Items(*this, triangle, {END_SMOOTH_TRIANGLE_TOKEN, END_TRIANGLE_TOKEN});
    return triangle;
}

// QUADRIC < A B C > < D E F > < G H I > J: the coefficients of x^2, y^2, z^2, then of x y, x z,
// y z, then of x, y, z, then the constant. Square terms are noted when any of the first six is
// not zero.
Quadric* Parser::Parse_Quadric() {
    Quadric* quadric = nullptr;
    Get_Token();
    switch (Token_Id()) {
        case IDENTIFIER_TOKEN:
            quadric = Copy(static_cast<Quadric*>(Declared_Value(QUADRIC_CONSTANT)));
            break;
        case LEFT_ANGLE_TOKEN:
            Unget_Token();
            quadric = New_Quadric();
            Parse_Vector(quadric->Square_Terms);
            Parse_Vector(quadric->Mixed_Terms);
            Parse_Vector(quadric->Linear_Terms);
            quadric->Constant_Term = Parse_Float();
            Set_Has_Square_Terms(*quadric);
            break;
        default:
            Source.Expected_Error(LEFT_ANGLE_TOKEN);
    }
    Parse_Items(*this, quadric, {END_QUADRIC_TOKEN});
    return quadric;
}

// CUBIC and QUARTIC know their order; POLY reads it first (POLY 4.9 is a quartic), then the
// coefficients in term order (20 for a cubic, 35 for a quartic, 120 for order 7). A declared
// polynomial of any order may stand for the whole head. Any of END_CUBIC, END_QUARTIC and END_POLY
// closes any of the three.
Poly* Parser::Parse_Poly(int order) {
    Poly* poly = order != 0 ? New_Poly(order) : nullptr;
    for (bool head = true; head;) {
        Get_Token();
        switch (Token_Id()) {
            case DASH_TOKEN:
            case PLUS_TOKEN:
            case FLOAT_TOKEN: {
                Unget_Token();
                const double value = Parse_Float();
                if (poly != nullptr)
                    Source.Parse_Error("The order of a polynomial may not be specified twice");
                // Truncated toward zero: 2 to 7.999... are the orders 2 to 7.
                if (!(value >= 2 && value < MAX_POLY_ORDER + 1))
                    Source.Parse_Error("Order of Poly is out of range");
                poly = New_Poly(static_cast<int>(value));
                break;
            }
            case LEFT_ANGLE_TOKEN:
                Unget_Token();
                if (poly == nullptr) Source.Parse_Error("Need the order of the Poly");
                Parse_Coefficients(poly->Order, poly->Coefficients);
                head = false;
                break;
            case IDENTIFIER_TOKEN:
                poly = Copy(static_cast<Poly*>(Declared_Value(POLY_CONSTANT)));
                head = false;
                break;
            default:
                Source.Expected_Error(LEFT_ANGLE_TOKEN);
        }
    }
    Parse_Items(*this, poly, {END_POLY_TOKEN, END_CUBIC_TOKEN, END_QUARTIC_TOKEN}, &poly->Sturm);
    return poly;
}

void Parser::Parse_Coefficients(int order, double coefficients[]) {
    Get_Expected(LEFT_ANGLE_TOKEN);
    const int count = Term_Count(order);
    for (int i = 0; i < count; ++i) coefficients[i] = Parse_Float();
    Get_Expected(RIGHT_ANGLE_TOKEN);
}
