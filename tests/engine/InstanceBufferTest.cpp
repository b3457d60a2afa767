// The records of instanced renderers without GL: layouts, what a write marks and signals, and the
// renderer's place in its viewport's lists.

#include "support/EngineTestSupport.h"

#include "engine/InstanceBuffer.h"
#include "engine/InstancedMeshRenderer.h"
#include "engine/Viewport.h"

#include <QSignalSpy>

#include <vector>

using namespace EngineTest;
using namespace OndrixQt3DEngine;

namespace {

const QByteArray kImports = "import QtQuick 2.12\nimport OndrixQt3DEngine 1.0\nimport EngineTest 1.0\n";

// Copies a record out for comparison. A missing record gives an empty vector, which differs from a
// record of zeros.
std::vector<float> recordOf(const InstanceBuffer& buffer, int index) {
    const float* data = buffer.instanceData(index);
    return data ? std::vector<float>(data, data + buffer.stride()) : std::vector<float>();
}

TEST(EngineInstanceBuffer, Layouts) {
    using Layout = QVector<QPair<QByteArray, int>>;
    const struct {
        const char* what;
        Layout layout;
        bool taken;
        // The stride counts floats, not bytes: sizes 2 and 4 make 6. A refused layout leaves the
        // fresh buffer at 0, the same stride as the accepted layout without attributes, so `taken`
        // tells the two apart.
        int stride;
    } cases[] = {
        {"two attributes", {{"OFFSET", 2}, {"TINT", 4}}, true, 6},
        {"one float", {{"SIZE", 1}}, true, 1},
        {"no attributes", {}, true, 0},
        {"an empty name", {{"", 2}}, false, 0},
        {"a size of 0", {{"OFFSET", 0}}, false, 0},
        {"a size of 5", {{"OFFSET", 5}}, false, 0},
        {"a name twice", {{"OFFSET", 2}, {"OFFSET", 3}}, false, 0},
        {"too many",
         {{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}, {"E", 1}, {"F", 1}, {"G", 1}, {"H", 1}, {"I", 1}},
         false,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceBuffer buffer;
        // Capturing starts before setLayout so that the refusal's message is caught; a refusal
        // must log it exactly once.
        const auto log = TestSupport::captureQtMessages();
        EXPECT_EQ(buffer.setLayout(c.layout), c.taken);
        EXPECT_EQ(buffer.stride(), c.stride);
        EXPECT_EQ(log.countContaining("the layout is refused"), c.taken ? 0u : 1u);
        if (c.taken) {
            // Attributes lie one after another in the order given, each starting where the last
            // ended: OFFSET at 0, TINT at 2.
            int offset = 0;
            // Fatal, because the loop below indexes the buffer's attributes by the expected
            // layout's size.
            ASSERT_EQ(buffer.attributes().size(), c.layout.size());
            for (int i = 0; i < c.layout.size(); ++i) {
                EXPECT_EQ(buffer.attributes()[i].name, c.layout[i].first);
                EXPECT_EQ(buffer.attributes()[i].offset, offset);
                offset += c.layout[i].second;
            }
        }
    }
    // A refused layout keeps the one before, records included.
    InstanceBuffer buffer;
    ASSERT_TRUE(buffer.setLayout({{"OFFSET", 2}}));
    buffer.setCount(1);
    const float values[] = {1, 2};
    ASSERT_TRUE(buffer.setInstance(0, values));
    EXPECT_FALSE(buffer.setLayout({{"OFFSET", 7}}));
    EXPECT_EQ(recordOf(buffer, 0), (std::vector<float>{1, 2}));
    // A new layout empties the records: their meaning changed.
    ASSERT_TRUE(buffer.setLayout({{"OFFSET", 2}, {"SIZE", 1}}));
    // The number of records outlives the layout change, only their values do not: the one record
    // is now three zeros, with nothing kept of its 1, 2.
    EXPECT_EQ(buffer.count(), 1);
    EXPECT_EQ(recordOf(buffer, 0), (std::vector<float>{0, 0, 0}));
    // The same layout again keeps them.
    const float three[] = {1, 2, 3};
    ASSERT_TRUE(buffer.setInstance(0, three));
    // Set up after the earlier layout changes, so it hears only the repeated call.
    QSignalSpy changed(&buffer, &InstanceBuffer::layoutChanged);
    EXPECT_TRUE(buffer.setLayout({{"OFFSET", 2}, {"SIZE", 1}}));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(recordOf(buffer, 0), (std::vector<float>{1, 2, 3}));
}

// A write signals only when it changes a record; the count grows with zeros and is bounded.
TEST(EngineInstanceBuffer, WritesAndCount) {
    InstanceBuffer buffer;
    ASSERT_TRUE(buffer.setLayout({{"OFFSET", 2}}));
    // Both spies start after setLayout, so signals from the layout do not enter the counts.
    QSignalSpy changed(&buffer, &InstanceBuffer::instancesChanged);
    QSignalSpy counted(&buffer, &InstanceBuffer::countChanged);
    buffer.setCount(3);
    EXPECT_EQ(counted.count(), 1);
    EXPECT_EQ(recordOf(buffer, 2), (std::vector<float>{0, 0}));
    // Drops whatever the growth signalled, so the counts below come from setInstance alone.
    changed.clear();

    const float a[] = {1, 2};
    EXPECT_TRUE(buffer.setInstance(1, a));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(buffer.setInstance(1, a)); // the same values
    EXPECT_EQ(changed.count(), 1);
    // With three records, 3 is the first index past the end. A refused write returns false and
    // sends no signal, while the repeated write above succeeds silently.
    EXPECT_FALSE(buffer.setInstance(3, a));
    EXPECT_FALSE(buffer.setInstance(-1, a));
    EXPECT_EQ(changed.count(), 1);

    // From QML: numbers, exactly one record's worth.
    EXPECT_TRUE(buffer.setInstance(0, QVariantList{5, 6.5}));
    EXPECT_EQ(buffer.instance(0), (QVariantList{5.0, 6.5}));
    EXPECT_FALSE(buffer.setInstance(0, QVariantList{1}));
    EXPECT_FALSE(buffer.setInstance(0, QVariantList{1, 2, 3}));
    EXPECT_EQ(buffer.instance(0), (QVariantList{5.0, 6.5}));
    EXPECT_TRUE(buffer.instance(7).isEmpty());

    // Shrunk and grown again, a record comes back as zeros.
    buffer.setCount(1);
    // Record 1 held 1, 2 until now. Past the count it can no longer be read, and growing back must
    // not bring the old values up again, while record 0 keeps its own.
    EXPECT_EQ(buffer.instanceData(1), nullptr);
    buffer.setCount(2);
    EXPECT_EQ(recordOf(buffer, 1), (std::vector<float>{0, 0}));
    EXPECT_EQ(recordOf(buffer, 0), (std::vector<float>{5, 6.5}));

    // Counts out of range are clamped, not refused: -4 becomes 0 and one above the maximum becomes
    // the maximum.
    buffer.setCount(-4);
    EXPECT_EQ(buffer.count(), 0);
    buffer.setCount(InstanceBuffer::kMaxCount + 1);
    EXPECT_EQ(buffer.count(), InstanceBuffer::kMaxCount);
}

TEST(EngineInstanceBuffer, LayoutFromQml) {
    // setInstance waits for Component.onCompleted, when count and layout are both set; before
    // that, index 1 or a list of six values could be refused.
    Scene scene(kImports + "Item { InstanceBuffer { objectName: 'b'; count: 2\n"
                           "  layout: [{ name: 'OFFSET', size: 2 }, { name: 'TINT', size: 4 }]\n"
                           "  Component.onCompleted: setInstance(1, [1, 2, 0.5, 0.25, 0, 1]) } }");
    auto* buffer = scene.find<InstanceBuffer>("b");
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->stride(), 6);
    EXPECT_EQ(buffer->layoutList().size(), 2);
    // The values are exact in binary floating point, so they survive the way from QML's doubles to
    // floats and can be compared for equality.
    EXPECT_EQ(recordOf(*buffer, 1), (std::vector<float>{1, 2, 0.5f, 0.25f, 0, 1}));
}

// One renderer in its viewport's list however many copies it draws; only a record buffer is
// taken as its records.
TEST(EngineInstancedMeshRenderer, ListedOnceWhateverItsCopies) {
    Scene scene(kImports +
                "Item { Viewport { objectName: 'v'; renderOnDemand: true\n"
                "  InstanceBuffer { id: first; objectName: 'first'; count: 100\n"
                "    layout: [{ name: 'OFFSET', size: 2 }] }\n"
                "  InstancedMeshRenderer { objectName: 'r'; instances: first; mesh: Mesh {}\n"
                "    material: Material { properties: newMaterialProperties().setBlendState(true) } } } }");
    auto* viewport = scene.find<Viewport>("v");
    auto* renderer = scene.find<InstancedMeshRenderer>("r");
    // The material's blend state puts the renderer in the blended list and keeps it out of the
    // plain one. Its 100 records still make one entry.
    EXPECT_EQ(viewport->blendedRenderables().size(), 1);
    EXPECT_TRUE(viewport->renderables().isEmpty());
    EXPECT_TRUE(renderer->blended());
    EXPECT_EQ(renderer->instances(), scene.find<InstanceBuffer>("first"));
    QObject stranger;
    // The setter takes any QObject, so the type is checked at run time. A wrong object leaves the
    // renderer without records instead of keeping the former buffer.
    renderer->setInstances(&stranger);
    EXPECT_EQ(renderer->instances(), nullptr);
}

} // namespace
