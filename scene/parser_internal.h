#pragma once
// The state of one parse and its rules, shared by the three sources of the parser (frame
// statements, shapes, textures). Each Parse_* member reads one rule of the scene language; the
// keyword that opens the rule has been read already unless the comment says otherwise. Nothing
// here is global: the tokenizer, the frame and the declarations travel in the Parser.

#include <cstdint>
#include <memory>

#include "scene/tokenizer.h"
#include "trace/scene_model.h"

struct Sphere;
struct Plane;
struct Triangle;
struct Smooth_Triangle;
struct Quadric;
struct Poly;
struct Bicubic_Patch;
struct CSG_Shape;
struct Height_Field;
struct Map_Record;
struct Colour_Map;
struct Colour_Map_Entry;

// What a declared identifier stands for; the numbers are those of the declaration table.
enum Constant_Kind : int16_t {
    OBJECT_CONSTANT = 0,
    VIEW_POINT_CONSTANT = 1,
    VECTOR_CONSTANT = 2,
    FLOAT_CONSTANT = 3,
    COLOUR_CONSTANT = 4,
    QUADRIC_CONSTANT = 5,
    POLY_CONSTANT = 6,  // CUBIC, QUARTIC and POLY alike
    BICUBIC_PATCH_CONSTANT = 7,
    SPHERE_CONSTANT = 8,
    PLANE_CONSTANT = 9,
    TRIANGLE_CONSTANT = 10,
    SMOOTH_TRIANGLE_CONSTANT = 11,
    INTERSECTION_CONSTANT = 12,
    UNION_CONSTANT = 13,
    DIFFERENCE_CONSTANT = 14,
    COMPOSITE_CONSTANT = 15,
    TEXTURE_CONSTANT = 16,
    HEIGHT_FIELD_CONSTANT = 17,
};

// Entries are numbered from 1; slot 0 is never used, so 249 identifiers can be declared.
constexpr int MAX_DECLARATIONS = 250;

// How many statements may lie inside one another: objects, composites, shapes (CSG members,
// bounds and clips among them) and textures (checker tiles and material maps among them),
// counted together, a declared value as deep as it was built. Each of these rules calls itself
// for what it holds, and so do copying, moving and tracing what they build, all on the stack of
// the thread doing it. At this depth the deepest of them takes under a megabyte of stack, and
// under three in a sanitizer build, well within the 8 MB a program or thread gets by default;
// and it lies far beyond what a scene written by hand or by a program needs.
constexpr int MAX_NESTING_DEPTH = 4000;

struct Declaration {
    int16_t Symbol_Number = 0;  // 0 matches no identifier
    int16_t Declared_Kind = 0;
    void* Value = nullptr;  // a record of the kind, kept for the whole run
    int Depth = 0;          // levels of nesting in the value, its own statement included
};

struct Parser {
    Parser(Tokenizer& source, struct Frame& scene, const Scene_Settings& settings)
        : Source(source), Scene(scene), Settings(settings) {}
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    Tokenizer& Source;
    struct Frame& Scene;
    const Scene_Settings& Settings;
    Declaration Declaration_Table[MAX_DECLARATIONS];
    int Declaration_Count = 0;
    struct Texture* Default_Texture = nullptr;  // shared by every object without a texture
    bool Degenerate_Found = false;              // a degenerate triangle has been reported
    // Collects the entries of the colour map being read; made on first use.
    std::unique_ptr<Colour_Map_Entry[]> Colour_Map_Scratch;
    int Nesting_Depth = 0;  // the nesting statements open now
    int Deepest = 0;        // the deepest level the value being declared has reached

    // Frame statements and basic values (parser.cpp).

    // Empties the frame and the declarations and makes the default texture.
    void Start_Scene();
    // The statements up to the end of the file.
    void Parse_Frame();
    double Parse_Float();  // an optional sign, then a number or a declared float
    void Parse_Vector(Vector& vector);
    void Parse_Colour(Colour& colour);  // starts from black with alpha 0
    struct Object* Parse_Object();
    Composite* Parse_Composite();
    void Parse_View_Point(Viewpoint& viewpoint);  // starts again from the defaults
    void Parse_Fog();
    void Parse_Declaration();
    // The entry of the current identifier's symbol, or 0 when it is not declared.
    int Find_Declaration() const;

    // Shapes up to the end keyword, each put in front of the list: BOUNDED_BY and CLIPPED_BY.
    void Parse_Shape_List(int end_kind, struct Object* owner, struct Shape*& list);

