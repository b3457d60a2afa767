/*
 * Checks how the SVG document loads files, answers questions about elements and announces changes.
 * A small log connected to the three change signals records their order, and the tests compare it
 * with the sequence expected from one successful load. A load that succeeds emits all three
 * signals even if the values are the same, a load that fails emits none and keeps the earlier
 * picture, and direct property writes emit only on a real change.
 */
#include "shell/SvgDocument.h"

#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

using OndrixService::SvgDocument;

namespace {

// SHELL_TEST_DATA_DIR has to be a string literal, since it is joined to "/" at compile time.
QString dataFile(const char* name) {
    return QStringLiteral(SHELL_TEST_DATA_DIR "/") + QLatin1String(name);
}

// Records the document's signals in the order they come.
struct SignalLog {
    QStringList names;
    // The lambdas capture this and no context object is given, so the connections outlast the log.
    // It must therefore not be copied or moved in use, and the document must not emit once the log
    // is gone.
    explicit SignalLog(SvgDocument& document) {
        QObject::connect(&document, &SvgDocument::viewBoxChanged,
                         [this] { names << QStringLiteral("viewBox"); });
        QObject::connect(&document, &SvgDocument::defaultSizeChanged,
                         [this] { names << QStringLiteral("defaultSize"); });
        QObject::connect(&document, &SvgDocument::isValidChanged,
                         [this] { names << QStringLiteral("isValid"); });
    }
};

const QStringList loadSignals{QStringLiteral("viewBox"), QStringLiteral("defaultSize"),
                              QStringLiteral("isValid")};

} // namespace

TEST(SvgDocument, FreshDocumentKnowsNothing) {
    SvgDocument document;
    EXPECT_FALSE(document.isValid());
    EXPECT_TRUE(document.viewBox().isNull());
    // A default QSize is -1 by -1, which counts as invalid, whereas 0 by 0 would be valid.
    EXPECT_FALSE(document.defaultSize().isValid());
    EXPECT_FALSE(document.elementExists(QStringLiteral("Zero")));
    EXPECT_EQ(document.getElementBoundRect(QStringLiteral("Zero")), QRectF());
}

TEST(SvgDocument, MissingFileChangesOnlyTheName) {
    SvgDocument document;
    SignalLog log(document);
    document.setFileName(dataFile("missing.svg"));
    EXPECT_EQ(document.fileName(), dataFile("missing.svg"));
    EXPECT_FALSE(document.isValid());
    EXPECT_TRUE(log.names.isEmpty());
}

TEST(SvgDocument, LoadingEmitsInOrderEvenWhenNothingChanged) {
    SvgDocument document;
    SignalLog log(document);
    const QString url = QUrl::fromLocalFile(dataFile("headset.svg")).toString();
    document.setFileName(url);
    EXPECT_EQ(log.names, loadSignals);
    EXPECT_TRUE(document.isValid());
    EXPECT_EQ(document.viewBox(), QRectF(0, 0, 200, 100));
    EXPECT_EQ(document.defaultSize(), QSize(400, 200));
    EXPECT_TRUE(document.elementExists(QStringLiteral("Zero")));
    // Bounds are in view box units, not scaled to the default size: the centre of this rectangle
    // is (100, 50), the middle of the 200 by 100 view box. Scaled to 400 by 200 it would be (180,
    // 80, 40, 40).
    EXPECT_EQ(document.getElementBoundRect(QStringLiteral("Zero")), QRectF(90, 40, 20, 20));

    // Without this the log would hold six names after the reload and the comparison would fail.
    log.names.clear();
    document.setFileName(url);
    EXPECT_EQ(log.names, loadSignals);
}

TEST(SvgDocument, UnknownElementHasAnEmptyRectAtTheOrigin) {
    SvgDocument document;
    document.setFileName(dataFile("headset.svg"));
    const QRectF bounds = document.getElementBoundRect(QStringLiteral("NoSuchElement"));
    EXPECT_EQ(bounds, QRectF(0, 0, 0, 0));
    EXPECT_FALSE(document.elementExists(QStringLiteral("NoSuchElement")));
}

TEST(SvgDocument, AcceptsPathsFileUrlsAndResourceUrls) {
    struct Case {
        QString name;
        QSize size;
    };
    // The two files differ in default size, so the size check also shows that the right one was
    // loaded. Both qrc spellings must reach the same resource.
    const Case cases[] = {
        {dataFile("small.svg"), QSize(50, 50)},
        {QUrl::fromLocalFile(dataFile("small.svg")).toString(), QSize(50, 50)},
        {QStringLiteral("qrc:/shelltest/headset.svg"), QSize(400, 200)},
        {QStringLiteral("qrc:///shelltest/headset.svg"), QSize(400, 200)},
    };
    for (const Case& c : cases) {
        SvgDocument document;
        document.setFileName(c.name);
        EXPECT_TRUE(document.isValid()) << c.name.toStdString();
        EXPECT_EQ(document.defaultSize(), c.size) << c.name.toStdString();
    }
}

TEST(SvgDocument, FailedLoadKeepsThePreviousPictureWhole) {
    SvgDocument document;
    document.setFileName(dataFile("headset.svg"));
    // Attached after the first load, so the log starts empty and any entry comes from a failed
    // one.
    SignalLog log(document);

    // The same document is used for both names, so the second failure follows directly on the
    // first.
    for (const char* bad : {"broken.svg", "missing.svg"}) {
        document.setFileName(dataFile(bad));
        EXPECT_TRUE(log.names.isEmpty()) << bad;
        EXPECT_TRUE(document.isValid()) << bad;
        EXPECT_EQ(document.viewBox(), QRectF(0, 0, 200, 100)) << bad;
        // Properties and element bounds still describe the same picture.
        EXPECT_TRUE(document.elementExists(QStringLiteral("Zero"))) << bad;
        EXPECT_EQ(document.getElementBoundRect(QStringLiteral("Zero")), QRectF(90, 40, 20, 20)) << bad;
    }

    document.setFileName(dataFile("small.svg"));
    // The failed loads left nothing in the log, so it holds just this load's three signals.
    EXPECT_EQ(log.names, loadSignals);
    EXPECT_FALSE(document.elementExists(QStringLiteral("Zero")));
    EXPECT_TRUE(document.elementExists(QStringLiteral("Dot")));
}

TEST(SvgDocument, PropertyWritesEmitOnlyOnChange) {
    SvgDocument document;
    SignalLog log(document);
    // These three writes repeat the values a fresh document already has.
    document.setIsValid(false);
    document.setDefaultSize(QSize());
    document.setViewBox(QRectF());
    EXPECT_TRUE(log.names.isEmpty());

    document.setViewBox(QRectF(0, 0, 10, 10));
    // Near 10, doubles lie about 1.8e-15 apart, so this height is a different number from 10, yet
    // it is within the relative tolerance of 1e-12 that Qt's fuzzy comparison allows.
    document.setViewBox(QRectF(0, 0, 10, 10 + 1e-14)); // fuzzy-equal
    document.setDefaultSize(QSize(3, 4));
    document.setIsValid(true);
    // The setters were called in the same order as a load emits, so the same list applies; a
    // signal from the fuzzy-equal write would add a fourth name.
    EXPECT_EQ(log.names, loadSignals);
}
