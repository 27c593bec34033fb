// The map blocks of the texture language (IMAGEMAP, BUMPMAP, GOUGEMAP, MATERIAL_MAP, with ALPHA)
// with each picture format and the HEIGHT_FIELD statement, on scenes in memory whose pictures are
// small files written into a temporary library directory. Their errors are rows of
// parse_errors_test.cpp.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "scene/parser.h"
#include "scene/scene_settings.h"
#include "scene/tokenizer.h"
#include "shapes/height_field.h"
#include "tests/scene/picture_files.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/png_bytes.h"
#include "tests/support/run_program.h"
#include "textures/maps.h"
#include "textures/texture.h"
#include "trace/scene_model.h"

namespace {

using namespace picture_files;

class Map_Parser : public ::testing::Test {
  protected:
    void SetUp() override {
        // 4 x 2, four colours: indices 0 1 2 3 / 3 2 1 0
        test_support::Write_File(
            directory.File("p.gif"),
            Gif_File(4, 2, 2, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                     {0, 1, 2, 3, 3, 2, 1, 0}));
        // 2 x 1, 256 greys
        test_support::Write_File(directory.File("g.gif"), Grey_Gif(2, 1, {7, 9}));
        test_support::Write_File(directory.File("d.dis"),
                                 Dump_File(2, 1, {{10, 20, 30}, {40, 50, 60}}));
        // heights: 3 x 2
        test_support::Write_File(directory.File("h.gif"), Grey_Gif(3, 2, {1, 2, 3, 4, 5, 6}));
        // a POT picture 5 wide: a grid 2 wide
        test_support::Write_File(directory.File("pot.gif"), Grey_Gif(5, 1, {1, 2, 128, 64, 9}));
        settings.Library_Paths = {directory.Path()};
    }

    // The error that ends the parse, or "" when the scene is read.
    std::string Parse(const std::string& text) {
        Tokenizer tokenizer(settings);
        tokenizer.Open_Scene_Text("t.dat", text + "\n");
        const std::optional<Fatal_Error> error =
            test_support::Fatal_Of([&] { Parse_Scene(tokenizer, frame, settings); });
        return error ? error->Text : "";
    }
    // The texture of the one object, made from the TEXTURE block items given.
    Texture* Texture_Of(const std::string& items) {
        const std::string error =
            Parse("OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE " + items + " END_TEXTURE END_OBJECT");
        EXPECT_EQ("", error);
        if (!error.empty()) return nullptr;
        return static_cast<Object*>(frame.Objects)->Texture;
    }

