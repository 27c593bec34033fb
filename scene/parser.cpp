// The frame statements (FOG, OBJECT, COMPOSITE, VIEW_POINT, DECLARE), the basic values every
// statement uses (float, vector, colour) and the table of declared identifiers.

#include "scene/parser.h"

#include "base/fatal_error.h"
#include "scene/parser_internal.h"
#include "scene/shape_kinds.h"
#include "scene/tokenizer.h"
#include "textures/texture.h"
#include "trace/scene_model.h"

namespace {

// Light sources inside composites light the scene too, at any depth; the walk runs over the
// composite's own copies, so a declared object never placed in the scene stays dark.
void Collect_Light_Sources(Frame& frame, Composite* composite) {
    for (Frame_Entry* child = composite->Children; child != nullptr; child = child->Next) {
        if (child->Kind == OBJECT_KIND) {
            Object* object = static_cast<Object*>(child);
            if (object->Light_Source) Add_To_List(object, object->Next_Light, frame.Light_Sources);
        } else if (child->Kind == COMPOSITE_KIND) {
            Collect_Light_Sources(frame, static_cast<Composite*>(child));
        }
    }
}

// Re-aims the camera at target from where it stands, keeping the lengths of Direction, Up and
// Right and the handedness of the three. Looking from (0, 0, -5) at the origin with the default
// vectors gives Direction (0, 0, 1), Right (1, 0, 0), Up (0, 1, 0) again.
void Look_At(Viewpoint& viewpoint, const Vector& target) {
    double direction_length = Vector_Length(viewpoint.Direction);
    double up_length = Vector_Length(viewpoint.Up);
    double right_length = Vector_Length(viewpoint.Right);
    double handedness = Dot(Cross(viewpoint.Direction, viewpoint.Up), viewpoint.Right);

    // A target at the location itself, or a line of sight along the sky, leaves nothing to
    // aim by: the camera stays as it was rather than filling with undefined numbers.
    Vector direction = Vector_Sub(target, viewpoint.Location);
    if (Vector_Length(direction) == 0) return;
    direction = Normalise(direction);
    Vector right = Cross(direction, viewpoint.Sky);
    if (Vector_Length(right) == 0) return;
    right = Normalise(right);
    Vector up = Normalise(Cross(right, direction));

    viewpoint.Direction = Vector_Scale(direction, direction_length);
    viewpoint.Right = Vector_Scale(right, handedness >= 0 ? right_length : -right_length);
    viewpoint.Up = Vector_Scale(up, up_length);
}

}  // namespace

void Parse_Scene(Tokenizer& tokenizer, Frame& frame, const Scene_Settings& settings) {
    // Everything the scene is made of, declarations included, goes with the frame.
    Arena_Scope records(*frame.Records);
    Parser parser(tokenizer, frame, settings);
    // Every allocation of the scene reports its failure here, at the token being read.
    try {
        parser.Start_Scene();
        parser.Parse_Frame();
    } catch (const Out_Of_Memory& failure) {
        tokenizer.Parse_Error(failure.Message);
    }
}

void Parser::Start_Scene() {
    Degenerate_Found = false;
    Declaration_Count = 0;
    Default_Texture = New_Texture();
    Default_Texture->Constant = 1;
    Reset_Viewpoint(Scene.View_Point);
    Scene.Light_Sources = nullptr;
    Scene.Objects = nullptr;
    Scene.Atmosphere_Ior = 1.0;
    Scene.Fog_Distance = 0;
    Scene.Fog_Colour = Colour{};
}

void Parser::Parse_Frame() {
    for (;;) {
        Get_Token();
        switch (Token_Id()) {
            case FOG_TOKEN:
                Parse_Fog();
                break;
            case OBJECT_TOKEN: {
                Object* object = Parse_Object();
                Add_To_List(object, object->Next, Scene.Objects);
                if (object->Light_Source)
                    Add_To_List(object, object->Next_Light, Scene.Light_Sources);
                break;
            }
            case COMPOSITE_TOKEN: {
                Composite* composite = Parse_Composite();
                Add_To_List(composite, composite->Next, Scene.Objects);
                Collect_Light_Sources(Scene, composite);
                break;
            }
            case VIEW_POINT_TOKEN:
                Parse_View_Point(Scene.View_Point);
                break;
            case DECLARE_TOKEN:
                Parse_Declaration();
                break;
            case END_OF_FILE_TOKEN:
                // Degenerate triangles are reported as they are read; the scene is refused only
                // now, so that one run names all of them.
                if (Degenerate_Found) throw Fatal("Cannot continue due to degenerate triangles.\n");
                return;
            default:
                Source.Expected_Error(OBJECT_TOKEN);
        }
    }
}

