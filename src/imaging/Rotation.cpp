/*
 * Turns a photo about its centre and shrinks a display copy before a quarter turn; both return new
 * matrices and keep no state.
 */
#include "imaging/Rotation.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace Rotation {

cv::Mat RotateImage(const cv::Mat& image, double angle, bool positive) {
    // Folds the angle into 0..90 by its supplement: 120 becomes 60.
    double beta = std::fmod(std::fabs(angle), 180.0);
    if (beta > 90.0)
        beta = 90.0 - std::fmod(beta, 90.0);
    const double rad = beta * (M_PI * (1.0 / 180.0));
    const int w = image.cols;
    const int h = image.rows;
    const int w2 = int(w * std::cos(rad) + h * std::sin(rad) + 1);
    const int h2 = int(w * std::sin(rad) + h * std::cos(rad) + 1);

    // A square of the diagonal plus 10 holds the photo at any angle; 100 x 50 gives d = 121, with
    // the photo at (11, 36).
    const int d = int(std::sqrt(double(w) * w + double(h) * h) + 10);
    cv::Mat square = cv::Mat::zeros(d, d, image.type());
    image.copyTo(square(cv::Rect((d + 1) / 2 - w / 2, (d + 1) / 2 - h / 2, w, h)));

    const double theta = positive ? rad : -rad;
    // The sampling matrix in single precision; warpAffine with the inverse map samples like the
    // quadrangle routine once its translation is taken from the output's centre.
    const float c = float(std::cos(theta));
    const float s = float(std::sin(theta));
    const float half = float(d * 0.5);
    const float cx = float((w2 - 1) / 2.0);
    const float cy = float((h2 - 1) / 2.0);
    cv::Matx23f m(c, -s, half - (c * cx - s * cy), s, c, half - (s * cx + c * cy));
    cv::Mat out;
    // Each output pixel, taken from (cx, cy), is rotated into the square about its centre.
    cv::warpAffine(square, out, m, cv::Size(w2, h2), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    return out;
}

cv::Mat ReduceForTurn(const cv::Mat& image, int screenHeight) {
    const int w = image.cols;
    const int h = image.rows;
    if (screenHeight >= w)
        return image.clone();
    const float x = float(screenHeight) / float(w);
    // The width turns into the height: 2000 x 1500 on a 1080 screen gives 1075 x 810.
    const int w2 = int(double(w) * double(x) - 5);
    const int h2 = int(double(h) * double(x));
    cv::Mat out;
    cv::resize(image, out, cv::Size(w2, h2), 0, 0, cv::INTER_AREA);
    return out;
}

} // namespace Rotation