    test_support::Temporary_Directory directory;
    Scene_Settings settings;
    Frame frame;
};

// A scene read with a record of its files records the scene, each include file and each picture
// a map or height field reads, once each, in the order first opened, under the names they opened
// by (along the library path here); a file named twice is there once.
TEST_F(Map_Parser, TheFilesReadAreRecorded) {
    const std::string scene = directory.File("scene.dat"), part = directory.File("part.inc");
    test_support::Write_File(part,
                             "OBJECT HEIGHT_FIELD GIF \"h.gif\" END_HEIGHT_FIELD END_OBJECT\n");
    test_support::Write_File(scene,
                             "INCLUDE \"part.inc\"\n"
                             "OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE IMAGEMAP GIF \"p.gif\" "
                             "END_MAP END_TEXTURE END_OBJECT\n"
                             "INCLUDE \"part.inc\"\n"
                             "OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE BUMPMAP DUMP \"d.dis\" "
                             "END_MAP END_TEXTURE END_OBJECT\n");
    Files_Read record;
    settings.Read_Files = &record;
    Tokenizer tokenizer(settings);
    tokenizer.Open_Scene(scene);
    const std::optional<Fatal_Error> error =
        test_support::Fatal_Of([&] { Parse_Scene(tokenizer, frame, settings); });
    ASSERT_FALSE(error) << error->Text;
    tokenizer.Close_Scene();
    std::vector<std::string> paths;
    for (const File_Read& file : record.Files()) paths.push_back(file.Path);
    const std::string library = directory.Path() + "/";
    EXPECT_EQ(paths, (std::vector<std::string>{scene, library + "part.inc", library + "h.gif",
                                               library + "p.gif", library + "d.dis"}));
}

TEST_F(Map_Parser, ImageMapDefaultsAndPicture) {
    Texture* layer = Texture_Of("IMAGEMAP GIF \"p.gif\" END_MAP");
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(IMAGEMAP_PATTERN, layer->Colour_Kind);
    const Map_Record* map = layer->Image_Map;
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(PLANAR_MAP, map->Map_Type);
    EXPECT_EQ(0, map->Interpolation);
    EXPECT_EQ(0, map->Map_Once);
    EXPECT_EQ(1, map->Use_Colour);
    EXPECT_EQ(1, map->Map_Vector.x);
    EXPECT_EQ(-1, map->Map_Vector.y);
    EXPECT_EQ(0, map->Map_Vector.z);
    EXPECT_EQ(4, map->Pixel_Width);
    EXPECT_EQ(2, map->Pixel_Height);
    EXPECT_EQ(4, map->Palette_Size);
    ASSERT_EQ(2u, map->Index_Rows.size());
    EXPECT_EQ(3, map->Index_Rows[1][0]);
}

TEST_F(Map_Parser, ImageMapSettings) {
    // the head takes a type and a vector in any order; later items overwrite; 4.9 truncates
    Texture* layer = Texture_Of(
        "IMAGEMAP <0 0 1> 1 GIF \"p.gif\" ONCE MAPTYPE 2 INTERPOLATE 4.9 USE_INDEX END_MAP");
    ASSERT_NE(nullptr, layer);
    const Map_Record* map = layer->Image_Map;
    EXPECT_EQ(CYLINDRICAL_MAP, map->Map_Type);
    EXPECT_EQ(4, map->Interpolation);
    EXPECT_EQ(1, map->Map_Once);
    EXPECT_EQ(0, map->Use_Colour);
    EXPECT_EQ(1, map->Map_Vector.z);
    EXPECT_EQ(0, layer->Once);  // ONCE inside the block is the map's, not the layer's

    layer = Texture_Of("IMAGEMAP -1.5 DUMP \"d.dis\" USE_COLOR MAPTYPE 5 END_MAP ONCE");
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(TORUS_MAP, layer->Image_Map->Map_Type);
    EXPECT_EQ(1, layer->Image_Map->Use_Colour);
    EXPECT_EQ(0, layer->Image_Map->Palette_Size);
    EXPECT_EQ(1, layer->Once);
}

TEST_F(Map_Parser, BumpAndGougeMaps) {
    Texture* bump = Texture_Of("BUMPMAP 1 GIF \"g.gif\" BUMPSIZE 0.5 END_MAP");
    ASSERT_NE(nullptr, bump);
    EXPECT_EQ(BUMPMAP_PERTURBATION, bump->Normal_Kind);
    EXPECT_EQ(0.5, bump->Bump_Amount);
    EXPECT_EQ(1, bump->Bump_Map->Use_Colour);
    EXPECT_EQ(SPHERICAL_MAP, bump->Bump_Map->Map_Type);

    Texture* gouge = Texture_Of("GOUGEMAP GIF \"g.gif\" GOUGESIZE 2 END_MAP");
    ASSERT_NE(nullptr, gouge);
    EXPECT_EQ(GOUGEMAP_PERTURBATION, gouge->Normal_Kind);
    EXPECT_EQ(2, gouge->Bump_Amount);
    EXPECT_EQ(0, gouge->Bump_Map->Use_Colour);
    gouge = Texture_Of("GOUGEMAP GIF \"g.gif\" BUMPSIZE -3 USE_COLOUR END_MAP");
    ASSERT_NE(nullptr, gouge);
    EXPECT_EQ(-3, gouge->Bump_Amount);
    EXPECT_EQ(1, gouge->Bump_Map->Use_Colour);
}

TEST_F(Map_Parser, MaterialsInTheOrderWritten) {
    Texture* layer = Texture_Of(
        "MATERIAL_MAP GIF \"p.gif\" TEXTURE AMBIENT 0.1 END_TEXTURE ONCE "
        "TEXTURE AMBIENT 0.2 END_TEXTURE TEXTURE AMBIENT 0.3 END_TEXTURE END_MATERIAL_MAP");
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(MATERIAL_MAP_PATTERN, layer->Colour_Kind);
    EXPECT_EQ(3, layer->Material_Count);
    EXPECT_EQ(1, layer->Material_Map->Map_Once);  // items act on the map wherever they stand
    EXPECT_EQ(0, layer->Material_Map->Use_Colour);
    const double expected[3] = {0.1, 0.2, 0.3};
    const Texture* material = layer->Next_Material;
    for (double ambient : expected) {
        ASSERT_NE(nullptr, material);
        EXPECT_EQ(ambient, material->Ambient);
        EXPECT_EQ(0, material->Constant);
        material = material->Next_Material;
    }
    EXPECT_EQ(nullptr, material);
}

// A declared texture as a material is copied first: the list links through the copy, and the
// declared texture keeps no link to the next material.
TEST_F(Map_Parser, DeclaredMaterialsAreCopied) {
    ASSERT_EQ("", Parse("DECLARE Stone = TEXTURE AMBIENT 0.4 END_TEXTURE\n"
                        "OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE MATERIAL_MAP GIF \"p.gif\" "
                        "TEXTURE Stone END_TEXTURE TEXTURE Stone END_TEXTURE END_MATERIAL_MAP "
                        "END_TEXTURE END_OBJECT"));
    const Texture* layer = static_cast<Object*>(frame.Objects)->Texture;
    const Texture* first = layer->Next_Material;
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, first->Next_Material);
    EXPECT_NE(first, first->Next_Material);
    EXPECT_EQ(0.4, first->Next_Material->Ambient);
}

