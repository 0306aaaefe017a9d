/*
 * Holds the parameter help texts in one constant table and looks entries up by name. Entries
 * builds the table on its first call and returns the same array from then on; Find scans that
 * array and returns a pointer into it. Neither function copies an entry, so their references and
 * pointers last until the program's static objects are destroyed.
 */
#include "effect/parameter_guide.h"

#include <algorithm>

namespace parameter_guide {

// The size 22 also stands in the header's declaration, and both must change together with the
// list. One entry too many fails to compile, but a list that is too short compiles and leaves
// empty entries at the end.
const std::array<Entry, 22>& Entries() {
    // C++ runs this initialisation once, even if several threads make the first call together. The
    // views point at string literals, which live as long as the program, so no text is owned here.
    // Adjacent literals join with nothing between them: each piece needs its own space at the
    // seam, and a comma dropped between description and condition would merge the two and leave
    // the condition empty.
    static const std::array<Entry, 22> entries = {{
        {"Blob_Source",
         "What the blobs are found in: what moves, what is bright, the keyed body, or what "
         "stands apart from a background learned over time (\"Presence\", for a fixed camera).",
         "\"Person\" needs \"Scope\" at \"Person\"; under \"Full Frame\" it finds what moves, "
         "as \"Motion\" does. \"Presence\" learns the scene from the frame it is chosen on and "
         "takes in what stays still for about 20 seconds (longer where something else stood "
         "for a while just before); it ignores stripes (tape, wires) thinner than two "
         "detection cells."},
        {"Threshold",
         "How strongly a patch of the picture must move (or shine, be covered, or stand apart "
         "from the background) to count as part of a blob: higher finds fewer, smaller blobs.",
         ""},
        {"Max_Blobs", "How many blobs are tracked and labelled at most, the largest first.", ""},
        {"Blob_Smooth",
         "How gently boxes and plates follow their blob: higher is steadier, and lags more.", ""},
        {"Labels", "Draws a plate with its three-letter code beside each tracked blob.",
         "A switch: on above 0.5, off at 0.5 and below."},
        {"Curves", "How strongly the connector curves between the blobs show; 0 hides them.", ""},
        {"Smear",
         "How long and strong the horizontal smear drawn from each blob is; 0 turns it off.", ""},
        {"Motion_Sens",
         "How small a movement still counts as motion, for \"Blob_Source\" \"Motion\": higher "
         "sees smaller movements.",
         ""},
        {"Motion_Decay",
         "How long the trail that motion leaves in the analysis lasts: higher keeps blobs on "
         "things that have just stopped.",
         ""},
        {"Volume_3D", "How much volume lighting shades the picture, as if it had depth.", ""},
        {"Mix", "Dry/wet: 0 gives the input itself, 1 the whole effect, between them a blend.",
         "\"Studio_3D\" and debris come after the effect and still show at 0."},
        {"Studio_3D", "Relights the output as a surface in a small studio, with lights and depth.",
         ""},
        {"Debris", "How many debris pieces break off the moving body; 0 turns debris off.",
         "Only with a \"Material\" other than \"None\"; pieces are born at a keyed body's soft "
         "edge, so only with \"Scope\" at \"Person\"."},
        {"Collide",
         "How hard debris bounces off the body, the floor and the frame sides; 0 lets it pass "
         "through all three.",
         "Only while there is debris (see \"Debris\")."},
        {"Ground", "Gives the debris a floor just above the bottom edge to land on.",
         "A switch: on above 0.5; at 0.5 and below pieces fall out of the frame. Only while "
         "there is debris."},
        {"Material",
         "What the debris is made of, from shards and drops to sparks and pixels; \"None\" "
         "turns debris off and \"Auto\" is \"Fragment\".",
         "Pieces are born only at a keyed body's soft edge, so only with \"Scope\" at "
         "\"Person\"."},
        {"Edge_Smooth",
         "Steadies the keyed body's edge over time, so a noisy key does not flicker; 0 turns "
         "the steadying off.",
         "Only with \"Scope\" at \"Person\"."},
        {"Inertia",
         "How far the picture lags behind a moving body, on a damped spring that overshoots "
         "and settles; 0 turns the ride off.",
         ""},
        {"Scope", "Whether the effect works on the whole picture or on the keyed body only.", ""},
        {"Mask_Source", "Where the body's key comes from: the input's alpha, or its brightness.",
         "Only with \"Scope\" at \"Person\"."},
        {"Luma_Key", "How bright the picture must be to count as the body: higher keys less of it.",
         "Only with \"Scope\" at \"Person\" and \"Mask_Source\" at \"Luma Key\"."},
        {"Render_Scale",
         "The size the effect draws at before it is scaled to the output: smaller is faster and "
         "softer.",
         "\"Auto\" draws at full size up to about 9.8 million pixels (4096 x 2160 "
         "included) and larger outputs at the pixel count of 3840 x 2160."},
    }};
    return entries;
}

// Matching is exact and case-sensitive: "Labels" gives the fifth entry, "labels" gives nullptr.
// The pointer refers into the shared table, so a caller must not delete it.
const Entry* Find(std::string_view name) {
    const auto& entries = Entries();
    // Scans in table order and stops at the first match, so a repeated name would hide the later
    // entry.
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const Entry& entry) { return entry.name == name; });
    // end() is no entry and must not be dereferenced; for a real match, &* turns the iterator,
    // which may be a class type, into a plain pointer.
    return found == entries.end() ? nullptr : &*found;
}

} // namespace parameter_guide
