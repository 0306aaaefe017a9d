/*
 * Drives another program's window from outside, partly by running xdotool and xwd through the
 * shell and partly over its own Xlib connection. WaitForWindow yields the window id that the other
 * calls take, so it comes first, and its 0 has to be ruled out before they are used. Nothing is
 * kept between calls. Screenshot passes its pixels through a temporary file, which it decodes into
 * an RGBA picture.
 */
#include "tests/live/x_display.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

namespace livetest {
namespace {

std::string Run(const std::string& command) {
    // Stays empty when the pipe cannot be opened, just as for a command that prints nothing; the
    // exit status is dropped, so callers judge by the output or the file they expected.
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        pclose(pipe);
    }
    return output;
}

// Needs at + 3 to be inside the vector. Each byte is widened before its shift, since a byte of 128
// or more shifted by 24 would not fit a signed int.
uint32_t BigEndian(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
           static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The channel a mask selects, as 8 bits.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    // The mask has been shifted down too, so it is now the channel's largest value: with mask
    // 0xf800, a field of 31 gives 31 * 255 / 31 = 255. An empty mask gives 0 rather than a
    // division by zero.
    return static_cast<uint8_t>(((pixel >> shift) & mask) * 255u / (mask != 0 ? mask : 1));
}

} // namespace

unsigned long WaitForWindow(pid_t process, double seconds) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(seconds));
    // With zero or negative seconds the loop never searches and the answer is 0.
    while (std::chrono::steady_clock::now() < until) {
        const std::string found =
            Run("xdotool search --onlyvisible --pid " + std::to_string(process) + " 2>/dev/null");
        if (!found.empty()) {
            // xdotool prints one id per line and stoul stops at the first line's end, so the first
            // of several windows is taken.
            return std::stoul(found);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

void PressKeys(unsigned long window, const std::string& keys) {
    const std::string id = std::to_string(window);
    // Both steps share one xdotool run, focus first, because the keys go to whichever window has
    // the focus. Keys separated by spaces become separate arguments, pressed in turn.
    Run("xdotool windowfocus " + id + " key --delay 40 " + keys);
}

void Resize(unsigned long window, int width, int height) {
    Run("xdotool windowsize " + std::to_string(window) + " " + std::to_string(width) + " " +
        std::to_string(height));
}

hostkit::Picture Screenshot(unsigned long window) {
    const std::string path = "/tmp/qv-live-test-" + std::to_string(window) + ".xwd";
    Run("xwd -silent -id " + std::to_string(window) + " -out " + path);
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    // Removed before the checks below, so a throw leaves no file behind.
    std::remove(path.c_str());
    if (bytes.size() < 100) {
        throw std::runtime_error("xwd wrote no picture of window " + std::to_string(window));
    }
    // The XWD header: 25 big-endian words, then the window's name, then the colour map.
    const uint32_t headerSize = BigEndian(bytes, 0);
    const uint32_t format = BigEndian(bytes, 8);
    const int width = static_cast<int>(BigEndian(bytes, 16));
    const int height = static_cast<int>(BigEndian(bytes, 20));
    const uint32_t byteOrder = BigEndian(bytes, 28);
    const uint32_t bitsPerPixel = BigEndian(bytes, 44);
    const uint32_t bytesPerLine = BigEndian(bytes, 48);
    const uint32_t masks[3] = {BigEndian(bytes, 56), BigEndian(bytes, 60), BigEndian(bytes, 64)};
    const uint32_t colours = BigEndian(bytes, 76);
    // A colour map entry takes 12 bytes: a 107-byte header with 256 colours puts the pixels at 107
    // + 3072 = 3179.
    const size_t pixelsAt = headerSize + static_cast<size_t>(colours) * 12;
    // Format 2 is ZPixmap, where each pixel's bits lie together.
    if (format != 2 || bitsPerPixel != 32 ||
        bytes.size() < pixelsAt + static_cast<size_t>(bytesPerLine) * static_cast<size_t>(height)) {
        throw std::runtime_error("xwd wrote a picture of a kind these tests do not read");
    }
    hostkit::Picture picture;
    picture.Resize(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows are stepped by bytesPerLine, not width * 4, as they may end in padding.
            const uint8_t* p = &bytes[pixelsAt + static_cast<size_t>(y) * bytesPerLine +
                                      static_cast<size_t>(x) * 4];
            // Order 0 means least significant byte first: bytes 20 40 80 00 (hex) make 0x00804020.
            const uint32_t pixel =
                byteOrder == 0
                    ? (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0])
                    : (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]);
            uint8_t* out = picture.Row(y) + x * 4;
            for (int c = 0; c < 3; ++c) {
                out[c] = Channel(pixel, masks[c]);
            }
            out[3] = 255;
        }
    }
    return picture;
}

void AskToClose(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        throw std::runtime_error("no X display");
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

} // namespace livetest
