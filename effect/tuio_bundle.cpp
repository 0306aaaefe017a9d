/*
 * Converts a frame of tracked blobs to OSC bundle bytes through liblo, and back. Building adds one
 * message at a time to a bundle that owns those it has accepted, and gives up at the first failed
 * call. Parsing walks the bytes, collects what it recognises in a Parsed, then joins the pieces by
 * id in alive order, so the messages may come in any order. Both directions rely on the same two
 * addresses and the same argument layout.
 */
#include "effect/tuio_bundle.h"

#include <cstring>
#include <lo/lo.h>
#include <map>
#include <memory>

namespace {

constexpr const char* kBlobAddress = "/tuio/2Dblb";
constexpr const char* kTrackAddress = "/quorvantile/track";

// Recursive, since the bundle owns its messages: a plain lo_bundle_free would leave them
// allocated.
struct BundleFree {
    void operator()(lo_bundle bundle) const { lo_bundle_free_recursive(bundle); }
};
struct MessageFree {
    void operator()(lo_message message) const { lo_message_free(message); }
};
using Bundle = std::unique_ptr<std::remove_pointer_t<lo_bundle>, BundleFree>;
using Message = std::unique_ptr<std::remove_pointer_t<lo_message>, MessageFree>;

// Hands the message to the bundle, which frees it from then on.
bool Add(lo_bundle bundle, const char* address, Message message) {
    // On failure the parameter still owns the message and frees it on return. The null test lets a
    // caller pass on the result of a failed Command.
    if (!message || lo_bundle_add_message(bundle, address, message.get()) != 0) {
        return false;
    }
    message.release();
    return true;
}

Message Command(const char* command) {
    Message message(lo_message_new());
    if (message && lo_message_add_string(message.get(), command) != 0) {
        return nullptr;
    }
    return message;
}

// OSC integers are big-endian: bytes 00 00 01 2C give 300. Widening to unsigned first keeps the
// shift by 24 from running into a sign bit.
int32_t ReadInt32(const uint8_t* bytes) {
    return static_cast<int32_t>((uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                                (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]});
}

// Pieces gathered from every nesting level of one bundle. The optionals tell an absent message
// from an empty one; a repeated message or id replaces the earlier value.
struct Parsed {
    std::optional<std::string> source;
    std::optional<std::vector<int32_t>> alive;
    std::map<int32_t, TuioBlob> sets;
    std::map<int32_t, std::pair<float, float>> extras; // age, fade
    std::optional<int32_t> sequence;
};

// liblo's arguments sit at OSC's 4-byte alignment, not lo_arg's 8: read them by their bytes.
int32_t IntArg(const lo_arg* arg) {
    int32_t value;
    std::memcpy(&value, arg, sizeof value);
    return value;
}
float FloatArg(const lo_arg* arg) {
    float value;
    std::memcpy(&value, arg, sizeof value);
    return value;
}
const char* StringArg(const lo_arg* arg) {
    return reinterpret_cast<const char*>(arg);
}

bool Types(lo_message message, const char* expected) {
    const char* types = lo_message_get_types(message);
    return types != nullptr && std::strcmp(types, expected) == 0;
}

// Stores a message's values when its address, command and argument types match. Other messages are
// skipped without failing the bundle; ParseTuioBundle notices when a required one is absent.
void ReadMessage(const char* address, lo_message message, Parsed& parsed) {
    lo_arg** argv = lo_message_get_argv(message);
    const char* types = lo_message_get_types(message);
    if (types == nullptr || argv == nullptr) {
        return;
    }
    if (std::strcmp(address, kTrackAddress) == 0) {
        if (Types(message, "iff")) {
            parsed.extras[IntArg(argv[0])] = {FloatArg(argv[1]), FloatArg(argv[2])};
        }
        return;
    }
    if (std::strcmp(address, kBlobAddress) != 0 || types[0] != 's') {
        return;
    }
    const char* command = StringArg(argv[0]);
    if (std::strcmp(command, "source") == 0 && Types(message, "ss")) {
        parsed.source = std::string(StringArg(argv[1]));
    } else if (std::strcmp(command, "alive") == 0) {
        std::vector<int32_t> ids;
        // Index 0 is the command, so ids start at 1. An alive without ids still sets the list, to
        // an empty one; a single non-integer argument discards the whole message.
        for (size_t i = 1; types[i] != '\0'; ++i) {
            if (types[i] != 'i') {
                return;
            }
            ids.push_back(IntArg(argv[i]));
        }
        parsed.alive = ids;
    } else if (std::strcmp(command, "set") == 0 && Types(message, "sifffffffffff")) {
        // Arguments run s i x y a w h f X Y A m r, so indices 4 (angle), 7 (area) and 10 to 12 are
        // not kept.
        TuioBlob blob;
        blob.id = IntArg(argv[1]);
        blob.x = FloatArg(argv[2]);
        blob.y = FloatArg(argv[3]);
        blob.width = FloatArg(argv[5]);
        blob.height = FloatArg(argv[6]);
        blob.velocityX = FloatArg(argv[8]);
        blob.velocityY = FloatArg(argv[9]);
        parsed.sets[blob.id] = blob;
    } else if (std::strcmp(command, "fseq") == 0 && Types(message, "si")) {
        parsed.sequence = IntArg(argv[1]);
    }
}

// Walks a bundle's elements (nested bundles included); false when the framing is broken.
bool ReadBundle(const uint8_t* bytes, size_t size, Parsed& parsed, int depth) {
    static const char kHeader[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};
    // The outermost bundle is depth 0, so five levels are read before the recursion is cut off.
    // Sixteen bytes are a header and time tag alone, which is a bundle with no elements.
    if (depth > 4 || size < 16 || std::memcmp(bytes, kHeader, 8) != 0) {
        return false;
    }
    size_t at = 16; // past the header and the time tag
    while (at < size) {
        if (size - at < 4) {
            return false;
        }
        const int32_t length = ReadInt32(bytes + at);
        at += 4;
        // Testing for a positive length first keeps a negative one from turning huge in the cast,
        // and comparing with what remains avoids overflowing a sum. With size 40 and at 20, a
        // length of 20 is accepted and 24 refused.
        if (length <= 0 || length % 4 != 0 || static_cast<size_t>(length) > size - at) {
            return false;
        }
        const uint8_t* element = bytes + at;
        at += static_cast<size_t>(length);
        if (element[0] == '#') {
            if (!ReadBundle(element, static_cast<size_t>(length), parsed, depth + 1)) {
                return false;
            }
            continue;
        }
        // liblo reads the message from a buffer it may not write: hand it a copy.
        std::vector<uint8_t> copy(element, element + length);
        int result = 0;
        Message message(lo_message_deserialise(copy.data(), copy.size(), &result));
        if (!message) {
            return false;
        }
        // A message starts with its zero-terminated address, which liblo has checked by now. The
        // pointer is good only while copy lives.
        const char* address = reinterpret_cast<const char*>(copy.data());
        ReadMessage(address, message.get(), parsed);
    }
    return true;
}

} // namespace

