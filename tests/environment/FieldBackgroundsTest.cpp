// The two backgrounds of the field view: per-cell maps (with normalisation) and the floor
// picture with its description file.

#include "environment/Float4x2dArrayBackground.h"
#include "environment/Float4x2dArrayQtWrap.h"
#include "environment/ImageFieldBackground.h"

#include "support/EngineTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace OndrixService;

using OndrixService::Float4x2dArrayBackground;
using OndrixService::Float4x2dArrayQtWrap;
using OndrixService::ImageFieldBackground;

namespace {

// Normalization works in place; taking the values by copy leaves the caller's table row intact and
// lets the result be compared directly.
QVector<qreal> normalized(QVector<qreal> values) {
    Float4x2dArrayBackground::normalize(values);
    return values;
}

// The rectangle's corners are inclusive, hence the minus one: width 2 spans columns 0 to 1, and
// width 0 gives the empty span 0 to -1. Cells are copied in storage order without a bounds check,
// so there must be no more than width times height of them.
Float4x2dArray mapOf(int width, int height, const std::vector<Float4>& cells) {
    Float4x2dArray map(IntRect{0, 0, width - 1, height - 1});
    for (std::size_t i = 0; i < cells.size(); ++i) {
        map.data()[i] = cells[i];
    }
    return map;
}

// The PNG chunk checksum (CRC-32 over the chunk's type and data).
uint32_t pngCrc(const QByteArray& bytes) {
    uint32_t crc = 0xffffffffu;
    for (const char byte : bytes) {
        // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
        // which would flip the upper 24 bits of the checksum.
        crc ^= static_cast<uint8_t>(byte);
        for (int k = 0; k < 8; ++k) {
            // Bits leave at the low end, so the polynomial is used in its bit-reversed form. PNG
            // also requires the all-ones start value and the final inversion.
            crc = (crc & 1) ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
        }
    }
    return crc ^ 0xffffffffu;
}

} // namespace

