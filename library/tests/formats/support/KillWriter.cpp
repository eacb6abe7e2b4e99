// Writes one file over and over through one of the library's writers until it is
// killed, so a test can stop it mid-write. Generation g of the file holds `size` units
// of the value g % 251 (bytes, XML characters or FITS pixels); a copy alternates between
// two given sources. "writing <g>" is printed as the write of generation g starts.
//   killwriter text|xml|fits <path> <size> <count>    (count 0: until killed)
//   killwriter copy <path> <source-a> <source-b> <count>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "vastrel/core/Matrix2D.h"
#include "vastrel/files/Paths.h"
#include "vastrel/fits/FitsImage.h"
#include "vastrel/formats/TextFile.h"
#include "vastrel/io/XmlDocument.h"

namespace {

// One generation, made before its write starts, so that "writing" marks the writer's own work.
struct Generation {
    std::string kind, path, text;
    std::unique_ptr<vastrelUtils::TvastrelXmlDocument> xml;
    Matrix2D<double> pixels;
    std::string source;

    Generation(const std::string& k, const std::string& p, long size, long g, char** argv) : kind(k), path(p) {
        const int value = int(g % 251);
        if (kind == "text") text.assign(size_t(size), char(value));
        if (kind == "xml") {
            xml = std::make_unique<vastrelUtils::TvastrelXmlDocument>(path);
            auto* root = new TiXmlElement("Generation");
            root->SetAttribute("value", value);
            root->LinkEndChild(new TiXmlText(std::string(size_t(size), char('a' + value % 26))));
            xml->LinkEndChild(root);
        }
        if (kind == "fits") {
            pixels = Matrix2D<double>(uint64_t(size), uint64_t(size));
            std::fill(pixels.data, pixels.data + pixels.size(), double(value));
        }
        if (kind == "copy") source = argv[3 + g % 2];
    }

    bool Write() {
        if (kind == "text") return vastrelUtils::WriteBytes(path, text);
        if (kind == "xml") return xml->SaveFile();
        if (kind == "fits") return vastrelUtils::psFitDBL(path, pixels, 16) == 0;
        if (kind == "copy") return vastrelUtils::copyfile(source, path, true);
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) return 2;
    const std::string kind = argv[1], path = argv[2];
    const long size = kind == "copy" ? 0 : std::atol(argv[3]);
    const long count = std::atol(argv[argc - 1]);
    for (long g = 0; count == 0 || g < count; ++g) {
        Generation generation(kind, path, size, g, argv);
        std::printf("writing %ld\n", g);
        std::fflush(stdout);
        if (!generation.Write()) return 1;
    }
    return 0;
}
