// The shaders and the C++ side must agree on every limit and size they share: the label
// shader with the C++ that works out where each blob can draw, the debris shaders with the
// debris system, the ride's shaders with the targets the ride allocates. A drift would let the
// culling skip pixels a shader paints, or a pass size a texture that a shader reads
// differently.

#include "effect/blob_reach.h"
#include "effect/label_geometry.h"
#include "framework/debris/debris_atlas.h"
#include "framework/debris/debris_draw.h"
#include "framework/debris/debris_materials.h"
#include "framework/debris/debris_system.h"
#include "framework/passes/ride_layers.h"
#include "shaders/shader_sources.h"

#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>

namespace {

// What a text defines, by name: `#define NAME VALUE` and `const int NAME = VALUE;`.
std::map<std::string, std::string> Definitions(const std::string& text) {
    std::map<std::string, std::string> definitions;
    const std::regex define(R"(^#define ([A-Z0-9_]+) ([^\n]+)$)", std::regex::multiline);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), define);
         it != std::sregex_iterator(); ++it) {
        definitions[(*it)[1]] = (*it)[2];
    }
    const std::regex constant(R"(^const int ([A-Za-z0-9_]+) = ([^;]+);)", std::regex::multiline);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), constant);
         it != std::sregex_iterator(); ++it) {
        definitions[(*it)[1]] = (*it)[2];
    }
    return definitions;
}

size_t Occurrences(const std::string& text, const std::string& pattern) {
    const std::regex matching(pattern);
    return static_cast<size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), matching), {}));
}

// The texts that use a define, each debris shader with the shared file included.
std::string DebrisShaders() {
    std::string all;
    for (const char* text :
         {shaders::kDebrisAtlas, shaders::kDebrisDraw, shaders::kDebrisNewbornTiles,
          shaders::kDebrisReach, shaders::kDebrisSimulation, shaders::kDebrisTiles}) {
        all += text;
    }
    return all;
}

// The ride's shaders, each with the shared file included.
std::string RideShaders() {
    std::string all;
    for (const char* text :
         {shaders::kRideBirth, shaders::kRideBirthRows, shaders::kRideFill, shaders::kRideLayers,
          shaders::kRideSums, shaders::kRideSumsVertex, shaders::kRideTable, shaders::kInertia}) {
        all += text;
    }
    return all;
}

struct SharedConstant {
    const char* name;          // the define, in the shader text
    double value;              // the C++ side's
    const std::string* where;  // the text that defines it
    const std::string* usedIn; // the texts that use it
};

TEST(ShaderConstants, SharedConstantsMatchTheCpuSide) {
    const std::string label = shaders::kLabelBody;
    const std::string debris = shaders::kDebrisCommon;
    const std::string debrisShaders = DebrisShaders();
    const std::string ride = shaders::kRideCommon;
    const std::string rideShaders = RideShaders();
    const SharedConstant constants[] = {
        {"MAXB", kBlobSlots, &label, &label},
        {"PLATE_OFFSET_X", kPlateOffsetX, &label, &label},
        {"PLATE_OFFSET_Y", kPlateOffsetY, &label, &label},
        {"PLATE_WIDTH", kPlateWidth, &label, &label},
        {"PLATE_HEIGHT", kPlateHeight, &label, &label},
        {"OUTLINE_PX", kOutlinePixels, &label, &label},
        {"CONNECTOR_PX", kConnectorPixels, &label, &label},
        {"CONNECTOR_BOW", kConnectorBow, &label, &label},
        {"CONNECTOR_SEGMENTS", kConnectorSegments, &label, &label},
        {"REACH_COLS", kReachColumns, &label, &label},
        {"REACH_ROWS", kReachRows, &label, &label},
        {"DEBRIS_PIECES", DebrisSystem::kPieces, &debris, &debrisShaders},
        {"DEBRIS_ATLAS_COLUMNS", DebrisAtlas::kColumns, &debris, &debrisShaders},
        {"DEBRIS_ATLAS_ROWS", DebrisAtlas::kRows, &debris, &debrisShaders},
        {"DEBRIS_TILE_TEXELS", DebrisAtlas::kTileTexels, &debris, &debrisShaders},
        {"DEBRIS_TILES_X", DebrisDraw::kTilesX, &debris, &debrisShaders},
        {"DEBRIS_TILES_Y", DebrisDraw::kTilesY, &debris, &debrisShaders},
        {"DEBRIS_CAMERA", DebrisDraw::kCameraDistance, &debris, &debrisShaders},
        {"DEBRIS_SHAPE_FLAKE", kShapeFlake, &debris, &debrisShaders},
        {"DEBRIS_SHAPE_SHARD", kShapeShard, &debris, &debrisShaders},
        {"DEBRIS_SHAPE_LEAF", kShapeLeaf, &debris, &debrisShaders},
        {"DEBRIS_SHAPE_DROP", kShapeDrop, &debris, &debrisShaders},
        {"DEBRIS_SHAPE_CLOUD", kShapeCloud, &debris, &debrisShaders},
        {"DEBRIS_SHAPE_STAR", kShapeStar, &debris, &debrisShaders},
        {"DEBRIS_SHAPE_STREAK", kShapeStreak, &debris, &debrisShaders},
        {"DEBRIS_SHAPE_GRAIN", kShapeGrain, &debris, &debrisShaders},
        {"DEBRIS_SHAPE_PIXEL_BLOCK", kShapePixelBlock, &debris, &debrisShaders},
        {"kRideSlots", kRideSlots, &ride, &rideShaders},
        {"kRideBirthSearch", kRideBirthSearch, &ride, &rideShaders},
        {"kRideLatticeStep", kRideLatticeStep, &ride, &rideShaders},
    };
    for (const SharedConstant& constant : constants) {
        SCOPED_TRACE(constant.name);
        const std::map<std::string, std::string> definitions = Definitions(*constant.where);
        const auto found = definitions.find(constant.name);
        ASSERT_NE(found, definitions.end()) << "the shader no longer defines it";
        EXPECT_EQ(std::stod(found->second), constant.value);
        // A value defined but no longer used means the shaders went back to a literal.
        const std::string name = constant.name;
        EXPECT_GT(Occurrences(*constant.usedIn, "\\b" + name + "\\b"),
                  Occurrences(*constant.usedIn, "(#define|const int) " + name + "\\b"))
            << "defined but not used";
    }
}

} // namespace
