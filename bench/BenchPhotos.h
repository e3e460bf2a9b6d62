#pragma once
// The 24-megapixel photos the benchmarks work on: three 6000×4000 baseline JPEGs (quality 92, 4:2:0)
// and an 8×8 JPEG for timing process start, generated on the first run and kept in
// $XP_BENCH_PHOTOS (default /tmp/xp-bench-photos).

#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace BenchPhotos {

constexpr int Width = 6000, Height = 4000, Count = 3;

struct Set {
    std::filesystem::path dir;
    std::vector<std::string> paths; // photo-1.jpg ... photo-3.jpg
    std::string tiny;               // tiny-8x8.jpg
};

// Generates what is missing and checks what was kept; exits with a message when a kept photo is
// not a 6000×4000 JPEG.
Set prepare();

// A baseline 4:2:0 JPEG of a BGR picture.
std::vector<unsigned char> encode(const cv::Mat& bgr, int quality);
// A JPEG as a BGR picture at full size (as stored); empty when it cannot be decoded.
cv::Mat decode(const unsigned char* jpeg, size_t size);
cv::Mat decodeFile(const std::string& path);

// Written under a temporary name and renamed, so an interrupted run leaves no half photo behind.
void writeFile(const std::filesystem::path& path, const std::vector<unsigned char>& data);

} // namespace BenchPhotos