void Parser::Get_Expected(int kind) {
    Get_Token();
    if (Token_Id() != kind) Source.Expected_Error(kind);
}

int Parser::Find_Declaration() const {
    for (int entry = 1; entry <= Declaration_Count; ++entry)
        if (Declaration_Table[entry].Symbol_Number == Current().Symbol_Number) return entry;
    return 0;
}

void Parser::Reach_Level(int depth) {
    if (depth > MAX_NESTING_DEPTH) {
        Source.Parse_Error(
            Format_Text("Too deeply nested: at most %d levels\n", MAX_NESTING_DEPTH).c_str());
    }
    if (depth > Deepest) Deepest = depth;
}

void* Parser::Declared_Value(Constant_Kind kind, bool any_csg) {
    int entry = Find_Declaration();
    if (entry == 0) Source.Undeclared_Error();
    const Declaration& declaration = Declaration_Table[entry];
    int16_t found = declaration.Declared_Kind;
    bool accepted = found == kind;
    if (any_csg)
        accepted = found == UNION_CONSTANT || found == INTERSECTION_CONSTANT ||
                   found == DIFFERENCE_CONSTANT;
    if (!accepted) Source.Wrong_Type_Error();
    if (declaration.Depth > 0) Reach_Level(Nesting_Depth - 1 + declaration.Depth);
    return declaration.Value;
}

Colour* Parser::New_Colour() {
    return New_Record<Colour>("Cannot allocate colour");
}

// At most one sign: "- -1" and "+ -1" are errors.
double Parser::Parse_Float() {
    bool sign_read = false;
    double sign = 1.0;
    for (;;) {
        Get_Token();
        switch (Token_Id()) {
            case PLUS_TOKEN:
                if (sign_read) Source.Expected_Error(FLOAT_TOKEN);
                sign_read = true;
                break;
            case DASH_TOKEN:
                if (sign_read) Source.Expected_Error(FLOAT_TOKEN);
                sign_read = true;
                sign = -1.0;
                break;
            case FLOAT_TOKEN:
                return sign * Current().Value;
            case IDENTIFIER_TOKEN:
                return sign * *static_cast<double*>(Declared_Value(FLOAT_CONSTANT));
            default:
                Source.Expected_Error(FLOAT_TOKEN);
        }
    }
}

// < x y z > with no separators, or a declared vector.
void Parser::Parse_Vector(Vector& vector) {
    Get_Token();
    switch (Token_Id()) {
        case IDENTIFIER_TOKEN:
            vector = *static_cast<Vector*>(Declared_Value(VECTOR_CONSTANT));
            return;
        case LEFT_ANGLE_TOKEN:
            vector.x = Parse_Float();
            vector.y = Parse_Float();
            vector.z = Parse_Float();
            Get_Expected(RIGHT_ANGLE_TOKEN);
            return;
        default:
            Source.Expected_Error(LEFT_ANGLE_TOKEN);
    }
}

// Items in any order and number; the first token that is not one ends the colour and is handed
// back. A declared colour sets all four components, later items change single ones.
void Parser::Parse_Colour(Colour& colour) {
    colour = Colour{};
    for (;;) {
        Get_Token();
        switch (Token_Id()) {
            case IDENTIFIER_TOKEN:
                colour = *static_cast<Colour*>(Declared_Value(COLOUR_CONSTANT));
                break;
            case RED_TOKEN:
                colour.red = Parse_Float();
                break;
            case GREEN_TOKEN:
                colour.green = Parse_Float();
                break;
            case BLUE_TOKEN:
                colour.blue = Parse_Float();
                break;
            case ALPHA_TOKEN:
                colour.alpha = Parse_Float();
                break;
            default:
                Unget_Token();
                return;
        }
    }
}

bool Parser::Parse_Transformation(Record_Header* record) {
    Vector vector;
    switch (Token_Id()) {
        case TRANSLATE_TOKEN:
            Parse_Vector(vector);
            Translate(record, vector);
            return true;
        case ROTATE_TOKEN:
            Parse_Vector(vector);
            Rotate(record, vector);
            return true;
        case SCALE_TOKEN:
            Parse_Vector(vector);
            Scale(record, vector);
            return true;
        case INVERSE_TOKEN:
            Invert(record);
            return true;
        default:
            return false;
    }
}

void Parser::Parse_Shape_List(int end_kind, Object* owner, Shape*& list) {
    for (;;) {
        Get_Token();
        if (Token_Id() == end_kind) return;
        Unget_Token();
        Shape* shape = Parse_Shape(owner);
        Add_To_List(shape, shape->Next, list);
    }
}

