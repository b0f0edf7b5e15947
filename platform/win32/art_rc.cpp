// qz730_art_rc: turns a module's drawn bitmaps into a resource script for the Windows resource compiler.
//
//   qz730_art_rc RES_DIR MODULE OUT_DIR
//
// Reads RES_DIR/index.txt ("id width height depth transparency what", as the artwork generator writes it)
// and RES_DIR/<id>.png, writes OUT_DIR/MODULE/<id>.bmp (24 bits a pixel; 32 with the alpha channel for
// pictures that carry one) and OUT_DIR/MODULE.rc: every bitmap under its id, and the version record.
// Runs on the build machine (it needs cairo to read the pictures).
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes the low 16 bits of v least significant byte first, as every field of a bitmap file is
// stored; anything above bit 15 is lost to the casts. For example, 0x1234 becomes the bytes 34 12.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Writes the low half, then the high half, so the whole word comes out least significant byte
// first. For example, 54 becomes the bytes 36 00 00 00.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A device-independent bitmap file, rows bottom-up, each padded to four bytes.
bool write_bmp(const fs::path& path, cairo_surface_t* surface, bool alpha) {
    // cairo wants a flush before the pixel memory is read directly, so that any pending drawing
    // has reached it.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const std::uint32_t bpp = alpha ? 32 : 24;
    // Bits per row, rounded up to a whole number of 32-bit words, then turned into bytes. For
    // example, 5 pixels at 24 bits: (120 + 31) / 32 = 4 words, so 16 bytes, which is 15 bytes of
    // colour and 1 of padding. At 32 bits a row is never padded.
    const std::uint32_t row = ((static_cast<std::uint32_t>(w) * bpp + 31) / 32) * 4;
    const std::uint32_t image = row * static_cast<std::uint32_t>(h);
    std::vector<std::uint8_t> out;
    // 54 is the 14-byte file header plus the 40-byte information header, which is also where the
    // pixels begin.
    out.reserve(54 + image);
    out.push_back('B');
    out.push_back('M');
    // The file's total size, then a reserved zero, then the offset of the pixels.
    put32(out, 54 + image);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);  // BITMAPINFOHEADER
    put32(out, static_cast<std::uint32_t>(w));
    // A positive height marks the rows as stored bottom-up, which is why the loop below starts at
    // the last row.
    put32(out, static_cast<std::uint32_t>(h));
    put16(out, 1);
    put16(out, bpp);
    put32(out, 0);  // uncompressed
    put32(out, image);
    put32(out, 2835);  // 72 dots an inch
    put32(out, 2835);
    // Zero colours used and zero important colours: these images have no palette.
    put32(out, 0);
    put32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        // Each pixel is read as one 32-bit word, with alpha in the top byte and red, green and
        // blue below it.
        const auto* px = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        std::size_t written = 0;
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = px[x];
            std::uint32_t a = p >> 24;
            std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Divides the premultiplied colour by alpha, rounding to nearest. For example, a = 128
            // and a stored red of 64 give (16320 + 64) / 128 = 128. Alpha 0 is skipped so nothing
            // is divided by zero, and alpha 255 already holds the plain colour.
            if (alpha && a != 0 && a != 255) {  // cairo keeps colours premultiplied
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            // The bitmap format stores each pixel as blue, green, red.
            out.push_back(static_cast<std::uint8_t>(b));
            out.push_back(static_cast<std::uint8_t>(g));
            out.push_back(static_cast<std::uint8_t>(r));
            written += 3;
            if (alpha) {
                out.push_back(static_cast<std::uint8_t>(a));
                ++written;
            }
        }
        // Pads the row with zeros up to the four-byte size worked out above.
        for (; written < row; ++written) out.push_back(0);
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // False when the file could not be opened or written.
    return static_cast<bool>(file);
}

struct ModuleText {
    const char* description;
    const char* file_name;
};

// Any module name other than "lvarsound" gets the second text.
ModuleText module_text(const std::string& module) {
    if (module == "lvarsound") return {"qz730 configurable sound gauge", "lvarsound.dll"};
    return {"qz730 cockpit systems: INS, autopilot and flight director, HSI, GPWS, weather radar, wipers",
            "qz730sys.dll"};
}

// The module version word 0x900 reads 9.00.
constexpr int kVersionMajor = 9;
// The version strings print major, ".0" and minor, so 9 and 0 become "9.00".
constexpr int kVersionMinor = 0;

}  // namespace