TEST_F(Map_Parser, AlphaSetsPaletteTransparency) {
    // register 2 of 256 greys: 0.5 x 255 truncated is 127
    Texture* layer = Texture_Of("IMAGEMAP GIF \"g.gif\" ALPHA 2 0.5 END_MAP");
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(127, layer->Image_Map->Palette[2].Entry_Alpha);
    EXPECT_EQ(0, layer->Image_Map->Palette[1].Entry_Alpha);
    // 2.995 + 0.01 truncates to register 3; tokens before the number are passed over (ONCE too)
    layer = Texture_Of("IMAGEMAP GIF \"g.gif\" ALPHA ONCE 2.995 1 END_MAP");
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(255, layer->Image_Map->Palette[3].Entry_Alpha);
    EXPECT_EQ(0, layer->Image_Map->Map_Once);
    // ALL takes the number as it stands, not times 255
    layer = Texture_Of("IMAGEMAP GIF \"g.gif\" ALPHA ALL 1 END_MAP");
    ASSERT_NE(nullptr, layer);
    for (const Palette_Entry& entry : layer->Image_Map->Palette) EXPECT_EQ(1, entry.Entry_Alpha);
    // without a palette ALL changes nothing
    EXPECT_NE(nullptr, Texture_Of("IMAGEMAP DUMP \"d.dis\" ALPHA ALL 1 END_MAP"));
}

Height_Field* Field_Of(Frame& frame) {
    Object* object = static_cast<Object*>(frame.Objects);
    EXPECT_EQ(HEIGHT_FIELD_KIND, object->Shape->Kind);
    return static_cast<Height_Field*>(object->Shape);
}

TEST_F(Map_Parser, HeightFieldStatement) {
    ASSERT_EQ("", Parse("OBJECT HEIGHT_FIELD GIF \"h.gif\" WATER_LEVEL 5 TRANSLATE <1 0 0> "
                        "TEXTURE COLOUR RED 1 END_TEXTURE END_HEIGHT_FIELD END_OBJECT"));
    Height_Field* field = Field_Of(frame);
    EXPECT_EQ(GIF_HEIGHTS, field->File_Kind);
    EXPECT_EQ(3, field->Grid_Width);
    EXPECT_EQ(2, field->Grid_Height);
    const double distances[6] = {-3, 0, -256, 5, -2, 0};
    for (int face = 0; face < 6; ++face) EXPECT_EQ(distances[face], field->Box_Distances[face]);
    ASSERT_NE(nullptr, field->Transform);
    EXPECT_EQ(1, field->Transform->matrix.m[3][0]);
    ASSERT_NE(nullptr, field->Picture);
    EXPECT_EQ(6, field->Picture->Index_Rows[1][2]);
    EXPECT_NE(nullptr, field->Texture);
    EXPECT_EQ(static_cast<Object*>(frame.Objects), field->Parent);
}

TEST_F(Map_Parser, PotHeightFieldHalvesTheWidth) {
    ASSERT_EQ("", Parse("OBJECT HEIGHT_FIELD POT \"pot.gif\" END_HEIGHT_FIELD END_OBJECT"));
    Height_Field* field = Field_Of(frame);
    EXPECT_EQ(POT_HEIGHTS, field->File_Kind);
    EXPECT_EQ(2, field->Grid_Width);
    EXPECT_EQ(1, field->Grid_Height);
    EXPECT_EQ(-2, field->Box_Distances[0]);
}

// Copying a declared height field and scaling the copy leaves the declared field as it was.
TEST_F(Map_Parser, DeclaredHeightFieldIsCopied) {
    ASSERT_EQ("",
              Parse("DECLARE Hills = HEIGHT_FIELD GIF \"h.gif\" WATER_LEVEL 2 END_HEIGHT_FIELD\n"
                    "OBJECT HEIGHT_FIELD Hills SCALE <2 2 2> END_HEIGHT_FIELD END_OBJECT\n"
                    "OBJECT HEIGHT_FIELD Hills END_HEIGHT_FIELD END_OBJECT"));
    Height_Field* plain = Field_Of(frame);
    Height_Field* scaled =
        static_cast<Height_Field*>(static_cast<Object*>(frame.Objects->Next)->Shape);
    EXPECT_EQ(nullptr, plain->Transform);
    ASSERT_NE(nullptr, scaled->Transform);
    EXPECT_EQ(2, scaled->Transform->matrix.m[0][0]);
    EXPECT_EQ(plain->Picture, scaled->Picture);
    EXPECT_EQ(2, plain->Box_Distances[3]);
}

}  // namespace

