/*
 * Writes and reads 8-bit RGBA images through libpng. Writing goes row by row through the API that
 * reports errors with longjmp, reading through the simplified png_image API that reports them in
 * its return value; both turn a failure into an exception.
 */
#include "platform/render/png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

void WritePng(const std::string& path, const RgbaImage& img) {
    // The cast comes first so that the product is formed in size_t, not int. A buffer of another
    // size would make the row loop read past its end.
    if (img.width <= 0 || img.height <= 0 || img.pixels.size() != static_cast<std::size_t>(img.width) * img.height * 4)
        throw std::runtime_error("WritePng: no image to write to " + path);
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f) throw std::runtime_error("WritePng: cannot open " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("WritePng: out of memory");
    }
    // An error in the png_ calls below jumps back here and setjmp then returns non-zero. f was
    // made before this point, so the throw still closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("WritePng: cannot write " + path);
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (int y = 0; y < img.height; ++y)
        png_write_row(png, img.pixels.data() + static_cast<std::size_t>(y) * img.width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

RgbaImage ReadPng(const std::string& path) {
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&im, path.c_str())) throw std::runtime_error("ReadPng: cannot read " + path);
    // Set before PNG_IMAGE_SIZE and the final read, since both go by this format.
    im.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = static_cast<int>(im.width);
    out.height = static_cast<int>(im.height);
    out.pixels.resize(PNG_IMAGE_SIZE(im));
    if (!png_image_finish_read(&im, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&im);
        throw std::runtime_error("ReadPng: bad image " + path);
    }
    return out;
}
