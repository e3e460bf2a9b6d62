/*
 * Checks DemoShoot's plan, write and render with one fixed seed. The plan is checked for its count
 * of photos, distinct camera-style names, the spread of sizes and EXIF orientations, and that
 * seeds repeat from the shoot seed. The written shoot is read back through the imaging functions
 * to compare stored size, orientation and upright decoding with the plan, and to show that the
 * photos look different. A single render is checked to be byte-for-byte repeatable from its seed.
 */
#include "demoshoot/DemoShoot.h"
#include "imaging/PhotoImage.h"
#include "support/Photos.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <map>
#include <set>

namespace {

// Fixed so that names, sizes and counts of the plan can be asserted exactly.
constexpr quint32 Seed = 2026;

// Where a test writes the shoot (about 17 s for 30 photos, most of them 24 megapixels).
QString shootFolder(const QTemporaryDir& dir) {
    // A non-ASCII folder name, so writing and reading go through Unicode paths.
    return dir.filePath(QStringLiteral("样片"));
}

TEST(DemoShootTest, PlanHasCameraNamesSizesAndTwoSidewaysPhotos) {
    const std::vector<DemoShoot::Photo> plan = DemoShoot::plan(Seed);
    ASSERT_EQ(plan.size(), 30u);
    std::map<std::pair<int, int>, int> sizes;
    std::map<int, int> orientations;
    QSet<QString> names;
    for (const DemoShoot::Photo& p : plan) {
        // Counts photos per stored width and height, not per upright size.
        ++sizes[{p.width, p.height}];
        ++orientations[p.orientation];
        names.insert(p.name);
        EXPECT_TRUE(p.name.endsWith(QLatin1String(".JPG")) || p.name.endsWith(QLatin1String(".jpg")))
            << p.name.toStdString();
    }
    EXPECT_EQ(names.size(), 30);
    EXPECT_TRUE(names.contains(QStringLiteral("IMG_20261213_153010_0042.jpg")));
    EXPECT_TRUE(names.contains(QStringLiteral("ChengfengStudio_LinXiao_QinziXiezhen_20261213_Waijing_Set2_0031.JPG")));
    // Stored sizes: both sideways photos keep the sensor's landscape size.
    const std::map<std::pair<int, int>, int> expected = {
        {{6000, 4000}, 8}, {{4000, 6000}, 7}, {{5472, 3648}, 4}, {{3648, 5472}, 4}, {{4000, 3000}, 2}, {{3000, 4000}, 5}};
    // 8 + 7 + 4 + 4 + 2 + 5 = 30, so every planned photo falls in one of these six sizes.
    EXPECT_EQ(sizes, expected);
    // 28 photos with no turn and one each with orientation 6 and 8, the two quarter turns.
    EXPECT_EQ(orientations, (std::map<int, int>{{1, 28}, {6, 1}, {8, 1}}));
    // The same seed gives the same shoot; another seed another one.
    EXPECT_EQ(DemoShoot::plan(Seed)[5].seed, plan[5].seed);
    // Comparing the seed of one photo is enough to show that the per-photo seeds follow from the
    // shoot's seed.
    EXPECT_NE(DemoShoot::plan(Seed + 1)[5].seed, plan[5].seed);
}

TEST(DemoShootTest, WrittenPhotosDecodeWithTheirSizesAndOrientationsAndDiffer) {
    QTemporaryDir dir;
    const DemoShoot::Result result = DemoShoot::write(shootFolder(dir), Seed);
    ASSERT_EQ(result.failure, QString());
    // Decoding below relies on all 30 files being present.
    ASSERT_EQ(result.written, 30);
    const std::vector<DemoShoot::Photo> plan = DemoShoot::plan(Seed);
    std::vector<cv::Mat> thumbs;
    for (const DemoShoot::Photo& p : plan) {
        SCOPED_TRACE(p.name.toStdString());
        const QByteArray bytes = Photos::read(QDir(shootFolder(dir)).filePath(p.name));
        const std::optional<JpegInfo> info = readJpegInfo(bytes);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(QSize(info->width, info->height), QSize(p.width, p.height));
        EXPECT_EQ(readExifOrientation(bytes), p.orientation);
        // Turned as EXIF says, a sideways photo stands upright.
        const cv::Mat upright = decodeUprightForScreen(bytes, 8);
        ASSERT_FALSE(upright.empty());
        // With the divisor 8, a sideways 6000×4000 photo stands as 4000×6000 and decodes to
        // 500×750.
        EXPECT_EQ(cv::Size(upright.cols, upright.rows), cv::Size(info->upright().width() / 8, info->upright().height() / 8));
        if (p.orientation != 1) {
            // Only the two sideways photos are checked for standing taller than wide.
            EXPECT_GT(upright.rows, upright.cols);
        }
        cv::Mat t;
        // INTER_AREA averages each block, so the 24×24 thumbnails compare overall picture content
        // rather than single pixels.
        cv::resize(upright, t, cv::Size(24, 24), 0, 0, cv::INTER_AREA);
        thumbs.push_back(t);
    }
    // Thumbnails of 24×24: any two differ clearly on average.
    for (size_t a = 0; a < thumbs.size(); ++a)
        for (size_t b = a + 1; b < thumbs.size(); ++b) {
            cv::Mat diff;
            cv::absdiff(thumbs[a], thumbs[b], diff);
            const cv::Scalar m = cv::mean(diff);
            // For 30 photos that is 435 pairs; the mean absolute difference over the three
            // channels must exceed 8 on a 0–255 scale.
            EXPECT_GT((m[0] + m[1] + m[2]) / 3, 8.0)
                << plan[a].name.toStdString() << " / " << plan[b].name.toStdString();
        }
}

TEST(DemoShootTest, APhotoRepeatsFromItsSeed) {
    // A phone photo (12 megapixels): made again it is the same file; from another seed it is not.
    const DemoShoot::Photo phone = DemoShoot::plan(Seed)[20];
    // 4000 × 3000 = 12,000,000, so plan entry 20 is one of the two 4000×3000 photos.
    ASSERT_EQ(phone.width * phone.height, 12000000);
    const QByteArray bytes = DemoShoot::render(phone);
    ASSERT_FALSE(bytes.isEmpty());
    // Rendering twice from the same Photo must give identical bytes, not only an equal-looking
    // picture.
    EXPECT_EQ(DemoShoot::render(phone), bytes);
    DemoShoot::Photo other = phone;
    other.seed += 1;
    // One step of the seed is enough to change the file.
    EXPECT_NE(DemoShoot::render(other), bytes);
}

} // namespace