    // Shapes (parse_shapes.cpp). Parse_Shape reads the shape keyword itself. Every shape it
    // builds reports owner (null for a declared shape or a composite's bounds and clips).
    struct Shape* Parse_Shape(struct Object* owner);
    Sphere* Parse_Sphere();
    Plane* Parse_Plane();
    // Triangles, quadrics and polynomial surfaces (parse_surfaces.cpp). Parse_Poly's order is 3
    // for CUBIC, 4 for QUARTIC and 0 for POLY, whose order the statement gives.
    Triangle* Parse_Triangle();
    Smooth_Triangle* Parse_Smooth_Triangle();
    Quadric* Parse_Quadric();
    Poly* Parse_Poly(int order);
    // "<", the Term_Count(order) coefficients, ">".
    void Parse_Coefficients(int order, double coefficients[]);
    Bicubic_Patch* Parse_Bicubic_Patch();  // parse_bicubic.cpp
    // kind is UNION_CONSTANT, INTERSECTION_CONSTANT or DIFFERENCE_CONSTANT.
    CSG_Shape* Parse_Csg(Constant_Kind kind, struct Object* owner);
    Height_Field* Parse_Height_Field();  // parse_height_field.cpp

    // Textures (parse_textures.cpp).

    // The layer built by one TEXTURE block. It may be the shared default texture or a declared
    // texture itself (Constant set): the caller copies such a result before linking it.
    struct Texture* Parse_Texture();
    // One item of the block other than a pattern, given by its token, into the block's own
    // layer.
    void Parse_Texture_Item(struct Texture* layer, int item);
    struct Colour_Map* Parse_Colour_Map();
    // The arguments of two patterns: the colour pairs after CHECKER and the two tiles after
    // CHECKER_TEXTURE (scene/pattern_keywords.cpp binds them to their keywords).
    void Parse_Checker(struct Texture* layer);
    void Parse_Checker_Texture(struct Texture* layer);
    // TEXTURE blocks while they come, each put in front of the tile's list.
    void Parse_Tile(struct Texture*& tile);
    // The block after IMAGEMAP, BUMPMAP, GOUGEMAP or MATERIAL_MAP (the keyword given) up to its
    // end keyword: the picture file, the settings, and for a material map the materials, which
    // go into the layer. Returns the new map record.
    Map_Record* Parse_Map(int keyword, struct Texture* layer);
    // ALPHA in an image map: one palette register's transparency, or ALL of them.
    void Parse_Alpha(Map_Record* map);

    // Helpers shared by the rules.
    const struct Token& Current() const { return Source.Current(); }
    int Token_Id() const { return Source.Current().Token_Id; }
    void Get_Token() { Source.Get_Token(); }
    void Unget_Token() { Source.Unget_Token(); }
    // Reads a token that must be of the kind; expected-token error otherwise.
    void Get_Expected(int kind);
    // The value of the current identifier, which must be declared with the kind (or, for the
    // CSG statements, any of the three CSG kinds when any_csg is set). The value takes the place
    // of the statement being read, so its nesting counts from there.
    void* Declared_Value(Constant_Kind kind, bool any_csg = false);
    // Nesting reaching level depth at the current token; a parse error beyond the limit.
    void Reach_Level(int depth);
    // TRANSLATE, ROTATE, SCALE with a vector, or INVERSE, just read: applied to the record at
    // once through its own operations. False for any other token.
    bool Parse_Transformation(Record_Header* record);
    // TEXTURE or COLOUR just read inside a shape statement: the shape's own surface. False for
    // any other token.
    bool Parse_Shape_Surface(struct Shape* shape);
    // The items after a shape's head (transformations, its texture and colour) up to end_kind;
    // anything else is an expected-token error naming end_kind.
    void Parse_Shape_Items(struct Shape* shape, int end_kind);
    // A texture list a caller may link into its own: a shared result is copied first.
    struct Texture* Private_Textures(struct Texture* list);
    // Whether an object may share the result of a TEXTURE block rather than copy it: a declared
    // texture as it was declared, whose surface bends no light (Textures_Refract).
    bool Shareable(const struct Texture* list) const;
    // A new colour, black with alpha 0.
    Colour* New_Colour();
};

// One more level of nesting while a rule that nests is read, opened at the current token (the
// statement's keyword, read already).
class Nesting_Level {
  public:
    explicit Nesting_Level(Parser& parser) : parser_(parser) {
        parser.Reach_Level(parser.Nesting_Depth + 1);
        ++parser.Nesting_Depth;
    }
    ~Nesting_Level() { --parser_.Nesting_Depth; }
    Nesting_Level(const Nesting_Level&) = delete;
    Nesting_Level& operator=(const Nesting_Level&) = delete;

  private:
    Parser& parser_;
};

// True for the keywords that open a shape statement: the rows of the shape table.
bool Is_Shape_Keyword(int kind);

// Puts member in front of the list held by head, through the member's own link field.
template <class Member, class Link>
void Add_To_List(Member* member, Link*& link, Link*& head) {
    link = head;
    head = member;
}

// The last layer of a texture list that has at least one layer.
struct Texture* Last_Layer(struct Texture* list);