// A declared object or one shape, then the object's items. Transformations act at once on what
// the object holds so far, so their place among the items matters.
Object* Parser::Parse_Object() {
    Nesting_Level level(*this);
    Object* object = nullptr;
    Get_Token();
    if (Token_Id() == IDENTIFIER_TOKEN) {
        object = Copy(static_cast<Object*>(Declared_Value(OBJECT_CONSTANT)));
    } else if (Is_Shape_Keyword(Token_Id())) {
        Unget_Token();
        object = New_Object();
        object->Texture = Default_Texture;
        object->Shape = Parse_Shape(object);
    } else {
        Source.Expected_Error(QUADRIC_TOKEN);
    }

    for (;;) {
        Get_Token();
        if (Parse_Transformation(object)) continue;
        switch (Token_Id()) {
            case BOUNDED_BY_TOKEN:
                Parse_Shape_List(END_BOUND_TOKEN, object, object->Bounds);
                break;
            case CLIPPED_BY_TOKEN:
                Parse_Shape_List(END_CLIP_TOKEN, object, object->Clips);
                break;
            case COLOUR_TOKEN:
                object->Colour = New_Colour();
                Parse_Colour(*object->Colour);
                break;
            case TEXTURE_TOKEN: {
                // A later TEXTURE lies in front of the layers of earlier ones; the shared
                // default is replaced rather than kept underneath. A declared texture given as
                // it is is shared rather than copied (a million objects of a few textures keep a
                // few copies), until something would change it.
                Texture* layers = Parse_Texture();
                if (object->Texture == Default_Texture && Shareable(layers)) {
                    object->Texture = layers;
                    object->Shares_Texture = true;
                    break;
                }
                layers = Private_Textures(layers);
                if (object->Texture != Default_Texture) {
                    Own_Texture(*object);
                    Last_Layer(layers)->Next = object->Texture;
                }
                object->Texture = layers;
                break;
            }
            case LIGHT_SOURCE_TOKEN:
                object->Light_Source = true;
                break;
            case END_OBJECT_TOKEN:
                return object;
            default:
                Source.Expected_Error(END_OBJECT_TOKEN);
        }
    }
}

// Members (objects, nested composites, or a declared composite that replaces what came before
// it), then bounds, clips and transformations. The record is made at the first member or when
// the members end, so COMPOSITE END_COMPOSITE is an empty composite.
Composite* Parser::Parse_Composite() {
    Nesting_Level level(*this);
    Composite* composite = nullptr;
    for (bool members = true; members;) {
        Get_Token();
        switch (Token_Id()) {
            case IDENTIFIER_TOKEN:
                composite = Copy(static_cast<Composite*>(Declared_Value(COMPOSITE_CONSTANT)));
                break;
            case COMPOSITE_TOKEN: {
                if (composite == nullptr) composite = New_Composite();
                Composite* child = Parse_Composite();
                Add_To_List(child, child->Next, composite->Children);
                break;
            }
            case OBJECT_TOKEN: {
                if (composite == nullptr) composite = New_Composite();
                Object* child = Parse_Object();
                Add_To_List(child, child->Next, composite->Children);
                break;
            }
            default:
                Unget_Token();
                members = false;
        }
    }
    if (composite == nullptr) composite = New_Composite();

    for (;;) {
        Get_Token();
        if (Parse_Transformation(composite)) continue;
        switch (Token_Id()) {
            // A composite's bounds and clips belong to no object: nothing reports their hits.
            case BOUNDED_BY_TOKEN:
                Parse_Shape_List(END_BOUND_TOKEN, nullptr, composite->Bounds);
                break;
            case CLIPPED_BY_TOKEN:
                Parse_Shape_List(END_CLIP_TOKEN, nullptr, composite->Clips);
                break;
            case END_COMPOSITE_TOKEN:
                return composite;
            default:
                Source.Expected_Error(END_COMPOSITE_TOKEN);
        }
    }
}

// Every VIEW_POINT starts again from the defaults. LOOK_AT uses the fields as they stand when
// it is read, so LOCATION, DIRECTION, UP, RIGHT and SKY count only when written before it.
void Parser::Parse_View_Point(Viewpoint& viewpoint) {
    Reset_Viewpoint(viewpoint);
    Vector vector;
    for (;;) {
        Get_Token();
        switch (Token_Id()) {
            case IDENTIFIER_TOKEN:
                viewpoint = *static_cast<Viewpoint*>(Declared_Value(VIEW_POINT_CONSTANT));
                break;
            case LOCATION_TOKEN:
                Parse_Vector(viewpoint.Location);
                break;
            case DIRECTION_TOKEN:
                Parse_Vector(viewpoint.Direction);
                break;
            case UP_TOKEN:
                Parse_Vector(viewpoint.Up);
                break;
            case RIGHT_TOKEN:
                Parse_Vector(viewpoint.Right);
                break;
            case SKY_TOKEN:
                Parse_Vector(viewpoint.Sky);
                break;
            case LOOK_AT_TOKEN:
                Parse_Vector(vector);
                Look_At(viewpoint, vector);
                break;
            case TRANSLATE_TOKEN:
                Parse_Vector(vector);
                Translate(&viewpoint, vector);
                break;
            case ROTATE_TOKEN:
                Parse_Vector(vector);
                Rotate(&viewpoint, vector);
                break;
            case SCALE_TOKEN:
                Parse_Vector(vector);
                Scale(&viewpoint, vector);
                break;
            case END_VIEW_POINT_TOKEN:
                return;
            default:
                Source.Expected_Error(END_VIEW_POINT_TOKEN);
        }
    }
}

