// Posting a shared preset's code through the Twitter and Facebook panels, from the share view
// inside its "Share Preset" dialog, against the HTTPS test server.
#include "Additional/CustomDialog/LVDialog.h"
#include "Sharing/PresetsSharing/PresetsShareViewController.h"
#include "Sharing/QDFacebookViewController.h"
#include "Sharing/QDTwitterViewController.h"
#include "../SharingFixture.h"
#include <QAbstractButton>

namespace {

struct PresetShareServicesTest : SharingFixture {
    QStringList statuses;
    QWidget editor;
    std::unique_ptr<LVDialog> shareDialog;

    void SetUp() override
    {
        SharingFixture::SetUp();
        pointAtServer({SharingSettings::kTwitterAPIBaseURL, SharingSettings::kFacebookGraphBaseURL});
        setting(SharingSettings::kTwitterConsumerKey, "ck");
        setting(SharingSettings::kTwitterConsumerSecret, "cs");
        setting(SharingSettings::kFacebookAppID, "123456789012");
        server->setHandler([this](const TestHttps::Request& r) {
            if (r.path == "/oauth/access_token")
                return TestHttps::Response{200, "oauth_token=at&oauth_token_secret=ats&screen_name=ann", "text/plain"};
            if (r.path == "/1/statuses/update.json") {
                statuses << r.fields.value("status");
                return TestHttps::Response{200, "{}"};
            }
            return TestHttps::Response{404, "{}"};
        });
        editor.resize(900, 800);
        editor.show();
    }

    // The share view in its dialog, as the browser shows it.
    PresetsShareViewController* showShareView()
    {
        auto preset = std::make_shared<CustomPreset>(QVariantList{}, QStringLiteral("Warm grey"));
        shareDialog = std::make_unique<LVDialog>(0);
        shareDialog->setDialogSize(QSizeF(PresetsShareViewController::kWidth, PresetsShareViewController::kHeight));
        auto* view = new PresetsShareViewController(preset);
        view->setGeometry(0, 0, PresetsShareViewController::kWidth, PresetsShareViewController::kHeight);
        shareDialog->addSubview(view);
        shareDialog->showInView(&editor, QStringLiteral("Share Preset"));
        return view;
    }

    static bool settledAt(int shown)
    {
        return TestSupport::spinUntil([&] { return LVDialog::shownDialogCount() == shown; }, 3000);
    }
};

} // namespace

TEST_F(PresetShareServicesTest, TheCodeIsTweetedAndPostedFromASecondDialog)
{
    PresetsShareViewController* view = showShareView();
    const int base = LVDialog::shownDialogCount();
    // Without the code the server confirmed, nothing opens.
    EXPECT_FALSE(view->buttonTwitter()->isEnabled());
    view->buttonTwitterClick();
    EXPECT_EQ(view->lvDialog(), nullptr);

    view->qdCurlHandleUploadSucceededWithCRC32(QStringLiteral("1A2B3C4D"));
    ASSERT_TRUE(view->buttonTwitter()->isEnabled());
    ASSERT_TRUE(view->buttonFacebook()->isEnabled());

    // Twitter: a 650 × 650 dialog covering the share dialog, the panel in it, Upload on
    // once a password is typed, and the code tweeted with the text table's words.
    view->buttonTwitter()->click();
    LVDialog* second = view->lvDialog();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->dialogSize(), QSizeF(650, 650));
    // Beside the first dialog's overlay, above it.
    EXPECT_EQ(second->view()->parentWidget(), &editor);
    EXPECT_GT(editor.children().indexOf(second->view()), editor.children().indexOf(shareDialog->view()));
    EXPECT_TRUE(second->view()->geometry().contains(shareDialog->view()->geometry()));
    EXPECT_EQ(LVDialog::shownDialogCount(), base + 1);
    QDTwitterViewController* twitter = view->twitterViewController();
    ASSERT_TRUE(twitter);
    EXPECT_EQ(twitter->view()->parentWidget(), view->secondView());
    EXPECT_TRUE(view->buttonUpload()->isVisibleTo(view->secondView()));
    EXPECT_FALSE(view->buttonUpload()->isEnabled());
    EXPECT_FALSE(view->buttonLogOut()->isVisibleTo(view->secondView()));
    twitter->usernameTextField()->setText(QStringLiteral("ann"));
    twitter->passwordTextField()->replaceRange(0, 0, QStringLiteral("pw"));
    EXPECT_TRUE(view->buttonUpload()->isEnabled());
    view->buttonUpload()->click();
    ASSERT_TRUE(waitForAlert()) << "no answer from the panel";
    EXPECT_EQ(statuses, QStringList{QStringLiteral("My Lumivane preset code: 1A2B3C4D")});

    // The close button releases the panel and hides the second dialog; the first stays.
    second->closeButton()->click();
    EXPECT_EQ(view->twitterViewController(), nullptr);
    EXPECT_TRUE(settledAt(base));

    // Facebook in the same dialog: with no stored login the browser opens, and neither Upload
    // nor Log Out is offered until the login is done.
    view->buttonFacebook()->click();
    EXPECT_EQ(view->lvDialog(), second);
    EXPECT_EQ(LVDialog::shownDialogCount(), base + 1);
    QDFacebookViewController* facebook = view->facebookViewController();
    ASSERT_TRUE(facebook);
    EXPECT_EQ(facebook->view()->parentWidget(), view->secondView());
    EXPECT_TRUE(TestSupport::spinUntil([&] { return !browserOpened.isEmpty(); }, 10000));
    EXPECT_FALSE(view->buttonUpload()->isVisibleTo(view->secondView()));
    EXPECT_FALSE(view->buttonLogOut()->isVisibleTo(view->secondView()));
    // Back asks the panel to go, as the close button does.
    view->buttonBack()->click();
    EXPECT_EQ(view->facebookViewController(), nullptr);
    EXPECT_TRUE(settledAt(base));

    // The share dialog going takes the view, its second dialog and any open panel with it.
    view->buttonTwitter()->click();
    ASSERT_TRUE(view->twitterViewController());
    shareDialog.reset();
    EXPECT_TRUE(settledAt(base - 1));
}
