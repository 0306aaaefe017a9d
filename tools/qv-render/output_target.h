#pragma once

// An output file, or a numbered sequence of files, written under a hidden temporary name in
// the same folder and renamed to the real name only when complete. Until Commit, nothing with
// the real name is created; a target destroyed uncommitted removes what it wrote, so a failed
// render leaves no file that looks finished.

#include <string>

namespace qvrender {

// OwnFormat: one file whose format the caller chose and writes (the tracks file, a JPEG).
enum class OutputKind { Mp4, Mov, PngSequence, PngImage, OwnFormat };

// What to do about a file of the output's name that is there already: qv-render writes over
// no file unless the user asked for it (--overwrite).
enum class ExistingFile { kRefuse, kReplace };

// A file name's extension in lower case, without its dot; empty when it has none.
std::string LowerExtension(const std::string& path);

// The kind a file name asks for; throws RenderError naming the kinds there are.
OutputKind OutputKindOf(const std::string& path);

// Whether the file (for a numbered pattern, its first frame) is there.
bool OutputExists(const std::string& path);

// Whether two names, each a file or a numbered pattern, name the same place: the same file
// where both exist, else the same name in the same folder.
bool SamePlace(const std::string& a, const std::string& b);

class OutputTarget {
  public:
    // Checks at once that the folder takes files and that no file of the name is there
    // unless `existing` allows it: throws RenderError if not.
    explicit OutputTarget(const std::string& path, ExistingFile existing = ExistingFile::kRefuse);
    // The same for a file of a kind the caller chose by itself.
    OutputTarget(const std::string& path, OutputKind kind,
                 ExistingFile existing = ExistingFile::kRefuse);
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    OutputKind Kind() const { return kind; }
    const std::string& FinalPath() const { return finalPath; }
    // Where to write: a file name, or a pattern with the number of each frame for sequences.
    const std::string& WritePath() const { return writePath; }
    // First number of a sequence, as FFmpeg's image muxer counts.
    static constexpr int kFirstNumber = 1;

    // Gives the written file its real name; without leave to replace, never over a file that
    // appeared there meanwhile. Throws RenderError when a rename fails.
    void Commit();

  private:
    void RemoveWritten();
    void Rename(const std::string& from, const std::string& to) const;

    OutputKind kind;
    ExistingFile existing;
    std::string finalPath;
    std::string writePath;
    bool committed = false;
};

} // namespace qvrender
