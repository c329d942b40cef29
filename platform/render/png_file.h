#pragma once
// RGBA images as PNG files, top row first.
#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // 4 bytes a pixel, top row first
};

// Throws std::runtime_error when the file cannot be written or read.
void WritePng(const std::string& path, const RgbaImage& image);
RgbaImage ReadPng(const std::string& path);
