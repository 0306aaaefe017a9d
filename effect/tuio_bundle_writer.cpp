#include "effect/tuio_bundle_writer.h"

#include <cstring>
#include <iterator>
#include <string>

namespace {

constexpr const char* kBlobAddress = "/tuio/2Dblb";
constexpr const char* kTrackAddress = "/quorvantile/track";

// One bundle's bytes, message by message. Each message's size is written in front of it
// once the message is complete.
class OscBundleWriter {
  public:
    explicit OscBundleWriter(std::vector<uint8_t>& bytes) : out(bytes) {
        out.clear();
        Text("#bundle");
        Int32(0); // time tag 1: "immediately"
        Int32(1);
    }

    void Begin(const char* address, const std::string& types) {
        sizeAt = out.size();
        Int32(0);
        Text(address);
        Text("," + types);
    }
    void End() {
        const uint32_t size = static_cast<uint32_t>(out.size() - sizeAt - 4);
        for (int i = 0; i < 4; ++i) {
            out[sizeAt + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (24 - 8 * i));
        }
    }

    void Int32(int32_t value) {
        const uint32_t bits = static_cast<uint32_t>(value);
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<uint8_t>(bits >> shift));
        }
    }
    void Float(float value) {
        int32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        Int32(bits);
    }
    // The text, its terminating zero and zeros up to a multiple of four bytes.
    void Text(const std::string& text) {
        out.insert(out.end(), text.begin(), text.end());
        out.resize(out.size() + 4 - text.size() % 4, 0);
    }

  private:
    std::vector<uint8_t>& out;
    size_t sizeAt = 0;
};

} // namespace

bool WriteTuioBundle(const TuioFrame& frame, std::vector<uint8_t>& bytes) {
    OscBundleWriter osc(bytes);
    osc.Begin(kBlobAddress, "ss");
    osc.Text("source");
    osc.Text(frame.source);
    osc.End();

    osc.Begin(kBlobAddress, "s" + std::string(frame.blobs.size(), 'i'));
    osc.Text("alive");
    for (const TuioBlob& blob : frame.blobs) {
        osc.Int32(blob.id);
    }
    osc.End();

    for (const TuioBlob& blob : frame.blobs) {
        // s x y a w h f X Y A m r: no angle, rotation or accelerations from this tracker.
        const float figures[] = {
            blob.x,         blob.y,         0.0f, blob.width, blob.height, blob.width * blob.height,
            blob.velocityX, blob.velocityY, 0.0f, 0.0f,       0.0f};
        osc.Begin(kBlobAddress, "si" + std::string(std::size(figures), 'f'));
        osc.Text("set");
        osc.Int32(blob.id);
        for (float figure : figures) {
            osc.Float(figure);
        }
        osc.End();
    }
    for (const TuioBlob& blob : frame.blobs) {
        osc.Begin(kTrackAddress, "iff");
        osc.Int32(blob.id);
        osc.Float(blob.age);
        osc.Float(blob.fade);
        osc.End();
    }
    osc.Begin(kBlobAddress, "si");
    osc.Text("fseq");
    osc.Int32(frame.sequence);
    osc.End();
    return true;
}