// The distance is an unsigned number as written: no sign, no declared float.
void Parser::Parse_Fog() {
    for (;;) {
        Get_Token();
        switch (Token_Id()) {
            case COLOUR_TOKEN:
                Parse_Colour(Scene.Fog_Colour);
                break;
            case FLOAT_TOKEN:
                Scene.Fog_Distance = Current().Value;
                break;
            case END_FOG_TOKEN:
                return;
            default:
                Source.Expected_Error(END_FOG_TOKEN);
        }
    }
}

// DECLARE identifier = value. A redeclared identifier keeps its entry and takes the new kind
// and value; the value is stored only once it has been read, so a float may be declared from
// the identifier's own earlier value (DECLARE r = - r).
void Parser::Parse_Declaration() {
    Get_Expected(IDENTIFIER_TOKEN);
    int16_t symbol = Current().Symbol_Number;
    int entry = Find_Declaration();
    if (entry == 0) {
        if (++Declaration_Count >= MAX_DECLARATIONS)
            Source.Parse_Error("Too many constants \"DECLARED\"");
        entry = Declaration_Count;
    }
    Get_Expected(EQUALS_TOKEN);

    Constant_Kind kind;
    void* value = nullptr;
    Deepest = 0;
    Get_Token();
    const Shape_Kind_Row* shape_row = Shape_Row_For_Keyword(Token_Id());
    if (shape_row != nullptr) {
        // Every shape kind, through its row. A declared shape belongs to no object until a
        // statement uses a copy of it.
        kind = static_cast<Constant_Kind>(shape_row->Declared_As);
        Nesting_Level level(*this);
        Shape* shape = shape_row->Parse(*this, nullptr);
        shape->Parent = nullptr;
        value = shape;
    } else {
        switch (Token_Id()) {
            case OBJECT_TOKEN:
                kind = OBJECT_CONSTANT;
                value = Parse_Object();
                break;
            case COMPOSITE_TOKEN:
                kind = COMPOSITE_CONSTANT;
                value = Parse_Composite();
                break;
            case TEXTURE_TOKEN: {
                // One or more blocks; the last block's layers come first. The value is shared from
                // now on, so every user copies it before changing it.
                kind = TEXTURE_CONSTANT;
                Texture* layers = nullptr;
                Unget_Token();
                for (;;) {
                    Get_Token();
                    if (Token_Id() != TEXTURE_TOKEN) break;
                    Texture* block = Private_Textures(Parse_Texture());
                    block->Constant = 1;
                    Last_Layer(block)->Next = layers;
                    layers = block;
                }
                Unget_Token();
                value = layers;
                break;
            }
            case VIEW_POINT_TOKEN: {
                kind = VIEW_POINT_CONSTANT;
                Viewpoint* viewpoint = New_Viewpoint();
                Parse_View_Point(*viewpoint);
                value = viewpoint;
                break;
            }
            case COLOUR_TOKEN: {
                kind = COLOUR_CONSTANT;
                Colour* colour = New_Colour();
                Parse_Colour(*colour);
                value = colour;
                break;
            }
            case LEFT_ANGLE_TOKEN: {
                kind = VECTOR_CONSTANT;
                Unget_Token();
                Vector* vector = New_Record<Vector>("Cannot allocate vector");
                Parse_Vector(*vector);
                value = vector;
                break;
            }
            case DASH_TOKEN:
            case PLUS_TOKEN:
            case FLOAT_TOKEN: {
                kind = FLOAT_CONSTANT;
                Unget_Token();
                double* number = New_Record<double>("Cannot allocate float");
                *number = Parse_Float();
                value = number;
                break;
            }
            default:
                Source.Expected_Error(OBJECT_TOKEN);
        }
    }

    Declaration& declaration = Declaration_Table[entry];
    declaration.Symbol_Number = symbol;
    declaration.Declared_Kind = kind;
    declaration.Value = value;
    declaration.Depth = Deepest;
}
