/*
 * Checks that sharing a link puts it on the application clipboard and raises a toast, and that the
 * factory yields this clipboard dialog. The toast owns a fake backend that appends each message to
 * a vector held by the test, so the test can count what would have been displayed.
 */
#include "shell/ClipboardShareDialogImpl.h"
#include "shell/Toast.h"
#include "shell/ToastImpl.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class CountingToastImpl : public OndrixService::ToastImpl {
public:
    // Keeps a reference, so the vector must outlive the toast that owns this object; declaring it
    // before the toast ensures that.
    explicit CountingToastImpl(std::vector<QString>& shown) : m_shown(shown) {}
    void show(QString message, OndrixService::ToastDuration) override { m_shown.push_back(message); }

private:
    std::vector<QString>& m_shown;
};

} // namespace

TEST(ShareDialogImpl, PutsTheLinkOnTheClipboardAndShowsAToast) {
    std::vector<QString> shown;
    OndrixService::Toast toast(std::make_unique<CountingToastImpl>(shown));
    OndrixService::ClipboardShareDialogImpl dialog(&toast);

    // The escaped bytes are the UTF-8 form of ü, so the comparison fails if the link is decoded as
    // Latin-1.
    const std::string first = "https://links.example/ondrixservice/placement?data=AAEC&name=Z\xc3\xbcrich";
    dialog.setLink(first);
    dialog.show();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(first.c_str()));

    // Sharing again from the same page shares the second link.
    const std::string second = "https://links.example/ondrixservice/environment?data=BBCD";
    dialog.setLink(second);
    dialog.show();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(second.c_str()));
    // Stops here on a wrong count, since shown[0] is read next.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], OndrixService::ClipboardShareDialogImpl::sharedMessage());
}

TEST(ShareDialogImpl, FactoryMakesTheDesktopShareSheet) {
    std::unique_ptr<OndrixService::ShareDialogImpl> dialog(OndrixService::ShareDialogImpl::create());
    EXPECT_NE(dynamic_cast<OndrixService::ClipboardShareDialogImpl*>(dialog.get()), nullptr);
}
