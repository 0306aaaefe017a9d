#pragma once

// The label drawing's limits and sizes as the C++ side knows them. The label shader
// (label_body.glsl) defines the same values under the names in the comments, and a unit test
// reads its text and fails when the two drift apart.

// The slots of the blob uniform arrays (MAXB): the most blobs kept by detection, tracked and
// drawn.
constexpr int kBlobSlots = 16;

// In P space (height 1, width = aspect). The plate's lower left corner sits this far right
// of and above the blob's centre (PLATE_OFFSET_X, PLATE_OFFSET_Y), and it measures
// PLATE_WIDTH x PLATE_HEIGHT whatever the blob's size.
constexpr double kPlateOffsetX = 0.02;
constexpr double kPlateOffsetY = 0.03;
constexpr double kPlateWidth = 0.075;
constexpr double kPlateHeight = 0.035;

// A box outline fades out over this many pixels either side of the box edge (OUTLINE_PX), a
// connector over this many either side of its curve (CONNECTOR_PX).
constexpr double kOutlinePixels = 2.5;
constexpr double kConnectorPixels = 1.2;

// A connector is a quadratic Bezier whose control point sits this far above the midpoint of
// the two centres (CONNECTOR_BOW), drawn as this many straight segments (CONNECTOR_SEGMENTS).
constexpr double kConnectorBow = 0.08;
constexpr int kConnectorSegments = 8;
