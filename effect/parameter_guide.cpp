#include "effect/parameter_guide.h"

#include <algorithm>

namespace parameter_guide {

const std::array<Entry, 22>& Entries() {
    static const std::array<Entry, 22> entries = {{
        {"Blob_Source",
         "What the blobs are found in: what moves, what is bright, or the keyed body.",
         "\"Person\" needs \"Scope\" at \"Person\"; under \"Full Frame\" it finds what moves, "
         "as \"Motion\" does.",
         {"Motion", "Bright", "Person"},
         "Scope=Person"},
        {"Threshold",
         "How strongly a patch of the picture must move (or shine, or be covered) to count as "
         "part of a blob: higher finds fewer, smaller blobs.",
         "",
         {"0.1", "0.3", "0.7"},
         ""},
        {"Max_Blobs",
         "How many blobs are tracked and labelled at most, the largest first.",
         "",
         {"1", "4", "16"},
         ""},
        {"Blob_Smooth",
         "How gently boxes and plates follow their blob: higher is steadier, and lags more.",
         "",
         {"0", "0.6", "1"},
         ""},
        {"Labels",
         "Draws a plate with its three-letter code beside each tracked blob.",
         "A switch: on above 0.5, off at 0.5 and below.",
         {"0", "0.5", "1"},
         ""},
        {"Curves",
         "How strongly the connector curves between the blobs show; 0 hides them.",
         "",
         {"0", "0.7", "1"},
         ""},
        {"Smear",
         "How long and strong the horizontal smear drawn from each blob is; 0 turns it off.",
         "",
         {"0", "0.3", "1"},
         ""},
        {"Motion_Sens",
         "How small a movement still counts as motion, for \"Blob_Source\" \"Motion\": higher "
         "sees smaller movements.",
         "",
         {"0.2", "0.6", "1"},
         ""},
        {"Motion_Decay",
         "How long the trail that motion leaves in the analysis lasts: higher keeps blobs on "
         "things that have just stopped.",
         "",
         {"0", "0.9", "0.99"},
         ""},
        {"Volume_3D",
         "How much volume lighting shades the picture, as if it had depth.",
         "",
         {"0", "0.5", "1"},
         ""},
        {"Mix",
         "Dry/wet: 0 gives the input itself, 1 the whole effect, between them a blend.",
         "\"Studio_3D\" and debris come after the effect and still show at 0.",
         {"0", "0.5", "1"},
         ""},
        {"Studio_3D",
         "Relights the output as a surface in a small studio, with lights and depth.",
         "",
         {"0", "0.5", "1"},
         ""},
        {"Debris",
         "How many debris pieces break off the moving body; 0 turns debris off.",
         "Only with a \"Material\" other than \"None\"; pieces are born at a keyed body's soft "
         "edge, so only with \"Scope\" at \"Person\".",
         {"0", "0.35", "1"},
         "Scope=Person,Material=Sparks"},
        {"Collide",
         "How hard debris bounces off the body, the floor and the frame sides; 0 lets it pass "
         "through all three.",
         "Only while there is debris (see \"Debris\").",
         {"0", "0.5", "1"},
         "Scope=Person,Material=Solid,Debris=1"},
        {"Ground",
         "Gives the debris a floor just above the bottom edge to land on.",
         "A switch: on above 0.5; at 0.5 and below pieces fall out of the frame. Only while "
         "there is debris.",
         {"0", "0.5", "1"},
         "Scope=Person,Material=Sand Dust,Debris=1"},
        {"Material",
         "What the debris is made of, from shards and drops to sparks and pixels; \"None\" "
         "turns debris off and \"Auto\" is \"Fragment\".",
         "Pieces are born only at a keyed body's soft edge, so only with \"Scope\" at "
         "\"Person\".",
         {"None", "Water", "Sparks"},
         "Scope=Person,Debris=1"},
        {"Edge_Smooth",
         "Steadies the keyed body's edge over time, so a noisy key does not flicker; 0 turns "
         "the steadying off.",
         "Only with \"Scope\" at \"Person\".",
         {"0", "0.8", "1"},
         "Scope=Person"},
        {"Inertia",
         "How far the picture lags behind a moving body, on a damped spring that overshoots "
         "and settles; 0 turns the ride off.",
         "",
         {"0", "1", "2"},
         ""},
        {"Scope",
         "Whether the effect works on the whole picture or on the keyed body only.",
         "",
         {"Full Frame", "Person", ""},
         "Blob_Source=Person"},
        {"Mask_Source",
         "Where the body's key comes from: the input's alpha, or its brightness.",
         "Only with \"Scope\" at \"Person\".",
         {"Alpha (QuorAlpha)", "Luma Key", ""},
         "Scope=Person,Blob_Source=Person"},
        {"Luma_Key",
         "How bright the picture must be to count as the body: higher keys less of it.",
         "Only with \"Scope\" at \"Person\" and \"Mask_Source\" at \"Luma Key\".",
         {"0.05", "0.12", "0.4"},
         "Scope=Person,Mask_Source=Luma Key"},
        {"Render_Scale",
         "The size the effect draws at before it is scaled to the output: smaller is faster and "
         "softer.",
         "\"Auto\" draws at full size up to about 9.8 million pixels (4096 x 2160 "
         "included) and larger outputs at the pixel count of 3840 x 2160.",
         {"Full", "75%", "50%"},
         ""},
    }};
    return entries;
}

const Entry* Find(std::string_view name) {
    const auto& entries = Entries();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const Entry& entry) { return entry.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

} // namespace parameter_guide