// Positive and negative values are scaled separately, each side by its own extreme, so zero stays
// in place: in {-4, 0, 2} the -4 is divided by 4 and the 2 by 2. A map with one value throughout
// is the exception, as 0.5 everywhere gives 0 and not 1.
TEST(Float4x2dArrayBackground, NormalizationTable) {
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    struct Case {
        const char* what;
        QVector<qreal> input;
        QVector<qreal> expected;
    };
    const Case cases[] = {
        {"all zero stays zero (extremes become 1 and -1)", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"one value everywhere becomes zero", {0.5, 0.5, 0.5, 0.5}, {0, 0, 0, 0}},
        {"both signs fill -1..1", {-4, 0, 2}, {-1, 0, 1}},
        {"positive only: divided by the largest", {1, 3}, {1.0 / 3.0, 1}},
        {"negative only: divided by minus the smallest", {-2, -1}, {-1, -0.5}},
        {"tiny extremes count as zero", {1e-6, -1e-6}, {1e-6, -1e-6}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        const QVector<qreal> actual = normalized(c.input);
        // A wrong size must stop the test here, because the loop below indexes both vectors by the
        // actual size.
        ASSERT_EQ(actual.size(), c.expected.size()) << c.what;
        for (int i = 0; i < actual.size(); ++i) {
            // The tolerance is far below the 1e-6 of the tiny case, so scaling those values up to
            // 1 would still be noticed.
            EXPECT_NEAR(actual[i], c.expected[i], 1e-12) << c.what << " at " << i;
        }
    }
    // NaN never becomes an extreme and stays NaN.
    const QVector<qreal> withNan = normalized({nan, -4, 2});
    EXPECT_TRUE(std::isnan(withNan[0]));
    EXPECT_DOUBLE_EQ(withNan[1], -1);
    EXPECT_DOUBLE_EQ(withNan[2], 1);
}

TEST(Float4x2dArrayBackground, TakesAMapRowByRowAndSignalsSizeOnlyWhenItChanges) {
    Float4x2dArrayBackground background;
    // The size (-1, -1) means that no map has arrived yet; a map that arrived empty gives (0, 0),
    // as the end of this test shows.
    EXPECT_EQ(background.textureSize(), QSize(-1, -1));
    EngineTest::SignalLog log(&background);

    // Each cell contributes four consecutive reals, so the 2 x 2 map becomes 16 values and its
    // third cell starts at index 8.
    Float4x2dArray map = mapOf(2, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
    Float4x2dArrayQtWrap wrap(&map);
    background.onDataSourceChanged(&wrap);
    EXPECT_EQ(background.textureSize(), QSize(2, 2));
    EXPECT_FALSE(background.blank());
    QVector<qreal> expected;
    for (int i = 1; i <= 16; ++i) {
        expected.append(i);
    }
    EXPECT_EQ(background.textureData(), expected);
    // The first map makes the layer no longer blank, which is told as the data arrive.
    EXPECT_EQ(log.names, QStringList({"textureSizeChanged", "blankChanged", "textureDataChanged"}));

    // Same size: only the data signals, also when the values are the same.
    log.names.clear();
    // The data signal is sent without comparing values, unlike a write through setTextureData,
    // which stays silent for equal data.
    background.onDataSourceChanged(&wrap);
    EXPECT_EQ(log.names, QStringList({"textureDataChanged"}));

    // An empty map gives no data and the size (0, 0).
    Float4x2dArray empty;
    Float4x2dArrayQtWrap emptyWrap(&empty);
    background.onDataSourceChanged(&emptyWrap);
    EXPECT_TRUE(background.textureData().isEmpty());
    EXPECT_EQ(background.textureSize(), QSize(0, 0));
}

TEST(Float4x2dArrayBackground, NormalizesNewMapsOnlyWhenAsked) {
    Float4x2dArrayBackground background;
    // The four channels share one pair of extremes: -4 is divided by 4, while 2 and 1 are both
    // divided by 2, which gives -1, 0, 1 and 0.5. Scaling each channel alone would turn the last
    // one into 0.
    Float4x2dArray map = mapOf(1, 1, {{-4, 0, 2, 1}});
    Float4x2dArrayQtWrap wrap(&map);
    background.onDataSourceChanged(&wrap);
    EXPECT_EQ(background.textureData(), QVector<qreal>({-4, 0, 2, 1}));

    QSignalSpy spy(&background, &Float4x2dArrayBackground::useNormalizationChanged);
    background.setUseNormalization(true);
    // The repeated write must not signal, so the spy counts one change for two calls.
    background.setUseNormalization(true);
    EXPECT_EQ(spy.count(), 1);
    // The values already held stay; the next map is normalised.
    EXPECT_EQ(background.textureData(), QVector<qreal>({-4, 0, 2, 1}));
    // Normalization happens as a map arrives, so sending the same wrapper again is what applies
    // the new setting.
    background.onDataSourceChanged(&wrap);
    EXPECT_EQ(background.textureData(), QVector<qreal>({-1, 0, 1, 0.5}));
}

// A layer is blank, and is not drawn, when its map is empty or every cell holds the value its
// shader draws nothing for; without such a value only an empty map is blank.
TEST(Float4x2dArrayBackground, BlankWhenEveryCellHoldsTheBlankValue) {
    struct Case {
        const char* what;
        QVariant blankCell;
        std::vector<Float4> cells;
        bool blank;
    };
    // An invalid QVariant stands for having no blank value. A variant of another type, such as the
    // int in the last case, has the same effect.
    const QVariant none;
    const QVariant unselected = QVector4D(1, 0, 0, 0);
    const Case cases[] = {
        {"no map", unselected, {}, true},
        {"every cell blank", unselected, {{1, 0, 0, 0}, {1, 0, 0, 0}}, true},
        {"one cell shows", unselected, {{1, 0, 0, 0}, {0, 0, 0, 0}}, false},
        {"another channel differs", unselected, {{1, 0, 0, 0}, {1, 0, 0, 0.5f}}, false},
        {"no blank value", none, {{1, 0, 0, 0}, {1, 0, 0, 0}}, false},
        {"not a vector", QVariant(1), {{1, 0, 0, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Float4x2dArrayBackground background;
        background.setBlankCell(c.blankCell);
        // The cells form a single row; without cells the height is 0 too, which makes the map
        // empty in both directions.
        Float4x2dArray map = mapOf(static_cast<int>(c.cells.size()), c.cells.empty() ? 0 : 1, c.cells);
        Float4x2dArrayQtWrap wrap(&map);
        background.onDataSourceChanged(&wrap);
        EXPECT_EQ(background.blank(), c.blank);
    }

    // Each change of the map or of the blank value tells whether the layer is blank.
    Float4x2dArrayBackground background;
    // Three of the steps below flip the state: the first map shows, the matching blank value hides
    // it, and the data ending in 1 show again. Resending the hidden map and removing the blank
    // value from a layer that already shows leave the state as it was, so they add no signal.
    QSignalSpy spy(&background, &Float4x2dArrayBackground::blankChanged);
    EXPECT_TRUE(background.blank());
    Float4x2dArray shown = mapOf(1, 1, {{0, 0, 0, 0}});
    Float4x2dArrayQtWrap shownWrap(&shown);
    background.onDataSourceChanged(&shownWrap);
    EXPECT_FALSE(background.blank());
    background.setBlankCell(QVector4D(0, 0, 0, 0));
    EXPECT_TRUE(background.blank());
    background.onDataSourceChanged(&shownWrap);
    background.setTextureData({0, 0, 0, 1});
    EXPECT_FALSE(background.blank());
    background.setBlankCell(QVariant());
    EXPECT_FALSE(background.blank());
    EXPECT_EQ(spy.count(), 3);
}

// Neither a null wrapper nor one without a map counts as an empty map: nothing is signalled and
// the size stays (-1, -1) instead of becoming (0, 0).
TEST(Float4x2dArrayBackground, IgnoresAWrapperWithoutAMap) {
    Float4x2dArrayBackground background;
    EngineTest::SignalLog log(&background);
    Float4x2dArrayQtWrap noMap;
    background.onDataSourceChanged(nullptr);
    background.onDataSourceChanged(&noMap);
    EXPECT_TRUE(log.names.isEmpty());
    EXPECT_EQ(background.textureSize(), QSize(-1, -1));
}

TEST(Float4x2dArrayBackground, PropertyWrites) {
    Float4x2dArrayBackground background;
    EngineTest::SignalLog log(&background);
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();

    // The first data end the blank state, so blankChanged precedes the data signal; the equal
    // write after it is silent. Neither the two values here nor the 3 x 4 size set later is
    // checked against the other.
    background.setTextureData({1, 2});
    background.setTextureData({1, 2});
    background.setTextureData({1, nan});
    background.setTextureData({1, nan}); // NaN always differs
    background.setTextureSize(QSize(3, 4));
    background.setTextureSize(QSize(3, 4));
    // Writing back the current value must be silent; only the switch to false appears in the log.
    background.setEnabled(background.enabled());
    background.setEnabled(false);
    EXPECT_EQ(log.names, QStringList({"blankChanged", "textureDataChanged", "textureDataChanged",
                                      "textureDataChanged", "textureSizeChanged", "enabledChanged"}));
    EXPECT_FALSE(background.enabled());
}

// The picture and its description lie at fixed paths, so tests in one process share them. Both
// files are removed before and after each test, so a test finds only what it wrote itself.
class ImageFieldBackgroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder must exist before a test writes, since neither saving an image nor opening a
        // file creates missing folders.
        ASSERT_TRUE(QDir().mkpath(ImageFieldBackground::dataFolder()));
        QFile::remove(ImageFieldBackground::imagePath());
        QFile::remove(ImageFieldBackground::descriptionPath());
    }
    void TearDown() override {
        QFile::remove(ImageFieldBackground::imagePath());
        QFile::remove(ImageFieldBackground::descriptionPath());
    }

    static void writePicture(const QImage& image) {
        // A failed ASSERT in a helper leaves only the helper; the test is marked failed but
        // carries on. PNG is lossless, so the pixel values expected later hold exactly.
        ASSERT_TRUE(image.save(ImageFieldBackground::imagePath(), "PNG"));
    }
    static void writeDescription(const QByteArray& text) {
        QFile file(ImageFieldBackground::descriptionPath());
        // Opening for writing truncates the file, so a shorter text leaves no rest of the previous
        // one. Text mode is not set, so line ends reach the file as given, and the file is closed
        // when the helper returns.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
};

TEST_F(ImageFieldBackgroundTest, FolderIsTheApplicationDataFolder) {
    // Only the end of the path is compared, because the part before it depends on the process's
    // own data folder. The two folder names are the organization and application names set at
    // start-up.
    EXPECT_TRUE(ImageFieldBackground::imagePath().endsWith(
        "/Ondrix/OndrixServiceEnvironmentTest/backgroundImage.png"))
        << ImageFieldBackground::imagePath().toStdString();
    EXPECT_TRUE(ImageFieldBackground::descriptionPath().endsWith("/backgroundDescription.txt"));
}

TEST_F(ImageFieldBackgroundTest, PixelsAsRealsWithRowsFromTheBottom) {
    QImage wide(2, 1, QImage::Format_ARGB32);
    wide.setPixel(0, 0, qRgba(255, 0, 0, 255));
    // The half-transparent pixel shows that colour is not multiplied by alpha: blue stays at full
    // strength beside an alpha of 128.
    wide.setPixel(1, 0, qRgba(0, 0, 255, 128));
    writePicture(wide);
    writeDescription("imageWidth:2.5\r\n");

    ImageFieldBackground background;
    EngineTest::SignalLog log(&background);
    background.load();
    EXPECT_EQ(log.names, QStringList({"textureSizeChanged", "textureDataChanged", "descriptionChanged"}));
    EXPECT_EQ(background.textureSize(), QSize(2, 1));
    // Channels are divided by 256, not 255, so 255 becomes 0.99609375 and 128 becomes exactly 0.5.
    EXPECT_EQ(background.textureData(),
              QVector<qreal>({0.99609375, 0, 0, 0.99609375, 0, 0, 0.99609375, 0.5}));

    QImage square(2, 2, QImage::Format_ARGB32);
    square.fill(qRgba(0, 0, 0, 255));
    square.setPixel(0, 0, qRgba(255, 255, 255, 255)); // top left
    writePicture(square);
    // The description written for the first picture is still on disk, and loading needs both
    // files.
    background.load();
    ASSERT_EQ(background.textureData().size(), 16);
    // The top scanline is the second texture row.
    EXPECT_EQ(background.textureData()[0], 0);
    // A row of two pixels takes 8 reals, so index 8 is the red channel of the second row's first
    // pixel: the white one at the top left. Index 0 belongs to the black pixel at the bottom left.
    EXPECT_EQ(background.textureData()[8], 0.99609375);
}

TEST_F(ImageFieldBackgroundTest, DescriptionLines) {
    QImage one(1, 1, QImage::Format_ARGB32);
    one.fill(Qt::white);
    // The description takes effect only together with a usable picture, so the smallest possible
    // one is supplied for all cases.
    writePicture(one);
    struct Case {
        const char* what;
        QByteArray text;
        double width;
        QVector2D offset;
    };
    // A key left out or not recognised keeps its default, width 1 and offset 0, whereas a
    // recognised key with an unreadable value gives 0. That is why "wide" expects a width of 0 but
    // a line without a colon expects 1.
    const Case cases[] = {
        {"CRLF line end", "imageWidth:2.5\r\n", 2.5, {0, 0}},
        {"key capitalised is ignored", "ImageWidth:2.5\n", 1, {0, 0}},
        {"last line of only the key is ignored", "imageOffsetX: 0.5\nimageWidth", 1, {0.5, 0}},
        {"white space around the value", "imageOffsetY: \t-1.25 \n", 1, {0, -1.25}},
        {"a later line overrides", "imageWidth:2\nimageWidth:3\n", 3, {0, 0}},
        {"a value that is not a number reads 0", "imageWidth:wide\n", 0, {0, 0}},
        {"empty value reads 0", "imageOffsetX:\n", 1, {0, 0}},
        {"extra colons", "imageWidth:4:5\n", 4, {0, 0}},
        {"unknown keys", "colour:red\n\n", 1, {0, 0}},
    };
    for (const Case& c : cases) {
        writeDescription(c.text);
        // A new object for each case keeps values read in an earlier case from passing for this
        // one's result.
        ImageFieldBackground background;
        background.load();
        EXPECT_DOUBLE_EQ(background.imageWidthMeters(), c.width) << c.what;
        EXPECT_EQ(background.imageOffsetMeters(), c.offset) << c.what;
    }
}

TEST_F(ImageFieldBackgroundTest, MissingOrUnusableFilesChangeNothing) {
    QImage one(1, 1, QImage::Format_ARGB32);
    one.fill(Qt::white);
    struct Case {
        const char* what;
        bool picture;
        QByteArray pictureBytes; // written as is when not empty
        bool description;
    };
    // Loading is all or nothing: if either file is missing or the picture cannot be read, even a
    // valid description is not applied, so the width stays 1 and not 3.
    const Case cases[] = {
        {"no files", false, {}, false},
        {"no description", true, {}, false},
        {"no picture", false, {}, true},
        {"picture not an image", true, "not a picture", true},
    };
    for (const Case& c : cases) {
        // The cases share one test, so the fixture's set-up is run again to remove the files of
        // the case before.
        SetUp();
        if (c.picture) {
            if (c.pictureBytes.isEmpty()) {
                writePicture(one);
            } else {
                QFile file(ImageFieldBackground::imagePath());
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(c.pictureBytes);
            }
        }
        if (c.description) {
            writeDescription("imageWidth:3\n");
        }
        ImageFieldBackground background;
        EngineTest::SignalLog log(&background);
        background.load();
        EXPECT_TRUE(log.names.isEmpty()) << c.what;
        EXPECT_EQ(background.textureSize(), QSize(-1, -1)) << c.what;
        EXPECT_DOUBLE_EQ(background.imageWidthMeters(), 1) << c.what;
    }
}

TEST_F(ImageFieldBackgroundTest, APictureAboveThePixelLimitIsRefusedFromItsHeader) {
    // A PNG whose header claims 4096 x 4096 pixels but holds one: the size alone refuses it.
    QImage small(1, 1, QImage::Format_ARGB32);
    small.fill(Qt::white);
    writePicture(small);
    QFile file(ImageFieldBackground::imagePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Reading leaves the position at the end of the file, so it has to go back to 0 before the
    // changed bytes are written. Their number is the same, so they replace the old content
    // completely.
    QByteArray bytes = file.readAll();
    // Width and height open the IHDR chunk (type at 12, data 16..28, checksum at 29).
    const char side[4] = {0, 0, 0x10, 0};
    bytes.replace(16, 4, side, 4);
    bytes.replace(20, 4, side, 4);
    // The checksum covers the 4 type bytes and 13 data bytes, 17 from offset 12, but not the
    // length before them. Without a matching checksum the header could be rejected as damaged
    // before its size mattered.
    const uint32_t crc = pngCrc(bytes.mid(12, 17));
    const char crcBytes[4] = {static_cast<char>(crc >> 24), static_cast<char>(crc >> 16),
                              static_cast<char>(crc >> 8), static_cast<char>(crc)};
    bytes.replace(29, 4, crcBytes, 4);
    file.seek(0);
    file.write(bytes);
    // Closing flushes the new bytes, so the readers below, which open the path themselves, see the
    // changed header.
    file.close();
    // With a valid description in place, a missing second file cannot be the reason that loading
    // changes nothing.
    writeDescription("imageWidth:3\n");

    QImageReader header(ImageFieldBackground::imagePath());
    ASSERT_EQ(header.size(), QSize(4096, 4096)); // the header itself reads fine

    ImageFieldBackground background;
    EngineTest::SignalLog log(&background);
    background.load();
    EXPECT_TRUE(log.names.isEmpty());
    EXPECT_EQ(background.textureSize(), QSize(-1, -1));
}