namespace {

void Write_Png(const std::string& path, const png_bytes::Bytes& file) {
    test_support::Write_File(path, std::string(file.begin(), file.end()));
}

// The scanlines of one-byte-per-sample rows: filter byte 0, then the row.
png_bytes::Bytes Rows_Of(const std::vector<png_bytes::Bytes>& rows) {
    png_bytes::Bytes bytes;
    for (const auto& row : rows) {
        bytes.push_back(0);
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    return bytes;
}

// PNG in every map block: the palette picture of p.gif as a palette PNG reads alike, so gouge
// and material maps get its indices.
TEST_F(Map_Parser, EveryMapBlockReadsPng) {
    Write_Png(directory.File("p.png"),
              png_bytes::Png_File(
                  4, 2, 8, 3, Rows_Of({{0, 1, 2, 3}, {3, 2, 1, 0}}),
                  {png_bytes::Chunk("PLTE", {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255})}));
    Texture* from_gif = Texture_Of("IMAGEMAP GIF \"p.gif\" END_MAP");
    ASSERT_NE(nullptr, from_gif);
    const Map_Record gif = *from_gif->Image_Map;
    for (const char* block : {"IMAGEMAP", "BUMPMAP", "GOUGEMAP"}) {
        SCOPED_TRACE(block);
        Texture* layer = Texture_Of(std::string(block) + " PNG \"p.png\" END_MAP");
        ASSERT_NE(nullptr, layer);
        const Map_Record* map = block[0] == 'I' ? layer->Image_Map : layer->Bump_Map;
        ASSERT_NE(nullptr, map);
        EXPECT_EQ(gif.Index_Rows, map->Index_Rows);
        ASSERT_EQ(4, map->Palette_Size);
        EXPECT_EQ(255, map->Palette[3].Entry_Blue);
    }
    Texture* material =
        Texture_Of("MATERIAL_MAP PNG \"p.png\" TEXTURE AMBIENT 0.1 END_TEXTURE END_MATERIAL_MAP");
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(gif.Index_Rows, material->Material_Map->Index_Rows);
    EXPECT_EQ("Cannot open PNG file none.png\n",
              Parse("OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE IMAGEMAP PNG \"none.png\" END_MAP "
                    "END_TEXTURE END_OBJECT"));
}

// A 16-bit grey PNG makes a height field whose heights are its samples in 256ths; a colour PNG
// has no heights.
TEST_F(Map_Parser, PngHeightFields) {
    // 3 x 2, samples 256 v for v = 1 .. 5, and 65535
    Write_Png(
        directory.File("h16.png"),
        png_bytes::Png_File(3, 2, 16, 0, Rows_Of({{1, 0, 2, 0, 3, 0}, {4, 0, 5, 0, 0xFF, 0xFF}})));
    Write_Png(directory.File("rgb.png"), png_bytes::Png_File(1, 1, 8, 2, {0, 1, 2, 3}));
    ASSERT_EQ("", Parse("OBJECT HEIGHT_FIELD PNG \"h16.png\" WATER_LEVEL 1 END_HEIGHT_FIELD "
                        "END_OBJECT"));
    Height_Field* field = Field_Of(frame);
    EXPECT_EQ(PNG_HEIGHTS, field->File_Kind);
    EXPECT_EQ(3, field->Grid_Width);
    EXPECT_EQ(2, field->Grid_Height);
    EXPECT_EQ(1, field->Box_Distances[3]);
    ASSERT_NE(nullptr, field->Picture);
    EXPECT_EQ((std::vector<std::vector<uint16_t>>{{256, 512, 768}, {1024, 1280, 65535}}),
              field->Picture->Wide_Grey_Rows);
    EXPECT_EQ("A height field needs a grey or palette PNG picture: rgb.png\n",
              Parse("OBJECT HEIGHT_FIELD PNG \"rgb.png\" END_HEIGHT_FIELD END_OBJECT"));
    EXPECT_EQ("Cannot open PNG file none.png\n",
              Parse("OBJECT HEIGHT_FIELD PNG \"none.png\" END_HEIGHT_FIELD END_OBJECT"));
}

}  // namespace
