// The label shader and the C++ that works out where each blob can draw must agree on every
// limit and size: a drift would let the culling skip pixels the shader paints.

#include "effect/blob_reach.h"
#include "effect/label_geometry.h"
#include "shaders/shader_sources.h"

#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>

namespace {

std::map<std::string, std::string> Defines(const std::string& text) {
    std::map<std::string, std::string> defines;
    const std::regex define(R"(^#define ([A-Z0-9_]+) ([^\n]+)$)", std::regex::multiline);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), define);
         it != std::sregex_iterator(); ++it) {
        defines[(*it)[1]] = (*it)[2];
    }
    return defines;
}

size_t Occurrences(const std::string& text, const std::string& word) {
    const std::regex whole("\\b" + word + "\\b");
    return static_cast<size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), whole), {}));
}

TEST(LabelGeometry, ShaderDefinesMatchTheCpuSide) {
    const std::string body = shaders::kLabelBody;
    const std::map<std::string, std::string> defines = Defines(body);
    const std::pair<const char*, double> expected[] = {
        {"MAXB", kMaxBlobs},
        {"PLATE_OFFSET_X", kPlateOffsetX},
        {"PLATE_OFFSET_Y", kPlateOffsetY},
        {"PLATE_WIDTH", kPlateWidth},
        {"PLATE_HEIGHT", kPlateHeight},
        {"OUTLINE_PX", kOutlinePixels},
        {"CONNECTOR_PX", kConnectorPixels},
        {"CONNECTOR_BOW", kConnectorBow},
        {"CONNECTOR_SEGMENTS", kConnectorSegments},
        {"REACH_COLS", kReachColumns},
        {"REACH_ROWS", kReachRows},
    };
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        const auto found = defines.find(name);
        ASSERT_NE(found, defines.end()) << "the shader no longer defines it";
        EXPECT_EQ(std::stod(found->second), value);
        // A value defined but no longer used means the shader went back to a literal.
        EXPECT_GE(Occurrences(body, name), 2u) << "defined but not used";
    }
}

} // namespace
