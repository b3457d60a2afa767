// The entity name rules, which the storage model enforces and the dialogs show, through the
// functions and through the object QML reads.

#include "entities/EntityNameRules.h"

#include <QChar>
#include <QString>
#include <gtest/gtest.h>

using namespace OndrixService;

namespace {

// One name with the answer expected from each rule. In each row storable is true exactly when
// storableForm is true and both blank and reserved are false, so a new row should keep to that
// sum. "default" has a storable form, yet it is reserved and so cannot be stored.
struct NameCase {
    const char* tag;
    QString name;
    bool blank;
    bool reserved;
    bool storableForm;
    bool storable;
};

// The count is in UTF-16 units, the measure that kMaxLength uses.
QString repeated(int count, QChar c = QChar('n')) {
    return QString(count, c);
}

// The rows come in neighbouring pairs around each limit: 0x9f is refused as a control character
// while 0xa0, the next code, is accepted. "default" is reserved but "Default" and "default " are
// not, so the comparison is exact, without trimming or case folding.
const NameCase kCases[] = {
    {"empty", "", true, false, false, false},
    {"spaces only", "   ", true, false, true, false},
    {"no-break space is no blank", QString(QChar(0xa0)), false, false, true, true},
    {"tab alone", "\t", false, false, false, false},
    {"plain name", "Hall 3", false, false, true, true},
    {"reserved alias", "default", false, true, true, false},
    {"alias differs in case", "Default", false, false, true, true},
    {"alias with a space", "default ", false, false, true, true},
    {"default key", ".default", false, false, false, false},
    {"hidden file", ".hidden", false, false, false, false},
    {"inner dot", "a.b", false, false, true, true},
    {"leading space", " lead", false, false, true, true},
    {"slash", "a/b", false, false, false, false},
    {"backslash", "a\\b", false, false, false, false},
    {"NUL", QString("a") + QChar(0) + "b", false, false, false, false},
    {"last C0 control", QString("a") + QChar(0x1f), false, false, false, false},
    {"DEL", QString("a") + QChar(0x7f), false, false, false, false},
    {"C1 control", QString("c1") + QChar(0x85), false, false, false, false},
    {"last C1 control", QString("c1") + QChar(0x9f), false, false, false, false},
    {"non-ASCII", QString::fromUtf8("Größe"), false, false, true, true},
    {"longest", repeated(EntityNameRule::kMaxLength), false, false, true, true},
    {"one unit too long", repeated(EntityNameRule::kMaxLength + 1), false, false, false, false},
    // A character outside the basic plane is two units long.
    {"surrogate pair over the limit",
     repeated(EntityNameRule::kMaxLength - 1) + QString::fromUtf8("\xF0\x9F\x98\x80"), false, false, false,
     false},
};

TEST(EntityNameRules, EachRuleAndTheirSum) {
    // The QML object must give the same four answers as the free functions, so both are checked
    // against the same row.
    const EntityNames forQml;
    for (const NameCase& c : kCases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(EntityNameRule::isBlank(c.name), c.blank);
        EXPECT_EQ(EntityNameRule::isReserved(c.name), c.reserved);
        EXPECT_EQ(EntityNameRule::hasStorableForm(c.name), c.storableForm);
        EXPECT_EQ(EntityNameRule::isStorable(c.name), c.storable);
        EXPECT_EQ(forQml.isBlank(c.name), c.blank);
        EXPECT_EQ(forQml.isReserved(c.name), c.reserved);
        EXPECT_EQ(forQml.hasStorableForm(c.name), c.storableForm);
        EXPECT_EQ(forQml.isStorable(c.name), c.storable);
    }
    // A literal instead of kMaxLength, so changing the limit fails here even though the length
    // rows above move with the constant.
    EXPECT_EQ(forQml.maxLength(), 128);
}

} // namespace
