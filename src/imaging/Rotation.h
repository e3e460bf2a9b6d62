#pragma once
#include <opencv2/core.hpp>

// Quarter turns of the shown photo.
namespace Rotation {
// The image turned by angle degrees about its centre, sized to its bounding box plus one pixel
// (a quarter turn of W x H gives (H + 1) x (W + 1)); angles fold into 0..90. Positive turns
// counter-clockwise.
cv::Mat RotateImage(const cv::Mat& image, double angle, bool positive);
// The display copy brought down so that, turned, it is 5 pixels less high than the screen.
cv::Mat ReduceForTurn(const cv::Mat& image, int screenHeight);
} // namespace Rotation
