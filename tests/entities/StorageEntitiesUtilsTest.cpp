/*
 * Exercises the way a record takes from bytes to a shared link and back. Raw bytes get a checksum
 * and become base64url text, buildEntityUrl puts that text into a link with a name and flags, and
 * parseEntityUrl turns the link into a map that carries either a type or an error. The clipboard
 * and the share sheet are tested as carriers of such links, the latter through small doubles
 * passed to the constructor. The clipboard and the ONDRIX_WEB_LINK_HOST variable are shared by the
 * whole process, so each test sets or clears what it depends on.
 */
#include "entities/StorageEntitiesUtils.h"
#include "app/QmlRegistration.h"
#include "entities/EntityNameRules.h"
#include "records/VuntEnvironment.h"
#include "shell/ClipboardShareDialogImpl.h"
#include "shell/ShareDialogImpl.h"
#include "shell/Toast.h"
#include "shell/ToastImpl.h"
#include "support/QtLogCapture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Ondrix::Records;
using OndrixService::StorageEntitiesUtils;
using TestSupport::captureQtMessages;
using TestSupport::qtLines;

namespace {

// The utility takes ownership of the dialog, so the links go into a vector that belongs to the
// test and can be read afterwards. That vector has to outlive the dialog.
class RecordingShareDialog : public OndrixService::ShareDialogImpl {
public:
    RecordingShareDialog(std::vector<std::string>& links, bool fail) : m_links(links), m_fail(fail) {}
    void setLink(std::string link) override { m_links.push_back(std::move(link)); }
    void show() override {
        if (m_fail) {
            // The text brings its own ": " because the log puts "share" directly in front of the
            // exception's text.
            throw std::runtime_error(": no share sheet here");
        }
    }

private:
    std::vector<std::string>& m_links;
    bool m_fail;
};

// Lets a Toast be built and used without anything appearing on the screen.
class SilentToastImpl : public OndrixService::ToastImpl {
public:
    void show(QString, OndrixService::ToastDuration) override {}
};

// Goes through the record's own serialize(), so the tests of the kind follow the real layout
// instead of repeating its bytes.
QByteArray environmentRecord(const std::string& kind) {
    VuntEnvironment environment;
    environment.kind = kind;
    environment.data = {1, 2, 3};
    const auto bytes = environment.serialize();
    // This QByteArray constructor copies the bytes, so the result does not depend on the local
    // buffer.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// What links begin with while the host variable is unset; the entity type follows directly.
const QString kPrefix = QStringLiteral("https://links.invalid/ondrixservice/");

class StorageEntitiesUtilsTest : public ::testing::Test {
protected:
    // A value inherited from the caller's environment would replace the host and break the exact
    // link texts.
    void SetUp() override { qunsetenv("ONDRIX_WEB_LINK_HOST"); }
};

TEST_F(StorageEntitiesUtilsTest, ChecksumIsQChecksumsDefault) {
    StorageEntitiesUtils utils;
    // The fixed seed gives the same hundred records on each run, so a failure can be repeated.
    std::mt19937 random(3);
    for (int i = 0; i < 100; ++i) {
        // Sizes run from 0 to 199, so an empty record is allowed too.
        QByteArray record(static_cast<int>(random() % 200), '\0');
        for (auto& byte : record) {
            byte = static_cast<char>(random());
        }
        const quint16 crc = qChecksum(record.constData(), static_cast<uint>(record.size()));
        QByteArray payload = record;
        // High byte first. Swapping the two would still decode, but the checksum would no longer
        // match links already handed out.
        payload.append(static_cast<char>(crc >> 8));
        payload.append(static_cast<char>(crc & 0xFF));
        const QString text = QString::fromLatin1(
            payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        EXPECT_EQ(utils.entityDataRawToEncoded(record), text);
        EXPECT_TRUE(utils.validateEntityData(text));
    }
    // 0x906E is the well-known check value of this CRC-16 (X-25) for the nine digits. It guards
    // against a qChecksum with another default, which the loop above could not notice because it
    // uses the same function on both sides.
    EXPECT_EQ(qChecksum("123456789", 9), 0x906E);
}

TEST_F(StorageEntitiesUtilsTest, PayloadConversions) {
    StorageEntitiesUtils utils;
    // Three record bytes and two checksum bytes make 40 bits, hence seven characters once the
    // padding is left off: "YWJj" is "abc" and "niU" holds the checksum 9E 25.
    EXPECT_EQ(utils.entityDataRawToEncoded(QByteArray("abc")), QStringLiteral("YWJjniU"));
    EXPECT_EQ(utils.entityDataEncodedToRaw(QStringLiteral("YWJjniU")).toByteArray(), QByteArray("abc"));
    EXPECT_TRUE(utils.validateEntityData(QStringLiteral("YWJjniU")));

    // Three characters give two bytes, which are only a checksum, that of an empty record. It
    // validates, but there is no record to return, so the raw value is invalid.
    EXPECT_TRUE(utils.validateEntityData(QStringLiteral("AAA")));
    EXPECT_FALSE(utils.entityDataEncodedToRaw(QStringLiteral("AAA")).isValid());
    EXPECT_FALSE(utils.entityDataEncodedToRaw(QStringLiteral("@@@@")).isValid());
    // Only the checksum differs from the good text: "nyU" gives 9F 25 instead of 9E 25.
    EXPECT_FALSE(utils.validateEntityData(QStringLiteral("YWJjnyU")));
    EXPECT_FALSE(utils.validateEntityData(QString()));
}

TEST_F(StorageEntitiesUtilsTest, EnvironmentKindOrEmpty) {
    StorageEntitiesUtils utils;
    EXPECT_EQ(utils.getEnvironmentKind(environmentRecord("Rigid")), QStringLiteral("Rigid"));
    EXPECT_EQ(utils.getEnvironmentKind(environmentRecord("Flexible")), QStringLiteral("Flexible"));
    // Capturing starts after the two good records, so the first line can only come from a bad one.
    const auto log = captureQtMessages();
    // An empty record, a single byte, and a zero byte followed by 7F, which needs its length
    // given. The exception from reading them must end inside the utility, since a QML caller could
    // not handle it.
    for (const QByteArray& bad : {QByteArray(), QByteArray("\x05"), QByteArray("\x00\x7f", 2)}) {
        EXPECT_EQ(utils.getEnvironmentKind(bad), QString());
    }
    ASSERT_FALSE(qtLines(log).isEmpty());
    EXPECT_TRUE(qtLines(log).front().startsWith(
        QStringLiteral("exception in StorageEntitiesUtils::getEnvironmentKind: ")))
        << qtLines(log).front().toStdString();
}

TEST_F(StorageEntitiesUtilsTest, BuildEntityUrlExactText) {
    StorageEntitiesUtils utils;
    // An empty name and flags that are false leave no parameter behind, not even an empty one.
    EXPECT_EQ(utils.buildEntityUrl("environment", "YWJjniU", "", false, false),
              kPrefix + "environment?data=YWJjniU");
    // Parameters come in a fixed order: data, name, silent, setAsDefault. The name is escaped byte
    // by byte in UTF-8, so the umlaut becomes %C3%BC and the space %20.
    EXPECT_EQ(utils.buildEntityUrl("placement", "AAA", QStringLiteral("Z\u00fcrich 2"), true, true),
              kPrefix + QStringLiteral("placement?data=AAA&name=Z%C3%BCrich%202&silent=1&setAsDefault=1"));
    // The value replaces scheme, host and port, while the path is still appended. It takes effect
    // on an object that has already built links, so it is not fixed at construction.
    qputenv("ONDRIX_WEB_LINK_HOST", "http://localhost:9000");
    EXPECT_EQ(utils.buildEntityUrl("placement", "AAA", "", false, false),
              QStringLiteral("http://localhost:9000/ondrixservice/placement?data=AAA"));
    qunsetenv("ONDRIX_WEB_LINK_HOST");
}

TEST_F(StorageEntitiesUtilsTest, ParseEntityUrlGivesStringsAndLogsTheParameters) {
    StorageEntitiesUtils utils;
    const auto log = captureQtMessages();
    const QVariantMap map = utils.parseEntityUrl(kPrefix + "placement?data=AAA&name=My room&silent=1");
    // The unescaped space ends the name at "My", but the parameter after it is still found.
    const QVariantMap expected{{"data", "AAA"}, {"name", "My"}, {"silent", "1"}, {"type", "placement"}};
    EXPECT_EQ(map, expected);
    // Values stay text, flags included: a caller gets "1", not a boolean.
    EXPECT_EQ(map.value("data").type(), QVariant::String);
    ASSERT_EQ(qtLines(log).size(), 1);
    // One message holds all the parameters, each closed by "\r\n". The type is not among them.
    EXPECT_EQ(qtLines(log).front(),
              QStringLiteral("uri parameters: data : AAA\r\nname : My\r\nsilent : 1\r\n"));

    // An error takes the place of "type", while parameters found before it stay in the map: an
    // unknown type still returns its data, a link without data still returns its name.
    EXPECT_EQ(utils.parseEntityUrl(QString()), (QVariantMap{{"error", "url is empty"}}));
    EXPECT_EQ(utils.parseEntityUrl(kPrefix + "garage?data=AAA"),
              (QVariantMap{{"data", "AAA"}, {"error", "unknown entity type: garage"}}));
    EXPECT_EQ(utils.parseEntityUrl(kPrefix + "placement?name=x"),
              (QVariantMap{{"name", "x"}, {"error", "url contains no data"}}));
    // Data alone is enough. A missing type passes, whereas a type that is present has to be a
    // known one.
    EXPECT_TRUE(utils.validateEntityUrl("data=AAA"));
    EXPECT_FALSE(utils.validateEntityUrl(kPrefix + "garage?data=AAA"));
}

// Every name the name rule accepts comes back whole from a link, next to the flags; the link
// itself holds only characters that need no quoting on a command line or in a URL.
TEST_F(StorageEntitiesUtilsTest, NamesSurviveAShareRoundTrip) {
    StorageEntitiesUtils utils;
    QString longMixed;
    // Each round adds four characters and may overshoot the limit, so the result is cut to the
    // longest permitted name below.
    while (longMixed.size() < OndrixService::EntityNameRule::kMaxLength) {
        longMixed += QStringLiteral("\u00e9& %");
    }
    longMixed.truncate(OndrixService::EntityNameRule::kMaxLength);
    // Some names imitate link syntax: unescaped, "a&silent=1&setAsDefault=1" would end at "a" and
    // set both flags. The full-length name of U+6F22 grows most, three UTF-8 bytes per character
    // and three link characters per byte, so ninefold; its link must still be short enough for the
    // parser.
    const QString names[] = {
        QStringLiteral("my room"),
        QStringLiteral("a&silent=1&setAsDefault=1"),
        QStringLiteral("x=y"),
        QStringLiteral("100%"),
        QStringLiteral("%41%zz%"),
        QStringLiteral("why? #1"),
        QStringLiteral("a.b:c*\"d\"<e>|f+g~"),
        QStringLiteral("placement?data=AAAA&type=garage"),
        QStringLiteral("Z\u00fcrich \u6f22\u5b57"),
        QString::fromUtf8("dice \xf0\x9f\x8e\xb2"), // outside the BMP: a surrogate pair
        QStringLiteral("Default"),
        QString(OndrixService::EntityNameRule::kMaxLength, QChar(0x6f22)),
        longMixed,
        QStringLiteral("Room_1-b"),
    };
    const QString data = utils.entityDataRawToEncoded(QByteArray("abc"));
    for (const QString& name : names) {
        // Keeps the list honest: a name that the rule refuses would prove nothing about names that
        // can be shared.
        EXPECT_TRUE(OndrixService::EntityNameRule::isStorable(name)) << name.toStdString();
        const QString link = utils.buildEntityUrl("placement", data, name, true, true);
        // The prefix has colons, slashes and dots of its own, so only what follows it is checked.
        const QString tail = link.mid(kPrefix.size());
        for (const QChar c : tail) {
            // isLetterOrNumber() is also true for letters outside ASCII, hence the bound at 0x80.
            // The dot and the tilde are not in the permitted set, so they must appear escaped.
            EXPECT_TRUE((c.isLetterOrNumber() && c.unicode() < 0x80) || QStringLiteral("_-%&=?").contains(c))
                << name.toStdString() << ": " << link.toStdString();
        }
        const QVariantMap expected{
            {"data", data}, {"name", name}, {"silent", "1"}, {"setAsDefault", "1"}, {"type", "placement"}};
        EXPECT_EQ(utils.parseEntityUrl(link), expected) << link.toStdString();
    }
}

// Links of builds that wrote names unescaped read as they always did; only the name takes
// escapes, and an escape must be "%" and two hexadecimal digits.
TEST_F(StorageEntitiesUtilsTest, LinksWithUnescapedNamesReadAsBefore) {
    StorageEntitiesUtils utils;
    // An unescaped character that a name may not hold ends it there and gives no error: "50%off"
    // becomes "50", since "of" is not two hexadecimal digits. A name that starts with such a
    // character, like ".hidden", is dropped altogether. The rest of the link still counts.
    const struct {
        QString tail;
        QVariantMap result;
    } cases[] = {
        {"placement?data=AAA&name=Room_1-b&silent=1",
         {{"data", "AAA"}, {"name", "Room_1-b"}, {"silent", "1"}, {"type", "placement"}}},
        {"placement?data=AAA&name=My room&setAsDefault=1",
         {{"data", "AAA"}, {"name", "My"}, {"setAsDefault", "1"}, {"type", "placement"}}},
        {QStringLiteral("environment?data=AAA&name=Z\u00fcrich"),
         {{"data", "AAA"}, {"name", "Z"}, {"type", "environment"}}},
        {"environment?data=AAA&name=50%off", {{"data", "AAA"}, {"name", "50"}, {"type", "environment"}}},
        {"environment?data=AAA&name=.hidden", {{"data", "AAA"}, {"type", "environment"}}},
        // Lower-case escapes of another writer.
        {"environment?data=AAA&name=K%c3%bcche",
         {{"data", "AAA"}, {"name", QStringLiteral("K\u00fcche")}, {"type", "environment"}}},
        // Other parameters take no escapes.
        {"environment?data=AAA%41&name=n&silent=%31",
         {{"data", "AAA"}, {"name", "n"}, {"type", "environment"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utils.parseEntityUrl(kPrefix + c.tail), c.result) << c.tail.toStdString();
    }
}

TEST_F(StorageEntitiesUtilsTest, ARecordInTheLinkIsLoggedByItsHeadAndLength) {
    StorageEntitiesUtils utils;
    const auto log = captureQtMessages();
    // 64 + 6591 = 6655 characters, the number the log has to give. The head uses another letter
    // than the rest, so a cut one place off would show.
    const QString record = QString(64, QLatin1Char('A')) + QString(6591, QLatin1Char('B'));
    const QString name(70, QLatin1Char('n'));
    utils.parseEntityUrl(kPrefix + "environment?data=" + record + "&name=" + name);
    ASSERT_EQ(qtLines(log).size(), 1);
    // Values beyond 64 characters are cut to that length and followed by their full size. The name
    // of 70 shows that the limit applies to it as well, not just to data.
    EXPECT_EQ(qtLines(log).front(), QStringLiteral("uri parameters: data : ") +
                                        QString(64, QLatin1Char('A')) +
                                        QStringLiteral("... (6655 bytes)\r\nname : ") +
                                        QString(64, QLatin1Char('n')) + QStringLiteral("... (70 bytes)\r\n"));
}

TEST_F(StorageEntitiesUtilsTest, HugeTextsGiveAnErrorWithoutCrashing) {
    StorageEntitiesUtils utils;
    // More than a million characters, refused for its length alone, although its shape is that of
    // a proper link.
    const QString link = kPrefix + "environment?data=" + QString(1024 * 1024, QLatin1Char('A'));
    EXPECT_EQ(utils.parseEntityUrl(link), (QVariantMap{{"error", "url is too long"}}));
    EXPECT_FALSE(utils.validateEntityUrl(link));

    // Below the length limit, so this text is really searched, and the answer is about missing
    // data and not about length.
    const QString letters(100000, QLatin1Char('x'));
    EXPECT_EQ(utils.parseEntityUrl(letters), (QVariantMap{{"error", "url contains no data"}}));
    QGuiApplication::clipboard()->setText(letters);
    EXPECT_EQ(utils.readDataFromClipboard(), QString());
    QGuiApplication::clipboard()->setText(link);
    EXPECT_EQ(utils.readDataFromClipboard(), QString());
}

TEST_F(StorageEntitiesUtilsTest, CopyLinkAndReadItBack) {
    StorageEntitiesUtils utils;
    utils.copyLink("environment", QByteArray("abc"), "Lab");
    // A copied link carries the name but neither flag, so whoever opens it is still asked.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kPrefix + "environment?data=YWJjniU&name=Lab");
    EXPECT_EQ(utils.readDataFromClipboard(), kPrefix + "environment?data=YWJjniU&name=Lab");

    // The payload is not checked here, only the link's shape.
    QGuiApplication::clipboard()->setText(kPrefix + "environment?data=YWJjnyU");
    EXPECT_EQ(utils.readDataFromClipboard(), kPrefix + "environment?data=YWJjnyU");
    // Text that is no link gives an empty string, so a caller need not tell foreign clipboard
    // contents from none.
    QGuiApplication::clipboard()->setText("just some words");
    EXPECT_EQ(utils.readDataFromClipboard(), QString());
}

TEST_F(StorageEntitiesUtilsTest, ShareHandsTheUtf8LinkToTheShareSheet) {
    std::vector<std::string> links;
    // The vector is declared first because the dialog inside utils refers to it.
    StorageEntitiesUtils utils(std::make_unique<RecordingShareDialog>(links, false));
    EXPECT_TRUE(utils.share("placement", QByteArray("abc"), QStringLiteral("K\u00fcche")));
    // Has to stop the test here, as the next line reads the first element.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0], "https://links.invalid/ondrixservice/placement?data=YWJjniU&name=K%C3%BCche");
}

TEST_F(StorageEntitiesUtilsTest, ShareFailureIsLoggedAndGivesFalse) {
    std::vector<std::string> links;
    StorageEntitiesUtils failing(std::make_unique<RecordingShareDialog>(links, true));
    // An object can also be given no dialog at all. This must fail like a throwing one, with false
    // and a log line, and not by using a null pointer.
    StorageEntitiesUtils without(std::unique_ptr<OndrixService::ShareDialogImpl>{});
    const auto log = captureQtMessages();
    EXPECT_FALSE(failing.share("placement", QByteArray("abc"), ""));
    EXPECT_FALSE(without.share("placement", QByteArray("abc"), ""));
    // One line for each failed call, in the order of the calls.
    ASSERT_EQ(qtLines(log).size(), 2);
    EXPECT_EQ(qtLines(log)[0], QStringLiteral("share: no share sheet here"));
    EXPECT_EQ(qtLines(log)[1], QStringLiteral("shareno share sheet"));
}

TEST_F(StorageEntitiesUtilsTest, ShareThroughTheDesktopShareSheetCopiesTheLink) {
    // The dialog receives a plain pointer to the toast, so the toast is declared first and
    // destroyed last.
    OndrixService::Toast toast(std::make_unique<SilentToastImpl>());
    StorageEntitiesUtils utils(std::make_unique<OndrixService::ClipboardShareDialogImpl>(&toast));
    EXPECT_TRUE(utils.share("environment", QByteArray("abc"), ""));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kPrefix + "environment?data=YWJjniU");
}

// QML creates the utility by its registered name and passes JavaScript values in.
TEST_F(StorageEntitiesUtilsTest, UsableFromQml) {
    OndrixService::registerQmlTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The link has neither scheme nor a real host, which shows that the parser goes by the path
    // and the parameters. The flag goes through QML as the text "1".
    component.setData(R"(
        import QtQml 2.12
        import OndrixService 1.0
        QtObject {
            property var utils: StorageEntitiesUtilsCpp {}
            property var parsed: utils.parseEntityUrl("x/ondrixservice/environment?data=AAA&silent=1")
            property string type: parsed.type
            property string silent: parsed.silent
            property bool broken: utils.validateEntityUrl("")
            property string kind: utils.getEnvironmentKind("")
        }
    )",
                      QUrl());
    // The caller owns the created object; declared after the engine, it is deleted before it.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object != nullptr) << component.errorString().toStdString();
    EXPECT_EQ(object->property("type").toString(), QStringLiteral("environment"));
    EXPECT_EQ(object->property("silent").toString(), QStringLiteral("1"));
    EXPECT_FALSE(object->property("broken").toBool());
    EXPECT_EQ(object->property("kind").toString(), QString());
}

} // namespace
