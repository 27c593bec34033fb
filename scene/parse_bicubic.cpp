// The BICUBIC_PATCH statement: a type, a flatness for the subdividing types, two step counts and
// sixteen control points in rows of four, then the items every shape takes up to END_BICUBIC.

#include <cmath>

#include "base/fatal_error.h"
#include "scene/parser_internal.h"
#include "shapes/bicubic_patch.h"
#include "textures/texture.h"

namespace {

constexpr double LARGEST_STEPS = 32767;  // the step counts are 16-bit numbers

// Truncated toward zero into the 16 bits the type is kept in. A type outside 0 to 4 is kept for
// the first trace of the patch to refuse, and one beyond 16 bits stays outside 0 to 4.
int16_t Patch_Type_Of(double value) {
    double type = std::trunc(value);
    if (!(type >= -32768)) type = -32768;
    if (type > 32767) type = 32767;
    return static_cast<int16_t>(type);
}

// A step count truncated toward zero. Counts below 1 would leave the grid without cells and
// divide by zero, and larger ones than 16 bits hold cannot be kept: both are refused here, at
// the count.
int16_t Step_Count(Parser& parser) {
    const double count = std::trunc(parser.Parse_Float()) + 0.0;  // + 0.0 turns -0 into 0
    if (!(count >= 1 && count <= LARGEST_STEPS)) {
        parser.Source.Parse_Error(
            Format_Text("Bicubic patch step count %.0f is out of range (1 to 32767)\n", count)
                .c_str());
    }
    return static_cast<int16_t>(count);
}

}  // namespace

// BICUBIC_PATCH type [flatness] u_steps v_steps followed by 16 vectors, or a declared patch:
// BICUBIC_PATCH 1 4 4 <...> x 16 END_BICUBIC reads no flatness and keeps 0.1; type 2 or 3 reads
// one before the counts.
Bicubic_Patch* Parser::Parse_Bicubic_Patch() {
    Bicubic_Patch* patch = nullptr;
    Get_Token();
    switch (Token_Id()) {
        case IDENTIFIER_TOKEN:
            patch = Copy(static_cast<Bicubic_Patch*>(Declared_Value(BICUBIC_PATCH_CONSTANT)));
            break;
        case FLOAT_TOKEN:
        case PLUS_TOKEN:
        case DASH_TOKEN:
            Unget_Token();
            patch = New_Bicubic_Patch();
            patch->Statement_File = Current().File_Name;
            patch->Statement_Line = Current().Line_Number;
            patch->Patch_Type = Patch_Type_Of(Parse_Float());
            patch->Flatness =
                patch->Patch_Type == 2 || patch->Patch_Type == 3 ? Parse_Float() : DEFAULT_FLATNESS;
            patch->U_Steps = Step_Count(*this);
            patch->V_Steps = Step_Count(*this);
            for (auto& row : patch->Control_Points)
                for (Vector& point : row) Parse_Vector(point);
            Precompute_Patch(*patch);
            break;
        default:
            Source.Expected_Error(LEFT_ANGLE_TOKEN);
    }
    Parse_Shape_Items(patch, END_BICUBIC_TOKEN);
    return patch;
}