// Exits 2 on bad usage, 1 on the first failure and 0 on success. Bitmaps written before a failure
// stay on disk, and no .rc file is written.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qz730_art_rc RES_DIR MODULE OUT_DIR\n");
        return 2;
    }
    const fs::path res_dir = argv[1];
    const std::string module = argv[2];
    const fs::path out_dir = argv[3];
    std::ifstream index(res_dir / "index.txt");
    if (!index) {
        std::fprintf(stderr, "qz730_art_rc: cannot read %s\n", (res_dir / "index.txt").c_str());
        return 1;
    }
    std::error_code ec;
    // The error is not reported here. If the folder is missing, writing the first bitmap fails and
    // that failure is reported.
    fs::create_directories(out_dir / module, ec);
    std::ostringstream rc;
    rc << "// The bitmaps and the version record of " << module << ", written by qz730_art_rc.\n\n";
    std::string line;
    int count = 0;
    while (std::getline(index, line)) {
        // Only the first five fields are read, so the trailing description is ignored. The depth
        // is parsed but the bitmap depth follows only the transparency word.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::uint32_t id = 0;
        int width = 0, height = 0, depth = 0;
        std::string transparency;
        if (!(fields >> id >> width >> height >> depth >> transparency)) {
            std::fprintf(stderr, "qz730_art_rc: bad index line: %s\n", line.c_str());
            return 1;
        }
        const fs::path png = res_dir / (std::to_string(id) + ".png");
        // On failure cairo returns an error surface rather than null, so the status check and the
        // destroy below both work on it.
        cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(surface) != width ||
            cairo_image_surface_get_height(surface) != height) {
            std::fprintf(stderr, "qz730_art_rc: %s is missing or not %d x %d\n", png.c_str(), width, height);
            cairo_surface_destroy(surface);
            return 1;
        }
        // Any other transparency word gives a 24-bit bitmap without alpha.
        const bool alpha = transparency == "alpha";
        const fs::path bmp = out_dir / module / (std::to_string(id) + ".bmp");
        const bool ok = write_bmp(bmp, surface, alpha);
        cairo_surface_destroy(surface);
        if (!ok) {
            std::fprintf(stderr, "qz730_art_rc: cannot write %s\n", bmp.c_str());
            return 1;
        }
        // The absolute path with forward slashes lets the resource compiler find the bitmap
        // whatever folder it runs in.
        rc << id << " BITMAP \"" << fs::absolute(bmp).generic_string() << "\"\n";
        ++count;
    }
    const ModuleText text = module_text(module);
    // The "040904b0" block matches the Translation pair: language 0x409 and code page 1200
    // (0x04b0).
    rc << "\n1 VERSIONINFO\n"
       << "FILEVERSION " << kVersionMajor << "," << kVersionMinor << ",0,0\n"
       << "PRODUCTVERSION " << kVersionMajor << "," << kVersionMinor << ",0,0\n"
       << "FILEFLAGSMASK 0x3f\nFILEFLAGS 0x0\nFILEOS 0x40004\nFILETYPE 0x2\nFILESUBTYPE 0x0\n"
       << "BEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"040904b0\"\n    BEGIN\n"
       << "      VALUE \"CompanyName\", \"qz730 project\"\n"
       << "      VALUE \"FileDescription\", \"" << text.description << "\"\n"
       << "      VALUE \"FileVersion\", \"" << kVersionMajor << ".0" << kVersionMinor << "\"\n"
       << "      VALUE \"InternalName\", \"" << module << "\"\n"
       << "      VALUE \"OriginalFilename\", \"" << text.file_name << "\"\n"
       << "      VALUE \"ProductName\", \"qz730 cockpit systems\"\n"
       << "      VALUE \"ProductVersion\", \"" << kVersionMajor << ".0" << kVersionMinor << "\"\n"
       << "    END\n  END\n  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", 0x409, 1200\n  END\nEND\n";
    // The script is written only after every bitmap has succeeded.
    const fs::path rc_path = out_dir / (module + ".rc");
    std::ofstream out(rc_path);
    out << rc.str();
    if (!out) {
        std::fprintf(stderr, "qz730_art_rc: cannot write %s\n", rc_path.c_str());
        return 1;
    }
    std::printf("qz730_art_rc: %s: %d bitmaps\n", module.c_str(), count);
    return 0;
}
