#pragma once

// One frame of tracks as a TUIO 1.1 bundle of the blob profile, both ways.
//
// The bundle holds, on the "/tuio/2Dblb" address, `source`, `alive` with every session id,
// one `set` per blob (s x y a w h f X Y A m r) and `fseq`; before `fseq`, one
// "/quorvantile/track" message per blob (session id, age in seconds, fade 0..1) carries what
// the blob profile has no field for. TUIO clients ignore addresses they do not know.
// Positions and sizes are fractions of the picture, origin top left.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TuioBlob {
    int32_t id = 0;
    float x = 0.0f, y = 0.0f; // centre
    float width = 0.0f, height = 0.0f;
    float velocityX = 0.0f, velocityY = 0.0f; // picture fractions per second
    float age = 0.0f;                         // seconds of host time since first matched
    float fade = 0.0f;                        // 0 invisible .. 1 fully shown
};

struct TuioFrame {
    std::string source;
    int32_t sequence = 0;
    std::vector<TuioBlob> blobs;
};

// Serialises the frame into `bytes` (resized to fit); false when liblo could not allocate.
bool BuildTuioBundle(const TuioFrame& frame, std::vector<uint8_t>& bytes);

// The frame a bundle holds, or nothing when the bytes are not a TUIO blob bundle with a
// `source`, an `alive` list whose every id has a `set`, and an `fseq`. A
// "/quorvantile/track" message is optional (age and fade stay 0 without one).
std::optional<TuioFrame> ParseTuioBundle(const uint8_t* bytes, size_t size);
