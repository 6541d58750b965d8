// Reads the gear a game draws, from its window on the X server, and the keys the server
// processes: the eyes of scripts/test.d/58-torcs.
//
//   torcs_gear_watch DISPLAY WINDOW X,Y,W,H DIR learn LABEL   the region now is gear LABEL:
//                                                             saved as DIR/LABEL.ppm; exit
//                                                             status 3 when it shows a glyph
//                                                             DIR already has
//   torcs_gear_watch DISPLAY WINDOW X,Y,W,H DIR read          prints the gear shown now
//   torcs_gear_watch DISPLAY WINDOW X,Y,W,H DIR watch         until killed or the window goes,
//                                                             one line per change: "MS gear
//                                                             LABEL DISTANCE", "MS key down|up
//                                                             KEYCODE SERVER_MS"
//
// MS is the wall clock in milliseconds since the epoch (as `date +%s%3N`) when the line was
// read, SERVER_MS the X server's own time of the key event (exact to the millisecond). A region
// is matched to the learned glyph nearest by the sum of absolute channel differences; when even
// the nearest lies further than half the distance between the two closest learned glyphs, the
// gear is "?" (a half-drawn frame, something over the region).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/x11/RawKeyListener.h"

namespace {

struct Area {
    int x = 0, y = 0, w = 0, h = 0;
};

using Pixels = std::vector<unsigned char>;  // RGB, row by row

// Two pictures closer than one pixel's full difference show the same glyph.
constexpr long kSamePicture = 3 * 255;

struct Glyph {
    std::string label;
    Pixels pixels;
};

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool grab(Display* d, Window w, const Area& r, Pixels& out) {
    XImage* image = XGetImage(d, w, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
    if (!image) return false;
    out.resize(static_cast<std::size_t>(r.w * r.h * 3));
    std::size_t i = 0;
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            out[i++] = static_cast<unsigned char>((p & image->red_mask) >> 16);
            out[i++] = static_cast<unsigned char>((p & image->green_mask) >> 8);
            out[i++] = static_cast<unsigned char>(p & image->blue_mask);
        }
    XDestroyImage(image);
    return true;
}

long distance(const Pixels& a, const Pixels& b) {
    if (a.size() != b.size()) return std::numeric_limits<long>::max();
    long sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum;
}

void save(const std::filesystem::path& file, const Area& r, const Pixels& p) {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << r.w << ' ' << r.h << "\n255\n";
    out.write(reinterpret_cast<const char*>(p.data()), static_cast<std::streamsize>(p.size()));
}

bool load(const std::filesystem::path& file, const Area& r, Pixels& p) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    if (magic != "P6" || w != r.w || h != r.h || max != 255) return false;
    p.resize(static_cast<std::size_t>(w * h * 3));
    in.read(reinterpret_cast<char*>(p.data()), static_cast<std::streamsize>(p.size()));
    return bool(in);
}

struct Reader {
    std::vector<Glyph> glyphs;
    long unknownBeyond = 0;

    bool load(const std::filesystem::path& dir, const Area& r) {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".ppm") continue;
            Glyph g{entry.path().stem().string(), {}};
            if (!::load(entry.path(), r, g.pixels)) return false;
            glyphs.push_back(std::move(g));
        }
        if (glyphs.size() < 2) return false;
        long closest = std::numeric_limits<long>::max();
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            for (std::size_t j = i + 1; j < glyphs.size(); ++j)
                closest = std::min(closest, distance(glyphs[i].pixels, glyphs[j].pixels));
        unknownBeyond = closest / 2;
        return closest > 0;
    }

    std::pair<std::string, long> read(const Pixels& p) const {
        const Glyph* best = nullptr;
        long bestDistance = std::numeric_limits<long>::max();
        for (const Glyph& g : glyphs) {
            const long d = distance(g.pixels, p);
            if (d < bestDistance) bestDistance = d, best = &g;
        }
        return {best && bestDistance <= unknownBeyond ? best->label : "?", bestDistance};
    }
};

int usage() {
    std::cerr << "usage: torcs_gear_watch DISPLAY WINDOW X,Y,W,H DIR learn LABEL | read | watch\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) return usage();
    const std::string displayName = argv[1];
    const Window window = std::strtoul(argv[2], nullptr, 0);
    Area r;
    char comma = 0;
    std::istringstream(argv[3]) >> r.x >> comma >> r.y >> comma >> r.w >> comma >> r.h;
    const std::filesystem::path dir = argv[4];
    const std::string mode = argv[5];
    if (r.w <= 0 || r.h <= 0) return usage();

    Display* d = XOpenDisplay(displayName.c_str());
    if (!d) {
        std::cerr << "cannot open display " << displayName << '\n';
        return 1;
    }
    Pixels pixels;
    if (mode == "learn" && argc == 7) {
        if (!grab(d, window, r, pixels)) return 1;
        std::filesystem::create_directories(dir);
        // The picture of a gear already learned: the shift has not shown yet, or was lost.
        Pixels known;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (load(entry.path(), r, known) && distance(known, pixels) <= kSamePicture) return 3;
        save(dir / (std::string(argv[6]) + ".ppm"), r, pixels);
        return 0;
    }
    Reader reader;
    if (!reader.load(dir, r)) {
        std::cerr << "the glyphs in " << dir << " are missing, of another size or not distinct\n";
        return 1;
    }
    if (mode == "read") {
        if (!grab(d, window, r, pixels)) return 1;
        const auto [label, dist] = reader.read(pixels);
        std::cout << label << ' ' << dist << '\n';
        return 0;
    }
    if (mode != "watch") return usage();

    // The raw key events of the server on a connection of their own; the screen is read every
    // 20 ms in between, more often than the game draws at the frame rates seen here.
    korvanta::test::RawKeyListener keys(displayName);
    std::string shown;
    std::size_t keysSeen = 0;
    for (;;) {
        keys.readFor(std::chrono::milliseconds(20));
        const long long t = nowMs();
        for (; keysSeen < keys.events().size(); ++keysSeen) {
            const auto& e = keys.events()[keysSeen];
            std::printf("%lld key %s %u %lu\n", t, e.press ? "down" : "up", e.keycode, keys.times()[keysSeen]);
        }
        if (!grab(d, window, r, pixels)) {
            std::printf("%lld gone\n", t);
            break;
        }
        const auto [label, dist] = reader.read(pixels);
        if (label != shown) {
            std::printf("%lld gear %s %ld\n", t, label.c_str(), dist);
            shown = label;
        }
        std::fflush(stdout);
    }
    XCloseDisplay(d);
    return 0;
}