bool BuildTuioBundle(const TuioFrame& frame, std::vector<uint8_t>& bytes) {
    Bundle bundle(lo_bundle_new(LO_TT_IMMEDIATE));
    if (!bundle) {
        return false;
    }
    Message source = Command("source");
    if (!source || lo_message_add_string(source.get(), frame.source.c_str()) != 0 ||
        !Add(bundle.get(), kBlobAddress, std::move(source))) {
        return false;
    }
    Message alive = Command("alive");
    for (const TuioBlob& blob : frame.blobs) {
        if (!alive || lo_message_add_int32(alive.get(), blob.id) != 0) {
            return false;
        }
    }
    // With no blobs the loop above never looks at alive, so the null test in Add is what catches a
    // failed Command.
    if (!Add(bundle.get(), kBlobAddress, std::move(alive))) {
        return false;
    }
    for (const TuioBlob& blob : frame.blobs) {
        Message set = Command("set");
        const float area = blob.width * blob.height;
        // s x y a w h f X Y A m r: no angle, rotation or accelerations from this tracker.
        const float figures[] = {blob.x, blob.y,         0.0f,           blob.width, blob.height,
                                 area,   blob.velocityX, blob.velocityY, 0.0f,       0.0f,
                                 0.0f};
        if (!set || lo_message_add_int32(set.get(), blob.id) != 0) {
            return false;
        }
        for (float figure : figures) {
            if (lo_message_add_float(set.get(), figure) != 0) {
                return false;
            }
        }
        if (!Add(bundle.get(), kBlobAddress, std::move(set))) {
            return false;
        }
    }
    for (const TuioBlob& blob : frame.blobs) {
        Message track(lo_message_new());
        if (!track || lo_message_add_int32(track.get(), blob.id) != 0 ||
            lo_message_add_float(track.get(), blob.age) != 0 ||
            lo_message_add_float(track.get(), blob.fade) != 0 ||
            !Add(bundle.get(), kTrackAddress, std::move(track))) {
            return false;
        }
    }
    Message sequence = Command("fseq");
    if (!sequence || lo_message_add_int32(sequence.get(), frame.sequence) != 0 ||
        !Add(bundle.get(), kBlobAddress, std::move(sequence))) {
        return false;
    }
    size_t size = lo_bundle_length(bundle.get());
    bytes.resize(size);
    // The size is tested first: an empty vector's data() may be null, which tells liblo to
    // allocate a buffer of its own. The call also writes the byte count back into size, hence the
    // last comparison.
    return size > 0 && lo_bundle_serialise(bundle.get(), bytes.data(), &size) != nullptr &&
           size == bytes.size();
}

std::optional<TuioFrame> ParseTuioBundle(const uint8_t* bytes, size_t size) {
    Parsed parsed;
    if (bytes == nullptr || !ReadBundle(bytes, size, parsed, 0) || !parsed.source ||
        !parsed.alive || !parsed.sequence) {
        return std::nullopt;
    }
    TuioFrame frame;
    frame.source = *parsed.source;
    frame.sequence = *parsed.sequence;
    // The alive list decides which blobs exist and in what order: ids 7, 3 put blob 7 first, and a
    // set whose id is not listed is dropped.
    for (int32_t id : *parsed.alive) {
        const auto set = parsed.sets.find(id);
        if (set == parsed.sets.end()) {
            return std::nullopt;
        }
        TuioBlob blob = set->second;
        if (const auto extra = parsed.extras.find(id); extra != parsed.extras.end()) {
            blob.age = extra->second.first;
            blob.fade = extra->second.second;
        }
        frame.blobs.push_back(blob);
    }
    return frame;
}
