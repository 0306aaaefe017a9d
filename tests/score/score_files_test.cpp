// The scorer's inputs: the hand-made truth and the tracks file qv-render writes.

#include "tools/qv-score/tracks_file_reader.h"
#include "tools/qv-score/truth_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace qvscore {
namespace {

// Feeds both readers text held in memory and checks the boxes that come out frame by frame, then
// gives them malformed text and expects a std::runtime_error. ReadTruth and ReadTracks both return
// a FrameBoxes keyed by source frame number. Truth rows already carry that number and pixel boxes,
// while track lines need an offset and a scale to get there.
TEST(TruthFile, ReadsRowsAfterItsCommentsAndHeader) {
    // The second row ends in \r\n, so the height check below also covers a carriage return after
    // the last field.
    std::istringstream in("# made by eye\n"
                          "frame,walker,x,y,w,h\n"
                          "400,2,273,200,28,88\n"
                          "400,3,586,140,30,64\r\n"
                          "410,2,297.5,203,25,87\n");
    const FrameBoxes truth = ReadTruth(in);
    ASSERT_EQ(truth.size(), 2u);
    // ASSERT stops the test here, because indexing [1] in a shorter vector would be undefined.
    ASSERT_EQ(truth.at(400).size(), 2u);
    EXPECT_EQ(truth.at(400)[1].id, 3);
    EXPECT_DOUBLE_EQ(truth.at(400)[1].box.height, 64.0);
    EXPECT_DOUBLE_EQ(truth.at(410)[0].box.x, 297.5);
}

TEST(TruthFile, MistakesAreRefusedWithTheirLine) {
    const struct {
        const char* name;
        const char* text;
        const char* message;
    } cases[] = {
        {"no header", "400,2,273,200,28,88\n", "line 1"},
        {"a field short", "frame,walker,x,y,w,h\n400,2,273,200,28\n", "line 2"},
        {"a field too many", "frame,walker,x,y,w,h\n400,2,273,200,28,88,1\n", "line 2"},
        {"not a number", "frame,walker,x,y,w,h\n400,two,273,200,28,88\n", "line 2"},
        {"empty box", "frame,walker,x,y,w,h\n400,2,273,200,0,88\n", "line 2"},
        {"walker twice in a frame", "frame,walker,x,y,w,h\n1,2,0,0,5,5\n1,2,9,9,5,5\n", "line 3"},
        {"nothing", "# only words\n", "header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        try {
            ReadTruth(in);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(TracksFileReader, PutsQvRenderFramesAtTheirSourceFrameInSourcePixels) {
    // Two lines as qv-render writes them (the second with its velocity, age and fade).
    std::istringstream in(
        "{\"frame\":0,\"time\":0.000000,\"tracks\":[]}\n"
        "{\"frame\":1,\"time\":0.100000,\"tracks\":[{\"id\":3,\"box\":[0.5,0.25,0.125,0.5],"
        "\"velocity\":[0.1,-0.2],\"age\":0.1,\"fade\":0.36},{\"id\":12,\"box\":[0,0,1,1],"
        "\"velocity\":[0,0],\"age\":2,\"fade\":1}]}\n");
    // Frame 1 lands at 400 + 1 = 401, and x becomes 0.5 * 768 = 384, y 0.25 * 576 = 144.
    const FrameBoxes tracks = ReadTracks(in, {400, 768, 576});
    ASSERT_EQ(tracks.size(), 2u);
    // A frame without tracks still gets an entry, since ScoreTracks throws when a truth frame has
    // none.
    EXPECT_TRUE(tracks.at(400).empty());
    const std::vector<Labelled>& seen = tracks.at(401);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, 3);
    EXPECT_DOUBLE_EQ(seen[0].box.x, 384.0);
    EXPECT_DOUBLE_EQ(seen[0].box.y, 144.0);
    EXPECT_DOUBLE_EQ(seen[0].box.width, 96.0);
    EXPECT_DOUBLE_EQ(seen[0].box.height, 288.0);
    EXPECT_EQ(seen[1].id, 12);
    EXPECT_DOUBLE_EQ(seen[1].box.height, 576.0);
}

TEST(TracksFileReader, BrokenLinesAreRefusedWithTheirLine) {
    // In turn: no frame number, a box of three numbers, and the same frame twice.
    for (const char* text : {"{\"time\":0,\"tracks\":[]}\n",
                             "{\"frame\":0,\"tracks\":[{\"id\":1,\"box\":[0.1,0.2,0.3]}]}\n",
                             "{\"frame\":0,\"tracks\":[]}\n{\"frame\":0,\"tracks\":[]}\n"}) {
        SCOPED_TRACE(text);
        std::istringstream in(text);
        EXPECT_THROW(ReadTracks(in, {0, 100, 100}), std::runtime_error);
    }
    EXPECT_THROW(ReadTracksFile("tracks.csv", {0, 100, 100}), std::runtime_error);
}

} // namespace
} // namespace qvscore
