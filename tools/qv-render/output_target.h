#pragma once

// An output file, or a numbered sequence of files, written under a hidden temporary name in
// the same folder and renamed to the real name only when complete. Until Commit, nothing with
// the real name is created; a target destroyed uncommitted removes what it wrote, so a failed
// render leaves no file that looks finished.

#include <string>

namespace qvrender {

// TextFile: one file whose format the caller chose (the tracks file).
enum class OutputKind { Mp4, Mov, PngSequence, PngImage, TextFile };

// A file name's extension in lower case, without its dot; empty when it has none.
std::string LowerExtension(const std::string& path);

// The kind a file name asks for; throws RenderError naming the kinds there are.
OutputKind OutputKindOf(const std::string& path);

class OutputTarget {
  public:
    // Checks at once that the folder takes files: throws RenderError if it doesn't.
    explicit OutputTarget(const std::string& path);
    // The same for a file of a kind the caller chose by itself.
    OutputTarget(const std::string& path, OutputKind kind);
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    OutputKind Kind() const { return kind; }
    const std::string& FinalPath() const { return finalPath; }
    // Where to write: a file name, or a pattern with the number of each frame for sequences.
    const std::string& WritePath() const { return writePath; }
    // First number of a sequence, as FFmpeg's image muxer counts.
    static constexpr int kFirstNumber = 1;

    void Commit(); // throws RenderError when a rename fails

  private:
    void RemoveWritten();

    OutputKind kind;
    std::string finalPath;
    std::string writePath;
    bool committed = false;
};

} // namespace qvrender
